// The drop's accounting on its own: real files handed to the real favorite record as a
// walk hands them, the tally counting what the storage kit reports, and the words it
// gives; no display and no bus.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Entry.h"
#include "File.h"
#include "NodeInfo.h"
#include "EntryRef.h"
#include "FavoriteFiles.h"
#include "Nubrak_bookmark.h"
#include "TestSupport.h"
#include "drop/Facts.h"
#include "drop/Tally.h"
#include "drop/Words.h"

namespace {

using platform::drop::Outcome;
using test_support::write_file;

// The first list holds MIME types and the second holds name endings. A test file can thus count as
// a favorite by its stored type or, having none, by its name. The first ending is also the one
// quoted back in the open-request test.
const platform::drop::Favorites kFavorites{
    {"application/x-vnd.Microsoft-InternetExplorerShortcut", platform::drop::kPackageFavoriteType},
    {platform::drop::kFavoriteEndings[0], platform::drop::kFavoriteEndings[1]}};

// Stores the type by writing the raw extended attribute, with no BNodeInfo call, so that setting
// up a file stays apart from the type reads a test is about.
void set_type(const std::string& path, const std::string& type) {
  test_support::set_raw(path, "user.haiku.BEOS:TYPE", test_support::stored_value("SMIM", type));
}

// One entry of a dropped folder, made real.
enum class Kind { favorite, typed_favorite, bookmark, text, typed_text, unreadable, fifo, link, dangling };
// The name is relative to the case's folder. What gets written follows from the kind alone, so a
// name and its contents can disagree on purpose, as with a favorite called Old.txt.
struct Entry {
  const char* name;
  Kind kind;
};

// Returns void because the ASSERT macros need it. A failed one leaves just this function, marking
// the test failed while its caller carries on.
void make(const std::string& folder, const Entry& entry) {
  const std::string path = folder + "/" + entry.name;
  switch (entry.kind) {
    case Kind::favorite:
      write_file(path, test_support::favorite_data("http://example.org/"));
      break;
    case Kind::typed_favorite:
      write_file(path, test_support::favorite_data("http://example.org/"));
      set_type(path, "application/x-vnd.Microsoft-InternetExplorerShortcut");
      break;
    case Kind::bookmark:
      // Left empty: the stored type alone has to mark this file as already a bookmark.
      write_file(path, "");
      set_type(path, platform::kBookmarkType);
      break;
    case Kind::text:
      // Holds a URL line but neither a type nor a favorite's ending when named notes.txt, so it
      // must land among the files that were not favorites.
      write_file(path, "URL=http://not.example.org/\r\n");
      break;
    case Kind::typed_text:
      write_file(path, "text\r\n");
      set_type(path, "text/plain");
      break;
    case Kind::unreadable:  // no type, a favorite's name, and text that is no favorite's
      write_file(path, std::string("\xff\xfe\xfd", 3));
      break;
    case Kind::fifo:
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
      break;
    case Kind::link:
      // The target is a second file that the case doesn't list, so the walk reaches it through the
      // link or not at all. With links not followed, a favorite lies in the folder and must stay
      // uncounted.
      write_file(folder + "/target.url", test_support::favorite_data("http://target.example.org/"));
      std::filesystem::create_symlink("target.url", path);
      break;
    case Kind::dangling:
      std::filesystem::create_symlink("nowhere.url", path);
      break;
  }
}

// What the window's walk does with an entry, less the alerts: links followed when `follow`.
void walk(entry_ref ref, bool follow) {
  // Built without traversal, so a link is seen as a link. A pipe passes none of the three checks
  // below and nothing more is done with it, yet its outcome is still expected in the words.
  BEntry entry(&ref);
  if (entry.IsDirectory()) return;
  if (entry.IsFile()) {
    Nubrak_bookmark bookmark;
    // Conversion is tried just for files the record accepts. A refused one, such as Odd.url, still
    // has to be counted, though the walk reports nothing to the tally itself.
    if (bookmark.SetTo(&ref) == B_OK) bookmark.convert();
  } else if (entry.IsSymLink() && follow) {
    // Traversal moves the entry to the link's target and the ref is then rewritten to match, so
    // for Link.url the next round sees target.url as a plain file.
    entry.SetTo(&ref, true);
    entry.GetRef(&ref);
    walk(ref, follow);
  }
}

// Turns the path into a ref that still names a link itself; the skipped-link cases depend on that.
void walk(const std::string& path, bool follow) {
  entry_ref ref;
  ASSERT_EQ(get_ref_for_path(path.c_str(), &ref), B_OK);
  walk(ref, follow);
}

struct Case {
  const char* what;
  std::vector<Entry> entries;
  bool follow;
  const char* summary;
  const char* body;
};

TEST(DropTally, EachOutcomeIsCountedAndWorded) {
  // The counts add up to the entries listed: the mixed folder has five, being 1 converted, 1
  // already a bookmark, 2 not favorites and 1 unreadable. A lone outcome such as one skipped link
  // moves up into the summary and leaves the body empty, while two kinds without a conversion give
  // "No favorites converted" and are spelled out in the body. An unfollowed dangling link counts
  // as skipped, hence 2 links there.
  const Case cases[] = {
      {"nothing", {}, false, "Nothing to convert", "The drop held no files"},
      {"two favorites, one typed",
       {{"News.url", Kind::favorite}, {"Typed.URL", Kind::typed_favorite}}, false,
       "Converted 2 favorites", ""},
      {"a favorite beside files of every other kind",
       {{"News.url", Kind::favorite},
        {"Done.url", Kind::bookmark},
        {"notes.txt", Kind::text},
        {"Typed.txt", Kind::typed_text},
        {"Odd.url", Kind::unreadable}},
       false, "Converted 1 favorite",
       "1 was already a bookmark, 2 were not favorites; 1 could not be converted: its contents "
       "could not be read as a favorite (Odd.url)"},
      {"a link skipped", {{"Link.url", Kind::link}}, false, "1 link skipped", ""},
      {"a link followed", {{"Link.url", Kind::link}}, true, "Converted 1 favorite", ""},
      {"a link followed to nothing", {{"Gone.url", Kind::dangling}}, true, "1 link led nowhere", ""},
      {"a pipe with a favorite's name beside a favorite",
       {{"Pipe.url", Kind::fifo}, {"News.url", Kind::favorite}}, false, "Converted 1 favorite",
       "1 was neither a file nor a folder"},
      {"links skipped and a pipe",
       {{"Link.url", Kind::link}, {"Gone.url", Kind::dangling}, {"Pipe.url", Kind::fifo}}, false,
       "No favorites converted", "2 links skipped, 1 was neither a file nor a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::TempDir dir;
    for (const Entry& entry : c.entries) make(dir.path(), entry);
    // Created anew for each case, after its files are made and before the walk, so counts start
    // from nothing and cover the walk alone.
    platform::drop::Tally tally(kFavorites);
    for (const Entry& entry : c.entries) walk(dir / entry.name, c.follow);
    tally.Finish();
    const platform::drop::Word word = platform::drop::drop_word(tally);
    EXPECT_EQ(word.summary, c.summary);
    EXPECT_EQ(word.body, c.body);
    // Each converted file is kept by its folder and inode, as the walk opened it.
    for (const platform::drop::ConvertedFile& file : tally.Converted()) {
      // A converted file carries an index into the tally's folder list, which has to be looked up
      // before a path can be had.
      const std::string folder(tally.Path(tally.Folders()[file.folder]));
      bool there = false;
      for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        struct stat st;
        // Uses lstat so that a link is compared by its own inode: after a followed link,
        // target.url must match, not Link.url standing in for it.
        there = there || (lstat(entry.path().c_str(), &st) == 0 && st.st_ino == file.inode);
      }
      EXPECT_TRUE(there) << folder;
    }
    // Also covers the cases with no conversion, where the loop above runs zero times and would
    // prove nothing.
    EXPECT_EQ(static_cast<int32>(tally.Converted().size()), tally.Count(Outcome::converted));
  }
}

// Another converter empties the favorite between the record's open and its read, as the
// record reads: type, size, then the whole file. The word says why it was left alone.
TEST(DropTally, AFavoriteChangedUnderItsReadIsCountedAsSuch) {
  test_support::TempDir dir;
  const std::string path = dir / "News.url";
  write_file(path, test_support::favorite_data("http://example.org/"));
  platform::drop::Tally tally(kFavorites);
  {
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path(path.c_str(), &ref), B_OK);
    // Opened while the tally exists and before the file is emptied; the inner block closes it
    // again ahead of Finish.
    BFile file(&ref, B_READ_WRITE);
    ASSERT_EQ(file.InitCheck(), B_OK);
    BNodeInfo info(&file);
    char type[B_MIME_TYPE_LENGTH];
    // The file was written without a type, so this must fail, and the buffer is never looked at.
    EXPECT_NE(info.GetType(type), B_OK);
    off_t size = 0;
    ASSERT_EQ(file.GetSize(&size), B_OK);
    // Truncating by path keeps the same inode, so the file already open becomes empty too, after
    // its old size was reported.
    ASSERT_EQ(truncate(path.c_str(), 0), 0);
    // One byte more than the reported size is asked for. Had the size been 40, the read would ask
    // for 41 and get 0, and that mismatch with the earlier size is what shows the change.
    std::string data(static_cast<size_t>(size) + 1, '\0');
    EXPECT_EQ(file.Read(data.data(), data.size()), 0);
  }
  tally.Finish();
  const platform::drop::Word word = platform::drop::drop_word(tally);
  EXPECT_EQ(word.summary, "No favorites converted");
  EXPECT_EQ(word.body, "1 could not be converted: the file changed while it was converted (News.url)");
}

TEST(DropTally, AnOpenRequestNamesTheFilesRefusedForTheirNames) {
  struct OpenCase {
    std::vector<Entry> entries;
    const char* summary;
  };
  // Old.txt holds a favorite's data and no type, so its name is what refuses it. The first refused
  // file is named and the rest are counted: two files give "News and 1 other".
  const OpenCase cases[] = {
      {{{"News", Kind::favorite}}, "Not converted: News does not end in .url"},
      {{{"News", Kind::favorite}, {"Old.txt", Kind::favorite}},
       "Not converted: News and 1 other do not end in .url"},
      // Refused for its type, or taken: nothing to tell.
      {{{"Typed.txt", Kind::typed_text}, {"News.url", Kind::favorite}}, ""},
  };
  for (const OpenCase& c : cases) {
    test_support::TempDir dir;
    platform::drop::Tally tally(kFavorites);
    for (const Entry& entry : c.entries) {
      // Unlike in the walk test, files are made while the tally is already in place, one just
      // before it is opened.
      make(dir.path(), entry);
      entry_ref ref;
      ASSERT_EQ(get_ref_for_path((dir / entry.name).c_str(), &ref), B_OK);
      Nubrak_bookmark bookmark;
      // The result is dropped because refusal is expected for several of these files. Nothing is
      // converted here; opening alone must give the tally what it needs.
      bookmark.SetTo(&ref);
    }
    tally.Finish();
    EXPECT_EQ(platform::drop::open_word(tally, kFavorites.endings[0].c_str()).summary, c.summary);
  }
}

TEST(DropWords, PastesAndUndoesSayWhatTheyDid) {
  using platform::drop::LeftBecause;
  struct WordCase {
    platform::drop::Word word;
    const char* summary;
    const char* body;
  };
  // The leading flag in an undo tells "nothing to undo" from "tried but restored none": an empty
  // value gives the first, while true with a count of 0 gives "No favorites restored". Pastes name
  // one missing file and count the others, whereas an undo lists every file left alone with its
  // reason. Paths are cut to their last part, so /gone/One.url reads One.url.
  const WordCase cases[] = {
      {platform::drop::paste_word({}), "Nothing to paste: the clipboard holds no files", ""},
      {platform::drop::paste_word({"/gone/One.url", "/gone/Two.url"}),
       "Nothing to paste: the clipboard holds no files", "One.url and 1 other no longer exist"},
      {platform::drop::undo_word({}), "Nothing to undo", "No drop of this session is left to undo"},
      {platform::drop::undo_word({true, 2, {}}), "Restored 2 favorites", ""},
      {platform::drop::undo_word(
           {true, 1, {{"Two.url", LeftBecause::changed}, {"Three.url", LeftBecause::gone}}}),
       "Restored 1 favorite",
       "Left as they are: Two.url (changed since the drop); Three.url (moved or removed since "
       "the drop)"},
      {platform::drop::undo_word({true, 0, {{"One.url", LeftBecause::other_drop}}}),
       "No favorites restored", "Left as they are: One.url (converted by another drop)"},
  };
  for (const WordCase& c : cases) {
    EXPECT_EQ(c.word.summary, c.summary);
    EXPECT_EQ(c.word.body, c.body);
  }
}

}  // namespace
