// An open folder: one descriptor for the *at calls of its entries and for its listing.

#include "storage/Folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "Errors.h"
#include "support/Descriptor.h"

namespace storage_path {

// Wraps an open directory descriptor together with its device, inode and path. Both Adopt forms go
// through adopt, which owns the descriptor from the call on: it is closed on failure, and
// otherwise by the Folder's destructor. One form stores its path at once, the other a parent and a
// leaf that path() joins on first use.
status_t Folder::adopt(int fd, std::shared_ptr<Folder>* folder) {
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
  *folder = std::move(result);
  return B_OK;
}

status_t Folder::Adopt(int fd, std::string path, std::shared_ptr<const Folder>* folder) {
  std::shared_ptr<Folder> result;
  if (status_t status = adopt(fd, &result); status != B_OK) return status;
  result->path_ = std::move(path);
  // Uses up the flag, so that path() returns the stored string. Otherwise its lambda would run
  // and, finding no parent, call path() on this same folder inside call_once.
  std::call_once(result->spelled_, [] {});
  *folder = std::move(result);
  return B_OK;
}

status_t Folder::Adopt(int fd, std::shared_ptr<const Folder> parent, std::string leaf,
                       std::shared_ptr<const Folder>* folder) {
  std::shared_ptr<Folder> result;
  if (status_t status = adopt(fd, &result); status != B_OK) return status;
  result->parent_ = std::move(parent);
  result->leaf_ = std::move(leaf);
  *folder = std::move(result);
  return B_OK;
}

const std::string& Folder::path() const {
  std::call_once(spelled_, [this] {
    // Up to the nearest folder that knows its path, then down again: no recursion.
    std::vector<const Folder*> chain;
    const Folder* known = this;
    while (known->parent_) {
      chain.push_back(known);
      known = known->parent_.get();
    }
    // This folder has no parent, so its path is already stored.
    std::string path = known->path();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      // Keeps the root from doubling its slash: "/" and "a" give "/a", then "b" gives "/a/b".
      if (path != "/") path += '/';
      path += (*it)->leaf_;
    }
    path_ = std::move(path);
  });
  return path_;
}

Folder::~Folder() {
  if (fd_ >= 0) close(fd_);
}

std::string path_of(int fd, std::string fallback) {
  char target[PATH_MAX];
  ssize_t length = readlink(platform::descriptor_path(fd).c_str(), target, sizeof target);
  // readlink cuts a long target short without an error, so a full buffer counts as too long. A
  // target without a leading slash is no path.
  if (length <= 0 || static_cast<size_t>(length) >= sizeof target || target[0] != '/')
    return fallback;
  return std::string(target, static_cast<size_t>(length));
}

}  // namespace storage_path
