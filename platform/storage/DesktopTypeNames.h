// The desktop's stock names for types the layer knows by the platform's names.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The other names the desktop's stock database gives `type` (lower-cased), so that files
// it types so reach the same application: the preferred application is the default for
// each, and an application that opens the type opens them too.
std::vector<std::string> desktop_names_of(const std::string& type);

}  // namespace platform
