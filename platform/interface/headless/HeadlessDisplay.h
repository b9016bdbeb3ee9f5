// The display without a screen: windows, views and alerts exist, nothing is drawn.
#pragma once

#include <memory>
#include <string>

#include "interface/Display.h"

namespace platform {

// A DisplayMaker that always starts.
std::unique_ptr<Display> make_headless_display(const ApplicationSpec& application,
                                               std::string* error);

}  // namespace platform
