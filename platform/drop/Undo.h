// The drops of the running program that converted files, newest last, and their undoing:
// each converted file turned back into a favorite by the restore tool, but only while it
// is still the bookmark that drop made.
#pragma once

#include <time.h>

#include <string>
#include <vector>

#include "SupportDefs.h"
#include "drop/Tally.h"
#include "drop/Words.h"

namespace platform::drop {

class History {
 public:
  // Keeps what `tally` converted, as of now; its id, or 0 when it converted nothing.
  int32 Add(Tally* tally);
  // Undoes the drop `id`, or the newest one not yet undone when `id` is 0. Runs the restore
  // tool and waits for it: call it where no walk runs.
  UndoResult Undo(int32 id);

 private:
  struct Drop {
    int32 id;
    timespec ended;
    std::vector<ConvertedFile> files;
    std::vector<ConvertedFolder> folders;
    std::string paths;
    bool undone = false;
  };

  // Whether a drop after `drop`, not undone, converted that file too.
  bool converted_later(const Drop& drop, dev_t device, ino_t inode) const;

  std::vector<Drop> drops_;
  int32 next_id_ = 1;
};

}  // namespace platform::drop
