// What a file of the walk holds: a bookmark, a favorite not yet converted, or neither.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <string>

#include <EntryRef.h>
#include <Node.h>
#include <SupportDefs.h>

namespace nubrak_export {

extern const char* const kFavoriteType;

struct Reading {
  enum Kind { kNeither, kBookmark, kFavorite } kind = kNeither;
  std::string title;
  std::string address;
  off_t data_size = 0;  // of a bookmark, whose data the program emptied
  // The bookmark as it was read: any change since (a new file in its place, a new
  // address or title) moves one of these.
  dev_t device = 0;
  ino_t inode = 0;
  timespec changed{};
};

// A string attribute whole, without its zero byte; B_ENTRY_NOT_FOUND when it is missing.
status_t read_text(const BNode& node, const char* name, std::string* text);

// B_OK with what the file is; otherwise the failed step's status and its name in `step`.
status_t read_file(const entry_ref& ref, Reading* reading, const char** step);

}  // namespace nubrak_export
