// Layer-internal: what the listing of an open folder saw of one of its entries.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <mutex>

namespace storage_path {

// The entry's kind, as the listing gave it, and which file it is (device and inode),
// taken from the first look at the file itself. A listing's inode numbers are not the
// file's on every file system (overlayfs), so only a stat or an open tells which file it
// is; the references copied from one listing share one look.
class Look {
 public:
  // From the listing's type alone.
  explicit Look(mode_t kind) : kind_(kind & S_IFMT) {}
  // From a stat of the entry.
  explicit Look(const struct stat& st);
  Look(const Look&) = delete;
  Look& operator=(const Look&) = delete;

  mode_t kind() const { return kind_; }
  // Whether `st`, of a file just opened as this entry, is the file the look saw; the
  // first open of an entry the listing only named the kind of is that look.
  bool is_same_file(const struct stat& st) const;
  // Keeps `st` as which file the entry is, unless that is known already.
  void take_identity(const struct stat& st) const;

 private:
  void keep(const struct stat& st) const;  // with the mutex held

  const mode_t kind_;
  mutable std::mutex mutex_;
  mutable bool known_ = false;
  mutable dev_t device_ = 0;
  mutable ino_t inode_ = 0;
};

}  // namespace storage_path
