// Turning a bookmark back into a favorite, replaced whole or not at all.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>

#include <EntryRef.h>
#include <SupportDefs.h>

#include "Reading.h"

namespace nubrak_export {

// The favorite's data for `address`, as every reader of favorites takes it.
std::string favorite_data(const std::string& address);

// Replaces the bookmark `ref`, as `read` saw it, by a favorite of its address: written
// beside it, synced, then swapped with it in its folder, shown as `folder_path`; on
// success `folder_fd` is a descriptor of that folder, the caller's. A file that is no
// longer the bookmark read, or that changed since, or that took its name at the swap, is
// left alone (B_BUSY). On failure `step` names what failed. Where a file had to stay
// beside the bookmark's name under a restore's name (the bookmark after the swap, or the
// file that took its name and could not be put back), `beside` is that name.
status_t restore_bookmark(const entry_ref& ref, const Reading& read, int* folder_fd,
                          std::string* folder_path, std::string* beside, const char** step);

// Whether `name` is named as a restore's files are.
bool is_restore_file(const char* name);
// What such a file is: a user's own that happens to be so named (no restore's mark), a
// restore's, or one whose restore is gone and that was removed, where asked.
enum class RestoreFile { kUsers, kRestores, kRemoved };
RestoreFile look_at_restore_file(int folder_fd, const char* name, bool remove);

// Makes the renames in the folders handed to it last. Until then a crash may bring back a
// bookmark whole, never lose one: one sync per folder, not per file, is enough. One folder
// is held at a time, whatever the depth: each is synced when the renames move on to
// another folder, and at the end.
class FolderSync {
 public:
  // Told of each folder that could not be synced.
  using Report = std::function<void(const std::string& path, status_t status)>;
  explicit FolderSync(Report report) : report_(std::move(report)) {}
  FolderSync(const FolderSync&) = delete;
  FolderSync& operator=(const FolderSync&) = delete;
  ~FolderSync();
  // A file was renamed in the folder `fd` (taken) shown as `path`.
  void Changed(int fd, const std::string& path);
  void Flush();

 private:
  Report report_;
  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::string path_;
};

}  // namespace nubrak_export
