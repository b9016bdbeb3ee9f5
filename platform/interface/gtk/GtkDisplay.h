// The display on GTK 3, whose main loop runs on one thread of its own.
#pragma once

#include <memory>
#include <string>

#include "interface/Display.h"

namespace platform {

// A DisplayMaker: null, with the reason in `error`, when GTK cannot open the screen.
std::unique_ptr<Display> make_gtk_display(const ApplicationSpec& application,
                                          std::string* error);

}  // namespace platform
