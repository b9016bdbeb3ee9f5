// BButton: every click invokes the control.
#include "Button.h"

#include "interface/Display.h"

// Describes itself as a labelled control of the button kind, and answers any input, whatever its
// value, by posting the control's message.
BButton::BButton(const char* name, const char* label, BMessage* message)
    : BControl(name, label, message) {}

BButton::~BButton() = default;

void BButton::DescribeTo(platform::ViewSpec* desc) const {
  BControl::DescribeTo(desc);
  desc->kind = platform::ViewSpec::Kind::kButton;
}

void BButton::InputReceived(int32) { Invoke(); }
