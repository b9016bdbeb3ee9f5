// BNode: an open file-system node, and the attributes it carries.
#pragma once

#include <sys/types.h>

#include <memory>

#include "EntryRef.h"
#include "Statable.h"
#include "Errors.h"
#include "SupportDefs.h"
#include "fs_attr.h"

class BEntry;
namespace storage_path {
class Folder;
class ListedFile;
}

class BNode : public BStatable {
 public:
  BNode() = default;
  explicit BNode(const entry_ref* ref);
  explicit BNode(const BEntry* entry);
  explicit BNode(const char* path);
  BNode(const BNode& other);
  BNode& operator=(const BNode& other);
  ~BNode() override;

  status_t InitCheck() const { return status_; }

  status_t SetTo(const entry_ref* ref);
  status_t SetTo(const BEntry* entry);
  status_t SetTo(const char* path);
  void Unset();

  status_t GetStat(struct stat* st) const override;
  // A descriptor of the node of its own, the caller's to close; or a negative status.
  int Dup();
  // Returns once what was written to the node is on its device.
  status_t Sync();

  // Byte counts, or a negative status. A write replaces the whole attribute when
  // `offset` is 0, and happens whole or not at all.
  ssize_t WriteAttr(const char* name, type_code type, off_t offset, const void* buffer, size_t length);
  ssize_t ReadAttr(const char* name, type_code type, off_t offset, void* buffer, size_t length) const;
  status_t RemoveAttr(const char* name);
  status_t GetAttrInfo(const char* name, attr_info* info) const;

 protected:
  // Opens `name` relative to `at` (a folder's descriptor or AT_FDCWD) with the Linux
  // `flags`; the node then owns the descriptor. With `expected`, the entry is opened
  // without following a link and must still be that file (device and inode). With
  // `listed`, the open folder whose listing may hold the descriptor it opened that file
  // with, which serves instead when it is open for what `flags` ask
  // (storage/ListedFile.h); the node is its last user.
  status_t open_at(int at, const char* name, int flags, const storage_path::Seen* expected = nullptr,
                   const std::shared_ptr<const storage_path::Folder>* listed = nullptr);
  int descriptor() const { return fd_; }
  // Takes the descriptor `listed` holds of `expected`, or opens `name` as open_at does, for
  // reading and writing, and offers the descriptor to the next open of the same file for
  // reading and writing; a node that has not read nor moved yet may do so.
  status_t open_to_share(int at, const char* name, const storage_path::Seen& expected,
                         const std::shared_ptr<const storage_path::Folder>* listed);
  // Before this node reads or moves: a listed descriptor it took is taken by nobody else
  // from now on, and if someone did, the node goes on with one of its own, opened with
  // `flags`.
  status_t keep_own_position(int flags);
  // What the node's stat data was as of its opening.
  const storage_path::Seen& opened() const { return opened_; }
  // Closes the node and keeps `status` for InitCheck.
  status_t fail(status_t status);

 private:
  ssize_t write_attr(const char* name, type_code type, off_t offset, const void* buffer,
                     size_t length);
  friend class BNodeInfo;
  // The text at the start of the attribute `name` into `text` (`room` bytes), up to its
  // first zero byte; B_BAD_DATA when it is longer than `room` holds with its end.
  status_t read_text_attr(const char* name, char* text, size_t room, size_t* length) const;
  status_t open_new(int at, const char* name, int flags, const storage_path::Seen* expected);
  // Closes what the node has open, as Unset() does.
  void let_go();
  // Becomes a user of the descriptor `listed` holds of `expected`, if there is one to take
  // (open for writing too, if `write`).
  bool take(const std::shared_ptr<const storage_path::Folder>* listed, const storage_path::Seen& expected,
            bool write, bool one_more);

  int fd_ = -1;
  // Where fd_ is the descriptor this holds, shared with one more node and closed by the
  // last of them.
  std::shared_ptr<storage_path::ListedFile> listed_;
  status_t status_ = B_NO_INIT;
  storage_path::Seen opened_;  // valid while the node is open: set by every open
};
