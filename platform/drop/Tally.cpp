// The drop's tally: one file in hand at a time, settled when its node closes.
#include "drop/Tally.h"

#include <cstring>

#include "EntryRef.h"
#include "Errors.h"
#include "Node.h"
#include "NodeInfo.h"
#include "drop/Facts.h"
#include "storage/Folder.h"

namespace platform::drop {

namespace {

bool same(const char* text, size_t size, const char* known, size_t known_size) {
  return size == known_size && std::memcmp(text, known, size) == 0;
}

const char* name_of(const entry_ref* ref) {
  return ref != nullptr && ref->name != nullptr ? ref->name : "";
}

}  // namespace

Tally::Tally(const Favorites& favorites) : favorites_(favorites) {
  for (const std::string& type : favorites_.types) types_.push_back({type.data(), type.size()});
  for (const std::string& ending : favorites_.endings)
    endings_.push_back({ending.data(), ending.size()});
}

Tally::~Tally() = default;

int32 Tally::Files() const {
  return Count(Outcome::converted) + Count(Outcome::bookmark) + Count(Outcome::not_favorite) +
         Count(Outcome::unnamed) + Count(Outcome::failed);
}

void Tally::Finish() {
  if (ref_ != nullptr) settle();
  // Every link asked about and not followed was skipped; those followed end where they lead.
  counts_[static_cast<int>(Outcome::link_skipped)] = links_asked_ - links_followed_;
}

// Every file a walk hands to a record comes here: it only takes note. What the file is
// comes with the reports that follow, and is worked out when its node closes.
void Tally::Opened(const BNode* node, const entry_ref* ref, const storage_path::Seen* opened,
                   status_t status) {
  if (ref_ != nullptr) settle();
  node_ = node;
  ref_ = ref;
  if (opened != nullptr) {
    device_ = opened->device;
    inode_ = opened->inode;
  }
  if (status != B_OK) not_opened(status);
}

// Kept out of the way of the files that open.
void Tally::not_opened(status_t status) {
  failure_ = status;
  // The failed node closes before the record is done with the reference: named now.
  keep_name();
  node_ = nullptr;
  // One the record may not write is looked at read-only for its type, so that the word can
  // tell a favorite kept read-only from a file that is none. Only where the opening failed.
  BNode probe(ref_);
  BNodeInfo info(&probe);
  char type[B_MIME_TYPE_LENGTH];
  info.GetType(type);
}

void Tally::TypeRead(status_t status, const char* type, size_t size) {
  if (ref_ == nullptr) return;
  if (status != B_OK) {
    kind_ = Kind::untyped;
    return;
  }
  kind_ = Kind::other;
  if (same(type, size, kBookmarkType, sizeof kBookmarkType - 1)) kind_ = Kind::bookmark;
  for (const Text& favorite : types_)
    if (same(type, size, favorite.text, favorite.size)) kind_ = Kind::favorite;
}

void Tally::AttributeWritten(const BNode* node, const char*, const void*, size_t length,
                             ssize_t result) {
  if (node != node_ || node_ == nullptr) return;
  if (result != static_cast<ssize_t>(length)) {
    // A short write says nothing of its own: it leaves the file unconverted all the same.
    note_failure(result < 0 ? static_cast<status_t>(result) : B_ERROR);
    return;
  }
  written_ = true;
}

// Only a record truncates the file it opened, and only after writing its attributes whole.
void Tally::Emptied(const BNode* node, off_t size, status_t status) {
  if (node != node_ || node_ == nullptr) return;
  if (status != B_OK) {
    note_failure(status);
  } else if (size == 0 && written_ && failure_ == B_OK && !converted_) {
    converted_ = true;
    keep_converted();
  }
}

void Tally::Closed(const BNode* node) {
  if (node == node_ && node_ != nullptr) settle();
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
  if (ref_ != nullptr && failure_ == B_OK) failure_ = status;
}

bool Tally::named() const {
  const size_t length = std::strlen(name_);
  for (const Text& ending : endings_)
    if (length >= ending.size &&
        std::memcmp(name_ + length - ending.size, ending.text, ending.size) == 0)
      return true;
  return false;
}

void Tally::keep_name() {
  if (kept_) return;
  kept_ = true;
  const char* name = name_of(ref_);
  const size_t length = strnlen(name, sizeof name_ - 1);
  std::memcpy(name_, name, length);
  name_[length] = '\0';
}

void Tally::keep_converted() {
  // The folder's path once for all its files that follow one another, as a walk has them.
  const storage_path::Folder* folder = ref_ != nullptr ? ref_->folder().get() : nullptr;
  const void* which = folder != nullptr ? static_cast<const void*>(folder)
                                        : static_cast<const void*>(ref_);
  if (which != last_folder_ || folders_.empty() || folders_.back().device != device_) {
    last_folder_ = which;
    folders_.push_back({device_, static_cast<uint32>(paths_.size())});
    if (folder != nullptr)
      paths_ += folder->path();
    else if (ref_ != nullptr)
      paths_ += ref_->directory_path();
    paths_ += '\0';
  }
  converted_files_.push_back({inode_, static_cast<uint32>(folders_.size() - 1)});
}

void Tally::settle() {
  if (ref_ == nullptr) return;
  if (converted_) {
    ++counts_[static_cast<int>(Outcome::converted)];
    node_ = nullptr;
    ref_ = nullptr;
    written_ = converted_ = false;
    kind_ = Kind::untyped;
    return;
  }
  settle_other();
}

// Only a file that was no conversion needs its name looked at, while `ref_` is good.
void Tally::settle_other() {
  keep_name();
  Outcome outcome;
  if (kind_ == Kind::bookmark)
    outcome = Outcome::bookmark;
  else if (kind_ == Kind::favorite || (kind_ == Kind::untyped && named()))
    outcome = Outcome::failed;
  else if (kind_ == Kind::untyped)
    outcome = Outcome::unnamed;
  else
    outcome = Outcome::not_favorite;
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
  written_ = converted_ = kept_ = false;
  kind_ = Kind::untyped;
  failure_ = B_OK;
}

}  // namespace platform::drop
