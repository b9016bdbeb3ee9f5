// What a drop's walk did to each entry, counted from what the storage kit tells the
// walking thread: no open, read or stat of its own on the way.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "SupportDefs.h"
#include "storage/StorageWatch.h"

namespace platform::drop {

enum class Outcome {
  converted,
  bookmark,       // already one: its type is the bookmark type
  not_favorite,   // typed, but not as a favorite
  unnamed,        // no type, and a name that does not end as a favorite's
  failed,         // a favorite that could not be converted
  link_skipped,   // a link the user did not follow
  link_nowhere,   // a link followed to nothing
  special,        // neither file, folder nor link: a pipe, a device, a socket
  count
};

// What tells a favorite: the types a record accepts, and the endings of a name that
// stands for them when there is no type.
struct Favorites {
  std::vector<std::string> types;
  std::vector<std::string> endings;
};

// Files that could not be converted for one reason; the first one's name shows which.
struct Failure {
  status_t reason;  // B_ERROR: recognised, but nothing failed that says why
  int32 files;
  std::string first;
};

// A file the drop converted, as the walk's own opening saw it; found again in its folder
// by its inode, so that nothing of its name is copied on the way.
struct ConvertedFile {
  ino_t inode;
  uint32 folder;  // index of its folder
};
// The folder of converted files that followed one another, and the device they were on.
struct ConvertedFolder {
  dev_t device;
  uint32 path;  // offset of its zero-ended path in the tally's paths
};

class Tally : public StorageWatch {
 public:
  // Counts what the storage kit reports on the calling thread while it lives.
  explicit Tally(const Favorites& favorites);
  ~Tally() override;

  // Settles the file in hand; the counts are whole after it.
  void Finish();
  int32 Count(Outcome outcome) const { return counts_[static_cast<int>(outcome)]; }
  // The files handed to a favorite record.
  int32 Files() const;
  const std::vector<Failure>& Failures() const { return failures_; }
  // The name of the first file that had no type and not a favorite's name.
  const std::string& FirstUnnamed() const { return first_unnamed_; }

  const std::vector<ConvertedFile>& Converted() const { return converted_files_; }
  const std::vector<ConvertedFolder>& Folders() const { return folders_; }
  std::string_view Path(const ConvertedFolder& folder) const { return paths_.data() + folder.path; }
  std::vector<ConvertedFile> TakeConverted() { return std::move(converted_files_); }
  std::vector<ConvertedFolder> TakeFolders() { return std::move(folders_); }
  std::string TakePaths() { return std::move(paths_); }

  // StorageWatch
  void Opened(const BNode* node, const entry_ref* ref, const storage_path::Seen* opened,
              status_t status) override;
  void TypeRead(status_t status, const char* type, size_t length) override;
  void AttributeWritten(const BNode* node, const char* name, const void* data, size_t length,
                        ssize_t result) override;
  void Emptied(const BNode* node, off_t size, status_t status) override;
  void Closed(const BNode* node) override;
  void ReadFailed(status_t status) override;
  void LinkAsked(mode_t mode, status_t status) override;
  void LinkFollowed() override;

 private:
  enum class Kind { untyped, favorite, bookmark, other };

  void not_opened(status_t status);
  void note_failure(status_t status);
  bool named() const;
  void keep_name();
  void keep_converted();
  void settle();
  void settle_other();

  const Favorites& favorites_;
  // The same, sized once: the walk compares them file after file.
  struct Text {
    const char* text;
    size_t size;
  };
  std::vector<Text> types_;
  std::vector<Text> endings_;

  // The file in hand, from its opening until its node closes, which its record does
  // before the reference it was opened with goes: `ref_` is good until then.
  const BNode* node_ = nullptr;
  const entry_ref* ref_ = nullptr;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  Kind kind_ = Kind::untyped;
  status_t failure_ = B_OK;
  bool written_ = false;  // attributes written, none of them short
  bool converted_ = false;
  bool kept_ = false;     // `name_` holds its name
  char name_[B_FILE_NAME_LENGTH] = {};

  int32 counts_[static_cast<int>(Outcome::count)] = {};
  int32 links_asked_ = 0;
  int32 links_followed_ = 0;
  std::vector<Failure> failures_;
  std::string first_unnamed_;

  std::vector<ConvertedFile> converted_files_;
  std::vector<ConvertedFolder> folders_;
  std::string paths_;
  const void* last_folder_ = nullptr;  // the folder or reference `folders_` ends with
};

}  // namespace platform::drop
