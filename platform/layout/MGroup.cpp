// MGroup: its children are platform views too, so the view tree owns them.
#include "MGroup.h"

#include "interface/Display.h"
#include "support/Diagnostics.h"

// Gathers kids into the view tree and describes their direction and size constraint; TakeKid
// passes kids on to AddKid until the first null.
MGroup::MGroup(orientation direction) : BView(nullptr), orientation_(direction) {}

MGroup::MGroup(orientation direction, const minimax& constraint)
    : MView(constraint), BView(nullptr), orientation_(direction) {}

MGroup::~MGroup() = default;

void MGroup::AddKid(MView* kid) {
  auto* view = dynamic_cast<BView*>(kid);
  // A null kid fails the cast too, and is reported the same way.
  if (view == nullptr) {
    platform::diag("MGroup: a child that is not a view is left out");
    return;
  }
  AddChild(view);
}

void MGroup::TakeKid(bool& open, MView* kid) {
  // The caller's flag stays false from here on: of a, null, b only a is added.
  if (kid == nullptr) open = false;
  if (open) AddKid(kid);
}

void MGroup::DescribeTo(platform::ViewSpec* desc) const {
  desc->kind = platform::ViewSpec::Kind::kGroup;
  desc->direction = orientation_;
  DescribeConstraint(desc);
}
