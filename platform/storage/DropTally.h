// What a drop's walk did to each file it handed to a favorite record, counted by the
// storage kit beside the walk, for the word the window gives when the drop ends.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "SupportDefs.h"

namespace platform {

class DropTally {
 public:
  enum class Outcome { converted, bookmark, not_favorite, failed, count };

  // Files that could not be converted for one reason; the first one's name shows which.
  struct Failure {
    status_t reason;  // B_ERROR: recognised, but nothing failed that says why
    int32 files;
    std::string first;
  };

  // Counts what the storage kit reports on the calling thread while it lives.
  DropTally();
  ~DropTally();
  DropTally(const DropTally&) = delete;
  DropTally& operator=(const DropTally&) = delete;

  // Settles the file in hand; the counts are whole after it.
  void Finish();
  int32 Count(Outcome outcome) const { return counts_[static_cast<int>(outcome)]; }
  int32 Files() const;
  const std::vector<Failure>& Failures() const { return failures_; }

  // The storage kit's reports; each costs nothing but a look at the thread's tally when
  // no drop is being counted.
  static bool Counting() { return current_ != nullptr; }
  // A file opened by reference for reading and writing: the next file of the walk.
  static void Opened(const char* name, status_t status) {
    if (current_ != nullptr) current_->opened(name, status);
  }
  // The file's type as its node information read it (`type` only with B_OK).
  static void TypeRead(status_t status, const char* type) {
    if (current_ != nullptr) current_->type_read(status, type);
  }
  static void AttributeWritten(const char* name, const void* data, size_t length, ssize_t result) {
    if (current_ != nullptr) current_->attribute_written(name, data, length, result);
  }
  static void Emptied(off_t size, status_t status) {
    if (current_ != nullptr) current_->emptied(size, status);
  }
  // A read of the file in hand, or of its size, that failed.
  static void ReadFailed(status_t status) {
    if (current_ != nullptr) current_->note_failure(status);
  }

 private:
  enum class Kind { untyped, favorite, bookmark, other };

  void opened(const char* name, status_t status);
  void type_read(status_t status, const char* type);
  void attribute_written(const char* name, const void* data, size_t length, ssize_t result);
  void emptied(off_t size, status_t status);
  void note_failure(status_t status);
  void settle();

  static inline thread_local DropTally* current_ = nullptr;
  DropTally* outer_;

  // The file in hand: copied, never allocated, so the walk's hot path stays as it was.
  bool in_hand_ = false;
  bool named_ = false;  // its name ends as a favorite's does
  bool typed_ = false;  // the bookmark type written
  bool converted_ = false;
  Kind kind_ = Kind::untyped;
  status_t failure_ = B_OK;
  char name_[B_FILE_NAME_LENGTH] = {};

  int32 counts_[static_cast<int>(Outcome::count)] = {};
  std::vector<Failure> failures_;
};

}  // namespace platform
