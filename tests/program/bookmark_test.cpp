// The favorite record on real files: recognition, title, address, conversion and every
// failure it can meet, with the trace compared byte for byte. Each case runs the record
// in a child process (bookmark-record), so its standard output is exactly the trace.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Errors.h"
#include "SupportDefs.h"
#include "FavoriteFiles.h"
#include "ProgramTrace.h"
#include "TestSupport.h"

using test_support::attributes;
using test_support::bin;
using test_support::kTyped;
using test_support::kUntyped;
using test_support::life;
using test_support::read_lines;
using test_support::read_file;
using test_support::run;
using test_support::set_raw;
using test_support::stored_value;
using test_support::TempDir;
using test_support::write_file;

namespace {

// Puts favorites into a temporary folder, runs bookmark-record on them and compares what it
// printed and left on disk. favorite() makes the file, drive() runs the program and sorts its
// output into an Outcome, and life() and read_lines() help build the expected trace. Mode "set"
// reads the favorite and "convert" also turns it into a bookmark; when SetTo fails, no "convert"
// result is expected. ConvertThatDoesNotFitTest adds probes for a file system with little room for
// attributes, and the last test sends statuses through mode "trace", without a file.
const std::string kFavoriteType = "application/x-vnd.Microsoft-InternetExplorerShortcut";
const std::string kFavoriteTypeLower = "application/x-vnd.microsoft-internetexplorershortcut";
const std::string kBookmarkType = "application/x-vnd.Be-bookmark";

// A type code as the attribute's first four bytes, little-endian.
std::string code_bytes(type_code code) {
  // The low byte comes first, so a four-letter code lands reversed: B_STRING_TYPE, 'CSTR', gives
  // "RTSC", the form the expected values pass to stored_value.
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((code >> (8 * i)) & 0xff);
  return bytes;
}

// What one run of the program gave. A result line that was not printed has no entry in the map,
// which the tests use to tell a step that was skipped from one that failed.
struct Outcome {
  int exit_code = -1;
  std::string trace;                          // standard output, whole
  std::map<std::string, std::string> result;  // "NAME=VALUE" lines of standard error
  std::string err;
};

// Runs the record program in one mode on one path. as_user goes in front of the program's own
// arguments, so it can be any command that starts another: setpriv for a different user, or env
// with settings for the child.
Outcome drive(const std::string& mode, const std::string& path,
              const std::vector<std::string>& as_user = {}) {
  std::vector<std::string> argv = as_user;
  argv.insert(argv.end(), {bin("bookmark-record"), mode, path});
  auto ran = run(argv);
  Outcome outcome{ran.exit_code, ran.out, {}, ran.err};
  std::istringstream lines(ran.err);
  for (std::string line; std::getline(lines, line);) {
    auto equals = line.find('=');
    if (equals != std::string::npos) outcome.result[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return outcome;
}

// A status as the record program prints it in its result lines: the number.
std::string result_value(status_t status) { return std::to_string(status); }

// The first bytes of a file, without reading a large one whole.
std::string head(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(64, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

// googletest makes a new fixture for each test, so each test has its own folder. The cases within
// one test share that folder, which is why loops that reuse a name unlink the file.
class BookmarkTest : public ::testing::Test {
 protected:
  // A file with `data`, and a "BEOS:TYPE" written the way the file-type database does,
  // by a writer that is not the layer.
  std::string favorite(const std::string& name, const std::string& data,
                       const std::optional<std::string>& type = kFavoriteType) {
    std::string path = dir / name;
    write_file(path, data);
    // The stored value is the type code, the text and a zero byte. std::nullopt writes no
    // attribute, which leaves the file untyped rather than typed with empty text.
    if (type) set_raw(path, "user.haiku.BEOS:TYPE", code_bytes(B_MIME_STRING_TYPE) + *type + '\0');
    return path;
  }

  TempDir dir;
};

TEST_F(BookmarkTest, RecognisedByEitherTypeFormOrByNameWhenUntyped) {
  const std::string data = "[InternetShortcut]\r\nURL=http://news.example/\r\n";
  const std::string read = read_lines("News", "http://news.example/");
  const std::string notByName = "Filename does not end with '.url' or '.URL'.\n";
  // A type that can be read decides alone: News is accepted without a suffix, News.url refused as
  // text/plain. Without a type the name must end in exactly ".url" or ".URL", hence
  // B_ENTRY_NOT_FOUND for News.Url and for "rl", which is shorter than the suffix. ".url" is all
  // suffix and leaves an empty title.
  const struct {
    const char* name;
    std::optional<std::string> type;
    status_t status;
    std::string body;
  } cases[] = {
      {"News.url", kFavoriteType, B_OK, kTyped + read},
      {"News.url", kFavoriteTypeLower, B_OK, kTyped + read},
      {"News", kFavoriteType, B_OK, kTyped + read},  // whatever its name
      {"News.url", "application/x-vnd.microsoft-InternetExplorerShortcut", B_ERROR,
       kTyped + "Not an IE Favorite!\nType of file: application/x-vnd.microsoft-InternetExplorerShortcut\n"},
      {"News.url", kBookmarkType, B_ERROR,
       kTyped + "Not an IE Favorite!\nType of file: application/x-vnd.Be-bookmark\n"},
      {"News.url", "text/plain", B_ERROR, kTyped + "Not an IE Favorite!\nType of file: text/plain\n"},
      {"News.url", std::nullopt, B_OK, kUntyped + read},
      {"News.URL", std::nullopt, B_OK, kUntyped + read},
      {"News.Url", std::nullopt, B_ENTRY_NOT_FOUND, kUntyped + notByName},
      {"News.url.txt", std::nullopt, B_ENTRY_NOT_FOUND, kUntyped + notByName},
      {"url", std::nullopt, B_ENTRY_NOT_FOUND, kUntyped + notByName},
      {"rl", std::nullopt, B_ENTRY_NOT_FOUND, kUntyped + notByName},
      {".url", std::nullopt, B_OK, kUntyped + read_lines("", "http://news.example/")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " typed " + c.type.value_or("(none)"));
    std::string path = favorite(c.name, data, c.type);
    Outcome outcome = drive("set", path);
    ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
    EXPECT_EQ(outcome.result["SetTo"], result_value(c.status));
    EXPECT_EQ(outcome.trace, life(c.body));
    // Several cases reuse the name News.url; the untyped one must not meet the attribute of an
    // earlier case.
    ASSERT_EQ(unlink(path.c_str()), 0);
  }
}

TEST_F(BookmarkTest, TypeThatCannotBeReadTracesItsCodeOrLeavesTheLineOpen) {
  // A "BEOS:TYPE" longer than any type reads as B_BAD_DATA, a code the trace has no
  // name for: the prefix stays open and the next line completes it.
  const std::string tooLong = code_bytes(B_MIME_STRING_TYPE) + std::string(300, 't') + '\0';
  // A type that cannot be read is not final: the name is tried next, as for an untyped file. When
  // the name fails as well, the type's B_BAD_DATA is returned, not the B_ENTRY_NOT_FOUND an
  // untyped file with such a name would get.
  const struct {
    const char* name;
    std::string body;
    status_t status;
  } cases[] = {
      {"News.url",
       "Could not GetType() " + read_lines("News", "http://a/"), B_OK},
      {"News.txt",
       "Could not GetType() Filename does not end with '.url' or '.URL'.\n", B_BAD_DATA},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = favorite(c.name, "URL=http://a/\r\n", std::nullopt);
    set_raw(path, "user.haiku.BEOS:TYPE", tooLong);
    Outcome outcome = drive("set", path);
    EXPECT_EQ(outcome.result["SetTo"], result_value(c.status));
    EXPECT_EQ(outcome.trace, life(c.body));
  }
}

TEST_F(BookmarkTest, TitleLosesTheLastDotUrlThenTheLastDotURL) {
  // Two removals in a fixed order, each taking one occurrence, wherever it stands. "a.url.URL"
  // becomes "a.URL" and then "a", but "x.url.url" loses just the last ".url" and stops at "x.url",
  // as there is no ".URL" to remove. The files are typed, so names such as "old.url.bak" get this
  // far.
  const struct {
    const char* name;
    const char* title;
  } cases[] = {
      {"News.url", "News"},     {"News.URL", "News"},      {"old.url.bak", "old.bak"},
      {"a.url.URL", "a"},       {"a.URL.url", "a"},        {"x.url.url", "x.url"},
      {"News", "News"},         {"My .url page.url", "My .url page"},
      {"a.URL.URL", "a.URL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = favorite(c.name, "URL=http://t/\r\n");
    Outcome outcome = drive("set", path);
    EXPECT_EQ(outcome.result["SetTo"], "0");
    EXPECT_EQ(outcome.result["title"], c.title);
    EXPECT_EQ(outcome.trace, life(kTyped + read_lines(c.title, "http://t/")));
  }
}

TEST_F(BookmarkTest, AddressIsTheUrlLineOrTheTextAfterTheFirstEquals) {
  const struct {
    const char* what;
    std::string data;
    const char* url;
  } cases[] = {
      {"only line", "URL=http://www.example.com/\r\n", "http://www.example.com/"},
      {"usual favorite", "[InternetShortcut]\r\nURL=http://www.example.com/a\r\n",
       "http://www.example.com/a"},
      {"equals in the address", "[InternetShortcut]\r\nURL=http://a/?q=1&r==2\r\n", "http://a/?q=1&r==2"},
      {"first of two URL= lines", "URL=http://first/\r\nURL=http://second/\r\n", "http://first/"},
      {"real favorite, properties first",
       "[{000214A0-0000-0000-C000-000000000046}]\r\nProp3=19,11\r\n[InternetShortcut]\r\n"
       "IDList=\r\nURL=http://www.example.org/news/\r\nIconFile=http://www.example.org/favicon.ico\r\n"
       "IconIndex=1\r\n",
       "http://www.example.org/news/"},
      {"real favorite, base first",
       "[DEFAULT]\r\nBASEURL=http://www.example.org/\r\n[InternetShortcut]\r\n"
       "URL=http://www.example.org/page.html\r\nModified=20F06BA06D07BD014D\r\n"
       "[{000214A0-0000-0000-C000-000000000046}]\r\nProp3=19,2\r\n",
       "http://www.example.org/page.html"},
      // Without a line that begins with URL=, the first "=" of the data decides.
      {"earlier key", "Title=x\r\nAddress=http://b/\r\n", "x"},
      {"URL= inside a key", "Name=N\r\nMYURL=http://d/\r\n", "N"},
      {"lower-case key", "url=http://c/\r\n", "http://c/"},
      {"no equals", "http://e/\r\nmore\r\n", "http://e/"},
      {"no equals, no line end", "abc", "abc"},
      {"empty data", "", ""},
      {"CR LF right after =", "URL=\r\n", ""},
      {"line feed right after =", "URL=\nrest", ""},
      {"line feed first", "\nURL", ""},
      // The character before the line feed goes only when it is a carriage return.
      {"bare line feed", "URL=http://f/\n", "http://f/"},
      {"no line end", "URL=http://g/", "http://g/"},
      {"final carriage return", "URL=http://g/\r", "http://g/"},
      // The data counts up to its first zero byte.
      {"zero byte after the line", std::string("URL=http://h/\r\n\0URL=x", 22), "http://h/"},
      {"zero byte inside the address", std::string("URL=http://h/\0junk\r\n", 20), "http://h/"},
      {"zero byte first", std::string("\0URL=http://i/\r\n", 16), ""},
      {"URL= line beyond the zero byte", std::string("A=b\r\n\0\r\nURL=http://j/\r\n", 23), "b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = favorite("a.url", c.data);
    Outcome outcome = drive("set", path);
    ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
    EXPECT_EQ(outcome.result["SetTo"], "0");
    EXPECT_EQ(outcome.trace, life(kTyped + read_lines("a", c.url)));
    EXPECT_EQ(read_file(path), c.data) << "reading changes nothing";
  }
}

TEST_F(BookmarkTest, AFileLargerThanAMebibyteIsRefusedBeforeAnythingIsWritten) {
  // Converting what was read of it would empty the rest unread. The size step's code is in
  // no row of the trace, so its line stays open.
  const std::string refused = kTyped + "extract_title(): 'x'\nextract_url() IN: ie_file.GetSize()";
  const std::string line = "URL=http://big/\r\n";
  std::string sparse = favorite("x.url", line);
  // truncate lengthens the file to 10 GiB with a hole, so next to no disk is used. The shift is
  // done in off_t because 10 << 30 does not fit an int.
  ASSERT_EQ(truncate(sparse.c_str(), off_t{10} << 30), 0) << strerror(errno);
  const std::string past(3 << 20, 'x');
  const struct {
    std::string path;
    off_t size;
  } cases[] = {
      {sparse, off_t{10} << 30},
      {favorite("x.URL", line + past), static_cast<off_t>(line.size() + past.size())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string before = head(c.path);
    Outcome outcome = drive("convert", c.path);
    ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
    EXPECT_EQ(outcome.result["SetTo"], result_value(B_FILE_TOO_LARGE));
    EXPECT_EQ(outcome.result.count("convert"), 0u);
    EXPECT_EQ(outcome.trace, life(refused));
    struct stat st {};
    ASSERT_EQ(stat(c.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, c.size) << "the file keeps its data";
    EXPECT_EQ(head(c.path), before);
    EXPECT_EQ(attributes(c.path).count("user.haiku.META:url"), 0u);
  }

  // Up to the limit the data is read whole, the address after a mebibyte of text included.
  const std::string first((1 << 20) - 32, 'x');
  std::string late = favorite("late.url", first + "\r\nURL=http://l/\r\n");
  Outcome outcome = drive("set", late);
  ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_EQ(outcome.result["url"], "http://l/");
}

// `utf8` in another encoding, by the C library's iconv: a writer independent of ours.
std::string encoded(const std::string& utf8, const char* encoding) {
  // With the byte order in its name, UTF-16LE or UTF-16BE, the encoding gets no byte-order mark
  // from iconv, so the cases add one themselves or go without.
  iconv_t cd = iconv_open(encoding, "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << encoding;
  std::string in = utf8;
  std::string out(utf8.size() * 4 + 8, '\0');
  char* from = in.data();
  char* to = out.data();
  size_t left = in.size();
  size_t room = out.size();
  EXPECT_NE(iconv(cd, &from, &left, &to, &room), static_cast<size_t>(-1)) << encoding;
  iconv_close(cd);
  // iconv lowers room by what it writes. For "URL=" the buffer has 24 bytes and 16 are left, which
  // makes 8 bytes of UTF-16.
  out.resize(out.size() - room);
  return out;
}

const std::string kLeBom = "\xFF\xFE";
const std::string kBeBom = "\xFE\xFF";
const std::string kUtf8Bom = "\xEF\xBB\xBF";

// Saved as UTF-16 (with a byte-order mark or without), as marked UTF-8, or with the address
// in Internet Explorer's UTF-7 section, a favorite converts to exactly what its plain UTF-8
// text converts to. The section counts only where it spells the line of the code page.
TEST_F(BookmarkTest, MarkedEncodingsAndTheUtf7SectionConvertAsThePlainText) {
  const std::string cafe = "http://example.com/caf\xC3\xA9";
  const std::string plain = "[InternetShortcut]\r\nURL=" + cafe + "\r\n";
  const std::string emoji = "http://example.com/\xF0\x9F\x98\x80/";
  // The first section can give the accented letter just as "?", and the second spells it +AOk-.
  // The expected address is the one with the letter.
  const std::string ie = "[InternetShortcut]\r\nURL=http://example.com/caf?\r\n"
                         "[InternetShortcut.W]\r\nURL=http://example.com/caf+AOk-\r\n";
  const std::string a = "[InternetShortcut]\r\nURL=http://example.com/a\r\n";
  // The section replaces the plain line's address where the two agree, with "?" or a code-page
  // byte standing for the character the section spells; a surrogate pair may face one "?" or two.
  // Where they differ, as with another address or an added control, the plain line stays. So
  // "x+AGE", the same in both lines, keeps its plus. Without a plain line the section is used
  // alone.
  const struct {
    const char* what;
    std::string data;
    std::string url;
  } cases[] = {
      {"plain UTF-8", plain, cafe},
      {"UTF-16 LE", kLeBom + encoded(plain, "UTF-16LE"), cafe},
      {"UTF-16 BE", kBeBom + encoded(plain, "UTF-16BE"), cafe},
      {"UTF-8 mark", kUtf8Bom + plain, cafe},
      {"UTF-8 mark before URL=", kUtf8Bom + "URL=http://a/\r\n", "http://a/"},
      {"UTF-16 LE, a pair of surrogates", kLeBom + encoded("URL=" + emoji + "\r\n", "UTF-16LE"), emoji},
      {"UTF-16 LE up to its zero", kLeBom + encoded("URL=http://z/\r\n", "UTF-16LE") + std::string(2, '\0') +
                                       encoded("URL=http://after/\r\n", "UTF-16LE"),
       "http://z/"},
      {"the UTF-7 section", ie, cafe},
      {"the UTF-7 section first", "[InternetShortcut.W]\r\nURL=http://example.com/caf+AOk-\r\n"
                                  "[InternetShortcut]\r\nURL=http://example.com/caf?\r\n", cafe},
      {"UTF-7 of a pair and a plus", "[InternetShortcut]\nURL=http://example.com/?" "?/a+b\n[InternetShortcut.W]\n"
                                     "URL=http://example.com/+2D3eAA-/a+-b\n", "http://example.com/\xF0\x9F\x98\x80/a+b"},
      {"UTF-7 of a pair, one '?' for it", "[InternetShortcut]\nURL=http://example.com/?/\n[InternetShortcut.W]\n"
                                          "URL=http://example.com/+2D3eAA-/\n", "http://example.com/\xF0\x9F\x98\x80/"},
      {"the code page's own letter", "[InternetShortcut]\r\nURL=http://example.com/caf\xE9\r\n"
                                     "[InternetShortcut.W]\r\nURL=http://example.com/caf+AOk-\r\n", cafe},
      {"UTF-7 ended by a character", "[InternetShortcut.W]\r\nURL=http://example.com/caf+AOk.x\r\n",
       cafe + ".x"},
      {"the UTF-7 section without URL=", "[InternetShortcut]\r\nURL=http://a/\r\n[InternetShortcut.W]\r\n"
                                         "IconIndex=1\r\n[Other]\r\nURL=http://b/\r\n", "http://a/"},
      {"the UTF-7 section in UTF-16", kLeBom + encoded(ie, "UTF-16LE"), cafe},
      // The section spells the address only where it agrees with the line above it.
      {"an empty section", a + "[InternetShortcut.W]\r\nURL=\r\n", "http://example.com/a"},
      {"a carriage return in the section", a + "[InternetShortcut.W]\r\nURL=http://example.com/a\rIconIndex=1\r\n",
       "http://example.com/a"},
      {"controls spelled in the section", a + "[InternetShortcut.W]\r\nURL=http://example.com/a+AAkAAQ-\r\n",
       "http://example.com/a"},
      {"another address in the section",
       a + "[InternetShortcut.W]\r\nURL=+AGoAYQB2AGEAcwBjAHIAaQBwAHQ-:alert(1)\r\n", "http://example.com/a"},
      {"a plus of the address", "[InternetShortcut]\r\nURL=http://example.com/?q=x+AGE\r\n"
                                "[InternetShortcut.W]\r\nURL=http://example.com/?q=x+AGE\r\n",
       "http://example.com/?q=x+AGE"},
      {"a plus of the address after a shift", "[InternetShortcut]\r\nURL=http://example.com/caf?/?q=x+AGE\r\n"
                                              "[InternetShortcut.W]\r\nURL=http://example.com/caf+AOk-/?q=x+AGE\r\n",
       cafe + "/?q=x+AGE"},
      {"UTF-16 LE without a mark", encoded(plain, "UTF-16LE"), cafe},
      {"UTF-16 BE without a mark", encoded(plain, "UTF-16BE"), cafe},
      {"UTF-16 LE without a mark, the UTF-7 section", encoded(ie, "UTF-16LE"), cafe},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = favorite("a.url", c.data);
    Outcome outcome = drive("convert", path);
    ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
    EXPECT_EQ(outcome.result["SetTo"], "0");
    EXPECT_EQ(outcome.result["convert"], "0");
    EXPECT_EQ(outcome.trace, life(kTyped + read_lines("a", c.url) + "convert(): "));
    EXPECT_EQ(attributes(path)["user.haiku.META:url"], stored_value("RTSC", c.url));
    ASSERT_EQ(unlink(path.c_str()), 0);
  }
}

// Text that its mark or its UTF-7 section says is something it is not can be no address:
// the read fails, traced with a code the trace names, and the file keeps its data.
TEST_F(BookmarkTest, TextThatCannotBeReadAsAFavoriteIsLeftWithItsData) {
  const std::string le = kLeBom + encoded("URL=http://a/", "UTF-16LE");
  // Units are written as bytes, low byte first in UTF-16 LE: "\x3D\xD8" is the high surrogate
  // D83D, which needs a low one after it. In UTF-7, three letters carry 18 bits, 16 for the unit
  // and two that must be zero; AOk ends in 00, AOl in 01, so AOl is refused.
  const struct {
    const char* what;
    std::string data;
  } cases[] = {
      {"UTF-16 LE, a lone low surrogate", le + std::string("\x00\xDC\r\0\n\0", 6)},
      {"UTF-16 LE, a high surrogate before a letter", le + std::string("\x3D\xD8x\0", 4)},
      {"UTF-16 LE, a high surrogate last", le + std::string("\x3D\xD8", 2)},
      {"UTF-16 BE, half a unit last", kBeBom + encoded("URL=http://a/\r\n", "UTF-16BE") + std::string(1, '\0')},
      {"UTF-7, bits left over", "[InternetShortcut.W]\r\nURL=http://example.com/caf+AOl-\r\n"},
      {"UTF-7, an empty shift", "[InternetShortcut.W]\r\nURL=http://example.com/+.\r\n"},
      {"UTF-7, a line feed spelled", "[InternetShortcut.W]\r\nURL=http://a/+AAo-URL=http://b/\r\n"},
      {"UTF-7, a zero spelled", "[InternetShortcut.W]\r\nURL=http://a/+AAA-\r\n"},
      {"UTF-7, an 8-bit byte", "[InternetShortcut.W]\r\nURL=http://example.com/caf\xC3\xA9\r\n"},
      {"UTF-7, a tab and a control spelled", "[InternetShortcut.W]\r\nURL=http://a/+AAkAAQ-\r\n"},
      {"UTF-8 mark, an overlong slash", kUtf8Bom + "URL=http://a/\xC0\xAF\r\n"},
      {"UTF-8 mark, a surrogate", kUtf8Bom + "URL=http://a/\xED\xA0\x80\r\n"},
      {"UTF-8 mark, a sequence cut short", kUtf8Bom + "URL=http://a/\xE2\x82"},
      {"UTF-8 mark, a lone continuation byte", kUtf8Bom + "URL=http://a/\x80\r\n"},
      {"UTF-16 LE without a mark, half a unit last", encoded("[X]\r\nURL=http://a/\r\n", "UTF-16LE") + "x"},
      {"UTF-16 BE without a mark, a lone low surrogate",
       encoded("[X]\r\nURL=http://a/", "UTF-16BE") + std::string("\xDC\x00", 2)},
      // The reader of a bookmark takes its address to the line's end: no line break, no
      // control character may stand in one.
      {"a carriage return in the address", "URL=http://k/\r\r\n"},
      {"a tab in the address", "[InternetShortcut]\r\nURL=http://k/\tx\r\n"},
      {"a delete past the address's first sixteen bytes", "URL=http://k/abcdefgh\x7Fijk\r\n"},
      {"a control last in a long address without a line end", "URL=http://k/abcdefghijklmnop\x1F"},
      {"a control in both lines", "[InternetShortcut]\r\nURL=http://k/\x01\r\n"
                                  "[InternetShortcut.W]\r\nURL=http://k/+AAE-\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = favorite("a.url", c.data);
    Outcome outcome = drive("convert", path);
    ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
    EXPECT_EQ(outcome.result["SetTo"], result_value(B_BAD_VALUE));
    EXPECT_EQ(outcome.result.count("convert"), 0u);
    EXPECT_EQ(outcome.trace, life(kTyped + "extract_title(): 'a'\nextract_url() IN: ie_file.Read()B_BAD_VALUE \n"));
    EXPECT_EQ(read_file(path), c.data);
    EXPECT_EQ(attributes(path).count("user.haiku.META:url"), 0u);
    ASSERT_EQ(unlink(path.c_str()), 0);
  }
}

// Another writer changes the favorite between the record's look at its size and its read:
// a writer still saving it appends to it, or another converter (a second instance on the
// same folder) converts it and empties it. What the record read is not what the file
// holds: it is left as the other writer left it, traced as the read's failure.
TEST_F(BookmarkTest, AFavoriteThatChangesWhileItIsReadIsLeftAsTheOtherWriterLeftIt) {
  // The loader just warns about a preload library it cannot find and runs the program without it.
  // The file is checked first, so that a missing build product is not mistaken for a record that
  // overlooks the change.
  ASSERT_TRUE(std::ifstream(bin("program-grow-shim.so")).good());
  const std::string start = "[InternetShortcut]\r\nURL=http://exa";
  const std::string tail = "mple.com/\r\n";
  const std::string own = start + tail;
  const std::string bookmark = "application/x-vnd.Be-bookmark";
  // The first growth stays under the mebibyte and the second goes past it. Both end in B_BUSY, not
  // B_FILE_TOO_LARGE, since the size was looked at before the file grew.
  const struct {
    const char* what;
    std::string data;
    std::vector<std::string> change;
    std::string left;  // the data afterwards
    // The whole set of attributes after the run. In the converted case the title is "by the
    // other", where this record would have written "a", so a write over it would show.
    std::map<std::string, std::string> attributes;
  } cases[] = {
      {"grown to 650 KiB", start, {"NUBRAK_TEST_GROW_FROM=" + (dir / "tail-650k")}, start + tail + std::string(666'668, 'x'),
       {{"user.haiku.BEOS:TYPE", stored_value("SMIM", kFavoriteType)}}},
      {"grown past a mebibyte", start, {"NUBRAK_TEST_GROW_FROM=" + (dir / "tail-3m")}, start + tail + std::string(3 << 20, 'x'),
       {{"user.haiku.BEOS:TYPE", stored_value("SMIM", kFavoriteType)}}},
      {"converted by another", own, {"NUBRAK_TEST_CONVERTED_TO=http://example.com/"}, "",
       {{"user.haiku.META:url", stored_value("RTSC", "http://example.com/")},
        {"user.haiku.META:title", stored_value("RTSC", "by the other")},
        {"user.haiku.BEOS:TYPE", stored_value("EMIM", bookmark)}}},
  };
  write_file(dir / "tail-650k", tail + std::string(666'668, 'x'));
  write_file(dir / "tail-3m", tail + std::string(3 << 20, 'x'));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = favorite("a.url", c.data);
    std::vector<std::string> settings = c.change;
    settings.push_back("NUBRAK_TEST_GROW_PATH=" + path);
    std::vector<std::string> env = test_support::preload("program-grow-shim.so", settings);
    // env sets the variables for the program it starts, so the test process and its other children
    // run without the shim.
    env.insert(env.begin(), "env");
    Outcome outcome = drive("convert", path, env);
    ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
    EXPECT_EQ(outcome.trace, life(kTyped + "extract_title(): 'a'\nextract_url() IN: ie_file.Read()B_BUSY \n"));
    EXPECT_EQ(outcome.result["SetTo"], result_value(B_BUSY));
    EXPECT_EQ(outcome.result.count("convert"), 0u);
    // EXPECT_TRUE and not EXPECT_EQ: a mismatch would otherwise print data of up to 3 MiB.
    EXPECT_TRUE(read_file(path) == c.left) << "the data as the other writer left it";
    EXPECT_EQ(attributes(path), c.attributes);
    ASSERT_EQ(unlink(path.c_str()), 0);
  }
}

TEST_F(BookmarkTest, ConvertWritesTheBookmarkInPlace) {
  const std::string url = "http://www.example.com/news/";
  // An untyped favorite gets the bookmark type as well as a typed one. Empty text is a valid
  // result: "URL=" or no data at all still converts, with an address attribute of a code and one
  // zero byte.
  const struct {
    const char* name;
    std::string data;
    std::optional<std::string> type;
    std::string title, url;
    std::string prefix;  // trace of the type step
  } cases[] = {
      {"News.url", "[InternetShortcut]\r\nURL=" + url + "\r\n", kFavoriteType, "News", url, kTyped},
      {"News.URL", "URL=" + url + "\r\n", std::nullopt, "News", url, kUntyped},
      {".url", "URL=" + url + "\r\n", std::nullopt, "", url, kUntyped},
      {"empty.url", "URL=\r\n", kFavoriteTypeLower, "empty", "", kTyped},
      {"nothing.url", "", kFavoriteType, "nothing", "", kTyped},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = favorite(c.name, c.data, c.type);
    set_raw(path, "user.comment", "kept");
    Outcome outcome = drive("convert", path);
    ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
    EXPECT_EQ(outcome.result["SetTo"], "0");
    EXPECT_EQ(outcome.result["convert"], "0");
    // On success convert leaves its line open for the next trace output.
    EXPECT_EQ(outcome.trace, life(c.prefix + read_lines(c.title, c.url) + "convert(): "));

    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0) << "the file keeps its name";
    EXPECT_EQ(st.st_size, 0);
    // Type code, then the text with its zero byte: length + 1, one byte for empty text.
    EXPECT_EQ(attributes(path), (std::map<std::string, std::string>{
                                    {"user.comment", "kept"},
                                    {"user.haiku.META:url", stored_value("RTSC", c.url)},
                                    {"user.haiku.META:title", stored_value("RTSC", c.title)},
                                    {"user.haiku.BEOS:TYPE", stored_value("EMIM", kBookmarkType)},
                                }));
    EXPECT_EQ(kBookmarkType.size() + 1, 30u);

    // Dropped again, the bookmark is no favorite any more.
    Outcome again = drive("convert", path);
    EXPECT_EQ(again.result["SetTo"], result_value(B_ERROR));
    EXPECT_EQ(again.result.count("convert"), 0u);
    EXPECT_EQ(again.trace,
              life(kTyped + "Not an IE Favorite!\nType of file: application/x-vnd.Be-bookmark\n"));
  }
}

TEST_F(BookmarkTest, FileThatCannotBeOpenedForReadingAndWriting) {
  ASSERT_EQ(mkdir((dir / "folder.url").c_str(), 0755), 0);
  // Only a real other user meets file modes: the tests may run as root.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  std::string readOnly = favorite("readonly.url", "URL=http://r/\r\n");
  // Others may read the file but not write it, and the record opens it for both, so the open
  // itself is refused.
  ASSERT_EQ(chmod(readOnly.c_str(), 0644), 0);
  const std::vector<std::string> nobody = {"setpriv", "--reuid=nobody", "--regid=nogroup",
                                           "--clear-groups"};
  const struct {
    const char* what;
    std::string path;
    std::vector<std::string> as_user;
    status_t status;
    std::string body;
  } cases[] = {
      {"missing leaf", dir / "gone.url", {}, B_ENTRY_NOT_FOUND,
       "Could not ie_file.SetTo(ref)B_ENTRY_NOT_FOUND \n"},
      {"other user's file", readOnly, nobody, B_PERMISSION_DENIED,
       "Could not ie_file.SetTo(ref)B_PERMISSION_DENIED \n"},
      // B_IS_A_DIRECTORY has no name in the trace: the destructor's line completes it.
      {"folder", dir / "folder.url", {}, B_IS_A_DIRECTORY, "Could not ie_file.SetTo(ref)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome outcome = drive("convert", c.path, c.as_user);
    ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
    EXPECT_EQ(outcome.result["SetTo"], result_value(c.status));
    EXPECT_EQ(outcome.trace, life(c.body));
  }
  EXPECT_EQ(read_file(readOnly), "URL=http://r/\r\n");
  EXPECT_EQ(attributes(readOnly).count("user.haiku.META:url"), 0u);
}

// Runs conversions on a file system that has no room for all the attributes, to see where they
// stop. Lengths are found by trial rather than fixed, since the room differs between file systems
// and with what else the file carries. On a file system with plenty of room the tests are skipped,
// not failed.
class ConvertThatDoesNotFitTest : public BookmarkTest {
 protected:
  void SetUp() override {
    struct statfs fs;
    ASSERT_EQ(statfs(dir.path().c_str(), &fs), 0);
    std::string probe = dir / "probe";
    write_file(probe, "");
    std::string value(5000, 'v');
    int stored = setxattr(probe.c_str(), "user.probe", value.data(), value.size(), 0);
    // Kept at once, because unlink below may overwrite errno.
    int error = errno;
    unlink(probe.c_str());
    // ENOSPC means that the file system takes such attributes but has no room. Success would let
    // the conversion through, and another error, such as ENOTSUP, would make it fail for a
    // different reason; both skip the test, body included.
    if (stored == 0 || error != ENOSPC) {
      GTEST_SKIP() << "the temporary folder's file system (type 0x" << std::hex << fs.f_type
                   << ") " << (stored == 0 ? "holds a 5000-byte attribute" : strerror(error))
                   << "; set TMPDIR to a folder on ext4 to run this case";
    }
  }

  // How many of the three conversion attributes a fresh file like `name` with `data`
  // takes, written straight through the system calls.
  int attributes_that_fit(const std::string& data, const std::string& url, const std::string& title) {
    std::string path = dir / "probe.url";
    write_file(path, data);
    // The order is convert's own: address, title, type. Breaking at the first refusal makes the
    // result a count of leading writes: 1 means the address went in and the title did not.
    const std::pair<std::string, std::string> writes[] = {
        {"user.haiku.META:url", code_bytes(B_STRING_TYPE) + url + '\0'},
        {"user.haiku.META:title", code_bytes(B_STRING_TYPE) + title + '\0'},
        {"user.haiku.BEOS:TYPE", code_bytes(B_MIME_TYPE) + kBookmarkType + '\0'},
    };
    int fit = 0;
    for (const auto& [name, value] : writes) {
      if (setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) != 0) break;
      ++fit;
    }
    unlink(path.c_str());
    return fit;
  }

  // An address length at which exactly `fit` of the three attributes go in, or 0.
  size_t address_length_where(int fit, const std::string& title) {
    // From the longest down, one byte at a time, so the result is the greatest length that gives
    // the count. A coarser step could jump over the narrow band of lengths in which the type alone
    // fails.
    for (size_t length = 5000; length > 2000; --length) {
      std::string url(length, 'u');
      if (attributes_that_fit("URL=" + url + "\r\n", url, title) == fit) return length;
    }
    // No length from 5000 down to 2001 gave that count; callers have to check for 0 before using
    // it as a length.
    return 0;
  }

  void expect_stops_at(const std::string& name, const std::string& title, size_t length,
                       const char* attribute, const std::vector<std::string>& written) {
    const std::string url(length, 'u');
    const std::string data = "URL=" + url + "\r\n";
    // Untyped, so that no BEOS:TYPE takes room before the address is written and the attributes
    // found afterwards are convert's alone.
    std::string path = favorite(name, data, std::nullopt);
    Outcome outcome = drive("convert", path);
    ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
    EXPECT_EQ(outcome.result["SetTo"], "0");
    EXPECT_EQ(outcome.result["convert"], result_value(B_DEVICE_FULL));
    EXPECT_EQ(outcome.trace, life(kUntyped + read_lines(title, url) + "convert(): Writing the " +
                                  attribute + " attribute: \n written_bytes != Length+1.\nB_DEVICE_FULL \n"));
    // The earlier writes stay whole, the failed one left nothing, the data is untouched.
    std::map<std::string, std::string> expected;
    for (const std::string& done : written) {
      expected["user.haiku." + done] =
          stored_value("RTSC", done == "META:url" ? url : title);
    }
    EXPECT_EQ(attributes(path), expected);
    // The data is emptied after the last attribute, so a stop before that leaves the favorite
    // whole, to be read again.
    EXPECT_EQ(read_file(path), data);
  }
};

TEST_F(ConvertThatDoesNotFitTest, AddressAttributeTooBig) {
  // With code and zero byte the value is 5005 bytes, more than the 5000 that SetUp saw refused, so
  // the first write fails.
  expect_stops_at("News.url", "News", 5000, "META:url", {});
}

TEST_F(ConvertThatDoesNotFitTest, TitleOrTypeNoLongerFits) {
  // A long title widens the range of lengths at which the address fits and the title does not: its
  // value takes 205 bytes. With ".url" the file name has 204 characters, within the usual limit of
  // 255.
  const std::string longTitle(200, 'T');
  size_t titleFails = address_length_where(1, longTitle);
  ASSERT_NE(titleFails, 0u) << "no address length leaves room for the address alone";
  expect_stops_at(longTitle + ".url", longTitle, titleFails, "META:title", {"META:url"});

  // With a one-letter title the first two values go in and the type is left short of room; its
  // value needs 34 bytes, so few lengths qualify.
  size_t typeFails = address_length_where(2, "a");
  if (typeFails == 0) GTEST_SKIP() << "on this file system the type always fits after the title";
  expect_stops_at("a.url", "a", typeFails, "BEOS:TYPE", {"META:url", "META:title"});
}

TEST_F(BookmarkTest, TruncationThatFailsLeavesTheAttributesAndTheData) {
  // A sealed memory file refuses to shrink; the favorite is a link to it.
  const std::string data = "URL=http://sealed/\r\n";
  int fd = memfd_create("sealed.url", MFD_ALLOW_SEALING | MFD_CLOEXEC);
  ASSERT_GE(fd, 0) << strerror(errno);
  ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  // Forbids making the file shorter but not writing to it or its attributes, so the conversion
  // gets as far as its last step.
  ASSERT_EQ(fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK), 0) << strerror(errno);
  // The child opens the file through this process's descriptor, so the path has this process's
  // number and not "self", and fd has to stay open until the child is done.
  const std::string target = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd);
  // Writing an attribute is the way to find out whether the kernel takes them here; the probe is
  // removed again because the whole set is compared below.
  if (fsetxattr(fd, "user.probe", "x", 1, 0) != 0) {
    int error = errno;
    close(fd);
    GTEST_SKIP() << "memory files take no user attributes on this kernel: " << strerror(error);
  }
  ASSERT_EQ(fremovexattr(fd, "user.probe"), 0);
  std::string path = dir / "sealed.url";
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);

  Outcome outcome = drive("convert", path);
  ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_EQ(outcome.result["SetTo"], "0");
  EXPECT_EQ(outcome.result["convert"], result_value(B_PERMISSION_DENIED));
  EXPECT_EQ(outcome.trace, life(kUntyped + read_lines("sealed", "http://sealed/") +
                                "convert(): Could not ie_file.SetSize(0): B_PERMISSION_DENIED \n"));
  EXPECT_EQ(attributes(target), (std::map<std::string, std::string>{
                                    {"user.haiku.META:url", stored_value("RTSC", "http://sealed/")},
                                    {"user.haiku.META:title", stored_value("RTSC", "sealed")},
                                    {"user.haiku.BEOS:TYPE", stored_value("EMIM", kBookmarkType)},
                                }));
  // Room for more than the 20 bytes of data, so growth would show as well. pread starts at offset
  // 0, while the descriptor's own position stands behind what write put there.
  std::string left(64, '\0');
  ssize_t length = pread(fd, left.data(), left.size(), 0);
  close(fd);
  ASSERT_GE(length, 0);
  EXPECT_EQ(left.substr(0, static_cast<size_t>(length)), data);
}

TEST(BookmarkTraceTest, PrefixThenTheNameOfAKnownCode) {
  // Codes with a name are given as numbers, so the expected text does not depend on the header's
  // constants. From 0x80000000 up a literal is unsigned, and in braces it would be narrowed to the
  // signed status_t, hence the casts.
  const struct {
    status_t status;
    const char* text;
  } known[] = {
      {0, "B_OK \n"},
      {-1, "B_ERROR \n"},
      {static_cast<status_t>(0x80006003), "B_ENTRY_NOT_FOUND \n"},
      {static_cast<status_t>(0x80006000), "B_FILE_ERROR \n"},
      {static_cast<status_t>(0x8000000F), "B_NOT_ALLOWED \n"},
      {static_cast<status_t>(0x80006007), "B_DEVICE_FULL \n"},
      {static_cast<status_t>(0x80000000), "B_NO_MEMORY \n"},
      {static_cast<status_t>(0x80000005), "B_BAD_VALUE \n"},
      {static_cast<status_t>(0x8000000E), "B_BUSY \n"},
      {static_cast<status_t>(0x8000000D), "B_NO_INIT \n"},
      {static_cast<status_t>(0x80000002), "B_PERMISSION_DENIED \n"},
      {static_cast<status_t>(0x80006002), "B_FILE_EXISTS \n"},
      {static_cast<status_t>(0x80000003), "B_BAD_INDEX \n"},
      {static_cast<status_t>(0x80000004), "B_BAD_TYPE \n"},
      {static_cast<status_t>(0x80000007), "B_NAME_NOT_FOUND \n"},
      // No name: the prefix alone, and the next output continues the line.
      {1, ""},
      {4096, ""},
      {B_IS_A_DIRECTORY, ""},
  };
  std::vector<std::string> argv = {bin("bookmark-record"), "trace"};
  std::string expected;
  for (const auto& c : known) {
    // %s and %d are there to show that the prefix is printed as it is, not used as a format: -1
    // has to give "op -1 %s%d B_ERROR \n". The status in the text makes each prefix different, so
    // a wrong line can be told.
    std::string prefix = "op " + std::to_string(c.status) + " %s%d ";
    argv.push_back(prefix);
    argv.push_back(std::to_string(c.status));
    // A code without a name adds nothing, not even a line end, so after status 1 the next prefix
    // follows on the same line: "op 1 %s%d op 4096 %s%d ".
    expected += prefix + c.text;
  }
  argv.push_back("Writing the META:url attribute: \n written_bytes != Length+1.\n");
  argv.push_back(std::to_string(B_DEVICE_FULL));
  expected += "Writing the META:url attribute: \n written_bytes != Length+1.\nB_DEVICE_FULL \n";
  // run and not drive: this mode takes pairs of prefix and status where drive would pass a single
  // path.
  auto traced = run(argv);
  ASSERT_EQ(traced.exit_code, 0) << traced.err;
  EXPECT_EQ(traced.out, expected);
}

}  // namespace
