/*
 * Edits a desktop file as a list of lines: Parse cuts the text into lines tagged with their group,
 * Get and Set search those lines, and Text joins them again. Each line keeps its own ending and
 * the mark is held apart, so Parse followed directly by Text gives back the same bytes. The free
 * functions read a key file through the settings reader and check beforehand the files GIO would
 * open.
 */
#include "storage/DesktopList.h"

#include <glib.h>

#include "Errors.h"
#include "support/SettingsFile.h"
#include "support/UserFolders.h"

namespace platform {

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// Blanks here are spaces and tabs alone; a text of nothing else gives "".
std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

// GLib parses the text already in memory, so it does not open `path` itself.
bool load_key_file(GKeyFile* file, const std::string& path) {
  std::string text;
  return read_settings_file(path, &text) == B_OK &&
         g_key_file_load_from_data(file, text.data(), text.size(), G_KEY_FILE_NONE, nullptr);
}

bool desktop_choices_readable(std::string* why) {
  std::vector<std::string> files;
  const std::string config = config_home();
  const std::string applications = data_home().empty() ? "" : data_home() + "/applications";
  std::vector<std::string> desktops;
  if (const char* current = g_getenv("XDG_CURRENT_DESKTOP")) {
    gchar** names = g_strsplit(current, ":", -1);
    // Each name, lower-cased, stands for a choices file of its own: "Foo:Bar" adds
    // foo-mimeapps.list and bar-mimeapps.list in each folder, ahead of the plain mimeapps.list.
    for (gchar** name = names; *name != nullptr; ++name) {
      gchar* lower = g_ascii_strdown(*name, -1);
      if (*lower != '\0') desktops.emplace_back(lower);
      g_free(lower);
    }
    g_strfreev(names);
  }
  for (const std::string& folder : {config, applications}) {
    if (folder.empty()) continue;
    for (const std::string& desktop : desktops) files.push_back(folder + "/" + desktop + "-mimeapps.list");
    files.push_back(folder + "/mimeapps.list");
  }
  if (!applications.empty()) {
    files.push_back(applications + "/defaults.list");
    files.push_back(applications + "/mimeinfo.cache");
    if (GDir* dir = g_dir_open(applications.c_str(), 0, nullptr)) {
      while (const char* leaf = g_dir_read_name(dir))
        if (g_str_has_suffix(leaf, ".desktop")) files.push_back(applications + "/" + leaf);
      g_dir_close(dir);
    }
  }
  for (const std::string& file : files) {
    std::string words;
    const status_t status = check_settings_file(file, &words);
    // A file that is absent cannot hold a reader up, so it does not count against the rest.
    if (status == B_OK || status == B_ENTRY_NOT_FOUND) continue;
    *why = file + ": " + words;
    return false;
  }
  return true;
}

bool DesktopList::Parse(const std::string& text) {
  // Tested before anything is cleared, so a refused text leaves the earlier lines in place.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return false;
  lines_.clear();
  mark_ = text.rfind(kByteOrderMark, 0) == 0 ? kByteOrderMark : "";
  end_ = "\n";
  std::string group;
  // Starting past the mark lets a header on the first line still begin with "[".
  for (size_t start = mark_.size(); start < text.size();) {
    size_t end = text.find('\n', start);
    Line line;
    if (end == std::string::npos) end = text.size();
    line.text = text.substr(start, end - start);
    if (end < text.size()) line.end = "\n";
    // A CR that ends the file ends its last line too: a CR LF cut short.
    if (!line.text.empty() && line.text.back() == '\r') {
      line.text.pop_back();
      line.end = line.end.empty() ? "\r" : "\r\n";
    }
    // The first line alone decides how added lines end: "a\r\nb\n" sets CR LF, while b keeps its
    // own LF.
    if (lines_.empty() && line.end.ends_with('\n')) end_ = line.end;
    const std::string bare = trimmed(line.text);
    if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']') {
      group = bare.substr(1, bare.size() - 2);
      line.header = true;
    }
    line.group = group;
    lines_.push_back(std::move(line));
    start = end + 1;
  }
  return true;
}

std::optional<std::string> DesktopList::KeyOf(const Line& line) {
  const std::string bare = trimmed(line.text);
  if (line.header || bare.empty() || bare[0] == '#') return std::nullopt;
  const size_t equals = line.text.find('=');
  if (equals == std::string::npos) return std::nullopt;
  return trimmed(line.text.substr(0, equals));
}

std::optional<std::string> DesktopList::Get(const std::string& group,
                                            const std::string& key) const {
  std::optional<std::string> value;
  // No early exit: a later match overwrites an earlier one. KeyOf yields a key only where there is
  // an "=", so the find below succeeds.
  for (const Line& line : lines_) {
    if (line.group != group || KeyOf(line) != key) continue;
    value = trimmed(line.text.substr(line.text.find('=') + 1));
  }
  return value;
}

void DesktopList::Set(const std::string& group, const std::string& key,
                      const std::string& value) {
  bool found = false;
  for (Line& line : lines_) {
    if (line.group != group || KeyOf(line) != key) continue;
    // The spacing around "=" is the user's.
    const size_t equals = line.text.find('=');
    // For "k = old" this is 4, so "k = " stays and the value replaces the rest, trailing blanks
    // included. With only blanks after "=", the whole line stays and the value follows it.
    const size_t start = line.text.find_first_not_of(" \t", equals + 1);
    line.text = line.text.substr(0, start == std::string::npos ? line.text.size() : start) + value;
    found = true;
  }
  if (found) return;
  const Line added{key + "=" + value, end_, group, false};
  // After the last line of the group's first appearance that is not blank.
  size_t at = lines_.size();
  bool in_group = false;
  // For "[A]", "x=1", "" and "[B]", `at` ends as 2, so a key added to A goes before the blank
  // line. Any next header stops the search, even one that repeats the group's name.
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].header && in_group) break;
    if (lines_[i].header && lines_[i].group == group) in_group = true;
    if (in_group && !trimmed(lines_[i].text).empty()) at = i + 1;
  }
  if (!in_group) {
    if (!lines_.empty()) {
      EndLastLine();
      if (!trimmed(lines_.back().text).empty()) lines_.push_back({"", end_, lines_.back().group, false});
    }
    lines_.push_back({"[" + group + "]", end_, group, true});
    lines_.push_back(added);
    return;
  }
  // Only the last line can lack a full line end, so an insertion higher up needs no repair.
  if (at == lines_.size()) EndLastLine();
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), added);
}

void DesktopList::EndLastLine() {
  if (lines_.empty()) return;
  std::string& end = lines_.back().end;
  if (end.empty()) end = end_;
  // A lone CR is completed to CR LF; otherwise the next line would run on behind it without an LF.
  if (end == "\r") end = "\r\n";
}

std::string DesktopList::Text() const {
  std::string text = mark_;
  for (const Line& line : lines_) text += line.text + line.end;
  return text;
}

std::vector<std::string> DesktopList::Items(const std::string& value) {
  std::vector<std::string> items;
  // For "a;;b;" this takes "a", skips the empty piece at 2, takes "b", and ends after one empty
  // look at the end of the string.
  for (size_t start = 0; start <= value.size();) {
    size_t end = value.find(';', start);
    if (end == std::string::npos) end = value.size();
    if (end > start) items.push_back(value.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

}  // namespace platform
