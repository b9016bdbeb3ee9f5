// What a listing saw of an entry, completed by the first look at the file itself.
#include "storage/Look.h"

namespace storage_path {

Look::Look(const struct stat& st)
    : kind_(st.st_mode & S_IFMT), known_(true), device_(st.st_dev), inode_(st.st_ino) {}

bool Look::is_same_file(const struct stat& st) const {
  std::lock_guard lock(mutex_);
  if (!known_) keep(st);
  return st.st_dev == device_ && st.st_ino == inode_;
}

void Look::take_identity(const struct stat& st) const {
  std::lock_guard lock(mutex_);
  if (!known_) keep(st);
}

void Look::keep(const struct stat& st) const {
  known_ = true;
  device_ = st.st_dev;
  inode_ = st.st_ino;
}

}  // namespace storage_path
