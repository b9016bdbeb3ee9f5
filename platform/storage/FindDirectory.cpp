// find_directory on the XDG base directories.
#include "FindDirectory.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "Errors.h"
#include "Path.h"
#include "support/Diagnostics.h"

namespace {

status_t home_folder(std::string* home) {
  const char* value = std::getenv("HOME");
  if (value != nullptr && value[0] == '/') {
    *home = value;
    return B_OK;
  }
  const passwd* user = getpwuid(geteuid());
  if (user == nullptr || user->pw_dir == nullptr || user->pw_dir[0] != '/') return B_ENTRY_NOT_FOUND;
  *home = user->pw_dir;
  return B_OK;
}

// XDG: a relative value is invalid and is ignored.
status_t config_folder(std::string* folder) {
  const char* value = std::getenv("XDG_CONFIG_HOME");
  if (value != nullptr && value[0] == '/') {
    *folder = value;
    return B_OK;
  }
  std::string home;
  if (status_t status = home_folder(&home); status != B_OK) return status;
  *folder = home + "/.config";
  return B_OK;
}

status_t create_folders(const std::string& folder) {
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    std::string part = folder.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return status_from_errno(errno);
    if (slash == std::string::npos) return B_OK;
  }
}

// Settings read from a folder others can write could be planted by them.
status_t check_private(const std::string& folder) {
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) {
    return errno == ENOENT ? B_OK : status_from_errno(errno);  // missing: nothing to trust yet
  }
  if (!S_ISDIR(st.st_mode)) return B_NOT_A_DIRECTORY;
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 || (st.st_uid != geteuid() && st.st_uid != 0)) {
    platform::diag("not using %s: other users can write to it", folder.c_str());
    return B_PERMISSION_DENIED;
  }
  return B_OK;
}

}  // namespace

status_t find_directory(directory_which which, BPath* path, bool create, BVolume*) {
  if (path == nullptr) return B_BAD_VALUE;
  std::string folder;
  status_t status;
  switch (which) {
    case B_USER_DIRECTORY:
      status = home_folder(&folder);
      break;
    case B_COMMON_SETTINGS_DIRECTORY:
    case B_USER_SETTINGS_DIRECTORY:
      status = config_folder(&folder);
      break;
    default:
      return B_BAD_VALUE;
  }
  if (status == B_OK && create) status = create_folders(folder);
  if (status == B_OK) status = check_private(folder);
  if (status != B_OK) return status;
  return path->SetTo(folder.c_str());
}
