// The display on GTK 3, whose main loop runs on one thread of its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "interface/Display.h"

namespace platform {

// Null, with the reason in `error`, when GTK cannot open the screen.
std::unique_ptr<Display> make_gtk_display(std::string* error);

// The local files of a dropped text/uri-list, in its order; what is no local file is left
// out and said so on standard error.
std::vector<std::string> paths_from_uri_list(const std::string& text);
// The same for the files a file manager copied (x-special/gnome-copied-files).
std::vector<std::string> paths_from_copied_files(const std::string& text);

}  // namespace platform
