// The display without a screen: windows, views and alerts exist, nothing is drawn.
#pragma once

#include <memory>

#include "interface/Display.h"

namespace platform {

std::unique_ptr<Display> make_headless_display();

}  // namespace platform
