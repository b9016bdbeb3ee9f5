// BControl: a view that sends its message when the user operates it.
#pragma once

#include <mutex>
#include <string>

#include "Message.h"
#include "View.h"

class BControl : public BView {
 public:
  // Takes ownership of `message`.
  BControl(const char* name, const char* label, BMessage* message);
  ~BControl() override;

  const char* Label() const { return label_.c_str(); }
  // Takes ownership of `message`; the previous one is deleted.
  void SetMessage(BMessage* message);
  BMessage* Message() const { return message_; }
  uint32 Command() const { return message_ ? message_->what : 0; }

  // Where the message goes: null means the control's window.
  void SetTarget(BHandler* handler) { target_ = handler; }
  BHandler* Target() const { return target_; }

  int32 Value() const;
  virtual void SetValue(int32 value);

  // Sends a copy of the message to the target; B_BAD_VALUE without a message,
  // B_BAD_HANDLER without a target or window to take it.
  virtual status_t Invoke();

  void DescribeTo(platform::ViewSpec* desc) const override;

 private:
  std::string label_;
  BMessage* message_ = nullptr;
  BHandler* target_ = nullptr;
  mutable std::mutex mutex_;  // the value changes on the display thread too
  int32 value_ = 0;
};

constexpr int32 B_CONTROL_OFF = 0;
constexpr int32 B_CONTROL_ON = 1;
