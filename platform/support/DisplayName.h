// A file's name as the user is shown it.
#pragma once

#include <string>

namespace platform {

// `name` (bytes, as the file system holds them) as valid UTF-8 for display, as GLib's
// display names are: in the file names' encoding when one is set, and any byte that
// cannot be read so shown as U+FFFD, so that text carrying it is never refused whole.
std::string display_name(const std::string& name);

}  // namespace platform
