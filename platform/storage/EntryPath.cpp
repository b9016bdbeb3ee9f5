// Path handling shared by the storage kit's classes.
#include "storage/EntryPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>

#include "Errors.h"
#include "storage/Folder.h"

namespace storage_path {

namespace {

// realpath() of an existing path, or a status.
status_t canonical(const std::string& path, std::string* result) {
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return status_from_errno(errno);
  *result = resolved.get();
  return B_OK;
}

// Needs a path with a slash in it, which both uses in locate() ensure: "/a/b" gives "/a" and "b",
// "/a" gives "/" and "a", and "/" gives an empty leaf.
void split(const std::string& path, std::string* folder, std::string* leaf) {
  size_t slash = path.rfind('/');
  *folder = slash == 0 ? "/" : path.substr(0, slash);
  *leaf = path.substr(slash + 1);
}

}  // namespace

std::string Location::full() const {
  if (leaf == ".") return folder;
  // Joining as below would turn "/" and "etc" into "//etc".
  if (folder == "/") return "/" + leaf;
  return folder + "/" + leaf;
}

status_t locate(const char* path, Location* location) {
  if (path == nullptr || *path == '\0') return B_BAD_VALUE;
  std::string absolute(path);
  if (absolute.front() != '/') {
    std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
    if (!cwd) return status_from_errno(errno);
    absolute = std::string(cwd.get()) + "/" + absolute;
  }
  while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
  if (absolute.size() >= B_PATH_NAME_LENGTH * 4) return B_NAME_TOO_LONG;

  std::string folder, leaf;
  split(absolute, &folder, &leaf);
  // Trailing slashes are gone by now, so an empty leaf means the root. Here the whole path must
  // exist: "/a/b/.." resolves to "/a" if b is no link, then splits into "/" and "a".
  if (leaf.empty() || leaf == "." || leaf == "..") {
    // The path names a folder by a relative step: the folder itself is the entry.
    std::string resolved;
    if (status_t status = canonical(absolute, &resolved); status != B_OK) return status;
    // Splitting "/" would leave an empty leaf, which is_leaf_name() refuses; "." passes it.
    if (resolved == "/") {
      *location = Location{"/", "."};
      return B_OK;
    }
    split(resolved, &folder, &leaf);
    *location = Location{folder, leaf};
    return B_OK;
  }
  if (leaf.size() >= B_FILE_NAME_LENGTH) return B_NAME_TOO_LONG;

  std::string resolved;
  if (status_t status = canonical(folder, &resolved); status != B_OK) return status;
  struct stat info;
  if (stat(resolved.c_str(), &info) != 0) return status_from_errno(errno);
  // realpath() accepts a plain file too, so for "/a/file/x" this check is what refuses "/a/file"
  // as a folder.
  if (!S_ISDIR(info.st_mode)) return B_NOT_A_DIRECTORY;
  *location = Location{resolved, leaf};
  return B_OK;
}

status_t ref_for(const Location& location, entry_ref* ref) {
  struct stat info;
  if (stat(location.folder.c_str(), &info) != 0) return status_from_errno(errno);
  // Built aside, so that *ref keeps its old value when this fails.
  entry_ref result(info.st_dev, info.st_ino, location.leaf.c_str());
  if (result.name == nullptr) return B_NO_MEMORY;
  // Without this path, ref_path() answers B_ENTRY_NOT_FOUND for the reference.
  result.set_directory_path(location.folder);
  *ref = result;
  return B_OK;
}

status_t ref_path(const entry_ref* ref, std::string* path) {
  if (ref == nullptr || !is_leaf_name(ref->name)) return B_BAD_VALUE;
  // A reference made only from (device, inode) cannot be reached again on Linux.
  if (ref->directory_path().empty()) return B_ENTRY_NOT_FOUND;
  *path = ref->directory_path() + "/" + ref->name;
  return B_OK;
}

status_t reach_by_path(const entry_ref* ref, Reach* reach) {
  std::string path;
  if (status_t status = ref_path(ref, &path); status != B_OK) return status;
  // The string moves into `reach`, whose name points into it; a pointer into the local one would
  // dangle after the return.
  reach->set_path(std::move(path));
  return B_OK;
}


// `path` must not be null. If the working folder cannot be read, the result starts with "./" and
// stays relative.
std::string absolute_path(const char* path) {
  if (path[0] == '/') return path;
  std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
  return std::string(cwd ? cwd.get() : ".") + "/" + path;
}

}  // namespace storage_path
