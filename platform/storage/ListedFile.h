// Layer-internal: the descriptor a folder's listing opened its last listed file with.
//
// A walk lists a file, checks that it can be read, and then, while that check still holds
// it, opens it again to convert it. The listing opens a regular file for reading and
// writing where it can, looks at it through that descriptor and holds it here; the check
// (a node that itself still refuses writes) and then the conversion take it instead of
// opening the file again. Where the listing could not hold one (or has moved on since),
// the check opens the file so and offers its descriptor in the same way.
//
// One in each open folder (storage/Folder.h), which has one listing: the references it
// hands out (entry_ref), their copies, the entries set to them and the nodes that take
// its descriptor keep it as they keep the folder. It holds one descriptor at a time,
// which the last of its users closes, or the listing when it moves on and nobody took it.
// References and their copies hold no descriptor of their own.
//
// It belongs to the thread that lists the folder, the walk's (until a listing starts, the
// one that opened it): only that thread holds, offers and takes descriptors, so a walk
// passes them on without a lock. A node taken to another thread may still seal and
// release its descriptor there, which one atomic word makes safe; a node opened on
// another thread opens its file itself.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "EntryRef.h"

namespace storage_path {

class ListedFile {
 public:
  ListedFile();
  ListedFile(const ListedFile&) = delete;
  ListedFile& operator=(const ListedFile&) = delete;
  ~ListedFile();

  // The calling thread starts listing the folder: it owns this from now on.
  void claim();

  // Holds `fd`, just opened by the listing (for writing too if `writable`), never read
  // nor moved, as the file `st`, with no user yet; false when a descriptor is in use
  // already, or on another thread (the caller then keeps `fd`).
  bool hold(int fd, const Seen& st, bool writable);

  // The listing moves on: a descriptor it holds that nobody took is closed.
  void withdraw();

  // Offers `fd`, just opened for reading and writing, never read nor moved, as the file
  // `st`, with the caller as its first user; false when another descriptor is in use.
  bool offer(int fd, const Seen& st);

  // The descriptor held when it is the file `expected` (device and inode) and open for
  // writing if `write` asks for it; the caller becomes one of its users. A caller that
  // reads, moves or writes freely takes it as the last user it may have; a node that
  // still refuses all of that (and calls seal() first) leaves it for `one_more`.
  bool take(const Seen& expected, bool write, bool one_more, int* fd, Seen* st);

  // The first user is about to read or move: from now on nobody takes the descriptor.
  // True when another user took it too: its position is no longer the first user's own.
  bool seal();

  // A user lets go of the descriptor; the last one closes it.
  void release();

 private:
  // The state word: the references to the descriptor (its users, or the listing's own
  // while nobody took it) and what may be done with it.
  static constexpr uint32_t kReferences = 0xff;
  static constexpr uint32_t kListing = 1u << 8;    // the one reference is the listing's
  static constexpr uint32_t kTakeable = 1u << 9;
  static constexpr uint32_t kShared = 1u << 10;    // a second user has it
  static constexpr uint32_t kWritable = 1u << 11;

  // Its address tells the threads apart.
  static inline constinit thread_local char thread_mark_ = 0;
  bool here() const { return owner_.load(std::memory_order_relaxed) == &thread_mark_; }
  // Makes room for a new descriptor: true when none is in use (one the listing held that
  // nobody took is closed).
  bool make_room();
  // Drops one reference; the last closes the descriptor.
  void unreference(uint32_t also_clear);

  // The thread it belongs to; read by any thread that asks whether it is its own.
  std::atomic<const void*> owner_;
  std::atomic<uint32_t> state_{0};
  int fd_ = -1;  // written only by the owner, while no reference is out
  Seen st_;
};

// Here, for the listing and the nodes to have them in place: a walk holds a descriptor
// once a file, and takes and lets go of it twice.
inline bool ListedFile::make_room() {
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

inline bool ListedFile::hold(int fd, const Seen& st, bool writable) {
  if (!here() || !make_room()) return false;
  fd_ = fd;
  st_ = st;
  state_.store(kListing | kTakeable | (writable ? kWritable : 0) | 1, std::memory_order_release);
  return true;
}

inline void ListedFile::withdraw() {
  uint32_t state = state_.load(std::memory_order_acquire);
  if ((state & kListing) == 0) return;  // taken by someone, or nothing held
  unreference(kListing);
}

inline bool ListedFile::take(const Seen& expected, bool write, bool one_more, int* fd, Seen* st) {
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

inline bool ListedFile::seal() {
  return (state_.fetch_and(~kTakeable, std::memory_order_acq_rel) & kShared) != 0;
}

inline void ListedFile::release() { unreference(0); }

inline void ListedFile::unreference(uint32_t also_clear) {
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
