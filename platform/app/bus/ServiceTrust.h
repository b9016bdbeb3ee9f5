// Whether the bus daemon may start an application from the service files it would read.
#pragma once

#include <string>

namespace platform::bus {

// How an application may be started from the service files that name it.
enum class ServiceStart {
  kByBus,     // the bus daemon may activate it: every file it would read was checked
  kDirectly,  // the launcher's service files are sound, but which ones the daemon reads
              // cannot be known: start the program of the launcher's file, not the bus
  kNever,     // a file another user could have planted or changed: start nothing
};

// Sound service files for `bus_name`: every folder that the launcher or the bus daemon
// reads service files from can be written by the user or root only (or does not exist,
// with a parent that cannot be written by others), and every service file there that
// claims the name belongs to the user or root and can be written by no one else.
// A folder counts by the path as written and by the folder it leads to, through every
// link on the way, with the parents of both.
// Otherwise a planted file could run as the user: says so on standard error (once for
// each reason) and gives kNever, with `refused` set to why. kDirectly sets `unknown` to
// why the daemon's folders cannot be known.
ServiceStart service_start(const std::string& bus_name, std::string* unknown = nullptr,
                           std::string* refused = nullptr);

// True when the daemon may activate `bus_name` (service_start gives kByBus).
bool may_activate(const std::string& bus_name);

}  // namespace platform::bus
