// entry_ref: a value naming one file-system entry by its folder and leaf name.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "SupportDefs.h"

namespace storage_path {
class Folder;
class ListedFile;

// What the layer keeps of an entry's stat data: which file it is, its kind and its size.
struct Seen {
  Seen() = default;
  explicit Seen(const struct stat& st)
      : device(st.st_dev), inode(st.st_ino), size(st.st_size), mode(st.st_mode) {}
  explicit operator bool() const { return mode != 0; }
  bool same_file(const Seen& other) const { return device == other.device && inode == other.inode; }

  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  mode_t mode = 0;  // 0 while nothing was seen: every kind of entry has its type bits
};
}

struct entry_ref {
  entry_ref();
  entry_ref(dev_t dev, ino_t dir, const char* name);
  entry_ref(const entry_ref& other);
  entry_ref& operator=(const entry_ref& other);
  entry_ref(entry_ref&& other) noexcept;
  entry_ref& operator=(entry_ref&& other) noexcept;
  ~entry_ref() { free_name(); }

  status_t set_name(const char* name);
  bool operator==(const entry_ref& other) const;
  bool operator!=(const entry_ref& other) const { return !(*this == other); }

  // Linux reaches an entry by path, not by (device, inode): the folder's path travels
  // with the reference. Empty for a reference that names its folder only by inode.
  const std::string& directory_path() const;
  void set_directory_path(const std::string& path);

  // A reference listed from an open folder keeps that folder, and what the listing saw of
  // the entry: the layer reaches the entry from there, never by its path. The folder also
  // holds its listing's descriptor of the file it last listed, which the nodes opened on
  // the reference take instead of opening the file again (storage/ListedFile.h); never
  // flattened.
  const std::shared_ptr<const storage_path::Folder>& folder() const { return folder_; }
  const storage_path::Seen& seen() const { return seen_; }
  void set_folder(const std::shared_ptr<const storage_path::Folder>& folder,
                  const storage_path::Seen& seen);

  dev_t device;
  ino_t directory;
  char* name;

 private:
  // Most names are short: kept in the reference itself, since a walk copies one a file.
  char short_name_[64];
  bool name_is_short() const { return name == short_name_; }
  void free_name();
  void copy_name(const entry_ref& other);
  friend class BDirectory;
  friend class BEntry;
  // A name as a folder's listing has it: `room` bytes with its end and what pads it, a
  // short one copied whole without being measured.
  status_t set_listed_name(const char* leaf, size_t room);
  // Takes the name of `other`, which is left without one.
  void take_name(entry_ref& other);
  std::string directory_path_;
  std::shared_ptr<const storage_path::Folder> folder_;
  storage_path::Seen seen_;
};

// In place: a listing sets one reference for every entry, and a walk lets go of a name for
// every file.
inline void entry_ref::free_name() {
  if (name != nullptr && !name_is_short()) std::free(name);
  name = nullptr;
}

inline status_t entry_ref::set_listed_name(const char* leaf, size_t room) {
  if (room > sizeof short_name_) return set_name(leaf);
  free_name();
  std::memcpy(short_name_, leaf, room);
  name = short_name_;
  return B_OK;
}

inline void entry_ref::set_folder(const std::shared_ptr<const storage_path::Folder>& folder,
                           const storage_path::Seen& seen) {
  // A listing hands out its entries one after the other in the same reference: what
  // stays the same is not shared again.
  if (folder_ != folder) folder_ = folder;
  seen_ = folder_ ? seen : storage_path::Seen();
  directory_path_.clear();
}

// A reference for the entry at `path`; the leaf need not exist, its folder must.
status_t get_ref_for_path(const char* path, entry_ref* ref);
