// MWindow: a window whose contents are laid out by the layout kit.
#pragma once

#include "Window.h"

class MWindow : public BWindow {
 public:
  MWindow(BRect frame, const char* title, window_type type, uint32 flags,
          uint32 workspace = B_CURRENT_WORKSPACE);
  ~MWindow() override;
};
