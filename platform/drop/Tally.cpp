// The drop's tally: one file in hand at a time, settled when the next one opens.
#include "drop/Tally.h"

#include <cstring>

#include "EntryRef.h"
#include "Errors.h"
#include "drop/Facts.h"
#include "Node.h"
#include "NodeInfo.h"
#include "storage/Folder.h"

namespace platform::drop {

namespace {

constexpr char kTypeAttribute[] = "BEOS:TYPE";

bool ends_with(const char* name, size_t length, const std::string& ending) {
  return length >= ending.size() &&
         std::memcmp(name + length - ending.size(), ending.data(), ending.size()) == 0;
}

}  // namespace

Tally::Tally(const Favorites& favorites) : favorites_(favorites) {}

Tally::~Tally() = default;

int32 Tally::Files() const {
  return Count(Outcome::converted) + Count(Outcome::bookmark) + Count(Outcome::not_favorite) +
         Count(Outcome::unnamed) + Count(Outcome::failed);
}

void Tally::Finish() {
  settle();
  // Every link asked about and not followed was skipped; those followed end where they lead.
  counts_[static_cast<int>(Outcome::link_skipped)] = links_asked_ - links_followed_;
}

void Tally::Opened(const BNode* node, const entry_ref* ref, const struct stat* opened,
                   status_t status) {
  settle();
  node_ = node;
  ref_ = ref;
  name_in_ = ref != nullptr && ref->name != nullptr ? ref->name : "";
  name_length_ = strnlen(name_in_, sizeof name_ - 1);
  named_ = false;
  for (const std::string& ending : favorites_.endings)
    named_ = named_ || ends_with(name_in_, name_length_, ending);
  if (opened != nullptr) {
    device_ = opened->st_dev;
    inode_ = opened->st_ino;
  }
  if (status == B_OK) return;
  failure_ = status;
  keep_name();
  // One the record may not write is looked at read-only for its type, so that the word can
  // tell a favorite kept read-only from a file that is none. Only where the opening failed.
  BNode probe(ref);
  BNodeInfo info(&probe);
  char type[B_MIME_TYPE_LENGTH];
  info.GetType(type);
}

void Tally::TypeRead(status_t status, const char* type) {
  if (node_ == nullptr && ref_ == nullptr) return;
  kind_ = Kind::untyped;
  if (status == B_OK) {
    kind_ = Kind::other;
    if (std::strcmp(type, kBookmarkType) == 0) {
      kind_ = Kind::bookmark;
    } else {
      for (const std::string& favorite : favorites_.types)
        if (favorite == type) kind_ = Kind::favorite;
    }
  }
  if (kind_ == Kind::favorite || kind_ == Kind::untyped) keep_name();
}

void Tally::AttributeWritten(const BNode* node, const char* name, const void* data,
                             size_t length, ssize_t result) {
  if (node != node_ || node_ == nullptr) return;
  if (result < 0 || static_cast<size_t>(result) != length) {
    // A short write says nothing of its own: it leaves the file unconverted all the same.
    note_failure(result < 0 ? static_cast<status_t>(result) : B_ERROR);
    return;
  }
  if (std::strcmp(name, kTypeAttribute) == 0)
    typed_ = strnlen(static_cast<const char*>(data), length) == sizeof kBookmarkType - 1 &&
             std::memcmp(data, kBookmarkType, sizeof kBookmarkType - 1) == 0;
}

void Tally::Emptied(const BNode* node, off_t size, status_t status) {
  if (node != node_ || node_ == nullptr) return;
  if (status != B_OK) {
    note_failure(status);
  } else if (size == 0 && typed_ && failure_ == B_OK && !converted_) {
    converted_ = true;
    keep_converted();
  }
}

void Tally::ReadFailed(status_t status) { note_failure(status); }

void Tally::LinkAsked(mode_t mode, status_t status) {
  if (S_ISLNK(mode)) {
    ++links_asked_;
  } else if (status == B_ENTRY_NOT_FOUND) {
    ++counts_[static_cast<int>(Outcome::link_nowhere)];
  } else if (status == B_OK && !S_ISDIR(mode) && !S_ISREG(mode)) {
    ++counts_[static_cast<int>(Outcome::special)];
  }
}

void Tally::LinkFollowed() { ++links_followed_; }

void Tally::note_failure(status_t status) {
  if ((node_ != nullptr || ref_ != nullptr) && failure_ == B_OK) failure_ = status;
}

void Tally::keep_name() {
  std::memcpy(name_, name_in_, name_length_);
  name_[name_length_] = '\0';
}

void Tally::keep_converted() {
  // The folder's path once for all its files that follow one another, as a walk has them.
  const storage_path::Folder* folder = ref_ != nullptr ? ref_->folder().get() : nullptr;
  const void* which = folder != nullptr ? static_cast<const void*>(folder)
                                        : static_cast<const void*>(ref_);
  if (which != last_folder_ || names_.empty()) {
    last_folder_ = which;
    last_folder_offset_ = static_cast<uint32>(names_.size());
    if (folder != nullptr)
      names_ += folder->path();
    else if (ref_ != nullptr)
      names_ += ref_->directory_path();
    names_ += '\0';
  }
  const uint32 name = static_cast<uint32>(names_.size());
  names_.append(name_in_, name_length_);
  names_ += '\0';
  converted_files_.push_back({device_, inode_, last_folder_offset_, name});
}

void Tally::settle() {
  if (node_ == nullptr && ref_ == nullptr) return;
  Outcome outcome;
  if (converted_) {
    outcome = Outcome::converted;
  } else if (kind_ == Kind::bookmark) {
    outcome = Outcome::bookmark;
  } else if (kind_ == Kind::favorite || (kind_ == Kind::untyped && named_)) {
    outcome = Outcome::failed;
  } else if (kind_ == Kind::untyped) {
    outcome = Outcome::unnamed;
  } else {
    outcome = Outcome::not_favorite;
  }
  ++counts_[static_cast<int>(outcome)];
  if (outcome == Outcome::unnamed && first_unnamed_.empty()) first_unnamed_ = name_;
  if (outcome == Outcome::failed) {
    const status_t reason = failure_ != B_OK ? failure_ : B_ERROR;
    Failure* same = nullptr;
    for (Failure& failure : failures_)
      if (failure.reason == reason) same = &failure;
    if (same != nullptr)
      ++same->files;
    else
      failures_.push_back({reason, 1, name_});
  }
  node_ = nullptr;
  ref_ = nullptr;
  named_ = typed_ = converted_ = false;
  kind_ = Kind::untyped;
  failure_ = B_OK;
}

}  // namespace platform::drop
