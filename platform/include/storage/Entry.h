// BEntry: one named entry of a folder, which may or may not exist yet.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "EntryRef.h"
#include "Statable.h"
#include "Errors.h"
#include "ReusedMemory.h"
#include "SupportDefs.h"

class BDirectory;
class BPath;
namespace storage_path {
class ListedFile;
struct Reach;
}

class BEntry : public BStatable {
 public:
  BEntry() = default;
  explicit BEntry(const entry_ref* ref, bool traverse = false);
  explicit BEntry(const char* path, bool traverse = false);
  BEntry(const BEntry& other);
  BEntry& operator=(const BEntry& other);
  ~BEntry() override = default;

  status_t InitCheck() const { return status_; }
  // Whether the entry itself is there (a dangling link is).
  bool Exists() const;

  // With `traverse`, links are followed; a missing end still gives a valid, abstract
  // entry, as long as its folder exists.
  status_t SetTo(const entry_ref* ref, bool traverse = false);
  status_t SetTo(const char* path, bool traverse = false);
  void Unset();

  status_t GetRef(entry_ref* ref) const;
  status_t GetPath(BPath* path) const;
  status_t GetParent(BEntry* parent) const;
  // The folder that holds the entry; one listed in an open folder is reached from it, at
  // any depth.
  status_t GetParent(BDirectory* parent) const;
  // `buffer` holds at least B_FILE_NAME_LENGTH bytes.
  status_t GetName(char* buffer) const {
    if (status_ != B_OK) return status_;
    if (buffer == nullptr) return B_BAD_VALUE;
    if (leaf_.size() >= B_FILE_NAME_LENGTH) return B_NAME_TOO_LONG;
    std::memcpy(buffer, leaf_.c_str(), leaf_.size() + 1);
    return B_OK;
  }

  status_t GetStat(struct stat* st) const override;

  // Gives the entry the name `path` (relative ones within its folder); with `clobber` an
  // entry already there is replaced, a link by the entry itself, never through it.
  status_t Rename(const char* path, bool clobber = false);
  // Removes the entry itself (a link, not its target); the object then stands for the
  // missing entry.
  status_t Remove();

  bool operator==(const BEntry& other) const;
  bool operator!=(const BEntry& other) const { return !(*this == other); }

 protected:
  status_t kind(mode_t* mode) const override;

 private:
  friend class BNode;
  friend class BFile;
  friend class BDirectory;
  friend class BPath;

  const std::string& folder_path() const;
  std::string leaf() const;
  std::string full_path() const;
  // Where the entry is opened: relative to its open folder, or by its path.
  void reach(storage_path::Reach* reach) const;
  // Follows the entry while it is a link, from the open folder it is in or by its path;
  // too many links give B_LINK_LIMIT.
  status_t follow_links();

  status_t status_ = B_NO_INIT;
  std::string folder_;  // canonical path of the folder that holds the entry, reached by path
  reused_memory::Name leaf_;  // one a file a walk meets
  // Set from a folder's listing: the folder stays open, and the kind its listing saw.
  std::shared_ptr<const storage_path::Folder> at_;
  storage_path::Seen seen_;
};
