// The kind, size and times of an entry or node, from its stat data.
#include "Statable.h"

#include "Errors.h"
#include "storage/StorageWatch.h"

BStatable::~BStatable() = default;

bool BStatable::IsFile() const {
  struct stat st;
  return kind_stat(&st) == B_OK && S_ISREG(st.st_mode);
}

bool BStatable::IsDirectory() const {
  struct stat st;
  return kind_stat(&st) == B_OK && S_ISDIR(st.st_mode);
}

bool BStatable::IsSymLink() const {
  struct stat st;
  const status_t status = kind_stat(&st);
  if (platform::StorageWatch* watch = platform::StorageWatch::Current())
    watch->LinkAsked(status == B_OK ? st.st_mode : 0, status);
  return status == B_OK && S_ISLNK(st.st_mode);
}

status_t BStatable::GetSize(off_t* size) const {
  if (size == nullptr) return B_BAD_VALUE;
  struct stat st;
  status_t status = GetStat(&st);
  if (status == B_OK) *size = st.st_size;
  return status;
}

status_t BStatable::GetModificationTime(time_t* time) const {
  if (time == nullptr) return B_BAD_VALUE;
  struct stat st;
  status_t status = GetStat(&st);
  if (status == B_OK) *time = st.st_mtime;
  return status;
}

status_t BStatable::GetPermissions(mode_t* permissions) const {
  if (permissions == nullptr) return B_BAD_VALUE;
  struct stat st;
  status_t status = GetStat(&st);
  if (status == B_OK) *permissions = st.st_mode & ~S_IFMT;
  return status;
}
