// The freedesktop record of which executable serves a signature: desktop entry and service file.
#pragma once

#include <glib.h>

#include <string>
#include <vector>

#include "SupportDefs.h"

namespace platform {
struct AppResources;
}

namespace platform::bus {

std::string data_home();    // $XDG_DATA_HOME, else ~/.local/share
std::string config_home();  // $XDG_CONFIG_HOME, else ~/.config
// The folders searched for data, the user's own first.
std::vector<std::string> data_dirs();
// This process's executable, absolute.
std::string self_executable();
// A status for a failed file call of GLib's (G_FILE_ERROR); B_IO_ERROR for other errors.
status_t status_from_file_error(const GError* error);
// Replaces `path` with `text` in one step, making missing folders (mode 0700) first; a
// failure is said on standard error.
status_t write_text_file(const std::string& path, const std::string& text);

// A program of the layer: beside this executable, else on PATH; "" when there is none.
std::string find_tool(const char* name);

// Writes NAME.service, NAME.desktop and the icon into the user's data folder, unless the
// installed copy found first already runs this executable. Failures go to standard error.
void register_application(const std::string& bus_name, const char* signature,
                          const AppResources* resources);

// The command of the service file that activates `bus_name`, split; empty when none.
std::vector<std::string> service_command(const std::string& bus_name);

}  // namespace platform::bus
