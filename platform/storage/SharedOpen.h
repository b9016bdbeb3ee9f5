// Layer-internal: one open descriptor that two nodes of the process may share.
//
// A walk opens each listed file to check that it can be read, and then, while that check
// still holds it, opens it again to convert it. The check opens the file for reading and
// writing where it can (the node itself still refuses writes) and offers its descriptor
// here; the second open of the same file for reading and writing takes it instead of
// opening the file again. The last of the two to go closes it.
#pragma once

#include <sys/stat.h>

namespace storage_path::shared_open {

// Offers `fd`, just opened for reading and writing, never read or moved, as the file
// `st`; false when another descriptor is on offer or in use already.
bool offer(int fd, const struct stat& st);

// The descriptor on offer when it is the file `expected` (device and inode); the caller
// becomes its second user.
bool take(const struct stat& expected, int* fd, struct stat* st);

// The offering node is about to read or move: from now on nobody takes its descriptor.
// True when it has been taken: its position is no longer the offering node's own.
bool seal(int fd);

// A user lets go of `fd`; true when it was the last one and must close it.
bool release(int fd);

}  // namespace storage_path::shared_open
