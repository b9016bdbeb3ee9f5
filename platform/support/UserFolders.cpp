/*
 * Finds the user's folders from the environment, with the password database behind HOME, and
 * replaces files whole. The folder lookups share two helpers: one accepts a variable only when it
 * is an absolute path, the other builds a default under the home folder. Nothing found is kept, so
 * each call reads the environment again. A write goes in a fixed order: make and open the folder,
 * create a temporary file in it, write, sync and close that, then rename it over the target.
 */
#include "support/UserFolders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>

#include "Errors.h"
#include "support/Diagnostics.h"
#include "support/Descriptor.h"

namespace platform {

namespace {

std::string absolute_variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? value : "";
}

std::string under_home(const char* relative) {
  std::string home = home_folder();
  // An empty home is passed on as it is; adding to it would give "/.config", a folder at the root.
  return home.empty() ? home : home + relative;
}

// The failure of `call` on `path`, said once and turned into a status.
status_t failed(const char* call, const std::string& path, int error) {
  diag("cannot write %s: %s: %s", path.c_str(), call, strerror(error));
  return status_from_errno(error);
}

std::string temporary_name(const std::string& leaf) {
  // Each thread seeds its own generator once, so no lock is needed. A clash of names is caught by
  // O_EXCL when the file is created.
  static thread_local std::mt19937 random{std::random_device{}()};
  std::ostringstream name;
  name << '.' << leaf << '.' << std::hex << random() << random();
  return name.str();
}

}  // namespace

std::string home_folder() {
  std::string home = absolute_variable("HOME");
  if (!home.empty()) return home;
  // The entry sits in storage that a later getpwuid may reuse, so the folder is returned as a
  // copy.
  const passwd* user = getpwuid(geteuid());
  if (user == nullptr || user->pw_dir == nullptr || user->pw_dir[0] != '/') return "";
  return user->pw_dir;
}

std::string config_home() {
  std::string folder = absolute_variable("XDG_CONFIG_HOME");
  return folder.empty() ? under_home("/.config") : folder;
}

std::string data_home() {
  std::string folder = absolute_variable("XDG_DATA_HOME");
  return folder.empty() ? under_home("/.local/share") : folder;
}

std::string runtime_folder() { return absolute_variable("XDG_RUNTIME_DIR"); }

std::vector<std::string> data_dirs() {
  std::vector<std::string> dirs;
  if (std::string own = data_home(); !own.empty()) dirs.push_back(own);
  const char* system = std::getenv("XDG_DATA_DIRS");
  // An empty variable counts as unset. One that holds only relative parts does not bring the
  // default back: the loop drops them all.
  std::string list = system != nullptr && system[0] != '\0' ? system : "/usr/local/share:/usr/share";
  std::istringstream parts(list);
  for (std::string part; std::getline(parts, part, ':');)
    if (!part.empty() && part[0] == '/') dirs.push_back(part);
  return dirs;
}

status_t make_private_folders(const std::string& folder) {
  if (folder.empty() || folder[0] != '/') return B_BAD_VALUE;
  // Starting at 1 skips the root's slash. "/a/b" makes "/a", then finds no further slash, makes
  // the whole path and returns.
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    // EEXIST is the usual case for parents. It also comes when a plain file has the name, so B_OK
    // does not prove that the last part is a folder.
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return status_from_errno(errno);
    if (slash == std::string::npos) return B_OK;
  }
}

bool owned_by_user_or_root(const struct stat& st) {
  return st.st_uid == geteuid() || st.st_uid == 0;
}

bool others_may_write(const struct stat& st) { return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

status_t check_private_folder(const std::string& folder) {
  struct stat st;
  // stat follows links, so the folder a link leads to is the one judged.
  if (stat(folder.c_str(), &st) != 0) return errno == ENOENT ? B_OK : status_from_errno(errno);
  if (!S_ISDIR(st.st_mode)) return B_NOT_A_DIRECTORY;
  // An owner other than the user or root is refused whatever the mode says, since an owner can
  // change the mode at will.
  if (others_may_write(st) || !owned_by_user_or_root(st)) {
    diag("not using %s: other users can write to it", folder.c_str());
    return B_PERMISSION_DENIED;
  }
  return B_OK;
}

status_t write_file_safely(const std::string& path, const std::string& text) {
  const size_t slash = path.rfind('/');
  // The first two tests ensure that a slash exists before its position is used; the last refuses a
  // path that ends in one.
  if (path.empty() || path[0] != '/' || slash + 1 >= path.size()) {
    diag("cannot write \"%s\": not an absolute file name", path.c_str());
    return B_BAD_VALUE;
  }
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  const std::string leaf = path.substr(slash + 1);
  if (status_t status = make_private_folders(folder); status != B_OK) {
    diag("cannot make the folder of %s: %s", path.c_str(), strerror(errno));
    return status;
  }
  // Later steps name their files relative to this descriptor, so they all act in one folder even
  // if its path is changed meanwhile.
  Descriptor dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return failed("open folder", path, errno);

  // The old file's mode, when there is one; a link is no file of ours to copy from.
  mode_t mode = 0644;
  struct stat old;
  const bool replaces = fstatat(dir.get(), leaf.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISREG(old.st_mode);
  if (replaces) mode = old.st_mode & 07777;

  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
    temporary = temporary_name(leaf);
    fd = openat(dir.get(), temporary.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    // Only a name already taken is worth another try; other errors would come back with any name.
    if (fd < 0 && errno != EEXIST) return failed("create", path, errno);
  }
  if (fd < 0) return failed("create", path, EEXIST);
  Descriptor file(fd);
  // Callers pass errno as a value, read before unlinkat can change it.
  auto abandon = [&](const char* call, int error) {
    unlinkat(dir.get(), temporary.c_str(), 0);
    return failed(call, path, error);
  };
  size_t written = 0;
  while (written < text.size()) {
    // write may take fewer bytes than asked, so each round goes on from what has been written.
    const ssize_t n = write(file.get(), text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return abandon("write", errno);
    written += static_cast<size_t>(n);
  }
  // The umask has taken its bits from the new file; an old one's mode was the user's choice.
  if (replaces && fchmod(file.get(), mode) != 0) return abandon("chmod", errno);
  // The text has to reach the disk before the rename, or a crash could leave the target's name on
  // an incomplete file.
  if (fsync(file.get()) != 0) return abandon("fsync", errno);
  // close can still report a failed write, so it is checked while the old file is in place.
  if (file.release_and_close() != 0) return abandon("close", errno);
  if (renameat(dir.get(), temporary.c_str(), dir.get(), leaf.c_str()) != 0)
    return abandon("rename", errno);
  fsync(dir.get());  // the rename itself; a folder that cannot be synced loses nothing here
  return B_OK;
}

}  // namespace platform
