// Drops on the built program's window: conversion, the walk of folders and links, and the
// alerts of the walk.
#include <dirent.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using test_support::write_file;

// One drop is one message however many paths it carries, so kMessage comes once, followed by the
// walk of all its paths. An empty walk leaves just that line.
std::string drop_trace(const std::string& walk) { return kMessage + walk; }

// The status line, as the scripting tool lists it.
std::string status_line(Session& session) {
  std::string text = session.list();
  // The trailing space keeps the match from taking a string whose number merely begins with 2.
  size_t start = text.find("  string 2 ");
  // The prefix is 11 characters long. For a line ending in "Idle." the newline lies 18 after
  // start, and 18 - 11 leaves 7 characters: the text with its quotes, which is why callers compare
  // against a quoted string.
  return text.substr(start + 11, text.find('\n', start) - start - 11);
}

TEST(Drop, FavoritesBecomeBookmarksInPlace) {
  Session session;
  make_favorite(session.file("News.url"), "http://news.example.org/today?a=1&b=2");
  make_favorite(session.file("Typed.URL"), "https://typed.example.org/");
  // With the type attribute set, the record prints its GetType success line in place of the
  // not-found one, hence the `true` passed to converted() for this file below.
  set_type(session.file("Typed.URL"), kFavoriteType);
  session.start();

  session.drop({session.file("News.url"), session.file("Typed.URL")});
  // Read before quit, since the tool can only list a running program.
  EXPECT_EQ(status_line(session), "\"Idle.\"");
  EXPECT_EQ(session.quit(), 0);

  // Both files come under a single message line, in the order they were dropped.
  EXPECT_EQ(session.out(),
            kStartTrace +
                drop_trace(converted("News", "http://news.example.org/today?a=1&b=2") +
                           converted("Typed", "https://typed.example.org/", true)) +
                kQuitTrace);
  expect_bookmark(session.file("News.url"), "http://news.example.org/today?a=1&b=2", "News");
  expect_bookmark(session.file("Typed.URL"), "https://typed.example.org/", "Typed");
}

// The walk as the folder yields its entries: depth first, in readdir's order.
std::string expected_walk(const std::string& path) {
  // Each entry begins with this line, whatever its kind.
  std::string trace = "crawl()\n";
  // symlink_status does not follow links, so a link to a folder is not walked as a folder here.
  if (fs::is_directory(fs::symlink_status(path))) {
    trace += "IsDirectory\n";
    // Reads with readdir because the order of entries is part of the expected trace. Sorting them,
    // or listing them in another way, could give an order the program does not follow.
    DIR* dir = opendir(path.c_str());
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      // Without this the recursion would enter the same folder and its parent again and again.
      if (name == "." || name == "..") continue;
      // A subfolder's whole trace is added before the next entry is read, which makes the walk
      // depth first.
      trace += expected_walk(path + "/" + name);
    }
    closedir(dir);
    return trace;
  }
  std::string name = fs::path(path).filename();
  // converted() brings its own "crawl()" and "IsFile" lines, so the trace begun above is dropped
  // here; adding it would print "crawl()" twice.
  if (name.ends_with(".url")) {
    std::string title = name.substr(0, name.size() - 4);
    return converted(title, "http://example.org/" + title);
  }
  return trace + "IsFile\n" + kRecordRefusesName;
}

TEST(Drop, NestedFoldersAreWalkedDepthFirstInTheFoldersOrder) {
  Session session;
  std::string top = session.file("tree");
  // create_directories makes the parents too, so the first path also creates "tree", "tree/a" and
  // "tree/a/deep".
  for (const char* folder : {"tree/a/deep/deeper", "tree/b", "tree/empty"})
    fs::create_directories(session.file(folder));
  for (const char* title : {"one", "a/two", "a/deep/three", "a/deep/deeper/four", "b/five",
                            "b/six"})
    make_favorite(top + "/" + title + ".url", std::string("http://example.org/") +
                                                  fs::path(title).filename().string());
  write_file(top + "/a/notes.txt", "not a favorite\n");
  // Taken before the program starts, so the order is read from the tree as the test built it.
  std::string expected = expected_walk(top);
  session.start();

  session.drop({top});
  EXPECT_EQ(session.quit(), 0);
  EXPECT_EQ(session.out(), kStartTrace + drop_trace(expected) + kQuitTrace);
  expect_bookmark(top + "/a/deep/deeper/four.url", "http://example.org/four", "four");
  expect_bookmark(top + "/b/six.url", "http://example.org/six", "six");
  EXPECT_EQ(test_support::read_file(top + "/a/notes.txt"), "not a favorite\n");
}

TEST(Drop, WalksThatConvertNothingLeaveEverythingAsItWas) {
  Session session;
  fs::create_directory(session.file("empty"));
  write_file(session.file("notes.txt"), "plain text\n");
  make_favorite(session.file("Again.url"), "http://again.example.org/");
  session.start();

  session.drop({session.file("empty")});
  session.send("DATA");  // a drop message without "refs"
  EXPECT_EQ(status_line(session), "\"Idle.\"");
  session.drop({session.file("notes.txt")});
  // The same file is dropped twice. The first drop converts it and sets the bookmark type, so the
  // second is refused for its type, whereas notes.txt, which has no type, is refused for its name.
  session.drop({session.file("Again.url")});
  session.drop({session.file("Again.url")});  // now a bookmark: refused, left alone
  EXPECT_EQ(session.quit(), 0);

  // One drop_trace for each message sent, in order. The empty one belongs to the "DATA" message,
  // which starts no walk.
  EXPECT_EQ(session.out(),
            kStartTrace +                                                              //
                drop_trace("crawl()\nIsDirectory\n") +                                 //
                drop_trace("") +                                                       //
                drop_trace("crawl()\nIsFile\n" + kRecordRefusesName) +                 //
                drop_trace(converted("Again", "http://again.example.org/")) +          //
                drop_trace("crawl()\nIsFile\n" +                                       //
                           record_refuses_type("application/x-vnd.Be-bookmark")) +     //
                kQuitTrace);
  EXPECT_EQ(test_support::read_file(session.file("notes.txt")), "plain text\n");
  // A refused file must not be given a type either.
  EXPECT_EQ(attribute(session.file("notes.txt"), "BEOS:TYPE"), std::nullopt);
  expect_bookmark(session.file("Again.url"), "http://again.example.org/", "Again");
}

TEST(Links, SkipLeavesTheLinkAndItsTargetAlone) {
  Session session;
  make_favorite(session.file("target.url"), "http://target.example.org/");
  // A relative target is resolved from the folder that holds the link, not from the program's
  // working folder.
  fs::create_symlink("target.url", session.file("link.url"));
  session.start();

  session.drop({session.file("link.url")});
  Alert question = session.next_alert();
  EXPECT_EQ(question.rest, link_alert(session.file("link.url")));
  // The status stays at "Working.." while the question is open, because the walk is waiting for
  // its answer.
  EXPECT_EQ(status_line(session), "\"Working..\"");
  // Button 0 is "Skip" and button 1 is "Convert", in the order link_alert lists them.
  session.press(question, 0);
  EXPECT_EQ(session.quit(), 0);

  // The trace stops at "IsSymLink": after a skip there is no second "crawl()" for the target.
  EXPECT_EQ(session.out(), kStartTrace + drop_trace("crawl()\nIsSymLink\n") + kQuitTrace);
  expect_untouched(session.file("target.url"), "http://target.example.org/");
  EXPECT_TRUE(fs::is_symlink(session.file("link.url")));
}

TEST(Links, ConvertWalksTheTargetFileOrFolder) {
  Session session;
  make_favorite(session.file("target.url"), "http://target.example.org/");
  // This link holds an absolute path and has no ".url" in its name, while the folder's link below
  // is relative. The file is still converted, since the name that counts is the target's.
  fs::create_symlink(session.file("target.url"), session.file("file-link"));
  fs::create_directory(session.file("folder"));
  make_favorite(session.file("folder/inside.url"), "http://inside.example.org/");
  fs::create_symlink("folder", session.file("folder-link"));
  session.start();

  // Two links in one drop: each is asked about in its turn, with its own path.
  session.drop({session.file("file-link"), session.file("folder-link")});
  Alert first = session.next_alert();
  EXPECT_EQ(first.rest, link_alert(session.file("file-link")));
  session.press(first, 1);
  // next_alert passes over ids it has already returned, so this waits for the question about the
  // second link.
  Alert second = session.next_alert();
  EXPECT_EQ(second.rest, link_alert(session.file("folder-link")));
  session.press(second, 1);
  EXPECT_EQ(session.quit(), 0);

  // "Convert" starts a new "crawl()" on the target, so each link's lines are followed by those of
  // its target. For the file, that second "crawl()" is the one inside converted().
  EXPECT_EQ(session.out(),
            kStartTrace +
                drop_trace("crawl()\nIsSymLink\n" +
                           converted("target", "http://target.example.org/") +
                           "crawl()\nIsSymLink\ncrawl()\nIsDirectory\n" +
                           converted("inside", "http://inside.example.org/")) +
                kQuitTrace);
  expect_bookmark(session.file("target.url"), "http://target.example.org/", "target");
  expect_bookmark(session.file("folder/inside.url"), "http://inside.example.org/", "inside");
  // The links themselves must remain links; the conversion is written to what they point at.
  EXPECT_TRUE(fs::is_symlink(session.file("file-link")));
  EXPECT_TRUE(fs::is_symlink(session.file("folder-link")));
}

TEST(Links, ALinkBackToItsFolderIsAskedAboutOnEveryPassUntilSkip) {
  Session session;
  fs::create_directory(session.file("loop"));
  // The link points at the folder that contains it, so each "Convert" leads back to the same
  // folder and the same link.
  fs::create_symlink(session.file("loop"), session.file("loop/self"));
  session.start();

  session.drop({session.file("loop")});
  for (int pass = 0; pass < 3; ++pass) {
    Alert question = session.next_alert();
    EXPECT_EQ(question.rest, link_alert(session.file("loop/self"))) << "pass " << pass;
    // Passes 0 and 1 answer "Convert" and go round again; pass 2 answers "Skip", which ends the
    // walk.
    session.press(question, pass < 2 ? 1 : 0);
  }
  EXPECT_EQ(session.quit(), 0);

  // One pass prints four lines, two for the folder and two for the link. Two converts and a skip
  // make three passes, twelve lines in all.
  const std::string pass = "crawl()\nIsDirectory\ncrawl()\nIsSymLink\n";
  EXPECT_EQ(session.out(), kStartTrace + drop_trace(pass + pass + pass) + kQuitTrace);
}

TEST(Links, ADanglingLinkLeadsToItsMissingTargetAndTheWalkGoesOn) {
  Session session;
  // The target is never created, but the folder it would lie in exists. That makes it an entry of
  // no known kind, not one that cannot be set, which would end the program.
  fs::create_symlink("gone.url", session.file("dangling.url"));
  make_favorite(session.file("after.url"), "http://after.example.org/");
  session.start();

  session.drop({session.file("dangling.url"), session.file("after.url")});
  Alert question = session.next_alert();
  EXPECT_EQ(question.rest, link_alert(session.file("dangling.url")));
  session.press(question, 1);
  Alert missing = session.next_alert();
  // The alert names the target by its full path, although the link holds only "gone.url".
  EXPECT_EQ(missing.rest, error_alert(kNoKnownKind + session.file("gone.url")));
  session.press(missing, 0);
  EXPECT_EQ(session.quit(), 0);

  // The second "crawl()" belongs to the missing target and has no kind line after it.
  EXPECT_EQ(session.out(),
            kStartTrace +
                drop_trace("crawl()\nIsSymLink\ncrawl()\n" +
                           converted("after", "http://after.example.org/")) +
                kQuitTrace);
  expect_bookmark(session.file("after.url"), "http://after.example.org/", "after");
  // symlink_status would also notice a link left at that path, which a plain exists() on the path
  // would miss if the link were dangling.
  EXPECT_FALSE(fs::exists(fs::symlink_status(session.file("gone.url"))));
}

TEST(Drop, AnEntryOfNoKnownKindIsReportedAndTheWalkGoesOn) {
  Session session;
  // The pipe has a favorite's name, which shows that the kind of an entry is settled before its
  // name is looked at.
  ASSERT_EQ(mkfifo(session.file("pipe.url").c_str(), 0644), 0);
  make_favorite(session.file("after.url"), "http://after.example.org/");
  session.start();

  session.drop({session.file("pipe.url"), session.file("after.url")});
  Alert alert = session.next_alert();
  EXPECT_EQ(alert.rest, error_alert(kNoKnownKind + session.file("pipe.url")));
  session.press(alert, 0);
  EXPECT_EQ(session.quit(), 0);

  EXPECT_EQ(session.out(),
            kStartTrace +
                drop_trace("crawl()\n" + converted("after", "http://after.example.org/")) +
                kQuitTrace);
}

TEST(Drop, AFavoriteThatCanBeReadButNotWrittenIsLeftAloneAndTheWalkGoesOn) {
  // Root may write a file whatever its mode, so the program has to run as an ordinary user for the
  // mode to count.
  Session session(true);
  make_favorite(session.file("readonly.url"), "http://readonly.example.org/");
  make_favorite(session.file("after.url"), "http://after.example.org/");
  // The program's user must own the files, or after.url could not be converted either.
  session.give_away(session.files());
  ASSERT_EQ(chmod(session.file("readonly.url").c_str(), 0444), 0);
  session.start();

  session.drop({session.file("readonly.url"), session.file("after.url")});
  EXPECT_EQ(session.quit(), 0);
  // The failure is only traced, with no alert to press. The file can be read, so the walk gets as
  // far as the record, which then fails to open it for writing.
  EXPECT_EQ(session.out(),
            kStartTrace +
                drop_trace("crawl()\nIsFile\nNubrak_bookmark()\nSetTo() IN\n"
                           "Could not ie_file.SetTo(ref)B_PERMISSION_DENIED \n~Nubrak_bookmark()\n" +
                           converted("after", "http://after.example.org/")) +
                kQuitTrace);
  expect_untouched(session.file("readonly.url"), "http://readonly.example.org/");
  expect_bookmark(session.file("after.url"), "http://after.example.org/", "after");
}

TEST(Drop, AFileLargerThanAFavoriteCanBeIsLeftWholeAndTheWalkGoesOn) {
  Session session;
  // The file begins as a valid favorite, followed by 3 << 20 = 3145728 bytes of filler, so its
  // size is the one thing that sets it apart from a file that converts.
  const std::string big = favorite_data("http://big.example.org/") + std::string(3 << 20, 'x');
  write_file(session.file("big.url"), big);
  make_favorite(session.file("after.url"), "http://after.example.org/");
  session.start();

  session.drop({session.file("big.url"), session.file("after.url")});
  EXPECT_EQ(session.quit(), 0);
  // The size step's code has no row in the trace: its line stays open.
  EXPECT_EQ(session.out(),
            kStartTrace +
                drop_trace("crawl()\nIsFile\nNubrak_bookmark()\nSetTo() IN\n"
                           "Could not GetType() B_ENTRY_NOT_FOUND \nextract_title(): 'big'\n"
                           "extract_url() IN: ie_file.GetSize()~Nubrak_bookmark()\n" +
                           converted("after", "http://after.example.org/")) +
                kQuitTrace);
  EXPECT_EQ(test_support::read_file(session.file("big.url")), big);
  EXPECT_EQ(attribute(session.file("big.url"), "META:url"), std::nullopt);
  expect_bookmark(session.file("after.url"), "http://after.example.org/", "after");
}

// After a fatal alert's "Oki" the window ends, and with it the program; nothing after the
// failed entry is touched.
void expect_fatal_end(Session& session, const std::string& text, const std::string& walk) {
  Alert alert = session.next_alert();
  EXPECT_EQ(alert.rest, error_alert(text));
  session.press(alert, 0);
  // The program ends by itself here, so the test waits for it and sends no "quit". The exit code
  // is 0 even after a fatal alert.
  EXPECT_EQ(session.wait_exit(), 0);
  // With no "quit" message there is no message line before the destructor's, so kQuitTrace would
  // not match.
  EXPECT_EQ(session.out(), kStartTrace + drop_trace(walk) + "window destructor\n");
}

TEST(Fatal, AnEntryThatCannotBeSetEndsTheProgram) {
  Session session;
  make_favorite(session.file("first.url"), "http://first.example.org/");
  fs::create_symlink("first.url", session.file("link"));
  fs::create_directory(session.file("removed"));
  make_favorite(session.file("removed/lost.url"), "http://lost.example.org/");
  make_favorite(session.file("last.url"), "http://last.example.org/");
  session.start();

  // The link's question holds the walk, so the next entry's folder can go meanwhile.
  session.drop({session.file("first.url"), session.file("link"), session.file("removed/lost.url"),
                session.file("last.url")});
  Alert question = session.next_alert();
  // Removes the folder as well as the file. With its folder gone the entry cannot even be set,
  // which is fatal, unlike a missing file in an existing folder.
  fs::remove_all(session.file("removed"));
  session.press(question, 0);

  // The last "crawl()" is that of the lost file, which fails before its kind is known.
  expect_fatal_end(session, "Error\n\nentry.SetTo(&ref) != B_OK",
                   converted("first", "http://first.example.org/") +
                       "crawl()\nIsSymLink\ncrawl()\n");
  // What was converted before the failure stays converted.
  expect_bookmark(session.file("first.url"), "http://first.example.org/", "first");
  expect_untouched(session.file("last.url"), "http://last.example.org/");
  EXPECT_TRUE(test_support::exists(session.position_file()));
}

TEST(Fatal, AFolderThatCannotBeOpenedEndsTheProgram) {
  Session session(true);
  fs::create_directories(session.file("locked/inner"));
  make_favorite(session.file("locked/inner/hidden.url"), "http://hidden.example.org/");
  make_favorite(session.file("last.url"), "http://last.example.org/");
  session.give_away(session.files());
  // The folder above can still be searched, so the entry is recognised as a directory; only
  // opening it fails.
  ASSERT_EQ(chmod(session.file("locked").c_str(), 0), 0);
  session.start();

  session.drop({session.file("locked"), session.file("last.url")});
  expect_fatal_end(session, "Error\n\ndir.SetTo(&entry) != B_OK", "crawl()\nIsDirectory\n");
  // Gives the mode back before the checks, which read a file inside the folder and may themselves
  // run as an ordinary user.
  chmod(session.file("locked").c_str(), 0755);
  expect_untouched(session.file("locked/inner/hidden.url"), "http://hidden.example.org/");
  expect_untouched(session.file("last.url"), "http://last.example.org/");
}

TEST(Fatal, AFileThatCannotBeReadEndsTheProgramInTheMiddleOfADrop) {
  Session session(true);
  make_favorite(session.file("first.url"), "http://first.example.org/");
  make_favorite(session.file("secret.url"), "http://secret.example.org/");
  make_favorite(session.file("last.url"), "http://last.example.org/");
  session.give_away(session.files());
  // Mode 0 denies reading as well, which is fatal, while the read-only favorite above is merely
  // passed over.
  ASSERT_EQ(chmod(session.file("secret.url").c_str(), 0), 0);
  session.start();

  session.drop({session.file("first.url"), session.file("secret.url"), session.file("last.url")});
  // "IsFile" is the last line of the walk: the file fails to open before a record is made, so
  // there is no "Nubrak_bookmark()" line.
  expect_fatal_end(session, "Error\n\nfile.SetTo(&entry) != B_OK",
                   converted("first", "http://first.example.org/") + "crawl()\nIsFile\n");
  expect_bookmark(session.file("first.url"), "http://first.example.org/", "first");
  // Makes the file readable again for the comparison that follows, in case the tests do not run as
  // root.
  chmod(session.file("secret.url").c_str(), 0644);
  expect_untouched(session.file("secret.url"), "http://secret.example.org/");
  expect_untouched(session.file("last.url"), "http://last.example.org/");
  EXPECT_TRUE(test_support::exists(session.position_file()));
}

}  // namespace
}  // namespace e2e
