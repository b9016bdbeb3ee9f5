// Asking an application for one of its desktop entry's actions, as a desktop does.
#pragma once

#include <string>

#include "SupportDefs.h"

namespace platform::bus {

// Asks the application of `signature` to carry out `action`
// (org.freedesktop.Application.ActivateAction), starting it first when none runs, by the
// rules every launch follows. Returns once the application has the request; on failure
// `why` says what went wrong.
status_t request_action(const char* signature, const std::string& action, std::string* why);

}  // namespace platform::bus
