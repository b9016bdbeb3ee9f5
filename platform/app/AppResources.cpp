/*
 * Turns a text definition of an application's resources, one entry per line, into an AppResources
 * object and keeps one such object for the process. Each line is cut into words, which are then
 * filed by name and type into fields or into the data map. The kept object is replaced only after
 * a whole definition has been read. Registration must come before the application object is built,
 * because its constructor reads the signature and flags from here.
 */
#include "AppResources.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

#include "Errors.h"
#include "support/Diagnostics.h"

namespace platform {

namespace {

// Null until a registration succeeds. A later one destroys the previous object, and with it any
// pointer app_resources() gave out.
std::unique_ptr<AppResources>& registered() {
  static std::unique_ptr<AppResources> resources;
  return resources;
}

// Splits a line into words; a quoted word may hold spaces and \" or \\ escapes, and
// key="value" stays one word with its quotes removed.
bool split(const std::string& line, std::vector<std::string>* words) {
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string word;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
      if (line[i] == '"') {
        ++i;
        while (i < line.size() && line[i] != '"') {
          // Skips the backslash so that the next character is taken literally, even a quote.
          if (line[i] == '\\' && i + 1 < line.size()) ++i;
          word.push_back(line[i++]);
        }
        if (i >= line.size()) return false;  // unterminated
        ++i;
      } else {
        word.push_back(line[i++]);
      }
    }
    // Pushed even when empty, so "" counts as a word.
    words->push_back(word);
  }
  return true;
}

// Base 0 accepts prefixes: "0x10" is 16 and "010" is 8. Empty text and trailing characters fail.
bool to_uint(const std::string& text, uint32* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  unsigned long v = strtoul(text.c_str(), &end, 0);
  if (*end != '\0' || v > UINT32_MAX) return false;
  *value = static_cast<uint32>(v);
  return true;
}

bool apply(const std::vector<std::string>& words, const AppResourceFile* files,
           AppResources* out) {
  // Name, type, a third word that is required but not read, then at least one value.
  if (words.size() < 4) return false;
  const std::string& name = words[0];
  const std::string& type = words[1];
  std::vector<std::string> values(words.begin() + 3, words.end());
  // Tested before the names, so an embedded file goes into `data` whatever the entry is called. A
  // lone "@" is an ordinary value.
  if (values.size() == 1 && values[0].size() > 1 && values[0][0] == '@') {
    std::string file = values[0].substr(1);
    for (const AppResourceFile* f = files; f != nullptr && f->name != nullptr; ++f) {
      if (file == f->name) {
        out->data[name].assign(reinterpret_cast<const char*>(f->data), f->size);
        return true;
      }
    }
    return false;  // names a file that was not embedded
  }
  auto pairs = [&values](std::map<std::string, std::string>* map) {
    for (const std::string& v : values) {
      // Splits at the first "=" only: short=a=b gives "a=b" for short. A repeated key keeps its
      // last value.
      size_t eq = v.find('=');
      if (eq == std::string::npos) return false;
      (*map)[v.substr(0, eq)] = v.substr(eq + 1);
    }
    return true;
  };
  if (name == "BEOS:APP_SIG" && type == "MIMS" && values.size() == 1) {
    out->signature = values[0];
  } else if (name == "BEOS:APP_FLAGS" && type == "APPF" && values.size() == 1) {
    if (!to_uint(values[0], &out->flags)) return false;
    // Tells flags given as 0 from no flags at all.
    out->has_flags = true;
  } else if (name == "BEOS:FILE_TYPES" && type == "MSGG") {
    for (const std::string& v : values) {
      if (v.compare(0, 6, "types=") != 0) return false;
      out->file_types.push_back(v.substr(6));
    }
  } else if (name == "BEOS:APP_VERSION" && type == "APPV") {
    std::map<std::string, std::string> map;
    if (!pairs(&map)) return false;
    // A missing key yields an empty string, which to_uint refuses, so all five numbers are
    // required; the two texts may be absent.
    if (!to_uint(map["major"], &out->version_major) ||
        !to_uint(map["middle"], &out->version_middle) ||
        !to_uint(map["minor"], &out->version_minor) ||
        !to_uint(map["variety"], &out->version_variety) ||
        !to_uint(map["internal"], &out->version_internal))
      return false;
    out->short_info = map["short"];
    out->long_info = map["long"];
  } else if (name == "BEOS:TYPE" && type == "MIMS" && values.size() == 1) {
    out->type = values[0];
  } else if (values.size() == 1) {
    // Also takes a known name whose type did not match above, if it has one value.
    out->data[name] = values[0];
  } else {
    return false;
  }
  return true;
}

}  // namespace

status_t parse_app_resources(const std::string& definition, const AppResourceFile* files,
                             AppResources* resources) {
  // Filled apart from `resources`, which stays untouched when a line fails.
  AppResources parsed;
  std::istringstream in(definition);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> words;
    if (!split(line, &words) || !apply(words, files, &parsed)) {
      diag("application resources, line %d: cannot read \"%s\"", number, line.c_str());
      return B_BAD_DATA;
    }
  }
  *resources = std::move(parsed);
  return B_OK;
}

// `definition` needs no terminating null, and the files' bytes are copied. On failure the earlier
// registration stays.
bool register_app_resources(const char* definition, size_t size, const AppResourceFile* files) {
  auto resources = std::make_unique<AppResources>();
  if (parse_app_resources(std::string(definition, size), files, resources.get()) != B_OK)
    return false;
  registered() = std::move(resources);
  return true;
}

const AppResources* app_resources() { return registered().get(); }

}  // namespace platform
