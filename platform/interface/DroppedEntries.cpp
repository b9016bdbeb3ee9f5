/*
 * Collects the file paths from each dropped message into one process-wide list, skipping repeats,
 * and hands out copies of it under the same mutex.
 */
#include "interface/DroppedEntries.h"

#include <algorithm>
#include <mutex>

#include "EntryRef.h"
#include "Message.h"
#include "Path.h"

namespace platform {

namespace {

struct Dropped {
  std::mutex mutex;
  std::vector<std::string> paths;
};

Dropped& dropped() {
  // Allocated once and not deleted, so a thread still running during static destruction finds the
  // mutex and list intact.
  static Dropped* all = new Dropped();
  return *all;
}

}  // namespace

void remember_dropped(const BMessage& drop) {
  std::vector<std::string> found;
  entry_ref ref;
  for (int32 i = 0; drop.FindRef("refs", i, &ref) == B_OK; ++i)
    if (BPath path; path.SetTo(&ref) == B_OK) found.emplace_back(path.Path());
  std::lock_guard lock(dropped().mutex);
  for (std::string& path : found)
    if (std::find(dropped().paths.begin(), dropped().paths.end(), path) == dropped().paths.end())
      dropped().paths.push_back(std::move(path));
}

std::vector<std::string> dropped_paths() {
  std::lock_guard lock(dropped().mutex);
  return dropped().paths;
}

}  // namespace platform
