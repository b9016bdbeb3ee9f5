// An open folder: one descriptor for the *at calls of its entries and for its listing.

#include "storage/Folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "Errors.h"

namespace storage_path {

status_t Folder::Adopt(int fd, std::string path, std::shared_ptr<const Folder>* folder) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    status_t status = status_from_errno(errno);
    close(fd);
    return status;
  }
  if (!S_ISDIR(st.st_mode)) {
    close(fd);
    return B_NOT_A_DIRECTORY;
  }
  std::shared_ptr<Folder> result(new Folder());
  result->fd_ = fd;
  result->device_ = st.st_dev;
  result->inode_ = st.st_ino;
  result->path_ = std::move(path);
  *folder = std::move(result);
  return B_OK;
}

status_t Folder::Open(int at, const char* name, std::string path,
                      std::shared_ptr<const Folder>* folder) {
  int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return status_from_errno(errno);
  return Adopt(fd, std::move(path), folder);
}

Folder::~Folder() {
  if (fd_ >= 0) close(fd_);
}

std::string path_of(int fd, std::string fallback) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[PATH_MAX];
  ssize_t length = readlink(link, target, sizeof target);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof target || target[0] != '/')
    return fallback;
  return std::string(target, static_cast<size_t>(length));
}

}  // namespace storage_path
