// BControl: owns its message and sends a copy of it to its target or its window.
#include "Control.h"

#include "Window.h"
#include "interface/Display.h"

BControl::BControl(const char* name, const char* label, BMessage* message)
    : BView(name), label_(label ? label : ""), message_(message) {}

BControl::~BControl() {
  // The display may report a click until its side is gone; the message must outlive that.
  ReleasePeer();
  delete message_;
}

void BControl::SetMessage(BMessage* message) {
  if (message == message_) return;
  delete message_;
  message_ = message;
}

int32 BControl::Value() const {
  std::lock_guard lock(mutex_);
  return value_;
}

void BControl::SetValue(int32 value) {
  std::lock_guard lock(mutex_);
  value_ = value;
}

status_t BControl::Invoke() {
  if (message_ == nullptr) return B_BAD_VALUE;
  BMessage copy(*message_);
  if (target_ != nullptr) {
    if (auto* looper = dynamic_cast<BLooper*>(target_)) return looper->PostMessage(&copy);
    if (target_->Looper() != nullptr) return target_->Looper()->PostMessage(&copy);
    return B_BAD_HANDLER;
  }
  if (Window() == nullptr) return B_BAD_HANDLER;
  return Window()->PostMessage(&copy);
}

void BControl::DescribeTo(platform::ViewSpec* desc) const {
  desc->text = label_;
  desc->state = Value() != B_CONTROL_OFF;
}
