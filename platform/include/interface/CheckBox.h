// BCheckBox: an on/off box that sends its message at every change.
#pragma once

#include "Control.h"

class BCheckBox : public BControl {
 public:
  BCheckBox(const char* name, const char* label, BMessage* message);
  ~BCheckBox() override;

  void SetValue(int32 value) override;
  void DescribeTo(platform::ViewSpec* desc) const override;
  void InputReceived(int32 value) override;
};
