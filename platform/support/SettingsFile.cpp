/*
 * Reads settings files whole, within limits on their kind and size. open_regular() checks the
 * path, opens it and checks the descriptor again; read_bounded() then counts the bytes as they
 * come. read_settings_file() does this for one file, while SettingsTree::Read() also keeps the
 * identities of the files read and their total size across calls, to bound a set of files that
 * include each other. Failures return a code and, where `why` is not null, the reason in words.
 */
#include "support/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Errors.h"
#include "support/Descriptor.h"

namespace platform {

namespace {

status_t refused(std::string* why, const std::string& words, status_t status) {
  if (why != nullptr) *why = words;
  return status;
}

status_t failed(std::string* why, int error) {
  if (error == ENOENT) return refused(why, "it does not exist", B_ENTRY_NOT_FOUND);
  return refused(why, std::string("cannot read it: ") + strerror(error), status_from_errno(error));
}

// Anything but a regular file, in words, and its code; B_OK for a regular file.
status_t not_regular(mode_t mode, std::string* why) {
  if (S_ISREG(mode)) return B_OK;
  if (S_ISDIR(mode)) return refused(why, "it is a folder, not a file", B_IS_A_DIRECTORY);
  const char* kind = S_ISFIFO(mode)  ? "a fifo"
                     : S_ISCHR(mode) ? "a character device"
                     : S_ISBLK(mode) ? "a block device"
                     : S_ISSOCK(mode) ? "a socket"
                                      : "something";
  return refused(why, std::string("it is ") + kind + ", not a regular file", B_BAD_TYPE);
}

// Rounds nothing: 2048 gives "2 KiB", but 1536 gives "1536 bytes".
std::string size_words(size_t bytes) {
  if (bytes % (1 << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes % (1 << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

status_t too_large(std::string* why, size_t limit) {
  return refused(why, "it is larger than a settings file can be (" + size_words(limit) + ")",
                 B_FILE_TOO_LARGE);
}

// Opens the regular file at `path`, its state in `st`. What stands there is looked at
// before it is opened, and again once it is: it may have been replaced in between.
// `fd` is the caller's to close.
status_t open_regular(const std::string& path, size_t limit, int* fd, struct stat* st,
                      std::string* why) {
  if (status_t status = check_settings_file(path, why, limit); status != B_OK) return status;
  // Should a fifo have taken the file's place since the check, O_NONBLOCK keeps the open from
  // waiting for a writer; O_NOCTTY keeps a terminal from becoming the controlling one.
  Descriptor opened(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (opened.get() < 0) return failed(why, errno);
  // From here on an early return closes the file through `opened`; only success hands it to the
  // caller.
  if (fstat(opened.get(), st) != 0) return failed(why, errno);
  if (status_t status = not_regular(st->st_mode, why); status != B_OK) return status;
  if (st->st_size < 0 || static_cast<size_t>(st->st_size) > limit) return too_large(why, limit);
  *fd = opened.release();
  return B_OK;
}

// Reads to the end, but never more than `limit`: a file may grow while it is read, and
// some (those of /proc) tell no size at all.
status_t read_bounded(int fd, size_t limit, std::string* text, std::string* why) {
  std::string data;
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed(why, errno);
    if (n == 0) break;
    // Tested before appending, so `data` never passes the limit, though it may reach it. With a
    // limit of 10000, a read of 8192 leaves room for 1808 more. `text` stays untouched on failure.
    if (data.size() + static_cast<size_t>(n) > limit) return too_large(why, limit);
    data.append(buffer, static_cast<size_t>(n));
  }
  *text = std::move(data);
  return B_OK;
}

}  // namespace

// stat() follows links, so a link to a regular file passes.
status_t check_settings_file(const std::string& path, std::string* why, size_t limit) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return failed(why, errno);
  if (status_t status = not_regular(st.st_mode, why); status != B_OK) return status;
  if (st.st_size < 0 || static_cast<size_t>(st.st_size) > limit) return too_large(why, limit);
  return B_OK;
}

status_t read_settings_file(const std::string& path, std::string* text, std::string* why,
                            size_t limit) {
  int fd = -1;
  struct stat st;
  if (status_t status = open_regular(path, limit, &fd, &st, why); status != B_OK) return status;
  Descriptor file(fd);
  return read_bounded(file.get(), limit, text, why);
}

SettingsTree::SettingsTree(size_t max_files, size_t max_bytes)
    : max_files_(max_files), max_bytes_(max_bytes) {}

status_t SettingsTree::Read(const std::string& path, std::string* text, FileId* id,
                            bool* again, std::string* why) {
  *again = false;
  text->clear();
  int fd = -1;
  struct stat st;
  if (status_t status = open_regular(path, kSettingsFileLimit, &fd, &st, why); status != B_OK)
    return status;
  Descriptor file(fd);
  *id = {st.st_dev, st.st_ino};
  // Device and inode tell a file met again under another path or through a link. It comes before
  // the count of files, so a repeat succeeds, with empty text, even when that count is used up.
  if (read_.contains(*id)) {
    *again = true;
    return B_OK;
  }
  if (read_.size() >= max_files_)
    return refused(why, "it includes more than " + std::to_string(max_files_) + " files",
                   B_NOT_ALLOWED);
  // Cannot wrap below zero: each read is held to what was left, so bytes_read_ never exceeds
  // max_bytes_.
  const size_t left = max_bytes_ - bytes_read_;
  status_t status = read_bounded(file.get(), std::min(kSettingsFileLimit, left), text, why);
  // Tells the total running out from one file being too large. With 100 KiB allowed and 90 read, a
  // file of 20 KiB may pass its own limit but not the 10 KiB left, and gets B_NOT_ALLOWED.
  if (status == B_FILE_TOO_LARGE && left < kSettingsFileLimit)
    return refused(why, "its files hold more than " + size_words(max_bytes_) + " in all",
                   B_NOT_ALLOWED);
  if (status != B_OK) return status;
  // Recorded only after a full read, so a file that failed uses up neither the count nor the bytes
  // and can be tried again.
  read_.insert(*id);
  bytes_read_ += text->size();
  return B_OK;
}

}  // namespace platform
