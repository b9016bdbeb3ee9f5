// Layer-internal: one open descriptor that two nodes of the process may share.
//
// A walk lists a file, checks that it can be read, and then, while that check still holds
// it, opens it again to convert it. The listing opens a regular file for reading and
// writing where it can, looks at it through that descriptor and holds it here; the check
// (a node that itself still refuses writes) and then the conversion take it instead of
// opening the file again. Where the listing could not hold one, the check opens the file
// so and offers its descriptor in the same way. The last user to go closes it.
#pragma once

#include <sys/stat.h>

#include <cstdint>

namespace storage_path::shared_open {

// What a listing opens each listed regular file for: O_RDWR (the default, for a walk
// that goes on to convert what it lists) or O_RDONLY (for a program that only reads
// them, which opens nothing for writing).
void set_listing_access(int flags);
int listing_access();

// Holds `fd`, just opened by a listing (for writing too if `writable`), never read or
// moved, as the file `st`, with no user yet; the slot owns it until someone takes it.
// Gives a ticket for withdraw(), or 0 when another descriptor is in use already (the
// caller then keeps `fd`).
uint64_t hold(int fd, const struct stat& st, bool writable);

// The listing moves on: a descriptor it holds that nobody took is closed.
void withdraw(uint64_t ticket);

// Offers `fd`, just opened for reading and writing, never read or moved, as the file
// `st`, with the caller as its first user; false when another descriptor is in use.
bool offer(int fd, const struct stat& st);

// The descriptor on offer when it is the file `expected` (device and inode) and open for
// writing if `write` asks for it; the caller becomes one of its users. A caller that
// reads, moves or writes freely takes it as the last user it may have (`last`); a node
// that still refuses all of that (and calls seal() first) leaves it for one more.
bool take(const struct stat& expected, bool last, bool write, int* fd, struct stat* st);

// The first user is about to read or move: from now on nobody takes its descriptor.
// True when another user has it: its position is no longer the first user's own.
bool seal(int fd);

// A user lets go of `fd`; true when it was the last one and must close it.
bool release(int fd);

}  // namespace storage_path::shared_open
