// MButton: a push button that takes part in the layout.
#pragma once

#include "Button.h"
#include "MView.h"

class MButton : public MView, public BButton {
 public:
  // Owns `message`; a null `handler` sends it to the button's window.
  MButton(const char* label, BMessage* message, BHandler* handler = nullptr,
          minimax constraint = minimax());
  ~MButton() override;

  void DescribeTo(platform::ViewSpec* desc) const override;
};
