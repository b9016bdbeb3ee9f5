// What a file of the walk holds: a bookmark, a favorite not yet converted, or neither.
#pragma once

#include <string>

#include <EntryRef.h>
#include <SupportDefs.h>

namespace nubrak_export {

extern const char* const kBookmarkType;
extern const char* const kFavoriteType;

struct Reading {
  enum Kind { kNeither, kBookmark, kFavorite } kind = kNeither;
  std::string title;
  std::string address;
  off_t data_size = 0;  // of a bookmark, whose data the program emptied
};

// B_OK with what the file is; otherwise the failed step's status and its name in `step`.
status_t read_file(const entry_ref& ref, Reading* reading, const char** step);

}  // namespace nubrak_export
