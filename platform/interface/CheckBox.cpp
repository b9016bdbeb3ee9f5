// BCheckBox: every change of its state invokes the control.
#include "CheckBox.h"

#include "interface/Display.h"

// Holds a value that is either on or off: SetValue passes a program's change on to the display,
// while InputReceived stores the user's change and then invokes.
BCheckBox::BCheckBox(const char* name, const char* label, BMessage* message)
    : BControl(name, label, message) {}

BCheckBox::~BCheckBox() = default;

void BCheckBox::SetValue(int32 value) {
  value = value != B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF;
  if (value == Value()) return;
  BControl::SetValue(value);
  if (Peer() != nullptr) Peer()->SetValue(value);
}

void BCheckBox::DescribeTo(platform::ViewSpec* desc) const {
  BControl::DescribeTo(desc);
  desc->kind = platform::ViewSpec::Kind::kCheckBox;
}

void BCheckBox::InputReceived(int32 value) {
  // Goes to the base directly, as the change came from the display and needs no sending back.
  BControl::SetValue(value != B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF);
  Invoke();
}
