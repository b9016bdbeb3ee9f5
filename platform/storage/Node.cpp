// BNode on an open descriptor; attributes are Linux extended attributes.
//
// Attribute "NAME" of type T lives in the xattr "user.haiku.NAME" ('/' written "%\",
// '%' written "%%"), its value the type code, 4 bytes little-endian, then the data:
// the convention of the platform's own host tools on Linux, so their files read alike.
#include "Node.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "Entry.h"
#include "Errors.h"
#include "Path.h"
#include "storage/StorageWatch.h"
#include "storage/EntryPath.h"
#include "storage/ListedFile.h"
#include "support/Descriptor.h"

namespace {

constexpr char kPrefix[] = "user.haiku.";
constexpr size_t kTypeSize = 4;
constexpr size_t kMaxXattrName = 255;     // XATTR_NAME_MAX
constexpr size_t kMaxXattrValue = 65536;  // XATTR_SIZE_MAX
constexpr size_t kFirstRead = 1024;

// An xattr's name: one the thread built lately, or built here.
struct XattrName {
  const char* text;
  char built[kMaxXattrName + 1];
  const char* c_str() const { return text; }
};

status_t build_xattr_name(const char* name, char* result) {
  size_t length = sizeof kPrefix - 1;
  std::memcpy(result, kPrefix, length);
  // Most names need no escape: copied whole up to the first character that does.
  for (const char* c = name;;) {
    const size_t plain = std::strcspn(c, "/%");
    if (length + plain > kMaxXattrName) return B_NAME_TOO_LONG;
    std::memcpy(result + length, c, plain);
    length += plain;
    c += plain;
    if (*c == '\0') break;
    if (length + 2 > kMaxXattrName) return B_NAME_TOO_LONG;
    result[length++] = '%';
    result[length++] = *c == '/' ? '\\' : '%';
    ++c;
  }
  result[length] = '\0';
  return B_OK;
}

// The Linux names of the last few short attribute names a thread used: a walk reads and
// writes the same four for every file, and each is built once.
constexpr size_t kKeptName = 32;  // longer names are built every time
constexpr int kKeptNames = 4;
struct KeptName {
  char name[kKeptName];
  char xattr[sizeof kPrefix + 2 * kKeptName];
};
struct KeptNames {
  KeptName names[kKeptNames];
  int next;  // the one replaced next
};
constinit thread_local KeptNames kept_names = {};

// Builds the name and keeps it when it is short: out of the way of the names kept.
[[gnu::noinline]] status_t new_xattr_name(const char* name, XattrName* result) {
  result->text = result->built;
  if (status_t status = build_xattr_name(name, result->built); status != B_OK) return status;
  const size_t length = strnlen(name, kKeptName);
  if (length < kKeptName) {
    // Escapes at most double a name: its Linux name fits.
    KeptName& kept = kept_names.names[kept_names.next];
    kept_names.next = (kept_names.next + 1) % kKeptNames;
    std::memcpy(kept.name, name, length + 1);
    std::strcpy(kept.xattr, result->built);
  }
  return B_OK;
}

[[gnu::always_inline]] inline status_t xattr_name(const char* name, XattrName* result) {
  if (name == nullptr || *name == '\0') return B_BAD_VALUE;
  for (const KeptName& kept : kept_names.names) {
    if (kept.name[0] == name[0] && std::strcmp(kept.name, name) == 0) {
      result->text = kept.xattr;
      return B_OK;
    }
  }
  return new_xattr_name(name, result);
}

// A raw value read: most are short and stay in `small`, on the reader's stack.
struct Value {
  char small[kFirstRead];
  std::optional<std::string> large;  // made only for a long value
  const char* data = nullptr;
  size_t size = 0;
};

// The whole raw value of an xattr; it may change size between the two calls. Most values
// are short: one call with room for them, the size query only for longer ones.
[[gnu::always_inline]] inline status_t read_value(int fd, const XattrName& name, Value* read) {
  ssize_t first = fgetxattr(fd, name.c_str(), read->small, sizeof read->small);
  if (first >= 0) {
    read->data = read->small;
    read->size = static_cast<size_t>(first);
    return B_OK;
  }
  if (errno != ERANGE) return status_from_errno(errno);
  std::string* value = &read->large.emplace();
  for (;;) {
    ssize_t size = fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0) return status_from_errno(errno);
    value->resize(static_cast<size_t>(size));
    ssize_t length = fgetxattr(fd, name.c_str(), value->data(), value->size());
    if (length >= 0) {
      value->resize(static_cast<size_t>(length));
      read->data = value->data();
      read->size = value->size();
      return B_OK;
    }
    if (errno != ERANGE) return status_from_errno(errno);
  }
}

void put_type(type_code type, char* out) {
  for (size_t i = 0; i < kTypeSize; ++i) out[i] = static_cast<char>((type >> (8 * i)) & 0xff);
}

std::string encode_type(type_code type) {
  std::string bytes(kTypeSize, '\0');
  put_type(type, bytes.data());
  return bytes;
}

type_code decode_type(const char* value) {
  type_code type = 0;
  for (size_t i = 0; i < kTypeSize; ++i)
    type |= static_cast<type_code>(static_cast<unsigned char>(value[i])) << (8 * i);
  return type;
}

// A value too short to hold its type code was not written by this convention.
[[gnu::always_inline]] inline status_t read_attribute(int fd, const char* name, Value* value) {
  XattrName xname;
  if (status_t status = xattr_name(name, &xname); status != B_OK) return status;
  if (status_t status = read_value(fd, xname, value); status != B_OK) return status;
  return value->size < kTypeSize ? B_BAD_DATA : B_OK;
}

status_t read_attribute(int fd, const char* name, std::string* value) {
  Value read;
  if (status_t status = read_attribute(fd, name, &read); status != B_OK) return status;
  value->assign(read.data, read.size);
  return B_OK;
}

// One setxattr: the file system stores the value whole or refuses it. `length` is the
// data's part of it, what a write reports.
ssize_t set_value(int fd, const XattrName& name, const char* value, size_t size, size_t length) {
  if (fsetxattr(fd, name.c_str(), value, size, 0) != 0) return status_from_errno(errno);
  return static_cast<ssize_t>(length);
}

}  // namespace

BNode::BNode(const entry_ref* ref) { SetTo(ref); }
BNode::BNode(const BEntry* entry) { SetTo(entry); }
BNode::BNode(const char* path) { SetTo(path); }

BNode::BNode(const BNode& other) { *this = other; }

BNode& BNode::operator=(const BNode& other) {
  if (this == &other) return *this;
  Unset();
  if (other.fd_ < 0) {
    status_ = other.status_;
    return *this;
  }
  fd_ = fcntl(other.fd_, F_DUPFD_CLOEXEC, 0);
  status_ = fd_ < 0 ? status_from_errno(errno) : B_OK;
  opened_ = other.opened_;
  return *this;
}



status_t BNode::SetTo(const entry_ref* ref) {
  storage_path::Reach where;
  if (status_t status = storage_path::reach(ref, &where); status != B_OK) return fail(status);
  return open_at(where.at, where.name, O_RDONLY, where.listed, where.listed_in);
}

status_t BNode::SetTo(const BEntry* entry) {
  if (entry == nullptr) return fail(B_BAD_VALUE);
  if (entry->InitCheck() != B_OK) return fail(entry->InitCheck());
  storage_path::Reach where;
  entry->reach(&where);
  return open_at(where.at, where.name, O_RDONLY);
}

status_t BNode::SetTo(const char* path) { return open_at(AT_FDCWD, path, O_RDONLY); }

// In place in the destructor too: a walk's nodes go once a file.
[[gnu::always_inline]] inline void BNode::let_go() {
  if (fd_ < 0) {
    // Nothing open: nothing to let go of, nor to tell.
    status_ = B_NO_INIT;
    return;
  }
  if (platform::StorageWatch* watch = platform::StorageWatch::Current()) watch->Closed(this);
  if (listed_) {
    listed_->release();  // its last user closes it
    listed_.reset();
  } else if (fd_ >= 0) {
    close(fd_);
  }
  fd_ = -1;
  status_ = B_NO_INIT;
}

void BNode::Unset() { let_go(); }

BNode::~BNode() { let_go(); }

status_t BNode::GetStat(struct stat* st) const {
  if (status_ != B_OK) return status_;
  if (st == nullptr) return B_BAD_VALUE;
  if (fstat(fd_, st) != 0) return status_from_errno(errno);
  return B_OK;
}

int BNode::Dup() {
  if (status_ != B_OK) return status_;
  int fd = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  return fd >= 0 ? fd : status_from_errno(errno);
}

status_t BNode::Sync() {
  if (status_ != B_OK) return status_;
  if (fsync(fd_) != 0) return status_from_errno(errno);
  return B_OK;
}

// Made part of WriteAttr: one frame for the three writes a walk makes a file.
[[gnu::always_inline]] inline ssize_t BNode::write_attr(const char* name, type_code type,
                                                        off_t offset, const void* buffer,
                                                        size_t length) {
  if (status_ != B_OK) return status_;
  if ((buffer == nullptr && length > 0) || offset < 0) return B_BAD_VALUE;
  XattrName xname;
  if (status_t status = xattr_name(name, &xname); status != B_OK) return status;

  // The type code, then the data. The common write, a short value whole, is built on
  // the stack (the walk writes three of them a file); the others in a string.
  if (offset == 0 && length <= kFirstRead - kTypeSize) {
    char small[kFirstRead];
    put_type(type, small);
    if (length > 0) std::memcpy(small + kTypeSize, buffer, length);
    return set_value(fd_, xname, small, kTypeSize + length, length);
  }
  std::string large = encode_type(type);
  if (offset > 0) {
    // Writing inside an attribute: the rest of its data stays.
    status_t status = read_attribute(fd_, name, &large);
    if (status == B_ENTRY_NOT_FOUND) {
      large.assign(kTypeSize, '\0');
    } else if (status != B_OK) {
      return status;
    }
    large.replace(0, kTypeSize, encode_type(type));
  }
  // No attribute holds more than this: a far offset is refused before room is made for it.
  if (static_cast<uint64>(offset) > kMaxXattrValue - kTypeSize) return B_DEVICE_FULL;
  size_t end = kTypeSize + static_cast<size_t>(offset) + length;
  if (large.size() < end) large.resize(end);
  if (length > 0) std::memcpy(large.data() + kTypeSize + offset, buffer, length);
  return set_value(fd_, xname, large.data(), large.size(), length);
}

ssize_t BNode::WriteAttr(const char* name, type_code type, off_t offset, const void* buffer,
                         size_t length) {
  const ssize_t result = write_attr(name, type, offset, buffer, length);
  if (platform::StorageWatch* watch = platform::StorageWatch::Current())
    watch->AttributeWritten(this, name, buffer, length, result);
  return result;
}

ssize_t BNode::ReadAttr(const char* name, type_code, off_t offset, void* buffer, size_t length) const {
  if (status_ != B_OK) return status_;
  if ((buffer == nullptr && length > 0) || offset < 0) return B_BAD_VALUE;
  Value value;
  if (status_t status = read_attribute(fd_, name, &value); status != B_OK) return status;
  size_t size = value.size - kTypeSize;
  if (static_cast<size_t>(offset) >= size) return 0;
  size_t count = std::min(length, size - static_cast<size_t>(offset));
  if (count > 0) std::memcpy(buffer, value.data + kTypeSize + offset, count);
  return static_cast<ssize_t>(count);
}

status_t BNode::read_text_attr(const char* name, char* text, size_t room, size_t* length) const {
  if (status_ != B_OK) return status_;
  Value value;
  if (status_t status = read_attribute(fd_, name, &value); status != B_OK) return status;
  // One byte more than the room tells a longer value.
  const size_t size = std::min(value.size - kTypeSize, room + 1);
  if (size > room) return B_BAD_DATA;
  const char* data = value.data + kTypeSize;
  const size_t end = strnlen(data, size);
  if (end >= room) return B_BAD_DATA;
  std::memcpy(text, data, end);
  text[end] = '\0';
  *length = end;
  return B_OK;
}

status_t BNode::RemoveAttr(const char* name) {
  if (status_ != B_OK) return status_;
  XattrName xname;
  if (status_t status = xattr_name(name, &xname); status != B_OK) return status;
  if (fremovexattr(fd_, xname.c_str()) != 0) return status_from_errno(errno);
  return B_OK;
}

status_t BNode::GetAttrInfo(const char* name, attr_info* info) const {
  if (status_ != B_OK) return status_;
  if (info == nullptr) return B_BAD_VALUE;
  Value value;
  if (status_t status = read_attribute(fd_, name, &value); status != B_OK) return status;
  info->type = decode_type(value.data);
  info->size = static_cast<off_t>(value.size - kTypeSize);
  return B_OK;
}

[[gnu::always_inline]] inline bool BNode::take(
    const std::shared_ptr<const storage_path::Folder>* listed, const storage_path::Seen& expected,
    bool write, bool one_more) {
  if (listed == nullptr || !*listed) return false;
  storage_path::ListedFile& file = (*listed)->listed();
  int fd;
  if (!file.take(expected, write, one_more, &fd, &opened_)) return false;
  // Kept with the folder it belongs to.
  listed_ = std::shared_ptr<storage_path::ListedFile>(*listed, &file);
  fd_ = fd;
  status_ = B_OK;
  return true;
}

status_t BNode::open_at(int at, const char* name, int flags, const storage_path::Seen* expected,
                        const std::shared_ptr<const storage_path::Folder>* listed) {
  let_go();
  if (name == nullptr || *name == '\0') return fail(B_BAD_VALUE);
  // The very file the caller chose, already open for what it asks (for reading and
  // writing, which serves reading too): no second open.
  if ((flags == O_RDWR || flags == O_RDONLY) && expected != nullptr &&
      take(listed, *expected, flags == O_RDWR, false))
    return B_OK;
  return open_new(at, name, flags, expected);
}

status_t BNode::open_to_share(int at, const char* name, const storage_path::Seen& expected,
                              const std::shared_ptr<const storage_path::Folder>* listed) {
  let_go();
  if (name == nullptr || *name == '\0') return fail(B_BAD_VALUE);
  // Opened already by the listing that saw it.
  if (take(listed, expected, true, true)) return B_OK;
  if (status_t status = open_new(at, name, O_RDWR, &expected); status != B_OK) return status;
  if (listed != nullptr && *listed && (*listed)->listed().offer(fd_, opened_))
    listed_ = std::shared_ptr<storage_path::ListedFile>(*listed, &(*listed)->listed());
  return B_OK;
}

status_t BNode::keep_own_position(int flags) {
  if (!listed_ || !listed_->seal()) return B_OK;
  // Opened anew through the descriptor itself: the same file, whatever its name is now.
  int own = open(platform::descriptor_path(fd_).c_str(), flags | O_CLOEXEC);
  if (own < 0) return status_from_errno(errno);
  listed_->release();
  listed_.reset();
  fd_ = own;
  return B_OK;
}

status_t BNode::open_new(int at, const char* name, int flags, const storage_path::Seen* expected) {
  if (expected != nullptr) flags |= O_NOFOLLOW;
  // O_NONBLOCK only so that opening a FIFO cannot hang; reads block as usual after.
  int fd = openat(at, name, flags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return fail(status_from_errno(errno));
  struct stat st;
  status_t status = fstat(fd, &st) == 0 ? B_OK : status_from_errno(errno);
  // Replaced since it was listed: what is there now is not what the caller chose.
  if (status == B_OK && expected != nullptr &&
      (st.st_dev != expected->device || st.st_ino != expected->inode))
    status = B_ENTRY_NOT_FOUND;
  // The flag changes nothing for files and folders; for anything else it must go again.
  if (status == B_OK && (flags & O_NONBLOCK) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    int current = fcntl(fd, F_GETFL);
    if (current < 0 || fcntl(fd, F_SETFL, current & ~O_NONBLOCK) != 0) status = status_from_errno(errno);
  }
  if (status != B_OK) {
    close(fd);
    return fail(status);
  }
  fd_ = fd;
  opened_ = storage_path::Seen(st);
  return status_ = B_OK;
}

status_t BNode::fail(status_t status) {
  Unset();
  return status_ = status;
}
