// nubrak-export: takes the bookmarks Nubrak made to the browsers people use, and back.
//
// Bookmarks live in file attributes that only this layer reads, so a real browser, a
// plain copy or a zip loses them. Exported, they become one Netscape bookmark file that
// every browser imports; restored, they become favorites again that any system reads.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <Errors.h>

#include "BookmarkFile.h"
#include "Nubrak_bookmark.h"
#include "Reading.h"
#include "Restore.h"
#include "Walk.h"
#include "app/WebAddress.h"
#include "common/Displayable.h"
#include "common/Exit.h"
#include "common/Options.h"
#include "support/Diagnostics.h"

namespace {

using namespace nubrak_export;
using namespace nubrak_tools;

// Reads a file for either mode; false, after naming it, when it cannot be read.
bool read_or_report(Walk* walk, const entry_ref& ref, const std::string& path, Reading* reading) {
  const char* step = "";
  status_t status = read_file(ref, reading, &step);
  if (status != B_OK) {
    walk->left_out(path, "left out: it cannot be read", std::string(step) + ": " + status_text(status));
    return false;
  }
  return true;
}

class Exporter : public WalkVisitor {
 public:
  explicit Exporter(BookmarkFile* out) : out_(out) {}
  void set_walk(Walk* walk) { walk_ = walk; }
  void enter_folder(const char* name) override { out_->begin_folder(name); }
  void leave_folder() override { out_->end_folder(); }
  void file(const entry_ref& ref, const std::string& path) override {
    Reading reading;
    if (!read_or_report(walk_, ref, path, &reading) || reading.kind == Reading::kNeither) return;
    // The file goes to a browser: only addresses the browser hand-over would pass.
    platform::WebAddress address;
    std::string detail;
    if (const char* why = platform::web_address_refusal(reading.address.c_str(), &address, &detail)) {
      walk_->left_out(path, "left out: its address is refused", std::string(why) + ": " + reading.address);
      return;
    }
    out_->bookmark(address.encoded, reading.title);
  }

 private:
  BookmarkFile* out_;
  Walk* walk_ = nullptr;
};

class Restorer : public WalkVisitor {
 public:
  void set_walk(Walk* walk) { walk_ = walk; }
  void enter_folder(const char*) override {}
  void leave_folder() override {}
  void file(const entry_ref& ref, const std::string& path) override {
    Reading reading;
    if (!read_or_report(walk_, ref, path, &reading)) return;
    if (reading.kind != Reading::kBookmark) {
      walk_->left_out(path, "left alone: not a bookmark");
      return;
    }
    // A conversion whose last step failed leaves the favorite's own text in place; a
    // restore would replace it.
    if (reading.data_size != 0) {
      walk_->left_out(path, "left alone: it still holds data, which a restore would replace");
      return;
    }
    // The favorite's reader takes its address to the end of the line.
    if (reading.address.find_first_of("\r\n") != std::string::npos) {
      walk_->left_out(path, "left alone: its address holds a line break, which a favorite cannot hold");
      return;
    }
    const char* step = "";
    std::string folder;
    std::string beside;
    int folder_fd = -1;
    status_t status = restore_bookmark(ref, reading, &folder_fd, &folder, &beside, &step);
    if (status != B_OK && !beside.empty()) {
      walk_->left_out(path, "restored, but the file that took its name meanwhile could not be put back: it is now beside it",
                      folder + "/" + beside + ": " + status_text(status));
      return;
    }
    if (status != B_OK) {
      walk_->left_out(path, "left alone: it could not be restored",
                      std::string(step) + ": " + status_text(status));
      return;
    }
    if (!beside.empty())
      walk_->left_out(path, "restored, but the bookmark it replaced could not be removed: it is now beside it",
                      folder + "/" + beside);
    synced_.Changed(folder_fd, folder);
    if (reading.title != Nubrak_bookmark::title_from_name(ref.name).String())
      platform::diag("%s: its title \"%s\" is not kept: a favorite is titled by its name",
                     displayable(path).c_str(), displayable(reading.title).c_str());
  }
  void sync_folders() { synced_.Flush(); }

 private:
  Walk* walk_ = nullptr;
  // A folder whose renames may not last is named as left out.
  FolderSync synced_{[this](const std::string& folder, status_t status) {
    walk_->left_out(folder, "its restored files may not last: it could not be synced", status_text(status));
  }};
};

}  // namespace

int main(int argc, char** argv) {
  bool restore = false;
  bool follow = false;
  std::vector<const char*> paths;
  Options options(
      "nubrak-export",
      {"[--follow] PATH... > bookmarks.html", "--restore [--follow] PATH..."},
      "Writes the bookmarks and favorites in PATH (folders to any depth) as one Netscape\n"
      "bookmark file on standard output, which every web browser imports. With --restore,\n"
      "turns the bookmarks in PATH back into favorite files instead.\n",
      {{kOk, "when everything was exported or restored"},
       {kFailed, "when something was left out (each named on standard error)"},
       {kUsage, "for wrong arguments"}});
  options.add_flag("--follow", &follow, "follow symbolic links (they are left out otherwise)");
  options.add_flag("--restore", &restore, "turn bookmarks back into favorites, in place");
  options.add_positionals(&paths, "PATH");
  if (std::optional<Exit> exit = options.parse(argc, argv)) return *exit;
  if (paths.empty()) return options.refuse("no PATH given");

  if (restore) {
    Restorer restorer;
    Walk walk(&restorer, follow, true);
    restorer.set_walk(&walk);
    for (const char* path : paths) walk.walk_path(path);
    restorer.sync_folders();
    return walk.anything_left_out() ? kFailed : kOk;
  }

  BookmarkFile out(stdout);
  Exporter exporter(&out);
  Walk walk(&exporter, follow);
  exporter.set_walk(&walk);
  for (const char* path : paths) walk.walk_path(path);
  if (!out.finish()) {
    platform::diag("the bookmark file could not be written: %s", std::strerror(errno));
    return kFailed;
  }
  return walk.anything_left_out() ? kFailed : kOk;
}
