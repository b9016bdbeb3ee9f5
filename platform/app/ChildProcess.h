// Starting other programs: without a shell, their standard output kept out of our trace.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "SupportDefs.h"

namespace platform {

// Starts `argv` without a shell and without waiting; its standard output goes to our
// standard error, so it never mixes into this program's trace.
// `environment` adds NAME=VALUE pairs to what the child inherits.
status_t spawn_detached(const std::vector<std::string>& argv, team_id* team, std::string* why,
                        const std::vector<std::pair<std::string, std::string>>& environment = {});

// Starts `argv` the same way and waits until it has ended: B_OK when it succeeded.
status_t spawn_and_wait(const std::vector<std::string>& argv, std::string* why);

}  // namespace platform
