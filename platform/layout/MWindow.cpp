// MWindow: the display sizes the window to what its layout needs.
#include "MWindow.h"

MWindow::MWindow(BRect frame, const char* title, window_type type, uint32 flags,
                 uint32 workspace)
    : BWindow(frame, title, type, flags, workspace) {}

MWindow::~MWindow() = default;
