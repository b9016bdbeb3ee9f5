// BButton: a push button that sends its message when clicked.
#pragma once

#include "Control.h"

class BButton : public BControl {
 public:
  BButton(const char* name, const char* label, BMessage* message);
  ~BButton() override;

  void DescribeTo(platform::ViewSpec* desc) const override;
  void InputReceived(int32 value) override;
};
