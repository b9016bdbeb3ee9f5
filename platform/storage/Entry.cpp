// BEntry on Linux: the entry's folder (open, or by canonical path) plus its leaf name.
#include "Entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>  // renameat2
#include <cstring>

#include "Directory.h"
#include "Errors.h"
#include "Path.h"
#include "storage/EntryPath.h"
#include "storage/Folder.h"
#include "storage/StorageWatch.h"

namespace {
constexpr int kMaxLinks = 40;  // what the Linux kernel allows in one lookup
}

BEntry::BEntry(const entry_ref* ref, bool traverse) { SetTo(ref, traverse); }
BEntry::BEntry(const char* path, bool traverse) { SetTo(path, traverse); }
BEntry::BEntry(const BEntry& other) = default;
BEntry& BEntry::operator=(const BEntry& other) = default;


// Looks at the entry itself, so a link whose target is gone still exists, while an abstract entry
// does not.
bool BEntry::Exists() const {
  struct stat st;
  return GetStat(&st) == B_OK;
}

// An entry is held in one of two forms: an open folder in at_, with folder_ empty, or a path in
// folder_, with at_ null; leaf_ completes both. A reference that carries its folder gives the
// first form and saves a path lookup; any other goes through its path to the second.
status_t BEntry::SetTo(const entry_ref* ref, bool traverse) {
  if (traverse)
    if (platform::StorageWatch* watch = platform::StorageWatch::Current()) watch->LinkFollowed();
  size_t length;
  if (ref != nullptr && ref->folder() && storage_path::leaf_length(ref->name, &length)) {
    // Every member is set over what the entry had: a walk sets one a file.
    folder_.clear();
    at_ = ref->folder();
    // Short names go straight from one inline buffer to the other, so both must have the same
    // size.
    static_assert(sizeof ref->short_name_ == reused_memory::Name::kShort);
    if (ref->name_is_short())
      leaf_.assign_short(ref->short_name_, length);
    else
      leaf_.assign(ref->name, length);
    seen_ = ref->seen();
    status_t status = traverse ? follow_links() : B_OK;
    // Unset puts B_NO_INIT into status_, so the real reason has to be stored after it.
    if (status != B_OK) Unset();
    return status_ = status;
  }
  Unset();
  std::string path;
  if (status_t status = storage_path::ref_path(ref, &path); status != B_OK) return status_ = status;
  return SetTo(path.c_str(), traverse);
}

status_t BEntry::SetTo(const char* path, bool traverse) {
  Unset();
  storage_path::Location location;
  if (status_t status = storage_path::locate(path, &location); status != B_OK)
    return status_ = status;
  folder_ = location.folder;
  leaf_.assign(location.leaf.data(), location.leaf.size());
  status_t status = traverse ? follow_links() : B_OK;
  if (status != B_OK) Unset();
  return status_ = status;
}

void BEntry::Unset() {
  status_ = B_NO_INIT;
  folder_.clear();
  leaf_.clear();
  at_.reset();
  seen_ = {};
}

// Replaces the entry by what its links lead to, one link a round. The limit allows 41 looks,
// enough for 40 links and the entry behind them; a 41st link ends in B_LINK_LIMIT. A failure can
// leave the members half changed, which is why both SetTo methods call Unset after it.
status_t BEntry::follow_links() {
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    storage_path::Reach where;
    reach(&where);
    struct stat st;
    if (fstatat(where.at, where.name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      seen_ = {};
      return errno == ENOENT ? B_OK : status_from_errno(errno);  // a missing end is abstract
    }
    if (!S_ISLNK(st.st_mode)) {
      // What was seen is kept only for an entry held by its open folder; the path form leaves
      // seen_ empty.
      if (at_) seen_ = storage_path::Seen(st);
      return B_OK;
    }
    // Some links, such as those under /proc, report a size of 0, hence the 256. The extra byte
    // tells a whole target from a cut one: a read that fills the buffer may have lost its end.
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
    ssize_t length = readlinkat(where.at, where.name, target.data(), target.size());
    if (length < 0) return status_from_errno(errno);
    if (static_cast<size_t>(length) >= target.size()) return B_BAD_DATA;  // changed under us
    target.resize(static_cast<size_t>(length));
    if (target.empty()) return B_ENTRY_NOT_FOUND;

    size_t slash = target.rfind('/');
    std::string last = slash == std::string::npos ? target : target.substr(slash + 1);
    if (!at_ || target.front() == '/' || last.empty() || last == "." || last == "..") {
      // An entry reached by its path, and targets that end in a step of their own: the
      // path code resolves them, and the entry is reached by its path from then on.
      std::string path = target.front() == '/' ? target : folder_path() + "/" + target;
      // The path above is built before at_ is reset, because folder_path() takes a relative
      // target's base from at_.
      storage_path::Location location;
      if (status_t status = storage_path::locate(path.c_str(), &location); status != B_OK)
        return status;
      at_.reset();
      seen_ = {};
          folder_ = location.folder;
      leaf_.assign(location.leaf.data(), location.leaf.size());
      continue;
    }
    // For the target "sub/file", "sub" is opened relative to the current folder and becomes the
    // new at_, and "file" becomes the leaf. A target without a slash stays in the same folder.
    if (slash != std::string::npos) {
      std::string dir = target.substr(0, slash);
      int fd = openat(at_->fd(), dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) return status_from_errno(errno);
      std::shared_ptr<const storage_path::Folder> next;
      std::string shown = storage_path::path_of(fd, at_->path() + "/" + dir);
      if (status_t status = storage_path::Folder::Adopt(fd, shown, &next); status != B_OK)
        return status;
      at_ = std::move(next);
    }
    leaf_.assign(last.data(), last.size());
  }
  return B_LINK_LIMIT;
}

status_t BEntry::GetRef(entry_ref* ref) const {
  if (status_ != B_OK) return status_;
  if (ref == nullptr) return B_BAD_VALUE;
  if (at_) {
    // Built aside and checked first, so that the caller's reference is untouched when there is no
    // memory for the name.
    entry_ref result(at_->device(), at_->inode(), leaf_.c_str());
    if (result.name == nullptr) return B_NO_MEMORY;
    result.set_folder(at_, seen_);
    *ref = result;
    return B_OK;
  }
  return storage_path::ref_for(storage_path::Location{folder_, leaf()}, ref);
}

status_t BEntry::GetPath(BPath* path) const {
  if (status_ != B_OK) return status_;
  if (path == nullptr) return B_BAD_VALUE;
  // The leaf "." means the folder itself, which has no name to append, so it goes by the full path
  // instead.
  if (at_ && !leaf_.equals(".", 1)) {
    path->set_in_folder(at_, leaf_);
    return B_OK;
  }
  return path->SetTo(full_path().c_str());
}

status_t BEntry::GetParent(BEntry* parent) const {
  if (status_ != B_OK) return status_;
  if (parent == nullptr) return B_BAD_VALUE;
  if (leaf_ == ".") return B_ENTRY_NOT_FOUND;  // the root has none
  return parent->SetTo(folder_path().c_str());
}

status_t BEntry::GetParent(BDirectory* parent) const {
  if (status_ != B_OK) return status_;
  if (parent == nullptr) return B_BAD_VALUE;
  if (leaf_ == ".") return B_ENTRY_NOT_FOUND;  // the root has none
  // Reopened through the descriptor the entry holds, so this still reaches the right folder after
  // it has been renamed.
  if (at_) return parent->open_folder(at_);
  return parent->SetTo(folder_path().c_str());
}


status_t BEntry::GetStat(struct stat* st) const {
  if (status_ != B_OK) return status_;
  if (st == nullptr) return B_BAD_VALUE;
  storage_path::Reach where;
  reach(&where);
  if (fstatat(where.at, where.name, st, AT_SYMLINK_NOFOLLOW) != 0)
    return status_from_errno(errno);
  return B_OK;
}

// Answers from the look taken when the entry was listed or its links were followed, without
// another system call. Without such a look the base class finds out.
status_t BEntry::kind(mode_t* mode) const {
  if (status_ != B_OK || !seen_) return BStatable::kind(mode);
  *mode = seen_.mode;
  return B_OK;
}

status_t BEntry::Rename(const char* path, bool clobber) {
  if (status_ != B_OK) return status_;
  if (path == nullptr || path[0] == '\0') return B_BAD_VALUE;
  // A relative path counts from the entry's own folder, not from the working directory: "y" on
  // /a/x gives /a/y.
  const std::string target = path[0] == '/' ? std::string(path) : folder_path() + "/" + path;
  storage_path::Location to;
  if (status_t status = storage_path::locate(target.c_str(), &to); status != B_OK) return status;
  storage_path::Reach from;
  reach(&from);
  // RENAME_NOREPLACE lets the kernel refuse an existing target in the same step as the move, so no
  // file can slip in between a test and the rename.
  const int done = renameat2(from.at, from.name, AT_FDCWD, to.full().c_str(),
                             clobber ? 0 : RENAME_NOREPLACE);
  if (done != 0) return status_from_errno(errno);
  // The entry now lives where it was moved to, reached by its new path.
  at_.reset();
  seen_ = {};
  folder_ = to.folder;
  leaf_.assign(to.leaf.data(), to.leaf.size());
  return B_OK;
}

status_t BEntry::Remove() {
  if (status_ != B_OK) return status_;
  struct stat st;
  if (GetStat(&st) != B_OK) return B_ENTRY_NOT_FOUND;
  storage_path::Reach where;
  reach(&where);
  // unlinkat needs AT_REMOVEDIR for a folder and refuses it for anything else, hence the stat
  // first. A folder that is not empty fails here.
  if (unlinkat(where.at, where.name, S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0)
    return status_from_errno(errno);
  // The entry keeps its name and stays initialised, but the old look must go, or kind() would
  // still report the removed file.
  seen_ = {};
  return B_OK;
}

// Compares names, not files: two hard links to one file differ, and the two forms of an entry are
// equal when their folder paths and leaves match. Two entries that were both Unset are equal too.
bool BEntry::operator==(const BEntry& other) const {
  return status_ == other.status_ && folder_path() == other.folder_path() &&
         leaf_ == other.leaf_;
}

// The reference points into the folder or the entry itself, so it must not be used after at_ or
// folder_ changes.
const std::string& BEntry::folder_path() const { return at_ ? at_->path() : folder_; }

std::string BEntry::leaf() const { return std::string(leaf_.data(), leaf_.size()); }

std::string BEntry::full_path() const {
  return storage_path::Location{folder_path(), leaf()}.full();
}
