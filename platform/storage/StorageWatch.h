// Layer-internal: what the storage kit did on the calling thread, told to the one watcher
// installed there. The kit knows nothing of who listens; it costs a look at a thread-local
// pointer when nobody does.
#pragma once

#include <sys/types.h>

#include "EntryRef.h"
#include "SupportDefs.h"

class BNode;
struct entry_ref;

namespace platform {

class StorageWatch {
 public:
  StorageWatch(const StorageWatch&) = delete;
  StorageWatch& operator=(const StorageWatch&) = delete;

  // The watcher of the calling thread, or null.
  static StorageWatch* Current() { return current_; }

  // `node` was opened by reference for reading and writing (or failed to be); `opened` is
  // what its stat data said as of the opening, null on failure.
  virtual void Opened(const BNode* node, const entry_ref* ref, const storage_path::Seen* opened,
                      status_t status) = 0;
  // A file type as a node information read it (`type`, `length` bytes, only with B_OK).
  virtual void TypeRead(status_t status, const char* type, size_t length) = 0;
  virtual void AttributeWritten(const BNode* node, const char* name, const void* data,
                                size_t length, ssize_t result) = 0;
  virtual void Emptied(const BNode* node, off_t size, status_t status) = 0;
  // `node` let go of what it had open; a node that had nothing open tells nothing.
  virtual void Closed(const BNode* node) = 0;
  // A read of an open file, or of its size, that failed.
  virtual void ReadFailed(status_t status) = 0;
  // An entry's kind asked as a link's is (the last of the kinds a walk asks): `mode` is
  // its stat mode, 0 with the status of a stat that failed.
  virtual void LinkAsked(mode_t mode, status_t status) = 0;
  // An entry set to a reference with its links followed.
  virtual void LinkFollowed() = 0;

 protected:
  // Watches the calling thread while it lives; an earlier watcher resumes after it.
  StorageWatch() : outer_(current_) { current_ = this; }
  virtual ~StorageWatch() { current_ = outer_; }

 private:
  static inline thread_local StorageWatch* current_ = nullptr;
  StorageWatch* outer_;
};

}  // namespace platform
