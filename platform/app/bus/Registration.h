// The freedesktop record of which executable serves a signature: desktop entry and service file.
#pragma once

#include <string>
#include <vector>

#include "SupportDefs.h"

namespace platform {
struct AppResources;
}

namespace platform::bus {

// This process's executable, absolute.
std::string self_executable();

// A program of the layer: beside this executable, else on PATH; "" when there is none.
std::string find_tool(const char* name);

// The name the desktop shows for the application: its resources' short description, else
// its signature.
std::string application_name(const char* signature, const AppResources* resources);

// Keeps the records of `bus_name` pointing at a program that exists. Per-user records
// whose program has gone are removed. When no record found in the data folders runs this
// executable (a start from a build tree, say), NAME.service, NAME.desktop and the icon are
// written into the user's data folder; an installed program, whose records are in its
// prefix, writes none. Failures go to standard error.
void register_application(const std::string& bus_name, const char* signature,
                          const AppResources* resources);

// The command of the service file that activates `bus_name`, split; empty when none.
std::vector<std::string> service_command(const std::string& bus_name);

}  // namespace platform::bus
