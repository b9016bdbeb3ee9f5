// find_directory on the XDG base directories.
#include "FindDirectory.h"

#include <string>

#include "Errors.h"
#include "Path.h"
#include "support/UserFolders.h"

// Maps a directory constant to the user's home or configuration folder, makes it if asked to, and
// hands it out only once it has passed the check. Both settings constants give the same folder,
// and the volume is ignored.
status_t find_directory(directory_which which, BPath* path, bool create, BVolume*) {
  if (path == nullptr) return B_BAD_VALUE;
  std::string folder;
  switch (which) {
    case B_USER_DIRECTORY:
      folder = platform::home_folder();
      break;
    case B_COMMON_SETTINGS_DIRECTORY:
    case B_USER_SETTINGS_DIRECTORY:
      folder = platform::config_home();
      break;
    default:
      return B_BAD_VALUE;
  }
  if (folder.empty()) return B_ENTRY_NOT_FOUND;
  status_t status = create ? platform::make_private_folders(folder) : B_OK;
  // Checked even when create is false; on failure path is left untouched.
  if (status == B_OK) status = platform::check_private_folder(folder);
  if (status != B_OK) return status;
  return path->SetTo(folder.c_str());
}
