// Small settings and configuration files, read whole: regular files only, and no more of
// them than such a file holds, so that a fifo, a device or an endless file in their place
// can neither hold the reader up nor exhaust it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <set>
#include <string>

#include "SupportDefs.h"

namespace platform {

// What a settings or configuration file of any kind holds at most.
constexpr size_t kSettingsFileLimit = 1 << 20;

// Reads the file at `path`, links followed, into `text`. B_ENTRY_NOT_FOUND when there is
// none; B_IS_A_DIRECTORY for a folder and B_BAD_TYPE for anything else that is not a
// regular file (neither is opened: a fifo would wait for a writer, a device could be
// endless or do something on open); B_FILE_TOO_LARGE beyond `limit`; else the failed
// call's status. `why`, when given, says what was wrong in words that follow a file's
// name ("it is a fifo, not a regular file").
status_t read_settings_file(const std::string& path, std::string* text,
                            std::string* why = nullptr, size_t limit = kSettingsFileLimit);

// What read_settings_file would say of `path` without reading it (nor opening it): the
// same codes and words, B_OK for a regular file it would read.
status_t check_settings_file(const std::string& path, std::string* why = nullptr,
                             size_t limit = kSettingsFileLimit);

// A tree of configuration files that include each other, read through one object: each
// file is read once however often it is included, and the tree holds at most `max_files`
// files and `max_bytes` bytes, so the work a fan-out of includes costs is bounded by its
// files.
class SettingsTree {
 public:
  // Which file one is, whatever name it was reached by.
  struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    auto operator<=>(const FileId&) const = default;
  };

  explicit SettingsTree(size_t max_files = 64, size_t max_bytes = 8 * kSettingsFileLimit);

  // As read_settings_file, with `id` set to the file's. A file read before (by any name)
  // gives B_OK with `again` set and `text` empty; a file beyond the tree's bounds gives
  // B_NOT_ALLOWED.
  status_t Read(const std::string& path, std::string* text, FileId* id, bool* again,
                std::string* why = nullptr);

 private:
  size_t max_files_;
  size_t max_bytes_;
  size_t bytes_read_ = 0;
  std::set<FileId> read_;
};

}  // namespace platform
