// nubrak-export on real files and attributes: a tree the program converted, exported and
// read back by an independent HTML parser and by a real browser; restored to favorites
// that the program converts again alike, also when the restore is killed at any step.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FavoriteFiles.h"
#include "TestSupport.h"

using namespace test_support;

namespace {

const std::string kFavoriteType = "application/x-vnd.Microsoft-InternetExplorerShortcut";
const std::string kBookmarkType = "application/x-vnd.Be-bookmark";
const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// One file of the tree, and what the bookmark file should say of it.
struct Item {
  std::string path;  // below the tree's root folder
  std::string data;
  bool typed;        // carries the favorite type (else recognised by its suffix)
  bool convert;      // converted by the program before the export
  std::string title;    // as exported; empty: not exported
  std::string address;  // as exported
};

// Every real shape of a favorite, both suffixes, odd names, a hostile address, files that
// are none of ours, converted and not.
const std::vector<Item>& tree_items() {
  static const std::vector<Item> items = {
      {"News.url", "[InternetShortcut]\r\nURL=http://www.example.com/news/\r\n", true, true, "News",
       "http://www.example.com/news/"},
      {"Shop.URL",
       "[DEFAULT]\nBASEURL=http://shop.example.org/\n[InternetShortcut]\n"
       "URL=http://shop.example.org/cart?item=1&qty=2\n",
       false, true, "Shop", "http://shop.example.org/cart?item=1&qty=2"},
      {"Sub/Props.url",
       "[{000214A0-0000-0000-C000-000000000046}]\r\nProp3=19,11\r\n[InternetShortcut]\r\n"
       "IDList=\r\nURL=https://www.example.org/a%20b/\r\nIconIndex=1\r\n",
       true, true, "Props", "https://www.example.org/a%20b/"},
      {"Sub/Deeper/Say \"hi\" & <b> 'now'.url", "[InternetShortcut]\nURL=http://example.net/\xC3\xBC" "ber\n",
       true, true, "Say \"hi\" & <b> 'now'", "http://example.net/%C3%BCber"},
      {"bad\xFF\xFE name.url", "URL=ftp://files.example.com/pub/\r\n", true, true,
       "bad" + kReplacement + kReplacement + " name", "ftp://files.example.com/pub/"},
      {"Sub/Plain.url", "URL=http://plain.example/\r\n", true, false, "Plain", "http://plain.example/"},
      {"Sub/Mail.URL", "[InternetShortcut]\r\nURL=mailto:someone@example.com\r\n", false, false, "Mail",
       "mailto:someone@example.com"},
      {"Evil.url", "[InternetShortcut]\r\nURL=javascript:alert(document.cookie)\r\n", true, true, "", ""},
      {"notes.txt", "URL=http://not.a.favorite/\r\n", false, false, "", ""},
  };
  return items;
}

class Export : public ::testing::Test {
 protected:
  // The tree in a fresh folder, its favorites converted by the program where asked.
  void make_tree() {
    ASSERT_EQ(mkdir(root().c_str(), 0755), 0);
    for (const char* folder : {"Sub", "Sub/Deeper", "Empty"})
      ASSERT_EQ(mkdir((root() + "/" + folder).c_str(), 0755), 0);
    std::vector<std::string> convert{bin("export-convert")};
    for (const Item& item : tree_items()) {
      std::string path = root() + "/" + item.path;
      write_file(path, item.data);
      if (item.typed) set_raw(path, "user.haiku.BEOS:TYPE", stored_value("SMIM", kFavoriteType));
      if (item.convert) convert.push_back(path);
    }
    auto converted = run(convert);
    ASSERT_EQ(converted.exit_code, 0) << converted.err;
  }

  // What the bookmark file must hold, in the folders' own order as readdir gives it.
  std::vector<std::string> expected_listing() {
    std::vector<std::string> lines;
    expect_folder(root(), "Favorites", &lines);
    return lines;
  }

  void expect_folder(const std::string& path, const std::string& shown, std::vector<std::string>* lines) {
    lines->push_back("FOLDER\t" + shown);
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
      std::string name = entry.path().filename().string();
      if (entry.is_directory()) {
        expect_folder(entry.path().string(), shown + "/" + name, lines);
        continue;
      }
      std::string relative = entry.path().string().substr(root().size() + 1);
      for (const Item& item : tree_items())
        if (item.path == relative && !item.title.empty())
          lines->push_back("LINK\t" + shown + "\t" + item.title + "\t" + item.address);
    }
    lines->push_back("END\t" + shown);
  }

  RunResult export_tree(const std::vector<std::string>& options = {}) {
    std::vector<std::string> argv{bin("nubrak-export")};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(root());
    return run(argv);
  }

  // The folder made, holding One.url at `address` converted by the program.
  void one_bookmark(const std::string& folder, const std::string& address, std::string* path) {
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    *path = folder + "/One.url";
    write_file(*path, favorite_data(address));
    ASSERT_EQ(run({bin("export-convert"), *path}).exit_code, 0);
  }

  std::string root() const { return dir / "Favorites"; }
  TempDir dir;
};

TEST_F(Export, ReadBackByAnIndependentParserMatchesTheTree) {
  make_tree();
  RunResult exported = export_tree();
  EXPECT_EQ(exported.exit_code, 1) << "the hostile address is left out";
  EXPECT_NE(exported.err.find(root() + "/Evil.url: left out: its address is refused"), std::string::npos)
      << exported.err;
  for (const std::string& line : lines_of(exported.err))
    EXPECT_EQ(line.rfind("nubrak-export: ", 0), 0u) << line;
  EXPECT_EQ(lines_of(exported.err).size(), 1u) << exported.err;
  std::string lower = exported.out;
  std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
  EXPECT_EQ(lower.find("javascript"), std::string::npos);
  EXPECT_EQ(lower.find("not.a.favorite"), std::string::npos);

  write_file(dir / "bookmarks.html", exported.out);
  RunResult read = run({"python3", source_path("tests/tools/netscape_reader.py"), dir / "bookmarks.html"});
  ASSERT_EQ(read.exit_code, 0) << read.err;
  EXPECT_EQ(lines_of(read.out), expected_listing());
}

// An export only reads: a watcher of the tree (an indexer, a sync tool) sees no file that
// was opened for writing.
TEST_F(Export, AnExportOpensNothingForWriting) {
  make_tree();
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0) << strerror(errno);
  for (const char* folder : {"", "/Sub", "/Sub/Deeper"})
    ASSERT_GE(inotify_add_watch(watch, (root() + folder).c_str(), IN_OPEN | IN_CLOSE_WRITE), 0);
  EXPECT_EQ(export_tree().exit_code, 1);
  int opens = 0, written = 0;
  alignas(struct inotify_event) char events[64 * 1024];
  for (ssize_t got; (got = read(watch, events, sizeof events)) > 0;)
    for (char* at = events; at < events + got;) {
      auto* event = reinterpret_cast<struct inotify_event*>(at);
      if (event->mask & IN_OPEN) ++opens;
      if (event->mask & IN_CLOSE_WRITE) ADD_FAILURE() << "opened for writing: " << event->name, ++written;
      at += sizeof(struct inotify_event) + event->len;
    }
  close(watch);
  EXPECT_GT(opens, 0) << "the watch saw the export read the tree";
  EXPECT_EQ(written, 0);
}

TEST_F(Export, ArgumentsHelpVersionAndExitStatus) {
  const struct {
    std::vector<std::string> args;
    int exit_code;
    std::string out_begins;
    std::string err_has;
  } cases[] = {
      {{}, 2, "", "nubrak-export: no PATH given"},
      {{"--restore"}, 2, "", "nubrak-export: no PATH given"},
      // An empty argument names nothing, as nubrak-open says of one too.
      {{""}, 2, "", "nubrak-export: an empty PATH names no file"},
      {{"--bogus", "x"}, 2, "", "nubrak-export: unknown option --bogus"},
      {{"--help"}, 0, "Usage: nubrak-export", ""},
      {{"--version"}, 0, "nubrak-export 0.0.7\n", ""},
      // A missing path is named and left out; what was found is still written.
      {{"/nonexistent/Favorites"}, 1, "<!DOCTYPE NETSCAPE-Bookmark-file-1>", "/nonexistent/Favorites: left out"},
      // "--" ends the options: a file named like one is a path.
      {{"--", "--help"}, 1, "<!DOCTYPE NETSCAPE-Bookmark-file-1>", "--help: left out"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{bin("nubrak-export")};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(::testing::PrintToString(c.args));
    RunOptions options;
    options.working_dir = dir.path();
    RunResult ran = run(argv, options);
    EXPECT_EQ(ran.exit_code, c.exit_code) << ran.err;
    EXPECT_EQ(ran.out.rfind(c.out_begins, 0), 0u) << ran.out;
    EXPECT_NE(ran.err.find(c.err_has), std::string::npos) << ran.err;
  }

  // A bookmark file that cannot be written whole is no success.
  RunResult full = run({"sh", "-c", "\"$0\" \"$1\" > /dev/full", bin("nubrak-export"), dir.path()});
  EXPECT_EQ(full.exit_code, 1);
  EXPECT_NE(full.err.find("nubrak-export: the bookmark file could not be written"), std::string::npos) << full.err;
}

TEST_F(Export, LinksOnlyWithFollowAndNeverRoundInACircle) {
  ASSERT_EQ(mkdir(root().c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "Elsewhere").c_str(), 0755), 0);
  write_file(dir / "Elsewhere/Far.url", favorite_data("http://far.example/"));
  ASSERT_EQ(symlink("../Elsewhere", (root() + "/Away").c_str()), 0);
  ASSERT_EQ(symlink("..", (root() + "/Back").c_str()), 0);  // leads to the root's own folder

  RunResult plain = export_tree();
  EXPECT_EQ(plain.exit_code, 1);
  EXPECT_EQ(plain.out.find("far.example"), std::string::npos);
  EXPECT_NE(plain.err.find("/Away: left out: a symbolic link"), std::string::npos) << plain.err;

  RunResult followed = export_tree({"--follow"});
  EXPECT_EQ(followed.exit_code, 1) << "the circle is named as left out";
  EXPECT_NE(followed.out.find("<DT><A HREF=\"http://far.example/\">Far</A>"), std::string::npos)
      << followed.out;
  EXPECT_NE(followed.err.find("a link back to a folder that holds it"), std::string::npos) << followed.err;
}

// A bookmark replaced by a link after its folder was listed is not read through that link:
// without --follow, nothing of the file it leads to reaches the bookmark file. Where the
// listing gives no kind, the bookmark is opened after its look, and one replaced between is
// left out; one the listing opened is read from that descriptor, replaced or not.
TEST_F(Export, ABookmarkReplacedByALinkAfterTheListingIsNotReadThroughIt) {
  ASSERT_EQ(mkdir(root().c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "Elsewhere").c_str(), 0755), 0);
  const std::string near = root() + "/Near.url";
  const std::string far = dir / "Elsewhere/Far.url";
  write_file(near, favorite_data("http://near.example/"));
  write_file(far, favorite_data("http://far.example/"));
  auto converted = run({bin("export-convert"), near, far});
  ASSERT_EQ(converted.exit_code, 0) << converted.err;
  ASSERT_TRUE(exists(bin("e2e-swap-shim.so")));

  auto export_swapped = [&](const std::vector<std::string>& when) {
    RunOptions options;
    options.env =
        preload("e2e-swap-shim.so", {"NUBRAK_TEST_SWAP_NAME=Near.url", "NUBRAK_TEST_SWAP_LINK=" + far});
    options.env.insert(options.env.end(), when.begin(), when.end());
    RunResult exported = run({bin("nubrak-export"), root()}, options);
    char target[256] = {};
    EXPECT_GT(readlink(near.c_str(), target, sizeof target - 1), 0) << "the shim swapped the entry";
    EXPECT_EQ(exported.out.find("far.example"), std::string::npos) << exported.out;
    return exported;
  };
  RunResult exported = export_swapped({"NUBRAK_TEST_KIND_UNLISTED=1", "NUBRAK_TEST_SWAP_READ=1"});
  EXPECT_EQ(exported.exit_code, 1) << exported.err;
  EXPECT_NE(exported.err.find(near + ": left out: it cannot be read (opening it"), std::string::npos)
      << exported.err;

  ASSERT_EQ(unlink(near.c_str()), 0);
  write_file(near, favorite_data("http://near.example/"));
  ASSERT_EQ(run({bin("export-convert"), near}).exit_code, 0);
  exported = export_swapped({"NUBRAK_TEST_SWAP_READ=1", "NUBRAK_TEST_SWAP_AFTER=1"});
  EXPECT_EQ(exported.exit_code, 0) << exported.err;
  EXPECT_NE(exported.out.find("http://near.example/"), std::string::npos) << exported.out;
}

// A real browser imports the file at its first start; its own database then says what it took.
TEST_F(Export, ImportedByFirefoxIntoItsFoldersWithItsTitles) {
  if (!exists("/usr/bin/firefox-esr")) GTEST_SKIP() << "firefox-esr is not installed";
  if (!exists("/usr/bin/sqlite3")) GTEST_SKIP() << "sqlite3 is not installed";
  make_tree();
  RunResult exported = export_tree();
  ASSERT_EQ(exported.exit_code, 1) << exported.err;
  const std::string file = dir / "bookmarks.html";
  write_file(file, exported.out);

  const std::string profile = dir / "profile";
  ASSERT_EQ(mkdir(profile.c_str(), 0700), 0);
  std::string prefs = "user_pref(\"browser.places.importBookmarksHTML\", true);\n"
                      "user_pref(\"browser.bookmarks.file\", \"" + file + "\");\n";
  // Nothing to reach outside: every connection goes to a proxy that refuses it at once,
  // and the services that would call home are off.
  for (const char* pref : {"\"network.proxy.type\", 1", "\"network.proxy.http\", \"127.0.0.1\"",
                           "\"network.proxy.http_port\", 9", "\"network.proxy.ssl\", \"127.0.0.1\"",
                           "\"network.proxy.ssl_port\", 9", "\"network.proxy.socks\", \"127.0.0.1\"",
                           "\"network.proxy.socks_port\", 9", "\"network.proxy.no_proxies_on\", \"\"",
                           "\"network.dns.disablePrefetch\", true", "\"network.prefetch-next\", false",
                           "\"network.captive-portal-service.enabled\", false",
                           "\"network.connectivity-service.enabled\", false",
                           "\"app.update.enabled\", false", "\"app.update.auto\", false",
                           "\"extensions.update.enabled\", false", "\"browser.search.update\", false",
                           "\"browser.safebrowsing.malware.enabled\", false",
                           "\"browser.safebrowsing.phishing.enabled\", false",
                           "\"datareporting.healthreport.uploadEnabled\", false",
                           "\"datareporting.policy.dataSubmissionEnabled\", false",
                           "\"toolkit.telemetry.enabled\", false", "\"browser.shell.checkDefaultBrowser\", false",
                           "\"browser.aboutwelcome.enabled\", false", "\"browser.newtabpage.enabled\", false",
                           "\"browser.startup.homepage_override.mstone\", \"ignore\""})
    prefs += std::string("user_pref(") + pref + ");\n";
  write_file(profile + "/user.js", prefs);

  // The live database may be locked and half in its write-ahead log: read a copy of both.
  auto bookmarks = [&] {
    run({"cp", profile + "/places.sqlite", dir / "copy.sqlite"});
    unlink((dir / "copy.sqlite-wal").c_str());
    if (exists(profile + "/places.sqlite-wal")) run({"cp", profile + "/places.sqlite-wal", dir / "copy.sqlite-wal"});
    return run({"sqlite3", "-separator", "\x1f", dir / "copy.sqlite",
                "SELECT b.id, b.parent, b.type, IFNULL(b.title, ''), IFNULL(p.url, ''), IFNULL(b.guid, '') "
                "FROM moz_bookmarks b LEFT JOIN moz_places p ON p.id = b.fk "
                "ORDER BY b.parent, b.position"});
  };
  std::vector<std::string> wanted;
  for (const std::string& line : expected_listing())
    if (line.rfind("LINK\t", 0) == 0) wanted.push_back(line);
  auto all_imported = [&] {
    if (!exists(profile + "/places.sqlite")) return false;
    std::string rows = bookmarks().out;
    for (const Item& item : tree_items())
      if (!item.title.empty() && rows.find(item.address) == std::string::npos) return false;
    return true;
  };
  // Firefox keeps data beside the profile too, in the XDG folders as well as in HOME.
  IsolatedHome home(dir / "user");
  RunOptions options;
  options.env = {"MOZ_CRASHREPORTER_DISABLE=1"};
  Process firefox({"firefox-esr", "--headless", "--no-remote", "--profile", profile, "about:blank"}, options);
  bool imported = wait_until(all_imported, std::chrono::seconds(30));
  firefox.terminate();
  ASSERT_TRUE(imported) << "firefox did not import the file within 30 s: " << firefox.err();

  // The rows as a tree: each bookmark named by the folders above it, below the menu.
  struct Row {
    std::string parent, type, title, url, guid;
  };
  std::map<std::string, Row> rows;
  std::vector<std::string> order;
  for (const std::string& line : lines_of(bookmarks().out)) {
    std::vector<std::string> field;
    std::stringstream fields(line);
    for (std::string f; std::getline(fields, f, '\x1f');) field.push_back(f);
    field.resize(6);
    rows[field[0]] = {field[1], field[2], field[3], field[4], field[5]};
    order.push_back(field[0]);
  }
  std::vector<std::string> found;
  for (const std::string& id : order) {
    const Row& row = rows[id];
    if (row.type != "1") continue;
    std::string folders;
    for (std::string up = row.parent; rows.count(up) && rows[up].guid != "menu________"; up = rows[up].parent)
      folders = rows[up].title + (folders.empty() ? "" : "/" + folders);
    found.push_back("LINK\t" + folders + "\t" + row.title + "\t" + row.url);
  }
  // Firefox lists a folder's bookmarks together; within each folder the order is the file's.
  std::vector<std::string> wanted_by_folder = wanted;
  std::stable_sort(wanted_by_folder.begin(), wanted_by_folder.end(), [](const std::string& a, const std::string& b) {
    return a.substr(0, a.find('\t', 5)) < b.substr(0, b.find('\t', 5));
  });
  std::stable_sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
    return a.substr(0, a.find('\t', 5)) < b.substr(0, b.find('\t', 5));
  });
  EXPECT_EQ(found, wanted_by_folder);
}

// The bookmark's address as the program wrote it: type code, text, zero byte.
std::string address_of(const std::map<std::string, std::string>& bookmark) {
  const std::string& value = bookmark.at("user.haiku.META:url");
  return value.substr(4, value.size() - 5);
}

TEST_F(Export, RestoredFavoritesConvertAgainToTheSameAttributes) {
  make_tree();
  const std::string news = root() + "/News.url";
  set_raw(news, "user.comment", "kept");
  ASSERT_EQ(chmod(news.c_str(), 0640), 0);
  // A bookmark whose address would end the favorite's URL line early.
  const std::string broken = root() + "/Sub/Broken.url";
  write_file(broken, "");
  set_raw(broken, "user.haiku.BEOS:TYPE", stored_value("EMIM", kBookmarkType));
  set_raw(broken, "user.haiku.META:url", stored_value("RTSC", "http://a/\r\nURL=http://b/"));
  // A bookmark whose conversion stopped before emptying the data: that text stays.
  const std::string unemptied = root() + "/Sub/Unemptied.url";
  write_file(unemptied, favorite_data("http://kept.example/") + "IconFile=http://kept.example/i.ico\r\n");
  set_raw(unemptied, "user.haiku.BEOS:TYPE", stored_value("EMIM", kBookmarkType));
  set_raw(unemptied, "user.haiku.META:url", stored_value("RTSC", "http://kept.example/"));
  std::map<std::string, std::map<std::string, std::string>> before;
  for (const Item& item : tree_items())
    if (item.convert) before[root() + "/" + item.path] = attributes(root() + "/" + item.path);

  RunResult restored = run({bin("nubrak-export"), "--restore", root()});
  EXPECT_EQ(restored.exit_code, 1);
  EXPECT_EQ(restored.out, "");
  std::set<std::string> named;
  for (const std::string& line : lines_of(restored.err)) named.insert(line);
  EXPECT_EQ(named, (std::set<std::string>{
                       "nubrak-export: " + root() + "/notes.txt: left alone: not a bookmark",
                       "nubrak-export: " + root() + "/Sub/Plain.url: left alone: not a bookmark",
                       "nubrak-export: " + root() + "/Sub/Mail.URL: left alone: not a bookmark",
                       "nubrak-export: " + broken +
                           ": left alone: its address holds a line break, which a favorite cannot hold",
                       "nubrak-export: " + unemptied +
                           ": left alone: it still holds data, which a restore would replace",
                   }));
  EXPECT_EQ(read_file(unemptied), favorite_data("http://kept.example/") + "IconFile=http://kept.example/i.ico\r\n");
  EXPECT_EQ(attributes(broken).count("user.haiku.META:url"), 1u);

  for (const auto& [path, bookmark] : before) {
    SCOPED_TRACE(path);
    EXPECT_EQ(read_file(path), favorite_data(address_of(bookmark)));
    std::map<std::string, std::string> favorite{
        {"user.haiku.BEOS:TYPE", stored_value("SMIM", kFavoriteType)}};
    if (path == news) favorite["user.comment"] = "kept";
    EXPECT_EQ(attributes(path), favorite);
  }
  struct stat st;
  ASSERT_EQ(stat(news.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  for (const Item& item : tree_items()) {
    if (item.convert) continue;
    EXPECT_EQ(read_file(root() + "/" + item.path), item.data) << item.path;
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root()))
    EXPECT_EQ(entry.path().filename().string().find(".nubrak-restore-"), std::string::npos) << entry.path();

  // The program converts them again to what they were.
  std::vector<std::string> convert{bin("export-convert")};
  for (const auto& [path, bookmark] : before) convert.push_back(path);
  RunResult converted = run(convert);
  ASSERT_EQ(converted.exit_code, 0) << converted.err;
  for (const auto& [path, bookmark] : before) {
    SCOPED_TRACE(path);
    EXPECT_EQ(attributes(path), bookmark);
    EXPECT_EQ(read_file(path), "");
  }
}

// The files of `folder` named as a restore names its own.
std::vector<std::string> restore_files(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().rfind(".nubrak-restore-", 0) == 0) found.push_back(entry.path());
  return found;
}

// The first line of a file of the system's, or "" where it has none.
std::string system_line(const std::string& path) {
  if (!exists(path)) return "";
  std::string text = read_file(path);
  return text.substr(0, text.find('\n'));
}

// The mark a restore gives its files: the machine and the boot it runs in.
std::string restore_mark() {
  return system_line("/etc/machine-id") + " " + system_line("/proc/sys/kernel/random/boot_id");
}

// A restore killed before each change it makes to a file, one step later each run, until
// a run ends by itself: after every kill each file is whole, the bookmark or the favorite,
// and no file is left beside it but about the swap, which the next restore removes.
TEST_F(Export, RestoreKilledAtAnyStepLeavesTheBookmarkOrTheFavorite) {
  const std::vector<std::string> names{"One.url", "Two.URL", "Three.url"};
  RunOptions options;
  options.env = preload("export-kill-shim.so");
  int kills = 0;
  std::set<std::string> seen;
  for (int step = 1; step < 200; ++step) {
    SCOPED_TRACE("killed at step " + std::to_string(step));
    TempDir run_dir;
    const std::string folder = run_dir / "Favorites";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::vector<std::string> convert{bin("export-convert")};
    for (const std::string& name : names) {
      write_file(folder + "/" + name, favorite_data("http://example.com/" + name));
      convert.push_back(folder + "/" + name);
    }
    ASSERT_EQ(run(convert).exit_code, 0);
    std::map<std::string, std::map<std::string, std::string>> bookmarks;
    for (const std::string& name : names) bookmarks[name] = attributes(folder + "/" + name);

    options.env.resize(2);
    options.env.push_back("NUBRAK_KILL_AT_STEP=" + std::to_string(step));
    RunResult restored = run({bin("nubrak-export"), "--restore", folder}, options);
    ASSERT_TRUE(restored.exit_code == 128 + SIGKILL || restored.exit_code == 0)
        << restored.exit_code << ": " << restored.err;

    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      const std::string path = folder + "/" + name;
      std::string data = read_file(path);
      auto now = attributes(path);
      // Killed about the swap, before the restore's mark of the file is taken off again.
      now.erase("user.nubrak-export.restore");
      if (now == bookmarks[name] && data.empty()) {
        seen.insert("bookmark");
      } else {
        EXPECT_EQ(data, favorite_data("http://example.com/" + name));
        EXPECT_EQ(now, (std::map<std::string, std::string>{
                           {"user.haiku.BEOS:TYPE", stored_value("SMIM", kFavoriteType)}}));
        seen.insert("favorite");
      }
    }
    // Only a name given just before the swap with the bookmark can be left: killed in
    // between, the favorite stays beside the bookmark, whole; killed just after, the
    // bookmark stays beside the favorite. A plain export keeps it; the next restore
    // removes it, and leaves nothing of its own.
    const std::vector<std::string> left = restore_files(folder);
    EXPECT_LE(left.size(), 1u);
    for (const std::string& name : left) {
      const std::string data = read_file(name);
      EXPECT_TRUE(data.empty() || data.rfind("[InternetShortcut]\r\nURL=", 0) == 0) << name;
      EXPECT_EQ(run({bin("nubrak-export"), folder}).err, "");
      EXPECT_TRUE(exists(name)) << "a plain export removes nothing";
    }
    run({bin("nubrak-export"), "--restore", folder});
    EXPECT_EQ(restore_files(folder), std::vector<std::string>{});
    if (restored.exit_code == 0) break;
    ++kills;
  }
  EXPECT_GE(kills, 3 * 5) << "every file's steps were cut";
  EXPECT_EQ(seen, (std::set<std::string>{"bookmark", "favorite"}));
}

// Another program retitles a bookmark while its restore syncs the new file: the restore
// leaves it as that program made it, and says so.
TEST_F(Export, ABookmarkChangedDuringItsRestoreIsLeftAsItWasChanged) {
  TempDir run_dir;
  const std::string folder = run_dir / "Favorites";
  std::string path;
  ASSERT_NO_FATAL_FAILURE(one_bookmark(folder, "http://example.com/one", &path));

  RunOptions options;
  options.env = preload("export-kill-shim.so", {"NUBRAK_RETITLE_AT_SYNC=" + path});
  RunResult restored = run({bin("nubrak-export"), "--restore", folder}, options);
  EXPECT_EQ(restored.exit_code, 1);
  EXPECT_EQ(restored.err, "nubrak-export: " + path +
                              ": left alone: it could not be restored (seeing it unchanged since "
                              "it was opened: B_BUSY)\n");
  EXPECT_EQ(read_file(path), "");
  EXPECT_EQ(attributes(path)["user.haiku.META:title"], stored_value("RTSC", "Renamed"));
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    EXPECT_EQ(entry.path().filename().string().find(".nubrak-restore-"), std::string::npos);
}

// Between the restore's read of a bookmark and its open, another file takes the
// bookmark's name, or the bookmark a new address: the restore leaves the file as it is
// then, and says so.
TEST_F(Export, ABookmarkReplacedOrReaddressedAfterItsReadIsLeftAsItIsThen) {
  ASSERT_TRUE(exists(bin("e2e-swap-shim.so")));
  const std::string other = dir / "Other.txt";
  const struct {
    const char* what;
    std::string swap;
    std::string data;  // of the file under the bookmark's name afterwards
    std::string address;  // its META:url afterwards, with the type code; empty: none
  } cases[] = {
      {"another file moved in", "NUBRAK_TEST_SWAP_FILE=" + other, "someone else's notes\n", ""},
      {"a new address", "NUBRAK_TEST_SWAP_URL=http://new.example/", "",
       stored_value("RTSC", "http://new.example/")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir run_dir;
    const std::string folder = run_dir / "Favorites";
    std::string path;
    ASSERT_NO_FATAL_FAILURE(one_bookmark(folder, "http://old.example/", &path));
    write_file(other, "someone else's notes\n");

    RunOptions options;
    // After the read, just before the restore opens the file again.
    options.env = preload("e2e-swap-shim.so", {"NUBRAK_TEST_SWAP_NAME=One.url", "NUBRAK_TEST_SWAP_READ=1",
                                               "NUBRAK_TEST_SWAP_AT=2", c.swap});
    RunResult restored = run({bin("nubrak-export"), "--restore", folder}, options);
    EXPECT_EQ(restored.exit_code, 1);
    EXPECT_EQ(restored.err, "nubrak-export: " + path +
                                ": left alone: it could not be restored (seeing it is the bookmark "
                                "that was read: B_BUSY)\n");
    EXPECT_EQ(read_file(path), c.data);
    auto now = attributes(path);
    if (c.address.empty())
      EXPECT_EQ(now.count("user.haiku.META:url"), 0u);
    else
      EXPECT_EQ(now["user.haiku.META:url"], c.address);
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      EXPECT_EQ(entry.path().filename().string().find(".nubrak-restore-"), std::string::npos);
  }
}

// A read-only bookmark is restored by its owner to a read-only favorite: the mode is
// given last, after the attributes.
TEST_F(Export, AReadOnlyBookmarkIsRestoredByItsOwnerAndStaysReadOnly) {
  // Only a real other user meets file modes: the tests may run as root.
  const bool as_root = geteuid() == 0;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string folder = root();
  std::string path;
  ASSERT_NO_FATAL_FAILURE(one_bookmark(folder, "http://example.com/one", &path));
  set_raw(path, "user.comment", "kept");
  if (as_root) {
    struct passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  }
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);

  std::vector<std::string> argv;
  if (as_root) argv = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
  argv.insert(argv.end(), {bin("nubrak-export"), "--restore", folder});
  RunResult restored = run(argv);
  EXPECT_EQ(restored.exit_code, 0) << restored.err;
  EXPECT_EQ(restored.err, "");
  EXPECT_EQ(read_file(path), favorite_data("http://example.com/one"));
  EXPECT_EQ(attributes(path), (std::map<std::string, std::string>{
                                  {"user.comment", "kept"},
                                  {"user.haiku.BEOS:TYPE", stored_value("SMIM", kFavoriteType)}}));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
}

// A restore killed just before its new file takes the bookmark's place leaves that file
// beside it. A plain export neither lists it nor removes anything; the next restore
// removes it. A new file whose restore still runs (it holds the file's lock, or runs on
// another machine), and a user's own files that only happen to be named as a restore's,
// both walks leave alone.
TEST_F(Export, OnlyARestoreRemovesAndOnlyWhatARestoreCutShortLeft) {
  const struct {
    const char* what;
    std::vector<std::string> options;
    bool removes;
    std::string users_bookmark;  // what becomes of the user's bookmark so named
  } cases[] = {
      {"export", {}, false, ""},
      {"restore", {"--restore"}, true, favorite_data("http://example.com/users")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir run_dir;
    const std::string folder = run_dir / "Favorites";
    std::string path;
    ASSERT_NO_FATAL_FAILURE(one_bookmark(folder, "http://example.com/one", &path));

    RunOptions options;
    options.env = preload("export-kill-shim.so", {"NUBRAK_KILL_BEFORE=renameat2"});
    RunResult killed = run({bin("nubrak-export"), "--restore", folder}, options);
    ASSERT_EQ(killed.exit_code, 128 + SIGKILL) << killed.err;
    const std::vector<std::string> left = restore_files(folder);
    ASSERT_EQ(left.size(), 1u);
    // One whose writer runs: the test holds its lock.
    const std::string running = folder + "/.nubrak-restore-1-0";
    write_file(running, favorite_data("http://example.com/running"));
    set_raw(running, "user.haiku.BEOS:TYPE", stored_value("SMIM", kFavoriteType));
    set_raw(running, "user.nubrak-export.restore", restore_mark());
    int lock = open(running.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    // One of another machine's, whose lock this one cannot see.
    const std::string elsewhere = folder + "/.nubrak-restore-2-0";
    write_file(elsewhere, favorite_data("http://example.com/elsewhere"));
    set_raw(elsewhere, "user.haiku.BEOS:TYPE", stored_value("SMIM", kFavoriteType));
    set_raw(elsewhere, "user.nubrak-export.restore", "another-machine another-boot");
    // One left by a restore before this machine last started, which is gone whatever its
    // lock says; only a machine that has an id can tell its earlier boots from others.
    const std::string machine = system_line("/etc/machine-id");
    const std::string earlier = folder + "/.nubrak-restore-3-0";
    if (!machine.empty()) {
      write_file(earlier, favorite_data("http://example.com/earlier"));
      set_raw(earlier, "user.nubrak-export.restore", machine + " earlier-boot");
    }
    // The user's own, named so.
    const std::string notes = folder + "/.nubrak-restore-notes.txt";
    write_file(notes, "my notes\n");
    const std::string users = folder + "/.nubrak-restore-users.url";
    write_file(users, favorite_data("http://example.com/users"));
    ASSERT_EQ(run({bin("export-convert"), users}).exit_code, 0);

    std::vector<std::string> argv{bin("nubrak-export")};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back(folder);
    RunResult next = run(argv);
    close(lock);
    if (c.removes) {
      // In the folder's own order.
      std::vector<std::string> said = lines_of(next.err);
      std::sort(said.begin(), said.end());
      std::vector<std::string> expected{
          "nubrak-export: " + left[0] + ": removed: a restore that was cut short left it",
          "nubrak-export: " + notes + ": left alone: not a bookmark"};
      if (!machine.empty())
        expected.push_back("nubrak-export: " + earlier + ": removed: a restore that was cut short left it");
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(said, expected);
    } else {
      EXPECT_EQ(next.exit_code, 0) << next.err;
      EXPECT_EQ(next.err, "");
      EXPECT_NE(next.out.find(">.nubrak-restore-users</A>"), std::string::npos) << next.out;
    }
    EXPECT_EQ(next.out.find("running"), std::string::npos) << next.out;
    EXPECT_EQ(next.out.find("elsewhere"), std::string::npos) << next.out;
    EXPECT_TRUE(exists(elsewhere));
    EXPECT_EQ(next.out.find("example.com/one"), c.removes ? std::string::npos : next.out.find("example.com/one"));
    EXPECT_EQ(exists(left[0]), !c.removes);
    EXPECT_EQ(exists(earlier), !c.removes && !machine.empty());
    EXPECT_EQ(next.out.find("earlier"), std::string::npos) << next.out;
    EXPECT_TRUE(exists(running));
    EXPECT_EQ(read_file(notes), "my notes\n");
    EXPECT_EQ(read_file(users), c.users_bookmark);
  }
}

// Someone moves a file onto the bookmark's name just before the restore's swap: it comes
// out of the swap and goes back, and the restore says so. Where it cannot go back, both
// files stay, and the restore says where.
TEST_F(Export, AFileThatTakesTheBookmarksNameAtTheSwapIsPutBack) {
  const struct {
    const char* what;
    bool put_back_fails;
  } cases[] = {{"put back", false}, {"put back fails", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir run_dir;
    const std::string folder = run_dir / "Favorites";
    std::string path;
    ASSERT_NO_FATAL_FAILURE(one_bookmark(folder, "http://example.com/one", &path));
    const std::string other = run_dir / "notes.txt";
    write_file(other, "someone else's notes\n");

    std::vector<std::string> settings{"NUBRAK_TAKE_NAME_FROM=" + other, "NUBRAK_TAKE_NAME_TO=" + path};
    if (c.put_back_fails) settings.push_back("NUBRAK_PUT_BACK_FAILS=1");
    RunOptions options;
    options.env = preload("export-kill-shim.so", settings);
    RunResult restored = run({bin("nubrak-export"), "--restore", folder}, options);
    EXPECT_EQ(restored.exit_code, 1);
    const std::vector<std::string> left = restore_files(folder);
    if (!c.put_back_fails) {
      EXPECT_EQ(restored.err, "nubrak-export: " + path +
                                  ": left alone: it could not be restored (another file took its name "
                                  "as it was restored: B_BUSY)\n");
      EXPECT_EQ(read_file(path), "someone else's notes\n");
      EXPECT_TRUE(left.empty());
    } else {
      ASSERT_EQ(left.size(), 1u);
      EXPECT_EQ(restored.err, "nubrak-export: " + path +
                                  ": restored, but the file that took its name meanwhile could not be put "
                                  "back: it is now beside it (" + left[0] + ": B_IO_ERROR)\n");
      EXPECT_EQ(read_file(path), favorite_data("http://example.com/one"));
      EXPECT_EQ(read_file(left[0]), "someone else's notes\n");
    }
  }
}

// Favorites not yet converted are read as the program reads them: marked UTF-16 and the
// UTF-7 address section decoded, text that is neither left out.
TEST_F(Export, UnconvertedFavoritesInOtherEncodingsAreReadAsTheProgramReadsThem) {
  ASSERT_EQ(mkdir(root().c_str(), 0755), 0);
  const std::string le = std::string("\xFF\xFE", 2) + std::string("U\0R\0L\0=\0h\0t\0t\0p\0:\0/\0/\0a\0/\0\xE9\0\r\0\n\0", 32);
  write_file(root() + "/Wide.url", le);
  write_file(root() + "/Seven.url", "[InternetShortcut]\r\nURL=http://b/caf?\r\n[InternetShortcut.W]\r\n"
                                    "URL=http://b/caf+AOk-\r\n");
  write_file(root() + "/Broken.url", std::string("\xFF\xFEU\0\x00\xDC", 6));
  RunResult exported = export_tree();
  EXPECT_EQ(exported.exit_code, 1);
  EXPECT_NE(exported.out.find("HREF=\"http://a/%C3%A9\""), std::string::npos) << exported.out;
  EXPECT_NE(exported.out.find("HREF=\"http://b/caf%C3%A9\""), std::string::npos) << exported.out;
  EXPECT_EQ(exported.err, "nubrak-export: " + root() +
                              "/Broken.url: left out: it cannot be read (reading its text: B_BAD_VALUE)\n");
}

// A bookmark deeper than a path can name is restored from the folders the walk holds
// open, and its folder synced the same way.
TEST_F(Export, ABookmarkDeeperThanAPathCanNameIsRestored) {
  const int kDepth = PATH_MAX / 2 + 100;  // two bytes a level
  auto down = [](int at) {
    if (mkdirat(at, "d", 0755) != 0 && errno != EEXIST) return -1;
    return openat(at, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  };
  auto set_at = [](int fd, const std::string& name, const std::string& value) {
    return fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) == 0;
  };
  int level = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < kDepth && level >= 0; ++i) {
    int next = down(level);
    close(level);
    level = next;
  }
  ASSERT_GE(level, 0);
  int file = openat(level, "Deep.url", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(file, 0);
  EXPECT_TRUE(set_at(file, "user.haiku.BEOS:TYPE", stored_value("EMIM", kBookmarkType)));
  EXPECT_TRUE(set_at(file, "user.haiku.META:url", stored_value("RTSC", "http://deep.example/")));
  EXPECT_TRUE(set_at(file, "user.haiku.META:title", stored_value("RTSC", "Deep")));
  close(file);
  close(level);

  RunResult restored = run({bin("nubrak-export"), "--restore", dir / "d"});
  EXPECT_EQ(restored.exit_code, 0) << restored.err;
  EXPECT_EQ(restored.err, "");

  level = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < kDepth && level >= 0; ++i) {
    int next = openat(level, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(level);
    level = next;
  }
  ASSERT_GE(level, 0);
  file = openat(level, "Deep.url", O_RDONLY | O_CLOEXEC);
  close(level);
  ASSERT_GE(file, 0);
  char data[256] = {};
  EXPECT_EQ(read(file, data, sizeof data - 1), static_cast<ssize_t>(favorite_data("http://deep.example/").size()));
  EXPECT_EQ(std::string(data), favorite_data("http://deep.example/"));
  char type[256] = {};
  ssize_t length = fgetxattr(file, "user.haiku.BEOS:TYPE", type, sizeof type);
  EXPECT_EQ(std::string(type, length > 0 ? length : 0), stored_value("SMIM", kFavoriteType));
  EXPECT_LT(fgetxattr(file, "user.haiku.META:url", nullptr, 0), 0);
  close(file);
}

}  // namespace
