// A listing's descriptor of the file it last listed, taken by at most two nodes in turn.
#include "storage/ListedFile.h"

#include <unistd.h>

namespace storage_path {

ListedFile::ListedFile() : owner_(&thread_mark_) {}

ListedFile::~ListedFile() {
  if ((state_.load(std::memory_order_acquire) & kReferences) != 0) close(fd_);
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

bool ListedFile::take(const Seen& expected, bool write, bool one_more, int* fd, Seen* st) {
  if (!here()) return false;
  uint32_t state = state_.load(std::memory_order_acquire);
  for (;;) {
    if ((state & kTakeable) == 0 || (state & kReferences) == 0 ||
        (write && (state & kWritable) == 0))
      return false;
    // Stable while a reference is out: only this thread writes them, and only before.
    if (!st_.same_file(expected)) return false;
    // The listing's own reference becomes the first user's.
    uint32_t next = (state & kListing) != 0 ? state & ~kListing : state + 1;
    const uint32_t users = next & kReferences;
    if (users > 1) next |= kShared;
    if (!one_more || users > 1) next &= ~kTakeable;  // two users at most
    if (state_.compare_exchange_weak(state, next, std::memory_order_acq_rel)) break;
  }
  *fd = fd_;
  *st = st_;
  return true;
}

bool ListedFile::seal() {
  return (state_.fetch_and(~kTakeable, std::memory_order_acq_rel) & kShared) != 0;
}

void ListedFile::release() { unreference(0); }

void ListedFile::unreference(uint32_t also_clear) {
  // Read while this reference still keeps it: the owner may reuse the slot once the
  // last one is gone.
  const int fd = fd_;
  uint32_t state = state_.load(std::memory_order_acquire);
  uint32_t next;
  do {
    if ((state & kReferences) == 0) return;
    next = (state & ~also_clear) - 1;
    if ((next & kReferences) == 0) next = 0;
  } while (!state_.compare_exchange_weak(state, next, std::memory_order_acq_rel));
  if (next == 0) close(fd);
}

}  // namespace storage_path
