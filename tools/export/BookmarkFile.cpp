/*
 * Writes the bookmark list straight to the caller's stream, indenting by the current folder depth.
 * Each begin_folder needs its end_folder before finish, which closes the outer list alone.
 */
#include "BookmarkFile.h"

#include "common/Displayable.h"

namespace nubrak_export {

using nubrak_tools::displayable;

// Both kinds of quote are escaped because the result also stands inside HREF="...": an address
// with a=1&b=2 is written as a=1&amp;b=2.
std::string html_text(const std::string& text) {
  std::string out;
  for (char c : displayable(text)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

BookmarkFile::BookmarkFile(FILE* out) : out_(out) {
  // The header browsers look for; the charset line keeps non-ASCII titles intact.
  fputs("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
        "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
        "<TITLE>Bookmarks</TITLE>\n"
        "<H1>Bookmarks</H1>\n"
        "<DL><p>\n",
        out_);
}

void BookmarkFile::indent() {
  for (int i = 0; i < depth_; ++i) fputs("    ", out_);
}

void BookmarkFile::begin_folder(const std::string& name) {
  indent();
  fprintf(out_, "<DT><H3>%s</H3>\n", html_text(name).c_str());
  indent();
  fputs("<DL><p>\n", out_);
  ++depth_;
}

void BookmarkFile::end_folder() {
  // Lowered before indenting, so the closing tag lines up with the folder's heading.
  --depth_;
  indent();
  fputs("</DL><p>\n", out_);
}

void BookmarkFile::bookmark(const std::string& address, const std::string& title) {
  indent();
  fprintf(out_, "<DT><A HREF=\"%s\">%s</A>\n", html_text(address).c_str(), html_text(title).c_str());
}

bool BookmarkFile::finish() {
  fputs("</DL><p>\n", out_);
  // The flush brings out errors of buffered output, and ferror remembers a write that failed
  // earlier.
  return fflush(out_) == 0 && !ferror(out_);
}

}  // namespace nubrak_export
