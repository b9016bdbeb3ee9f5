// BDirectory: an open folder, read entry by entry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "EntryRef.h"
#include "Node.h"

class BEntry;

class BDirectory : public BNode {
 public:
  BDirectory();
  explicit BDirectory(const entry_ref* ref);
  explicit BDirectory(const BEntry* entry);
  explicit BDirectory(const char* path);
  BDirectory(const BDirectory&) = delete;
  BDirectory& operator=(const BDirectory&) = delete;
  ~BDirectory() override;

  // Links to folders are followed.
  status_t SetTo(const entry_ref* ref);
  status_t SetTo(const BEntry* entry);
  status_t SetTo(const char* path);
  void Unset();

  // Each entry once, never "." or "..", then B_ENTRY_NOT_FOUND.
  status_t GetNextRef(entry_ref* ref);
  status_t GetNextEntry(BEntry* entry, bool traverse = false);
  status_t Rewind();
  // The folder itself.
  status_t GetEntry(BEntry* entry) const;

 private:
  // Opens the folder `leaf` of the open `parent`; one its listing saw as a folder (not a
  // link to one), `listed_folder`, must still be that folder and is shown under the
  // parent's path.
  status_t open_in(const std::shared_ptr<const storage_path::Folder>& parent,
                   const std::string& leaf, const struct stat* listed_folder);
  int shared_descriptor() const;
  // Opens the open `folder` again, as a node and a listing of its own.
  status_t open_folder(const std::shared_ptr<const storage_path::Folder>& folder);
  friend class BEntry;
  // Looks at the listed regular file `name` through a descriptor opened for it, held for
  // the opens that follow (storage/SharedOpen.h); false when it cannot be opened so.
  bool look_by_opening(const char* name, struct stat* st);
  void withdraw_held();

  // Shared with the references it hands out, which reach their entries from it.
  std::shared_ptr<const storage_path::Folder> folder_;
  // The listing, read in batches: a walk holds one per level of depth.
  std::vector<char> batch_;
  size_t next_ = 0;
  size_t filled_ = 0;
  uint64_t held_ = 0;  // the ticket of the listed file's descriptor
};
