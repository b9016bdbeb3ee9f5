// The words on what a drop, a paste, an open request or an undo did: plain sentences for a
// desktop notification.
#pragma once

#include <string>
#include <vector>

#include "SupportDefs.h"

namespace platform::drop {

class Tally;

struct Word {
  std::string summary;  // "Converted 3 favorites"
  std::string body;     // the rest, and for failures the reasons; may be empty
};

// What an undo found for one file it left as it was.
enum class LeftBecause { changed, other_drop, gone, not_restored };
struct LeftFile {
  std::string name;
  LeftBecause why;
};
struct UndoResult {
  bool found = false;  // a drop to undo was there
  int32 restored = 0;
  std::vector<LeftFile> left;
};

Word drop_word(const Tally& tally);
// A paste that held no files, or only files that have gone since (their names).
Word paste_word(const std::vector<std::string>& gone);
// An open request whose files were refused for their names; empty when none was.
Word open_word(const Tally& tally, const char* ending);
Word undo_word(const UndoResult& result);

}  // namespace platform::drop
