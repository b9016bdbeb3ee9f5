// BEntry on Linux: the canonical path of the entry's folder plus its leaf name.
#include "Entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>  // renameat2
#include <cstring>

#include "Errors.h"
#include "Path.h"
#include "storage/EntryPath.h"

BEntry::BEntry() = default;
BEntry::BEntry(const entry_ref* ref, bool traverse) { SetTo(ref, traverse); }
BEntry::BEntry(const char* path, bool traverse) { SetTo(path, traverse); }
BEntry::BEntry(const BEntry& other) = default;
BEntry& BEntry::operator=(const BEntry& other) = default;
BEntry::~BEntry() = default;

status_t BEntry::InitCheck() const { return status_; }

bool BEntry::Exists() const {
  struct stat st;
  return GetStat(&st) == B_OK;
}

status_t BEntry::SetTo(const entry_ref* ref, bool traverse) {
  Unset();
  std::string path;
  if (status_t status = storage_path::ref_path(ref, &path); status != B_OK) return status_ = status;
  return SetTo(path.c_str(), traverse);
}

status_t BEntry::SetTo(const char* path, bool traverse) {
  Unset();
  storage_path::Location location;
  status_t status = storage_path::locate(path, &location);
  if (status == B_OK && traverse) status = storage_path::follow_links(&location);
  if (status != B_OK) return status_ = status;
  folder_ = location.folder;
  leaf_ = location.leaf;
  return status_ = B_OK;
}

void BEntry::Unset() {
  status_ = B_NO_INIT;
  folder_.clear();
  leaf_.clear();
}

status_t BEntry::GetRef(entry_ref* ref) const {
  if (status_ != B_OK) return status_;
  if (ref == nullptr) return B_BAD_VALUE;
  return storage_path::ref_for(storage_path::Location{folder_, leaf_}, ref);
}

status_t BEntry::GetPath(BPath* path) const {
  if (status_ != B_OK) return status_;
  if (path == nullptr) return B_BAD_VALUE;
  return path->SetTo(full_path().c_str());
}

status_t BEntry::GetParent(BEntry* parent) const {
  if (status_ != B_OK) return status_;
  if (parent == nullptr) return B_BAD_VALUE;
  if (leaf_ == ".") return B_ENTRY_NOT_FOUND;  // the root has none
  return parent->SetTo(folder_.c_str());
}

status_t BEntry::GetName(char* buffer) const {
  if (status_ != B_OK) return status_;
  if (buffer == nullptr) return B_BAD_VALUE;
  if (leaf_.size() >= B_FILE_NAME_LENGTH) return B_NAME_TOO_LONG;
  std::memcpy(buffer, leaf_.c_str(), leaf_.size() + 1);
  return B_OK;
}

status_t BEntry::GetStat(struct stat* st) const {
  if (status_ != B_OK) return status_;
  if (st == nullptr) return B_BAD_VALUE;
  if (fstatat(AT_FDCWD, full_path().c_str(), st, AT_SYMLINK_NOFOLLOW) != 0)
    return status_from_errno(errno);
  return B_OK;
}

status_t BEntry::Rename(const char* path, bool clobber) {
  if (status_ != B_OK) return status_;
  if (path == nullptr || path[0] == '\0') return B_BAD_VALUE;
  const std::string target = path[0] == '/' ? std::string(path) : folder_ + "/" + path;
  storage_path::Location to;
  if (status_t status = storage_path::locate(target.c_str(), &to); status != B_OK) return status;
  const int done = renameat2(AT_FDCWD, full_path().c_str(), AT_FDCWD, to.full().c_str(),
                             clobber ? 0 : RENAME_NOREPLACE);
  if (done != 0) return status_from_errno(errno);
  folder_ = to.folder;
  leaf_ = to.leaf;
  return B_OK;
}

status_t BEntry::Remove() {
  if (status_ != B_OK) return status_;
  struct stat st;
  if (GetStat(&st) != B_OK) return B_ENTRY_NOT_FOUND;
  if (unlinkat(AT_FDCWD, full_path().c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0)
    return status_from_errno(errno);
  return B_OK;
}

bool BEntry::operator==(const BEntry& other) const {
  return status_ == other.status_ && folder_ == other.folder_ && leaf_ == other.leaf_;
}

std::string BEntry::full_path() const {
  return storage_path::Location{folder_, leaf_}.full();
}
