// BDirectory: a folder's descriptor, and a second one that its references and listing share.
#include "Directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Entry.h"
#include "Errors.h"
#include "Path.h"
#include "StorageDefs.h"
#include "support/Descriptor.h"
#include "storage/EntryPath.h"
#include "storage/Folder.h"
#include "storage/ListedFile.h"

namespace {
constexpr size_t kFirstBatch = 512;
constexpr size_t kLargestBatch = 32768;
}

BDirectory::BDirectory() : listed_access_(O_RDWR) {}
BDirectory::BDirectory(const entry_ref* ref) : BDirectory() { SetTo(ref); }
BDirectory::BDirectory(const BEntry* entry) : BDirectory() { SetTo(entry); }
BDirectory::BDirectory(const char* path) : BDirectory() { SetTo(path); }
BDirectory::~BDirectory() { Unset(); }

status_t BDirectory::SetTo(const entry_ref* ref) {
  Unset();
  if (ref != nullptr && ref->folder() && storage_path::is_leaf_name(ref->name)) {
    const storage_path::Seen& seen = ref->seen();
    return open_in(ref->folder(), ref->name, S_ISDIR(seen.mode) ? &seen : nullptr);
  }
  std::string path;
  if (status_t status = storage_path::ref_path(ref, &path); status != B_OK) return fail(status);
  return SetTo(path.c_str());
}

status_t BDirectory::SetTo(const BEntry* entry) {
  Unset();
  if (entry == nullptr) return fail(B_BAD_VALUE);
  if (entry->InitCheck() != B_OK) return fail(entry->InitCheck());
  if (entry->at_ && entry->leaf_ != ".")
    return open_in(entry->at_, entry->leaf(),
                   S_ISDIR(entry->seen_.mode) ? &entry->seen_ : nullptr);
  return SetTo(entry->full_path().c_str());
}

status_t BDirectory::SetTo(const char* path) {
  Unset();
  if (path == nullptr || *path == '\0') return fail(B_BAD_VALUE);
  // References handed out name the folder by its canonical path.
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path, nullptr), &std::free);
  if (!resolved) return fail(status_from_errno(errno));
  if (status_t status = open_at(AT_FDCWD, resolved.get(), O_RDONLY | O_DIRECTORY); status != B_OK)
    return status;
  int fd = shared_descriptor();
  if (fd < 0) return fail(status_from_errno(errno));
  if (status_t status = storage_path::Folder::Adopt(fd, resolved.get(), &folder_); status != B_OK)
    return fail(status);
  return B_OK;
}

status_t BDirectory::open_in(const std::shared_ptr<const storage_path::Folder>& parent,
                             const std::string& leaf, const storage_path::Seen* listed_folder) {
  // A folder seen in a listing is opened only if it is still that folder: a link swapped
  // in since would take the walk somewhere the user never agreed to go.
  if (status_t status = open_at(parent->fd(), leaf.c_str(), O_RDONLY | O_DIRECTORY, listed_folder);
      status != B_OK)
    return status;
  int fd = shared_descriptor();
  if (fd < 0) return fail(status_from_errno(errno));
  status_t status;
  if (listed_folder != nullptr) {
    status = storage_path::Folder::Adopt(fd, parent, leaf, &folder_);
  } else {
    // Reached through a link: shown by where it really is.
    std::string path = storage_path::path_of(fd, parent->path() + "/" + leaf);
    status = storage_path::Folder::Adopt(fd, std::move(path), &folder_);
  }
  return status == B_OK ? B_OK : fail(status);
}

status_t BDirectory::open_folder(const std::shared_ptr<const storage_path::Folder>& folder) {
  Unset();
  if (status_t status = open_at(folder->fd(), ".", O_RDONLY | O_DIRECTORY); status != B_OK)
    return status;
  int fd = shared_descriptor();
  if (fd < 0) return fail(status_from_errno(errno));
  if (status_t status = storage_path::Folder::Adopt(fd, folder->path(), &folder_); status != B_OK)
    return fail(status);
  return B_OK;
}

int BDirectory::shared_descriptor() const {
  // References outlive the node that listed them: they share a descriptor of their own.
  // Folders stay open as deep as a walk goes, so they may not take the last descriptors.
  int fd = fcntl(descriptor(), F_DUPFD_CLOEXEC, 0);
  if (fd >= 0 && !platform::leaves_descriptor_reserve(fd)) {
    close(fd);
    errno = EMFILE;
    return -1;
  }
  return fd;
}

void BDirectory::Unset() {
  if (listing_) folder_->listed().withdraw();
  listing_ = false;
  folder_.reset();
  batch_.reset();
  batch_size_ = 0;
  next_ = filled_ = 0;
  BNode::Unset();
}

status_t BDirectory::GetNextRef(entry_ref* ref) {
  if (InitCheck() != B_OK) return InitCheck();
  if (ref == nullptr) return B_BAD_VALUE;
  if (listing_) {
    folder_->listed().withdraw();
  } else {
    listing_ = true;
    folder_->listed().claim();
  }
  for (;;) {
    if (next_ >= filled_) {
      // glibc's readdir keeps 32 KiB a folder, and a walk holds a folder a level: small
      // batches first, larger ones for a folder that turns out to be large.
      const size_t size = batch_size_ == 0 ? kFirstBatch : std::min(batch_size_ * 2, kLargestBatch);
      if (size != batch_size_) {
        batch_.reset(new char[size]);
        batch_size_ = size;
      }
      ssize_t got = getdents64(folder_->fd(), batch_.get(), batch_size_);
      if (got < 0) return status_from_errno(errno);
      if (got == 0) return B_ENTRY_NOT_FOUND;
      next_ = 0;
      filled_ = static_cast<size_t>(got);
    }
    auto* entry = reinterpret_cast<const struct dirent64*>(batch_.get() + next_);
    next_ += entry->d_reclen;
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    // The one look at the entry; one that went meanwhile is listed without it. A walk
    // goes on to open a file it lists: opened now, it is looked at through its descriptor,
    // and the opens that follow get the very file that was looked at.
    storage_path::Seen seen;
    if (entry->d_type != DT_REG || !look_by_opening(entry->d_name, &seen)) {
      struct stat st;
      if (fstatat(folder_->fd(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
        seen = storage_path::Seen(st);
    }
    // Made in place: a walk lists into the same reference again and again.
    const size_t room = entry->d_reclen - offsetof(struct dirent64, d_name);
    if (ref->set_listed_name(name, room) != B_OK) return B_NO_MEMORY;
    ref->device = folder_->device();
    ref->directory = folder_->inode();
    ref->set_folder(folder_, seen);
    return B_OK;
  }
}

bool BDirectory::look_by_opening(const char* name, storage_path::Seen* seen) {
  // Never through a link, and never blocking on whatever may have taken the file's place.
  int fd = openat(folder_->fd(), name, listed_access_ | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  *seen = storage_path::Seen(st);
  if (!folder_->listed().hold(fd, *seen, listed_access_ == O_RDWR)) close(fd);
  return true;
}

status_t BDirectory::SetListedFileMode(uint32 openMode) {
  switch (openMode) {
    case B_READ_ONLY: listed_access_ = O_RDONLY; return B_OK;
    case B_READ_WRITE: listed_access_ = O_RDWR; return B_OK;
    default: return B_BAD_VALUE;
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
