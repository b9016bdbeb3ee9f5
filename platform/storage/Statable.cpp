// The kind, size and times of an entry or node, from its stat data.
#include "Statable.h"

#include "Errors.h"

BStatable::~BStatable() = default;

bool BStatable::IsFile() const {
  mode_t type;
  return kind(&type) == B_OK && S_ISREG(type);
}

bool BStatable::IsDirectory() const {
  mode_t type;
  return kind(&type) == B_OK && S_ISDIR(type);
}

bool BStatable::IsSymLink() const {
  mode_t type;
  return kind(&type) == B_OK && S_ISLNK(type);
}

status_t BStatable::kind(mode_t* type) const {
  struct stat st;
  status_t status = GetStat(&st);
  if (status == B_OK) *type = st.st_mode & S_IFMT;
  return status;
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
