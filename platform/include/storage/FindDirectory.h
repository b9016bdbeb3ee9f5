// find_directory: where the well-known folders of the platform live on this system.
#pragma once

#include "SupportDefs.h"

class BPath;
class BVolume;

enum directory_which {
  B_COMMON_SETTINGS_DIRECTORY = 2010,
  B_USER_DIRECTORY = 3000,
  B_USER_SETTINGS_DIRECTORY = 3006,
};

// Settings live in $XDG_CONFIG_HOME (default ~/.config), the user's own; a folder
// that other users could write is refused. `create` makes a missing one, mode 0700.
status_t find_directory(directory_which which, BPath* path, bool create = false,
                        BVolume* volume = nullptr);
