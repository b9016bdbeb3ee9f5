// Layer-internal: the descriptor a folder's listing opened its last listed file with.
//
// A walk lists a file, checks that it can be read, and then, while that check still holds
// it, opens it again to convert it. The listing opens a regular file for reading and
// writing where it can, looks at it through that descriptor and holds it here; the check
// (a node that itself still refuses writes) and then the conversion take it instead of
// opening the file again. Where the listing could not hold one (or has moved on since),
// the check opens the file so and offers its descriptor in the same way.
//
// One per listing, shared like its folder by the references it hands out (entry_ref),
// their copies and the nodes that take its descriptor; it holds one descriptor at a time,
// which the last of its users closes, or the listing when it moves on and nobody took it.
// References and their copies hold no descriptor of their own.
#pragma once

#include <sys/stat.h>

#include <mutex>

namespace storage_path {

class ListedFile {
 public:
  ListedFile() = default;
  ListedFile(const ListedFile&) = delete;
  ListedFile& operator=(const ListedFile&) = delete;
  ~ListedFile();

  // Holds `fd`, just opened by the listing (for writing too if `writable`), never read
  // nor moved, as the file `st`, with no user yet; false when a descriptor is in use
  // already (the caller then keeps `fd`).
  bool hold(int fd, const struct stat& st, bool writable);

  // The listing moves on: a descriptor it holds that nobody took is closed.
  void withdraw();

  // Offers `fd`, just opened for reading and writing, never read nor moved, as the file
  // `st`, with the caller as its first user; false when another descriptor is in use.
  bool offer(int fd, const struct stat& st);

  // The descriptor held when it is the file `expected` (device and inode) and open for
  // writing if `write` asks for it; the caller becomes one of its users. A caller that
  // reads, moves or writes freely takes it as the last user it may have; a node that
  // still refuses all of that (and calls seal() first) leaves it for `one_more`.
  bool take(const struct stat& expected, bool write, bool one_more, int* fd, struct stat* st);

  // The first user is about to read or move: from now on nobody takes the descriptor.
  // True when another user took it too: its position is no longer the first user's own.
  bool seal();

  // A user lets go of the descriptor; the last one closes it.
  void release();

 private:
  // A held descriptor nobody took gives way to the one in hand.
  bool free_locked();
  void close_locked();

  std::mutex mutex_;  // nodes may go on another thread than the one that listed them
  int fd_ = -1;
  struct stat st_ {};
  int users_ = 0;
  bool takeable_ = false;
  bool shared_ = false;  // a second user has it
  bool writable_ = false;
};

}  // namespace storage_path
