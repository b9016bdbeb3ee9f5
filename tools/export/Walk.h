// The walk of the given files and folders, in the order the program's drop walk takes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <set>
#include <string>
#include <utility>

#include <EntryRef.h>

namespace nubrak_export {

// What the walk meets, in the walk's order.
class WalkVisitor {
 public:
  virtual ~WalkVisitor() = default;
  virtual void enter_folder(const char* name) = 0;
  virtual void leave_folder() = 0;
  // `path` names the file in messages; `ref` reaches it.
  virtual void file(const entry_ref& ref, const std::string& path) = 0;
};

class Walk {
 public:
  // A walk that `tidies` removes what restores cut short left; others only read.
  Walk(WalkVisitor* visitor, bool follow_links, bool tidies = false)
      : visitor_(visitor), follow_(follow_links), tidies_(tidies) {}
  void walk_path(const char* path);
  // Anything named on standard error as left out makes the run's status 1.
  void left_out(const std::string& path, const char* why, const std::string& detail = {});
  bool anything_left_out() const { return left_out_ != 0; }
  size_t files() const { return files_; }

 private:
  void walk(const entry_ref& ref, const std::string& path);
  void count_file();

  WalkVisitor* visitor_;
  bool follow_;
  bool tidies_;
  size_t left_out_ = 0;
  size_t files_ = 0;
  // The folders being walked: with links followed, a folder met again inside itself
  // would be walked for ever.
  std::set<std::pair<dev_t, ino_t>> open_folders_;
  std::chrono::steady_clock::time_point last_report_ = std::chrono::steady_clock::now();
};

}  // namespace nubrak_export
