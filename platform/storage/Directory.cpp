// BDirectory: a folder's descriptor plus a readdir stream of its own.
#include "Directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Entry.h"
#include "Errors.h"
#include "Path.h"
#include "storage/EntryPath.h"

BDirectory::BDirectory() = default;
BDirectory::BDirectory(const entry_ref* ref) { SetTo(ref); }
BDirectory::BDirectory(const BEntry* entry) { SetTo(entry); }
BDirectory::BDirectory(const char* path) { SetTo(path); }
BDirectory::~BDirectory() { Unset(); }

status_t BDirectory::SetTo(const entry_ref* ref) {
  Unset();
  std::string path;
  if (status_t status = storage_path::ref_path(ref, &path); status != B_OK) return fail(status);
  return SetTo(path.c_str());
}

status_t BDirectory::SetTo(const BEntry* entry) {
  Unset();
  if (entry == nullptr) return fail(B_BAD_VALUE);
  BPath path;
  if (status_t status = entry->GetPath(&path); status != B_OK) return fail(status);
  return SetTo(path.Path());
}

status_t BDirectory::SetTo(const char* path) {
  Unset();
  if (path == nullptr || *path == '\0') return fail(B_BAD_VALUE);
  // References handed out name the folder by its canonical path.
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path, nullptr), &std::free);
  if (!resolved) return fail(status_from_errno(errno));
  if (status_t status = open_path(resolved.get(), O_RDONLY | O_DIRECTORY); status != B_OK) return status;
  int fd = fcntl(descriptor(), F_DUPFD_CLOEXEC, 0);
  DIR* stream = fd < 0 ? nullptr : fdopendir(fd);
  if (stream == nullptr) {
    status_t status = status_from_errno(errno);
    if (fd >= 0) close(fd);
    return fail(status);
  }
  stream_ = stream;
  path_ = resolved.get();
  return B_OK;
}

void BDirectory::Unset() {
  if (stream_ != nullptr) closedir(stream_);
  stream_ = nullptr;
  path_.clear();
  BNode::Unset();
}

status_t BDirectory::GetNextRef(entry_ref* ref) {
  if (InitCheck() != B_OK) return InitCheck();
  if (ref == nullptr) return B_BAD_VALUE;
  for (;;) {
    errno = 0;
    dirent* entry = readdir(stream_);
    if (entry == nullptr) return errno != 0 ? status_from_errno(errno) : B_ENTRY_NOT_FOUND;
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    struct stat st;
    if (status_t status = GetStat(&st); status != B_OK) return status;
    entry_ref result(st.st_dev, st.st_ino, entry->d_name);
    if (result.name == nullptr) return B_NO_MEMORY;
    result.set_directory_path(path_);
    *ref = result;
    return B_OK;
  }
}

status_t BDirectory::GetNextEntry(BEntry* entry, bool traverse) {
  if (entry == nullptr) return B_BAD_VALUE;
  entry_ref ref;
  if (status_t status = GetNextRef(&ref); status != B_OK) return status;
  return entry->SetTo(&ref, traverse);
}

status_t BDirectory::Rewind() {
  if (InitCheck() != B_OK) return InitCheck();
  rewinddir(stream_);
  return B_OK;
}

status_t BDirectory::GetEntry(BEntry* entry) const {
  if (InitCheck() != B_OK) return InitCheck();
  if (entry == nullptr) return B_BAD_VALUE;
  return entry->SetTo(path_.c_str());
}
