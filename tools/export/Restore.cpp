#include "Restore.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include <Directory.h>
#include <Entry.h>
#include <Errors.h>
#include <Node.h>
#include <NodeInfo.h>
#include <Path.h>

#include "Reading.h"
#include "common/BookmarkAttributes.h"
#include "support/Descriptor.h"

namespace nubrak_export {

namespace {

using nubrak_tools::kTitleAttribute;
using nubrak_tools::kUrlAttribute;
using platform::Descriptor;

// Every new file's name begins so, and a hidden name keeps it out of a user's sight while
// it lasts. A user's file may begin so too: only the mark below tells a restore's own.
constexpr const char kRestorePrefix[] = ".nubrak-restore-";
// The mark of a restore's files: the machine and the boot its writer ran in.
constexpr const char kMarkAttribute[] = "user.nubrak-export.restore";

std::string first_line_of(const char* path) {
  std::string line;
  if (FILE* file = fopen(path, "re")) {
    char buffer[128];
    if (fgets(buffer, sizeof buffer, file) != nullptr) line = buffer;
    fclose(file);
  }
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

const std::string& machine() {
  static const std::string id = first_line_of("/etc/machine-id");
  return id;
}

// This machine and this boot of it.
const std::string& identity() {
  static const std::string id = machine() + " " + first_line_of("/proc/sys/kernel/random/boot_id");
  return id;
}

// Locked while this process lives, then marked: a marked file whose lock is free was left
// by a restore of this boot that is gone. A read-only file refuses even its owner the mark:
// unless `marked` is asked, it goes unmarked, and is then never taken for a restore's.
status_t claim(int fd, bool marked) {
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return status_from_errno(errno);
  if (fsetxattr(fd, kMarkAttribute, identity().data(), identity().size(), 0) != 0 && marked)
    return status_from_errno(errno);
  return B_OK;
}

void unclaim(int fd) {
  fremovexattr(fd, kMarkAttribute);
  flock(fd, LOCK_UN);
}

std::string restore_name(unsigned attempt) {
  return kRestorePrefix + std::to_string(getpid()) + "-" + std::to_string(attempt);
}

// The new file until it has taken the bookmark's place. Made without a name where the
// file system allows it (O_TMPFILE), so that a restore killed meanwhile leaves nothing
// behind; it is named only to be swapped with the bookmark. Elsewhere it has a name from
// the start. A name is only ever one no file had, and the file is claimed before it is
// named, so that a later restore can tell one whose writer is gone.
class TemporaryFile {
 public:
  explicit TemporaryFile(int folder) : folder_(folder) {
    fd_ = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    for (unsigned attempt = 0; fd_ < 0; ++attempt) {
      std::string name = restore_name(attempt);
      fd_ = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd_ >= 0) {
        leaf_ = std::move(name);
      } else if (errno != EEXIST || attempt >= 100) {
        status_ = status_from_errno(errno);
        return;
      }
    }
    status_ = claim(fd_, true);
  }
  ~TemporaryFile() {
    // Removed by its name only while the name is still its own.
    struct stat own, named;
    if (!leaf_.empty() && !kept_ && fstat(fd_, &own) == 0 &&
        fstatat(folder_, leaf_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        own.st_dev == named.st_dev && own.st_ino == named.st_ino)
      unlinkat(folder_, leaf_.c_str(), 0);
    if (fd_ >= 0) close(fd_);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  status_t InitCheck() const { return status_; }
  int fd() const { return fd_; }
  // Its name in the folder, given now if it has none.
  status_t Name(const char** leaf) {
    if (leaf_.empty()) {
      // Through the descriptor's own entry in /proc: linkat's AT_EMPTY_PATH needs a
      // privilege that users do not have.
      const std::string self = this->self();
      for (unsigned attempt = 0;; ++attempt) {
        std::string name = restore_name(attempt);
        if (linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
          leaf_ = std::move(name);
          break;
        }
        if (errno != EEXIST || attempt >= 100) return status_from_errno(errno);
      }
    }
    *leaf = leaf_.c_str();
    return B_OK;
  }
  // Its name is no longer its own to remove.
  void keep() { kept_ = true; }
  // A path that reaches the file, named or not.
  std::string self() const { return platform::descriptor_path(fd_); }

 private:
  int folder_;
  int fd_ = -1;
  std::string leaf_;
  bool kept_ = false;
  status_t status_ = B_OK;
};

status_t write_all(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return status_from_errno(errno);
    done += static_cast<size_t>(n);
  }
  return B_OK;
}

// Every user attribute the bookmark carries besides its own, copied as it stands (icons,
// notes, other programs' data); the bookmark's own are taken off after.
status_t copy_user_attributes(int from, int to) {
  std::vector<char> names(1024);
  for (;;) {
    ssize_t length = flistxattr(from, names.data(), names.size());
    if (length >= 0) {
      names.resize(static_cast<size_t>(length));
      break;
    }
    if (errno != ERANGE) return status_from_errno(errno);
    names.resize(names.size() * 4);
  }
  std::vector<char> value;
  for (size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    if (std::strncmp(name, "user.", 5) != 0) continue;
    ssize_t size = fgetxattr(from, name, nullptr, 0);
    if (size < 0) return status_from_errno(errno);
    value.resize(static_cast<size_t>(size));
    size = fgetxattr(from, name, value.data(), value.size());
    if (size < 0) return status_from_errno(errno);
    if (fsetxattr(to, name, value.data(), static_cast<size_t>(size), 0) != 0)
      return status_from_errno(errno);
  }
  return B_OK;
}

// The same file as `read` saw, and no change to it since: any change moves its
// status-change time.
bool unchanged_since(const struct stat& st, const Reading& read) {
  return st.st_dev == read.device && st.st_ino == read.inode &&
         st.st_ctim.tv_sec == read.changed.tv_sec && st.st_ctim.tv_nsec == read.changed.tv_nsec;
}

status_t remove_if_there(BNode* node, const char* name) {
  status_t status = node->RemoveAttr(name);
  return status == B_ENTRY_NOT_FOUND ? B_OK : status;
}

}  // namespace

std::string favorite_data(const std::string& address) {
  return "[InternetShortcut]\r\nURL=" + address + "\r\n";
}

bool is_restore_file(const char* name) {
  return std::strncmp(name, kRestorePrefix, sizeof kRestorePrefix - 1) == 0;
}

RestoreFile look_at_restore_file(int folder_fd, const char* name, bool remove) {
  Descriptor file(openat(folder_fd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  struct stat st;
  if (file.get() < 0 || fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return RestoreFile::kUsers;
  char mark[256];
  const ssize_t length = fgetxattr(file.get(), kMarkAttribute, mark, sizeof mark);
  if (length < 0) return RestoreFile::kUsers;
  const std::string writer(mark, static_cast<size_t>(length));
  // Its writer holds the lock until it ends. Another boot of this machine has ended it;
  // of another machine's, whose locks this one may not see, nothing can be told.
  const bool here = writer == identity();
  const bool gone = here ? flock(file.get(), LOCK_EX | LOCK_NB) == 0
                         : !machine().empty() && writer.rfind(machine() + " ", 0) == 0;
  if (!gone || !remove) return RestoreFile::kRestores;
  struct stat named;
  if (fstatat(folder_fd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != st.st_dev ||
      named.st_ino != st.st_ino || unlinkat(folder_fd, name, 0) != 0)
    return RestoreFile::kRestores;
  return RestoreFile::kRemoved;
}

status_t restore_bookmark(const entry_ref& ref, const Reading& read, int* folder_fd,
                          std::string* folder_path, std::string* beside, const char** step) {
  *step = "finding its folder";
  BPath path(&ref);
  BPath parent;
  if (status_t status = path.InitCheck(); status != B_OK) return status;
  if (status_t status = path.GetParent(&parent); status != B_OK) return status;
  *folder_path = parent.Path();

  // Reached from the folder the walk holds open, not by its path: at any depth.
  *step = "opening it";
  BEntry entry(&ref);
  BDirectory folder_node;
  if (status_t status = entry.GetParent(&folder_node); status != B_OK) return status;
  const int dup = folder_node.Dup();
  if (dup < 0) return dup;
  Descriptor folder(dup);
  Descriptor bookmark(openat(folder.get(), ref.name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (bookmark.get() < 0) return status_from_errno(errno);
  struct stat st;
  if (fstat(bookmark.get(), &st) != 0) return status_from_errno(errno);
  // Another file may have taken the name since the bookmark was read, or the bookmark a
  // new address: either would be lost to a favorite of the old one.
  *step = "seeing it is the bookmark that was read";
  if (!unchanged_since(st, read)) return B_BUSY;
  BNode opened(platform::descriptor_path(bookmark.get()).c_str());
  std::string address;
  if (status_t status = read_text(opened, kUrlAttribute, &address); status != B_OK) return status;
  if (address != read.address) return B_BUSY;

  *step = "creating the new file beside it";
  TemporaryFile favorite(folder.get());
  if (status_t status = favorite.InitCheck(); status != B_OK) return status;
  *step = "writing the new file";
  if (status_t status = write_all(favorite.fd(), favorite_data(read.address)); status != B_OK)
    return status;
  *step = "keeping its owner";
  if ((st.st_uid != geteuid() || st.st_gid != getegid()) &&
      fchown(favorite.fd(), st.st_uid, st.st_gid) != 0)
    return status_from_errno(errno);
  *step = "copying its attributes";
  if (status_t status = copy_user_attributes(bookmark.get(), favorite.fd()); status != B_OK)
    return status;

  // A favorite holds its address in its data; a second copy in the attributes would go
  // stale once the file is edited, and converting it again writes both anew.
  *step = "setting the favorite type";
  BNode node(favorite.self().c_str());
  if (status_t status = node.InitCheck(); status != B_OK) return status;
  if (status_t status = remove_if_there(&node, kUrlAttribute); status != B_OK) return status;
  if (status_t status = remove_if_there(&node, kTitleAttribute); status != B_OK) return status;
  BNodeInfo info(&node);
  if (status_t status = info.SetType(kFavoriteType); status != B_OK) return status;
  // Last of the changes: a read-only mode would refuse its owner the attributes, the mark
  // among them, which goes only once the file is in place; until then its owner may write.
  *step = "keeping its permissions";
  const mode_t mode = st.st_mode & 07777;
  if (fchmod(favorite.fd(), mode | S_IWUSR) != 0) return status_from_errno(errno);

  // Only a new file that is safely on disk may take the bookmark's place.
  *step = "syncing the new file";
  if (fsync(favorite.fd()) != 0) return status_from_errno(errno);
  *step = "naming the new file";
  const char* leaf = nullptr;
  if (status_t status = favorite.Name(&leaf); status != B_OK) return status;
  // A change someone else made to the bookmark meanwhile (a new title, say) would go with
  // it: any change moves its status-change time.
  *step = "seeing it unchanged since it was opened";
  struct stat now;
  if (fstat(bookmark.get(), &now) != 0) return status_from_errno(errno);
  if (!unchanged_since(now, read)) return B_BUSY;
  // The bookmark takes the new file's name as the new file takes its own: claimed as the
  // new file is, so that a restore ended before removing it leaves it to the next one.
  *step = "claiming it for its replacement";
  if (status_t status = claim(bookmark.get(), false); status != B_OK) {
    unclaim(bookmark.get());
    return status;
  }
  // Swapped, never renamed over: a file that took the bookmark's name since the look
  // above comes out, and goes back.
  *step = "putting the new file in its place";
  if (renameat2(folder.get(), leaf, folder.get(), ref.name, RENAME_EXCHANGE) != 0) {
    const status_t status = status_from_errno(errno);
    unclaim(bookmark.get());
    return status;
  }
  struct stat out;
  if (fstatat(folder.get(), leaf, &out, AT_SYMLINK_NOFOLLOW) != 0 || out.st_dev != st.st_dev ||
      out.st_ino != st.st_ino) {
    unclaim(bookmark.get());
    *step = "putting back the file that took its name";
    if (renameat2(folder.get(), leaf, folder.get(), ref.name, RENAME_EXCHANGE) != 0) {
      const status_t status = status_from_errno(errno);
      favorite.keep();
      *beside = leaf;
      return status;
    }
    *step = "another file took its name as it was restored";
    return B_BUSY;
  }
  favorite.keep();
  fremovexattr(favorite.fd(), kMarkAttribute);
  // Its owner's own file: nothing refuses this.
  if ((mode & S_IWUSR) == 0) fchmod(favorite.fd(), mode);
  // The bookmark read, now under the new file's name.
  if (unlinkat(folder.get(), leaf, 0) != 0) *beside = leaf;
  *folder_fd = folder.release();
  return B_OK;
}

FolderSync::~FolderSync() { Flush(); }

void FolderSync::Changed(int fd, const std::string& path) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    // Its renames are done; only their lasting cannot be made sure of.
    report_(path, status_from_errno(errno));
    close(fd);
    return;
  }
  if (fd_ >= 0 && st.st_dev == device_ && st.st_ino == inode_) {
    close(fd);
    return;
  }
  Flush();
  fd_ = fd;
  device_ = st.st_dev;
  inode_ = st.st_ino;
  path_ = path;
}

void FolderSync::Flush() {
  if (fd_ < 0) return;
  if (fsync(fd_) != 0) report_(path_, status_from_errno(errno));
  close(fd_);
  fd_ = -1;
}

}  // namespace nubrak_export
