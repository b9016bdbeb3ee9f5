// A desktop file (mimeapps.list and its kin) edited line by line: what the layer does not
// change stays byte for byte, comments, spacing, order and repeated groups included.
#pragma once

#include <optional>
#include <string>
#include <vector>

typedef struct _GKeyFile GKeyFile;

namespace platform {

// Loads the desktop file at `path` (an entry, a service file) into `file` through the
// settings reader, so that a fifo or an endless file there holds nothing up. False when
// it cannot be read or parsed.
bool load_key_file(GKeyFile* file, const std::string& path);

// Whether the user's own files that GIO reads to tell which application opens what (the
// choices files, the entries of the user's applications folder) can all be read as
// settings files. GIO reads them with a plain open(): a fifo there would hold it up for
// ever. False with `why` naming the first that cannot.
bool desktop_choices_readable(std::string* why);

class DesktopList {
 public:
  // Takes `text` as it stands; false when it is no UTF-8, which the layer would not know
  // how to keep. Lines may end in LF or CR LF, and a byte-order mark may lead, as the
  // desktop's other readers allow: both are kept as they are.
  bool Parse(const std::string& text);
  // The value of `key` in `group` (the last one where a group or key repeats, as readers
  // take it), or nothing when the file has none.
  std::optional<std::string> Get(const std::string& group, const std::string& key) const;
  // Gives every line of `key` in `group` the value `value`; adds the key at the end of the
  // group's first appearance, or the group at the end of the file, when missing. Added
  // lines end as the file's first line does.
  void Set(const std::string& group, const std::string& key, const std::string& value);
  std::string Text() const;

  // The items of a list value ("a;b;"), empty ones left out.
  static std::vector<std::string> Items(const std::string& value);

 private:
  struct Line {
    std::string text;   // without its line end
    std::string end;    // "\n" or "\r\n"; the file's last line may lack one, or end in CR
    std::string group;  // the group it stands in ("" before the first)
    bool header = false;
  };
  // The key of a key line, or nothing for a header, a comment or a blank line.
  static std::optional<std::string> KeyOf(const Line& line);
  // Gives the file's last line a line end before another follows it.
  void EndLastLine();

  std::vector<Line> lines_;
  std::string mark_;         // the byte-order mark the file began with, if any
  std::string end_ = "\n";  // how the file's lines end
};

}  // namespace platform
