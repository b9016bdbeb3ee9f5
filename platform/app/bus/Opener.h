// Opening files the way the desktop does: by type, with the type's preferred application.
#pragma once

#include <string>
#include <utility>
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

// Starts `argv` without a shell and without waiting; its standard output goes to our
// standard error, so it never mixes into this program's trace.
// `environment` adds NAME=VALUE pairs to what the child inherits.
status_t spawn_detached(const std::vector<std::string>& argv, team_id* team, std::string* why,
                        const std::vector<std::pair<std::string, std::string>>& environment = {});

// Starts `argv` the same way and waits until it has ended: B_OK when it succeeded.
status_t spawn_and_wait(const std::vector<std::string>& argv, std::string* why);

}  // namespace platform::bus
