// A listing's descriptor of the file it last listed, taken by at most two nodes in turn.
#include "storage/ListedFile.h"

#include <unistd.h>

namespace storage_path {

ListedFile::ListedFile() : owner_(&thread_mark_) {}

ListedFile::~ListedFile() {
  if ((state_.load(std::memory_order_acquire) & kReferences) != 0) close(fd_);
}

void ListedFile::claim() {
  // Nothing is held before a listing starts: no descriptor changes hands.
  owner_.store(&thread_mark_, std::memory_order_relaxed);
}

bool ListedFile::make_room() {
  uint32_t state = state_.load(std::memory_order_acquire);
  if (state == (kListing | 1 | (state & (kTakeable | kWritable)))) {
    // Held by the listing and never taken: it gives way to the one in hand. Only this
    // thread takes, so nobody can take it meanwhile.
    state_.store(0, std::memory_order_relaxed);
    close(fd_);
    return true;
  }
  return (state & kReferences) == 0;
}

bool ListedFile::hold(int fd, const Seen& st, bool writable) {
  if (!here() || !make_room()) return false;
  fd_ = fd;
  st_ = st;
  state_.store(kListing | kTakeable | (writable ? kWritable : 0) | 1, std::memory_order_release);
  return true;
}

void ListedFile::withdraw() {
  uint32_t state = state_.load(std::memory_order_acquire);
  if ((state & kListing) == 0) return;  // taken by someone, or nothing held
  unreference(kListing);
}

bool ListedFile::offer(int fd, const Seen& st) {
  if (!here() || !make_room()) return false;
  fd_ = fd;
  st_ = st;
  state_.store(kTakeable | kWritable | 1, std::memory_order_release);
  return true;
}

bool ListedFile::seal() {
  return (state_.fetch_and(~kTakeable, std::memory_order_acq_rel) & kShared) != 0;
}

}  // namespace storage_path
