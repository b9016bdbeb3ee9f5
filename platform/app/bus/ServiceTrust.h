// Whether the bus daemon may start an application from the service files it would read.
#pragma once

#include <string>

namespace platform::bus {

// True when the daemon may activate `bus_name`: every folder it reads service files from
// can be written by the user or root only (or does not exist, with a parent that can
// not be written by others), and every service file there that claims the name belongs
// to the user or root and can be written by no one else. Otherwise a planted file could
// run as the user: says so on standard error and returns false.
bool may_activate(const std::string& bus_name);

}  // namespace platform::bus
