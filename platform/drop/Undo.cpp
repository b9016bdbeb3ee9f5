#include "drop/Undo.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "Errors.h"
#include "Node.h"
#include "NodeInfo.h"
#include "app/ChildProcess.h"
#include "app/bus/Registration.h"
#include "drop/Facts.h"
#include "support/Diagnostics.h"

namespace platform::drop {

namespace {

// Paths handed to one run of the restore tool: far below any limit of a command line.
constexpr size_t kPathsARun = 500;

bool later(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

bool is_bookmark(const char* path) {
  BNode node(path);
  BNodeInfo info(&node);
  char type[B_MIME_TYPE_LENGTH];
  return info.GetType(type) == B_OK && std::string_view(type) == kBookmarkType;
}

}  // namespace

int32 History::Add(Tally* tally) {
  if (tally->Converted().empty()) return 0;
  Drop drop;
  drop.id = next_id_++;
  // Not before any time the drop's own changes carry, coarse or fine. A change in the same
  // tick of the coarse clock file times mostly come from carries no later one: only its
  // other traces (the data, the type, the inode) tell it.
  clock_gettime(CLOCK_REALTIME, &drop.ended);
  drop.files = tally->TakeConverted();
  drop.folders = tally->TakeFolders();
  drop.paths = tally->TakePaths();
  drops_.push_back(std::move(drop));
  return drops_.back().id;
}

bool History::converted_later(const Drop& drop, dev_t device, ino_t inode) const {
  for (const Drop& other : drops_) {
    if (other.id <= drop.id || other.undone) continue;
    for (const ConvertedFile& file : other.files)
      if (file.inode == inode && other.folders[file.folder].device == device) return true;
  }
  return false;
}

UndoResult History::Undo(int32 id) {
  UndoResult result;
  auto found = std::find_if(drops_.rbegin(), drops_.rend(), [id](const Drop& drop) {
    return !drop.undone && (id == 0 || drop.id == id);
  });
  if (found == drops_.rend()) return result;
  Drop& drop = *found;
  result.found = true;
  drop.undone = true;

  // Each folder listed once: the files are found again by their inodes, under the names
  // they have now.
  struct Checked {
    std::string path;
    std::string name;
    ino_t inode;
  };
  std::vector<Checked> checked;
  int32 gone = 0;
  std::map<uint32, std::vector<const ConvertedFile*>> by_folder;
  for (const ConvertedFile& file : drop.files) by_folder[file.folder].push_back(&file);
  for (const auto& [index, files] : by_folder) {
    const dev_t device = drop.folders[index].device;
    const std::string folder = drop.paths.data() + drop.folders[index].path;
    std::map<ino_t, std::vector<std::string>> names;
    for (const ConvertedFile* file : files) names[file->inode];
    if (DIR* listing = opendir(folder.c_str())) {
      while (const dirent* entry = readdir(listing))
        if (auto wanted = names.find(entry->d_ino); wanted != names.end())
          wanted->second.emplace_back(entry->d_name);
      closedir(listing);
    }
    for (const ConvertedFile* file : files) {
      const std::vector<std::string>& named = names[file->inode];
      if (named.empty()) ++gone;
      for (const std::string& name : named) {
        std::string path = folder == "/" ? "/" + name : folder + "/" + name;
        // Only what is still the bookmark this drop made: the same file, emptied, of the
        // bookmark type, and untouched since the drop ended.
        struct stat st;
        if (fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            st.st_dev != device || st.st_ino != file->inode) {
          ++gone;
        } else if (converted_later(drop, st.st_dev, st.st_ino)) {
          result.left.push_back({name, LeftBecause::other_drop});
        } else if (!S_ISREG(st.st_mode) || st.st_size != 0 || later(st.st_ctim, drop.ended) ||
                   later(st.st_mtim, drop.ended) || !is_bookmark(path.c_str())) {
          result.left.push_back({name, LeftBecause::changed});
        } else {
          checked.push_back({std::move(path), name, st.st_ino});
        }
      }
    }
  }
  // Those no longer where the drop found them cannot be named: they are counted.
  for (int32 i = 0; i < gone; ++i) result.left.push_back({"", LeftBecause::gone});

  const std::string tool = bus::find_tool("nubrak-export");
  if (tool.empty() && !checked.empty()) diag("nubrak-export not found: nothing can be restored");
  for (size_t first = 0; first < checked.size() && !tool.empty(); first += kPathsARun) {
    std::vector<std::string> argv = {tool, "--restore", "--"};
    for (size_t i = first; i < std::min(checked.size(), first + kPathsARun); ++i)
      argv.push_back(checked[i].path);
    std::string why;
    // What it leaves out it says itself, on our standard error; the files tell the rest.
    if (spawn_and_wait(argv, &why) != B_OK && !why.empty())
      diag("%s --restore: %s", tool.c_str(), why.c_str());
  }
  // Restored is what the tool put in the bookmark's place: another file, with data.
  for (const Checked& file : checked) {
    struct stat st;
    const bool restored = !tool.empty() &&
                          fstatat(AT_FDCWD, file.path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                          S_ISREG(st.st_mode) && st.st_ino != file.inode && st.st_size > 0 &&
                          !is_bookmark(file.path.c_str());
    if (restored)
      ++result.restored;
    else
      result.left.push_back({file.name, LeftBecause::not_restored});
  }
  return result;
}

}  // namespace platform::drop
