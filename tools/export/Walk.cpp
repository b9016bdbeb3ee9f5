#include "Walk.h"

#include <Directory.h>
#include <Entry.h>
#include <Errors.h>
#include <StorageDefs.h>

#include "Restore.h"
#include "common/Displayable.h"
#include "support/Descriptor.h"
#include "support/Diagnostics.h"

namespace nubrak_export {

using nubrak_tools::displayable;

void Walk::left_out(const std::string& path, const char* why, const std::string& detail) {
  ++left_out_;
  if (detail.empty())
    platform::diag("%s: %s", displayable(path).c_str(), why);
  else
    platform::diag("%s: %s (%s)", displayable(path).c_str(), why, displayable(detail).c_str());
}

void Walk::walk_path(const char* path) {
  entry_ref ref;
  if (status_t status = get_ref_for_path(path, &ref); status != B_OK) {
    left_out(path, "left out: cannot be reached", status_text(status));
    return;
  }
  walk(ref, path);
}

void Walk::count_file() {
  ++files_;
  auto now = std::chrono::steady_clock::now();
  if (now - last_report_ >= std::chrono::seconds(1)) {
    last_report_ = now;
    platform::diag("%zu files so far", files_);
  }
}

void Walk::walk(const entry_ref& ref, const std::string& path) {
  BEntry entry;
  if (status_t status = entry.SetTo(&ref, false); status != B_OK || !entry.Exists()) {
    left_out(path, "left out: cannot be reached",
             status_text(status != B_OK ? status : B_ENTRY_NOT_FOUND));
    return;
  }
  if (entry.IsDirectory()) {
    // Both walks only read what they list (a restore writes through descriptors of its
    // own): nothing is opened for writing that is not written, which watchers of the tree
    // would take for a change.
    BDirectory folder;
    folder.SetListedFileMode(B_READ_ONLY);
    struct stat st;
    if (status_t status = folder.SetTo(&entry); status != B_OK ||
                                                (status = folder.GetStat(&st)) != B_OK) {
      left_out(path, "left out: the folder cannot be opened", status_text(status));
      return;
    }
    auto id = std::make_pair(st.st_dev, st.st_ino);
    if (!open_folders_.insert(id).second) {
      left_out(path, "left out: a link back to a folder that holds it");
      return;
    }
    char name[B_FILE_NAME_LENGTH];
    if (entry.GetName(name) != B_OK) name[0] = '\0';
    visitor_->enter_folder(name);
    entry_ref child;
    while (folder.GetNextRef(&child) == B_OK) {
      const std::string child_path = path + (path.empty() || path.back() != '/' ? "/" : "") + child.name;
      // A restore's file is no bookmark of the user's. One whose restore was cut short is
      // removed by the next restore, never by a walk that only reads.
      if (is_restore_file(child.name)) {
        platform::Descriptor at(folder.Dup());
        const RestoreFile kind = at.get() >= 0 ? look_at_restore_file(at.get(), child.name, tidies_)
                                               : RestoreFile::kUsers;
        if (kind == RestoreFile::kRemoved)
          platform::diag("%s: removed: a restore that was cut short left it", displayable(child_path).c_str());
        if (kind != RestoreFile::kUsers) continue;
      }
      walk(child, child_path);
    }
    visitor_->leave_folder();
    open_folders_.erase(id);
  } else if (entry.IsFile()) {
    count_file();
    visitor_->file(ref, path);
  } else if (entry.IsSymLink()) {
    if (!follow_) {
      left_out(path, "left out: a symbolic link (--follow follows links)");
      return;
    }
    BEntry target;
    entry_ref target_ref;
    if (target.SetTo(&ref, true) != B_OK || !target.Exists() || target.GetRef(&target_ref) != B_OK) {
      left_out(path, "left out: a symbolic link that leads nowhere");
      return;
    }
    walk(target_ref, path);
  }
  // Devices, pipes and sockets hold no bookmark.
}

}  // namespace nubrak_export
