// entry_ref: device, folder inode and leaf name, plus the folder's path for Linux.
#include "EntryRef.h"

#include <cstdlib>
#include <cstring>

#include "Errors.h"
#include "storage/EntryPath.h"
#include "storage/Folder.h"


// Keeps a folder's device and inode with a leaf name, and compares references by these three
// alone. The name is null, lies in the object's own short buffer or is a heap string the object
// owns, so copies and moves must point a short name at their own buffer. The folder's path comes
// from the shared open folder if there is one, else from a string kept here. A path becomes a
// reference by being located first, then given its folder's identity.
entry_ref::entry_ref() : device(-1), directory(-1), name(nullptr) {}

entry_ref::entry_ref(dev_t dev, ino_t dir, const char* leaf)
    : device(dev), directory(dir), name(nullptr) {
  set_name(leaf);
}

// With an open folder the path string is left out, since directory_path() then asks the folder.
entry_ref::entry_ref(const entry_ref& other)
    : device(other.device), directory(other.directory), name(nullptr),
      directory_path_(other.folder_ ? std::string() : other.directory_path_),
      folder_(other.folder_), seen_(other.seen_) {
  copy_name(other);
}

entry_ref& entry_ref::operator=(const entry_ref& other) {
  if (this == &other) return *this;
  device = other.device;
  directory = other.directory;
  directory_path_ = other.directory_path_;
  folder_ = other.folder_;
  seen_ = other.seen_;
  copy_name(other);
  return *this;
}

// A listing hands over each reference it makes: the name changes hands, not copied.
entry_ref::entry_ref(entry_ref&& other) noexcept
    : device(other.device), directory(other.directory), name(nullptr),
      directory_path_(std::move(other.directory_path_)), folder_(std::move(other.folder_)),
      seen_(other.seen_) {
  take_name(other);
}

entry_ref& entry_ref::operator=(entry_ref&& other) noexcept {
  // Moving onto itself would free the very name that take_name() is about to take.
  if (this == &other) return *this;
  device = other.device;
  directory = other.directory;
  free_name();
  take_name(other);
  directory_path_ = std::move(other.directory_path_);
  folder_ = std::move(other.folder_);
  seen_ = other.seen_;
  return *this;
}



// A short name is copied with the whole of its room, which costs less than measuring it.
void entry_ref::copy_name(const entry_ref& other) {
  if (!other.name_is_short()) {
    set_name(other.name);
    return;
  }
  free_name();
  std::memcpy(short_name_, other.short_name_, sizeof short_name_);
  name = short_name_;
}

void entry_ref::take_name(entry_ref& other) {
  if (other.name_is_short()) {
    // A short name lies inside `other`, so its bytes are copied; only a heap name can change hands
    // by pointer.
    std::memcpy(short_name_, other.short_name_, sizeof short_name_);
    name = short_name_;
  } else {
    name = other.name;
  }
  // Leaves the heap string with one owner.
  other.name = nullptr;
}

const std::string& entry_ref::directory_path() const {
  return folder_ ? folder_->path() : directory_path_;
}

void entry_ref::set_directory_path(const std::string& path) {
  // Copied before the folder is let go, as `path` may be the folder's own string. The folder must
  // go, or directory_path() would still prefer its path.
  directory_path_ = path;
  folder_.reset();
  seen_ = {};
}


status_t entry_ref::set_name(const char* leaf) {
  if (leaf == name) return B_OK;
  if (leaf == nullptr) {
    free_name();
    return B_OK;
  }
  const size_t length = std::strlen(leaf);
  if (length < sizeof short_name_) {
    // `leaf` may be a part of the old name, which stays until the copy is made.
    char* old = name_is_short() ? nullptr : name;
    std::memmove(short_name_, leaf, length + 1);
    name = short_name_;
    if (old != nullptr) std::free(old);
    return B_OK;
  }
  // Copied before the old name is freed: `leaf` may point into it, and a failed allocation leaves
  // it in place.
  char* copy = strdup(leaf);
  if (copy == nullptr) return B_NO_MEMORY;
  free_name();
  name = copy;
  return B_OK;
}


bool entry_ref::operator==(const entry_ref& other) const {
  if (device != other.device || directory != other.directory) return false;
  // strcmp() cannot take null; a null name equals only another null name.
  if (name == nullptr || other.name == nullptr) return name == other.name;
  return std::strcmp(name, other.name) == 0;
}

status_t get_ref_for_path(const char* path, entry_ref* ref) {
  if (ref == nullptr) return B_BAD_VALUE;
  storage_path::Location location;
  if (status_t status = storage_path::locate(path, &location); status != B_OK) return status;
  return storage_path::ref_for(location, ref);
}
