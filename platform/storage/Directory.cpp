// BDirectory: a folder's descriptor, and a second one that its references and listing share.
#include "Directory.h"

#include <dirent.h>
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
#include "storage/Folder.h"

namespace {
constexpr size_t kBatchSize = 4096;
}

BDirectory::BDirectory() = default;
BDirectory::BDirectory(const entry_ref* ref) { SetTo(ref); }
BDirectory::BDirectory(const BEntry* entry) { SetTo(entry); }
BDirectory::BDirectory(const char* path) { SetTo(path); }
BDirectory::~BDirectory() { Unset(); }

status_t BDirectory::SetTo(const entry_ref* ref) {
  Unset();
  if (ref != nullptr && ref->folder() && storage_path::is_leaf_name(ref->name)) {
    const std::optional<struct stat>& seen = ref->seen();
    return open_in(ref->folder()->fd(), ref->name, ref->folder()->path() + "/" + ref->name,
                   seen && S_ISDIR(seen->st_mode));
  }
  std::string path;
  if (status_t status = storage_path::ref_path(ref, &path); status != B_OK) return fail(status);
  return SetTo(path.c_str());
}

status_t BDirectory::SetTo(const BEntry* entry) {
  Unset();
  if (entry == nullptr) return fail(B_BAD_VALUE);
  if (entry->InitCheck() != B_OK) return fail(entry->InitCheck());
  if (entry->at_) {
    return open_in(entry->at_->fd(), entry->leaf_.c_str(), entry->full_path(),
                   entry->seen_ && S_ISDIR(entry->seen_->st_mode));
  }
  return SetTo(entry->full_path().c_str());
}

status_t BDirectory::SetTo(const char* path) {
  Unset();
  if (path == nullptr || *path == '\0') return fail(B_BAD_VALUE);
  // References handed out name the folder by its canonical path.
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path, nullptr), &std::free);
  if (!resolved) return fail(status_from_errno(errno));
  return open_in(AT_FDCWD, resolved.get(), resolved.get(), true);
}

status_t BDirectory::open_in(int at, const char* name, const std::string& shown, bool canonical) {
  if (status_t status = open_at(at, name, O_RDONLY | O_DIRECTORY); status != B_OK) return status;
  // References outlive the node that listed them: they share a descriptor of their own.
  int fd = fcntl(descriptor(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return fail(status_from_errno(errno));
  // Reached through a link, the folder is shown by where it really is.
  std::string path = canonical ? shown : storage_path::path_of(fd, shown);
  if (status_t status = storage_path::Folder::Adopt(fd, std::move(path), &folder_); status != B_OK)
    return fail(status);
  return B_OK;
}

void BDirectory::Unset() {
  folder_.reset();
  batch_.clear();
  batch_.shrink_to_fit();
  next_ = filled_ = 0;
  BNode::Unset();
}

status_t BDirectory::GetNextRef(entry_ref* ref) {
  if (InitCheck() != B_OK) return InitCheck();
  if (ref == nullptr) return B_BAD_VALUE;
  for (;;) {
    if (next_ >= filled_) {
      // glibc's readdir keeps 32 KiB a folder; a few entries at a time do as well here.
      if (batch_.empty()) batch_.resize(kBatchSize);
      ssize_t got = getdents64(folder_->fd(), batch_.data(), batch_.size());
      if (got < 0) return status_from_errno(errno);
      if (got == 0) return B_ENTRY_NOT_FOUND;
      next_ = 0;
      filled_ = static_cast<size_t>(got);
    }
    auto* entry = reinterpret_cast<const struct dirent64*>(batch_.data() + next_);
    next_ += entry->d_reclen;
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    // The one look at the entry; one that went meanwhile is listed without it.
    std::optional<struct stat> seen;
    struct stat st;
    if (fstatat(folder_->fd(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) seen = st;
    entry_ref result(folder_->device(), folder_->inode(), entry->d_name);
    if (result.name == nullptr) return B_NO_MEMORY;
    result.set_folder(folder_, seen);
    *ref = std::move(result);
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
  if (lseek(folder_->fd(), 0, SEEK_SET) < 0) return status_from_errno(errno);
  next_ = filled_ = 0;
  return B_OK;
}

status_t BDirectory::GetEntry(BEntry* entry) const {
  if (InitCheck() != B_OK) return InitCheck();
  if (entry == nullptr) return B_BAD_VALUE;
  return entry->SetTo(folder_->path().c_str());
}
