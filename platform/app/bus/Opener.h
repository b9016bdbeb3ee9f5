// Opening files the way the desktop does: by type, with the type's preferred application.
#pragma once

#include <string>
#include <vector>

#include "SupportDefs.h"

namespace platform::bus {

// The file's type, lower-cased: its "BEOS:TYPE" attribute, else the file-type database's
// answer by name and content; "" when neither knows.
std::string type_of_file(const std::string& path);

// Hands `path` to its type's preferred application (starting it when needed) and returns
// without waiting for it; on failure `why` says what went wrong.
status_t open_with_preferred_app(const std::string& path, std::string* why);

// Hands `paths` to the application of `signature` as one open request.
status_t open_with_signature(const char* signature, const std::vector<std::string>& paths,
                             std::string* why);

}  // namespace platform::bus
