// Where the session bus daemon itself looks for service files: its own configuration and
// environment, which need not be the launcher's.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace platform::bus {

// True with `folders` set to every folder the daemon reads service files from (in no set
// order), when the daemon is a dbus-daemon of this user whose command line, environment
// and configuration files can all be read. False otherwise, with `why` saying what could
// not be known: then what the daemon would activate is unknown.
bool daemon_service_folders(std::vector<std::string>* folders, std::string* why);

// The same for the configuration file `config` of a daemon of user `uid` that runs with
// `environment`: the folders it and the files it includes name.
bool config_service_folders(const std::string& config,
                            std::map<std::string, std::string> environment, uid_t uid,
                            std::vector<std::string>* folders, std::string* why);

}  // namespace platform::bus
