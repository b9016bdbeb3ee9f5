// The Netscape bookmark file every browser imports, written as the walk goes.
#pragma once

#include <cstdio>
#include <string>

namespace nubrak_export {

class BookmarkFile {
 public:
  explicit BookmarkFile(FILE* out);
  void begin_folder(const std::string& name);
  void end_folder();
  // `address` is already checked and encoded; `title` is any bytes.
  void bookmark(const std::string& address, const std::string& title);
  // Closes the outer list; false when the file could not be written whole.
  bool finish();

 private:
  void indent();
  FILE* out_;
  int depth_ = 1;
};

// `text` as HTML character data or attribute value, valid UTF-8.
std::string html_text(const std::string& text);

}  // namespace nubrak_export
