// MCheckBox: a check box that takes part in the layout.
#pragma once

#include "CheckBox.h"
#include "MView.h"

class MCheckBox : public MView, public BCheckBox {
 public:
  // Owns `message`; a null `handler` sends it to the box's window.
  MCheckBox(const char* label, BMessage* message, BHandler* handler = nullptr,
            bool state = false);
  ~MCheckBox() override;

  void DescribeTo(platform::ViewSpec* desc) const override;
};
