// BDirectory: an open folder, read entry by entry.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "EntryRef.h"
#include "Node.h"

class BEntry;
namespace storage_path {
class ListedFile;
}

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
  // The layer's own: what each listed regular file is opened for as it is listed, so
  // that the nodes then opened on its reference take that descriptor instead of opening
  // it again. B_READ_WRITE (the default) for a walk that goes on to convert what it
  // lists; B_READ_ONLY for one that only reads, which then opens nothing for writing
  // (watchers of the tree would take that for a change). Kept across SetTo().
  status_t SetListedFileMode(uint32 openMode);
  status_t GetNextEntry(BEntry* entry, bool traverse = false);
  status_t Rewind();
  // The folder itself.
  status_t GetEntry(BEntry* entry) const;

 private:
  // Opens the folder `leaf` of the open `parent`; one its listing saw as a folder (not a
  // link to one), `listed_folder`, must still be that folder and is shown under the
  // parent's path.
  status_t open_in(const std::shared_ptr<const storage_path::Folder>& parent,
                   const std::string& leaf, const storage_path::Seen* listed_folder);
  int shared_descriptor() const;
  // Opens the open `folder` again, as a node and a listing of its own.
  status_t open_folder(const std::shared_ptr<const storage_path::Folder>& folder);
  friend class BEntry;
  // Looks at the listed regular file `name` through a descriptor opened for it, held for
  // the opens that follow (storage/ListedFile.h); false when it cannot be opened so.
  bool look_by_opening(const char* name, storage_path::Seen* seen);

  // Shared with the references it hands out, which reach their entries from it.
  std::shared_ptr<const storage_path::Folder> folder_;
  // The listing, read in batches: a walk holds one per level of depth. What a batch held
  // is never kept when a larger one replaces it.
  std::unique_ptr<char[]> batch_;
  size_t batch_size_ = 0;
  size_t next_ = 0;
  size_t filled_ = 0;
  int listed_access_;  // what a listed regular file is opened for
  // Listed since it was set: its folder holds the descriptor of the file listed last
  // (storage/ListedFile.h).
  bool listing_ = false;
};
