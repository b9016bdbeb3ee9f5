// MBorder: a labelled frame holding one layout view.
#include "MBorder.h"

#include "interface/Display.h"
#include "support/Diagnostics.h"

// Puts the kid into the view tree if it is also a BView, and describes the frame to the display
// with its label, spacing and size constraint.
MBorder::MBorder(uint32 mode, uint32 spacing, const char* label, MView* kid)
    : BView(label), mode_(mode), spacing_(spacing), label_(label ? label : "") {
  if (auto* view = dynamic_cast<BView*>(kid))
    AddChild(view);
  else if (kid != nullptr)
    platform::diag("MBorder: a child that is not a view is left out");
}

MBorder::~MBorder() = default;

void MBorder::DescribeTo(platform::ViewSpec* desc) const {
  desc->kind = platform::ViewSpec::Kind::kBorder;
  // Empty when the constructor got a null label.
  desc->text = label_;
  desc->spacing = static_cast<int32>(spacing_);
  DescribeConstraint(desc);
}
