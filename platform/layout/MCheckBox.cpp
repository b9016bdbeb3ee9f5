// MCheckBox: a BCheckBox that takes the layout's room.
#include "MCheckBox.h"

#include "interface/Display.h"

// Sets the target and starting state on a BCheckBox, and adds the MView constraint when it is
// described.
MCheckBox::MCheckBox(const char* label, BMessage* message, BHandler* handler, bool state)
    : BCheckBox(label, label, message) {
  SetTarget(handler);
  SetValue(state ? B_CONTROL_ON : B_CONTROL_OFF);
}

MCheckBox::~MCheckBox() = default;

void MCheckBox::DescribeTo(platform::ViewSpec* desc) const {
  BCheckBox::DescribeTo(desc);
  // Adds nothing if the view is unconstrained.
  DescribeConstraint(desc);
}
