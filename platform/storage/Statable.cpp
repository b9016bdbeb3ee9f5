// The kind, size and times of an entry or node, from its stat data.
#include "Statable.h"

#include "Errors.h"
#include "storage/StorageWatch.h"

// `mode` is written only on success, so callers must look at the status before they use it.
status_t BStatable::kind(mode_t* mode) const {
  struct stat st;
  status_t status = GetStat(&st);
  if (status == B_OK) *mode = st.st_mode;
  return status;
}

// A stat that fails answers false, the same as an entry that is no link; only the watcher is told
// the difference.
bool BStatable::IsSymLink() const {
  mode_t mode = 0;
  const status_t status = kind(&mode);
  if (platform::StorageWatch* watch = platform::StorageWatch::Current())
    watch->LinkAsked(status == B_OK ? mode : 0, status);
  return status == B_OK && S_ISLNK(mode);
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
  // Only the file type bits go: 0100644 gives 0644, and 0104755 gives 04755 with its set-user-ID
  // bit kept.
  if (status == B_OK) *permissions = st.st_mode & ~S_IFMT;
  return status;
}
