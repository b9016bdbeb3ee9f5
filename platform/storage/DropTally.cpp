// The drop's tally: one file in hand at a time, settled when the next one opens.
#include "storage/DropTally.h"

#include <cstring>
#include <string_view>

#include "Errors.h"

namespace platform {

namespace {

constexpr char kTypeAttribute[] = "BEOS:TYPE";
constexpr std::string_view kBookmarkType = "application/x-vnd.Be-bookmark";

// The types a favorite record accepts, and the one a conversion leaves.
struct KnownType {
  std::string_view type;
  bool favorite;
};
constexpr KnownType kKnownTypes[] = {
    {"application/x-vnd.Microsoft-InternetExplorerShortcut", true},
    {"application/x-vnd.microsoft-internetexplorershortcut", true},
    {kBookmarkType, false},
};

// Without a type a record goes by these endings alone.
constexpr std::string_view kFavoriteEndings[] = {".url", ".URL"};

bool named_like_favorite(std::string_view name) {
  for (std::string_view ending : kFavoriteEndings) {
    if (name.size() >= ending.size() && name.substr(name.size() - ending.size()) == ending)
      return true;
  }
  return false;
}

}  // namespace

// Tallies on one thread form a stack: the newest takes the reports and its destructor brings the
// outer one back. They must therefore be destroyed in reverse order, on the thread that made them.
DropTally::DropTally() : outer_(current_) { current_ = this; }

DropTally::~DropTally() { current_ = outer_; }

int32 DropTally::Files() const {
  int32 files = 0;
  for (int32 count : counts_) files += count;
  return files;
}

void DropTally::Finish() { settle(); }

void DropTally::opened(const char* name, status_t status) {
  settle();
  in_hand_ = true;
  // A longer name is cut to fit with its terminator, and the ending is then judged on the cut
  // copy.
  const size_t length = strnlen(name, sizeof name_ - 1);
  std::memcpy(name_, name, length);
  name_[length] = '\0';
  named_ = named_like_favorite(std::string_view(name_, length));
  if (status != B_OK) failure_ = status;
}

// A type that can't be read leaves the file untyped, so settle() goes by its name. A readable type
// that is not in the table makes it "other", and then even a ".url" ending does not count.
void DropTally::type_read(status_t status, const char* type) {
  if (!in_hand_) return;
  kind_ = Kind::untyped;
  if (status != B_OK) return;
  kind_ = Kind::other;
  for (const KnownType& known : kKnownTypes) {
    if (known.type == type) kind_ = known.favorite ? Kind::favorite : Kind::bookmark;
  }
}

void DropTally::attribute_written(const char* name, const void* data, size_t length,
                                  ssize_t result) {
  if (!in_hand_) return;
  if (result < 0 || static_cast<size_t>(result) != length) {
    // A short write says nothing of its own: it leaves the file unconverted all the same.
    note_failure(result < 0 ? static_cast<status_t>(result) : B_ERROR);
    return;
  }
  // The length bounds the scan, so the value matches with or without a terminating zero. Writing
  // another type later turns typed_ off again.
  if (std::strcmp(name, kTypeAttribute) == 0)
    typed_ = std::string_view(static_cast<const char*>(data), strnlen(static_cast<const char*>(data), length)) == kBookmarkType;
}

void DropTally::emptied(off_t size, status_t status) {
  if (!in_hand_) return;
  if (status != B_OK) {
    // Order matters: the file counts as converted only when it is emptied after the bookmark type
    // was written and with no failure noted before.
    note_failure(status);
  } else if (size == 0 && typed_ && failure_ == B_OK) {
    converted_ = true;
  }
}

void DropTally::note_failure(status_t status) {
  // The first failure is kept as the reason; later ones often only follow from it.
  if (in_hand_ && failure_ == B_OK) failure_ = status;
}

void DropTally::settle() {
  if (!in_hand_) return;
  Outcome outcome;
  // Looked at first because kind_ still holds the type that was read, which for a converted file
  // may be the favorite's.
  if (converted_) {
    outcome = Outcome::converted;
  } else if (kind_ == Kind::bookmark) {
    outcome = Outcome::bookmark;
  } else if (kind_ == Kind::favorite || (kind_ == Kind::untyped && named_)) {
    outcome = Outcome::failed;
  } else {
    outcome = Outcome::not_favorite;
  }
  ++counts_[static_cast<int>(outcome)];
  if (outcome == Outcome::failed) {
    const status_t reason = failure_ != B_OK ? failure_ : B_ERROR;
    Failure* same = nullptr;
    // Failures are grouped by reason: two files that fail with the same status give one record
    // with files at 2 and the first file's name.
    for (Failure& failure : failures_) {
      if (failure.reason == reason) same = &failure;
    }
    if (same != nullptr) {
      ++same->files;
    } else {
      failures_.push_back({reason, 1, name_});
    }
  }
  // With nothing in hand any more, a second Finish() counts nothing twice.
  in_hand_ = named_ = typed_ = converted_ = false;
  kind_ = Kind::untyped;
  failure_ = B_OK;
}

}  // namespace platform
