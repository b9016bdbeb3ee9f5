// Layer-internal: an open folder that the entries listed in it are reached from again.
#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>

#include "SupportDefs.h"
#include "storage/ListedFile.h"

namespace storage_path {

// Entries found in a folder are opened and examined relative to its descriptor, so that
// nothing of theirs is looked up by path again: that costs a walk of every component,
// fails once a path passes PATH_MAX, and finds another folder once one is renamed.
class Folder {
 public:
  // Takes `fd`, a folder opened for reading; `path` is what the folder is shown as.
  static status_t Adopt(int fd, std::string path, std::shared_ptr<const Folder>* folder);
  // The same for the folder `leaf` of `parent`, shown under the parent's path.
  static status_t Adopt(int fd, std::shared_ptr<const Folder> parent, std::string leaf,
                        std::shared_ptr<const Folder>* folder);
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder();

  int fd() const { return fd_; }
  dev_t device() const { return device_; }
  ino_t inode() const { return inode_; }
  // The canonical path the folder had when it was opened; shown, never resolved again.
  // Spelled out when first asked for: a deep walk would otherwise keep a path as long as
  // its depth for every level.
  const std::string& path() const;
  // The descriptor its listing opened the file it listed last with; one for each open of
  // a folder, as each has a listing of its own.
  ListedFile& listed() const { return listed_; }

 private:
  Folder() = default;
  static status_t adopt(int fd, std::shared_ptr<Folder>* folder);

  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::shared_ptr<const Folder> parent_;  // with `leaf_`, until the path is spelled out
  std::string leaf_;
  mutable std::once_flag spelled_;
  mutable std::string path_;
  mutable ListedFile listed_;
};

// The canonical path of the open `fd`, or `fallback` where the kernel cannot give one
// (past PATH_MAX, or without /proc).
std::string path_of(int fd, std::string fallback);

}  // namespace storage_path
