// BFile: the platform's open modes on an open(2) descriptor.
#include "File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "Entry.h"
#include "Errors.h"
#include "NodeInfo.h"
#include "Path.h"
#include "storage/StorageWatch.h"
#include "storage/EntryPath.h"

namespace {

[[gnu::always_inline]] inline status_t linux_flags(uint32 openMode, int* flags) {
  switch (openMode & 0x3) {
    case B_READ_ONLY: *flags = O_RDONLY; break;
    case B_WRITE_ONLY: *flags = O_WRONLY; break;
    case B_READ_WRITE: *flags = O_RDWR; break;
    default: return B_BAD_VALUE;
  }
  if (openMode & B_CREATE_FILE) *flags |= O_CREAT;
  if (openMode & B_ERASE_FILE) *flags |= O_TRUNC;
  if (openMode & B_FAIL_IF_EXISTS) *flags |= O_EXCL;
  if (openMode & B_OPEN_AT_END) *flags |= O_APPEND;
  return B_OK;
}

// One read or write call, repeated while a signal interrupts it; the count or a status.
template <typename Call>
ssize_t transfer(Call call) {
  ssize_t result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result < 0 ? status_from_errno(errno) : result;
}

}  // namespace

BFile::BFile(const entry_ref* ref, uint32 openMode) { SetTo(ref, openMode); }
BFile::BFile(const BEntry* entry, uint32 openMode) { SetTo(entry, openMode); }
BFile::BFile(const char* path, uint32 openMode) { SetTo(path, openMode); }
BFile::BFile(const BFile& other) : BNode(other), BPositionIO(), mode_(other.mode_) {}

BFile& BFile::operator=(const BFile& other) {
  BNode::operator=(other);
  mode_ = other.mode_;
  size_kept_ = false;
  one_more_ = false;
  return *this;
}


// In place in each SetTo: the walk opens two files a favorite.
[[gnu::always_inline]] inline status_t BFile::open(
    int at, const char* name, uint32 openMode, const storage_path::Seen* expected,
    const std::shared_ptr<const storage_path::Folder>* listed) {
  mode_ = 0;
  size_kept_ = false;
  one_more_ = false;
  int flags;
  if (status_t status = linux_flags(openMode, &flags); status != B_OK) return fail(status);
  if (status_t status = open_at(at, name, flags, expected, listed); status != B_OK) return status;
  // open(2) lets a folder be opened read-only; a BFile never stands for one.
  if (S_ISDIR(opened().mode)) return fail(B_IS_A_DIRECTORY);
  mode_ = openMode;
  size_kept_ = true;
  return B_OK;
}

status_t BFile::SetTo(const entry_ref* ref, uint32 openMode) {
  storage_path::Reach where;
  status_t status = storage_path::reach(ref, &where);
  if (status == B_OK)
    status = open(where.at, where.name, openMode, where.listed, where.listed_in);
  else
    fail(status);
  if ((openMode & 0x3) == B_READ_WRITE)
    if (platform::StorageWatch* watch = platform::StorageWatch::Current())
      watch->Opened(this, ref, status == B_OK ? &opened() : nullptr, status);
  return status;
}

status_t BFile::SetTo(const BEntry* entry, uint32 openMode) {
  if (entry == nullptr) return fail(B_BAD_VALUE);
  if (entry->InitCheck() != B_OK) return fail(entry->InitCheck());
  storage_path::Reach where;
  entry->reach(&where);
  const storage_path::Seen& seen = entry->seen_;
  if (openMode == B_READ_ONLY && entry->at_ && S_ISREG(seen.mode)) {
    // A walk checks that a listed file can be read, and opens it to convert it while the
    // check still holds it: opened for both, and still the file the listing saw, one
    // descriptor serves the two. Where it cannot be opened so, it is opened as asked.
    if (open_to_share(where.at, where.name, seen, &entry->at_) == B_OK) {
      mode_ = openMode;
      size_kept_ = true;
      one_more_ = true;
      return B_OK;
    }
  }
  return open(where.at, where.name, openMode, nullptr);
}

status_t BFile::SetTo(const char* path, uint32 openMode) {
  return open(AT_FDCWD, path, openMode, nullptr);
}

void BFile::Unset() {
  BNode::Unset();
  mode_ = 0;
  size_kept_ = false;
  one_more_ = false;
}


bool BFile::IsReadable() const {
  return InitCheck() == B_OK && (mode_ & 0x3) != B_WRITE_ONLY;
}


[[gnu::always_inline]] inline status_t BFile::own_position() {
  if (!one_more_) return B_OK;
  one_more_ = false;
  return keep_own_position(O_RDONLY);
}

ssize_t BFile::Read(void* buffer, size_t size) {
  if (InitCheck() != B_OK) return InitCheck();
  if (status_t status = own_position(); status != B_OK) return status;
  ssize_t result = transfer([&] { return read(descriptor(), buffer, size); });
  if (platform::StorageWatch* watch = platform::StorageWatch::Current()) {
    if (result < 0) {
      watch->ReadFailed(static_cast<status_t>(result));
    } else if (size_kept_ && static_cast<off_t>(size) > opened().size &&
               result != opened().size) {
      // Asked for more than the file held at its opening, a read of it whole gives exactly
      // that much: anything else means another writer changed it meanwhile, and a record
      // that sees so refuses it with B_BUSY.
      watch->ReadFailed(B_BUSY);
    }
  }
  return result;
}

ssize_t BFile::Write(const void* buffer, size_t size) {
  if (InitCheck() != B_OK) return InitCheck();
  if (!IsWritable()) return status_from_errno(EBADF);  // as write(2) on a read-only descriptor
  size_kept_ = false;
  return transfer([&] { return write(descriptor(), buffer, size); });
}

ssize_t BFile::ReadAt(off_t position, void* buffer, size_t size) {
  if (InitCheck() != B_OK) return InitCheck();
  if (position < 0) return B_BAD_VALUE;
  return transfer([&] { return pread(descriptor(), buffer, size, position); });
}

ssize_t BFile::WriteAt(off_t position, const void* buffer, size_t size) {
  if (InitCheck() != B_OK) return InitCheck();
  if (position < 0) return B_BAD_VALUE;
  if (!IsWritable()) return status_from_errno(EBADF);
  size_kept_ = false;
  return transfer([&] { return pwrite(descriptor(), buffer, size, position); });
}

off_t BFile::Seek(off_t position, uint32 seekMode) {
  if (InitCheck() != B_OK) return InitCheck();
  if (status_t status = own_position(); status != B_OK) return status;
  off_t result = lseek(descriptor(), position, static_cast<int>(seekMode));
  return result < 0 ? status_from_errno(errno) : result;
}

off_t BFile::Position() const {
  if (InitCheck() != B_OK) return InitCheck();
  if (one_more_) {
    // Never read nor moved; whoever took the descriptor may have moved it since.
    return 0;
  }
  off_t result = lseek(descriptor(), 0, SEEK_CUR);
  return result < 0 ? status_from_errno(errno) : result;
}

status_t BFile::SetSize(off_t size) {
  if (InitCheck() != B_OK) return InitCheck();
  if (size < 0) return B_BAD_VALUE;
  if (!IsWritable()) return status_from_errno(EINVAL);  // as ftruncate(2) on one
  size_kept_ = false;
  const status_t status = ftruncate(descriptor(), size) == 0 ? B_OK : status_from_errno(errno);
  if (platform::StorageWatch* watch = platform::StorageWatch::Current())
    watch->Emptied(this, size, status);
  return status;
}

status_t BFile::size_asked(off_t* size) const {
  if (InitCheck() != B_OK || !size_kept_) {
    const status_t status = BStatable::GetSize(size);
    if (status != B_OK)
      if (platform::StorageWatch* watch = platform::StorageWatch::Current())
        watch->ReadFailed(status);
    return status;
  }
  if (size == nullptr) return B_BAD_VALUE;
  *size = opened().size;
  return B_OK;
}
