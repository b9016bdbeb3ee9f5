// BPath: an absolute path, made from an entry or from a folder and a leaf.
#pragma once

#include <memory>
#include <string>

#include "EntryRef.h"
#include "Errors.h"
#include "ReusedMemory.h"
#include "SupportDefs.h"

class BEntry;

class BPath {
 public:
  BPath() = default;
  explicit BPath(const BEntry* entry);
  explicit BPath(const entry_ref* ref);
  BPath(const char* dir, const char* leaf = nullptr, bool normalize = false);
  BPath(const BPath& other);
  BPath& operator=(const BPath& other);
  ~BPath() = default;

  status_t InitCheck() const;

  status_t SetTo(const BEntry* entry);
  status_t SetTo(const entry_ref* ref);
  // A relative `dir`, or one with "." or ".." in it, is resolved against the file
  // system whatever `normalize` says; `normalize` resolves links in it too.
  status_t SetTo(const char* dir, const char* leaf = nullptr, bool normalize = false);
  status_t Append(const char* path, bool normalize = false);
  void Unset() {
    status_ = B_NO_INIT;
    path_.clear();
    folder_.reset();
    leaf_.clear();
  }

  // nullptr while unset.
  const char* Path() const;
  const char* Leaf() const;
  status_t GetParent(BPath* parent) const;

  bool operator==(const BPath& other) const;
  bool operator==(const char* path) const;
  bool operator!=(const BPath& other) const { return !(*this == other); }

 private:
  friend class BEntry;

  // The path of the entry `leaf` in the open `folder`, spelled out only when asked for: a
  // walk makes one for every entry, and most are never shown.
  void set_in_folder(const std::shared_ptr<const storage_path::Folder>& folder,
                     const reused_memory::Name& leaf);
  const std::string& path() const;

  status_t status_ = B_NO_INIT;
  mutable std::string path_;
  mutable std::shared_ptr<const storage_path::Folder> folder_;
  reused_memory::Name leaf_;
};
