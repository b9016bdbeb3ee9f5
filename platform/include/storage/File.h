// BFile: a node opened for its data.
#pragma once

#include "DataIO.h"
#include "EntryRef.h"
#include "Node.h"
#include "StorageDefs.h"

class BEntry;

class BFile : public BNode, public BPositionIO {
 public:
  BFile() = default;
  BFile(const entry_ref* ref, uint32 openMode);
  BFile(const BEntry* entry, uint32 openMode);
  BFile(const char* path, uint32 openMode);
  BFile(const BFile& other);
  BFile& operator=(const BFile& other);
  ~BFile() override = default;

  // Open modes are the platform's (B_READ_WRITE | B_CREATE_FILE, ...). A folder
  // cannot be opened as a file.
  status_t SetTo(const entry_ref* ref, uint32 openMode);
  status_t SetTo(const BEntry* entry, uint32 openMode);
  status_t SetTo(const char* path, uint32 openMode);
  void Unset();

  bool IsReadable() const;
  bool IsWritable() const { return InitCheck() == B_OK && (mode_ & 0x3) != B_READ_ONLY; }

  ssize_t Read(void* buffer, size_t size) override;
  ssize_t Write(const void* buffer, size_t size) override;
  ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
  ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
  off_t Seek(off_t position, uint32 seekMode) override;
  off_t Position() const override;
  status_t SetSize(off_t size) override;
  status_t GetSize(off_t* size) const override {
    // The size from the opening, as long as it holds; else asked of the file.
    if (InitCheck() != B_OK || !size_kept_ || size == nullptr) return size_asked(size);
    *size = opened().size;
    return B_OK;
  }

 private:
  status_t open(int at, const char* name, uint32 openMode, const storage_path::Seen* expected,
                const std::shared_ptr<const storage_path::Folder>* listed = nullptr);

  uint32 mode_ = 0;
  bool size_kept_ = false;  // the size from the open holds until this file changes it
  // On the listed file's descriptor, left for one more node: until this file reads or
  // moves (see SetTo(const BEntry*, ...)).
  bool one_more_ = false;
  status_t own_position();
  status_t size_asked(off_t* size) const;
};
