// MButton: a BButton with a size constraint.
#include "MButton.h"

#include "interface/Display.h"

// Describes itself as a BButton first, then adds the MView size constraint.
MButton::MButton(const char* label, BMessage* message, BHandler* handler, minimax constraint)
    : MView(constraint), BButton(label, label, message) {
  SetTarget(handler);
}

MButton::~MButton() = default;

void MButton::DescribeTo(platform::ViewSpec* desc) const {
  BButton::DescribeTo(desc);
  // Comes second so that the constraint's values win over those set before.
  DescribeConstraint(desc);
}
