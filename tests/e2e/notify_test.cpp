// The word on each drop: a desktop notification, read back from a real notification daemon
// (dunst, on a screen of its own) on the program's session bus.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "NotificationDaemon.h"
#include "e2e_fixture.h"

namespace e2e {
namespace {

using test_support::write_file;

const std::string kBookmarkType = "application/x-vnd.Be-bookmark";

using test_support::NotificationDaemon;
using test_support::Shown;

// Favorites and other files of every kind, in one folder.
void make_mixed(const Session& session) {
  std::filesystem::create_directories(session.file("mixed"));
  write_file(session.file("mixed/News.url"), favorite_data("http://news.example.org/"));
  write_file(session.file("mixed/Typed.URL"), favorite_data("https://typed.example.org/"));
  set_type(session.file("mixed/Typed.URL"), kFavoriteType);
  write_file(session.file("mixed/Done.url"), "");
  set_type(session.file("mixed/Done.url"), kBookmarkType);
  write_file(session.file("mixed/notes.txt"), "URL=http://not.example.org/\r\n");
  write_file(session.file("mixed/Typed.txt"), "text\r\n");
  set_type(session.file("mixed/Typed.txt"), "text/plain");
  // No attribute holds 70000 bytes, on any file system.
  write_file(session.file("mixed/Long.url"),
             favorite_data("http://long.example.org/" + std::string(70000, 'a')));
}

// A drop's word, and the program's trace and diagnostics once it has quit.
struct DropRun {
  Shown word;
  std::string out, err;
};

DropRun drop_mixed(bool with_daemon) {
  Session session;
  make_mixed(session);
  std::unique_ptr<NotificationDaemon> daemon;
  if (with_daemon) {
    daemon = std::make_unique<NotificationDaemon>();
    EXPECT_TRUE(daemon->up()) << daemon->err();
  }
  session.start();
  session.drop({session.file("mixed")});
  DropRun run;
  if (daemon) run.word = daemon->next();
  EXPECT_EQ(session.quit(), 0);
  run.out = session.out();
  run.err = session.err();
  return run;
}

TEST(Notify, AMixedDropIsCountedWithItsReasons) {
  DropRun run = drop_mixed(true);
  EXPECT_EQ(run.word.app, "Nubrak");
  EXPECT_EQ(run.word.icon, "org.nubrak.app.application_CPx_vnd.tessmoor_nubrak");
  EXPECT_EQ(run.word.summary, "Converted 2 favorites");
  EXPECT_EQ(run.word.body,
            "1 was already a bookmark, 2 were not favorites; 1 could not be converted: the "
            "drive has no room for the attributes, or the address is too long (Long.url)");
}

TEST(Notify, StandardOutputIsTheSameWithoutADaemon) {
  DropRun with = drop_mixed(true);
  DropRun without = drop_mixed(false);
  EXPECT_FALSE(with.out.empty());
  EXPECT_EQ(with.word.summary, "Converted 2 favorites");  // the word was given, beside the trace
  EXPECT_EQ(with.out, without.out);
  // At most one line says that nobody shows the word.
  size_t said = 0;
  for (const std::string& line : test_support::lines_of(without.err))
    said += line.find("notification") != std::string::npos;
  EXPECT_LE(said, 1u) << without.err;
}

TEST(Notify, LinksAndEntriesThatAreNeitherFileNorFolderAreCounted) {
  Session session;
  const std::string folder = session.file("odd");
  std::filesystem::create_directories(folder);
  write_file(folder + "/News.url", favorite_data("http://news.example.org/"));
  std::filesystem::create_symlink("News.url", folder + "/Link.url");
  std::filesystem::create_symlink("nowhere.url", folder + "/Gone.url");
  ASSERT_EQ(mkfifo((folder + "/Pipe.url").c_str(), 0600), 0);
  NotificationDaemon daemon;
  ASSERT_TRUE(daemon.up()) << daemon.err();
  session.start();
  session.drop({folder});
  // In the folder's order: Link.url skipped, Gone.url followed to its missing target (then
  // reported as of no known kind), Pipe.url reported.
  for (int alerts = 0; alerts < 4; ++alerts) {
    Alert alert = session.next_alert();
    const bool question = alert.rest.find("symbolic link") != std::string::npos;
    session.press(alert, question && alert.rest.find("Gone.url") != std::string::npos ? 1 : 0);
  }
  Shown word = daemon.next();
  EXPECT_EQ(session.quit(), 0);
  EXPECT_EQ(word.summary, "Converted 1 favorite");
  EXPECT_EQ(word.body, "1 link skipped, 1 link led nowhere, 1 was neither a file nor a folder");
}

// Three favorites dropped and converted, then undone; `changed` is touched in between, as
// a user or another program may. `undo` undoes it, and returns the word of the undo.
struct UndoCase {
  const char* how;
  std::function<Shown(Session&, NotificationDaemon&)> undo;
};

void expect_undo(const UndoCase& c) {
  SCOPED_TRACE(c.how);
  Session session;
  std::filesystem::create_directories(session.file("favorites"));
  const std::vector<std::pair<std::string, std::string>> favorites = {
      {"One", "http://one.example.org/"},
      {"Two", "https://two.example.org/?a=1&b=2"},
      {"Three", "http://three.example.org/"}};
  for (const auto& [title, url] : favorites)
    write_file(session.file("favorites/" + title + ".url"), favorite_data(url));
  NotificationDaemon daemon;
  ASSERT_TRUE(daemon.up()) << daemon.err();
  session.start();
  session.drop({session.file("favorites")});
  EXPECT_EQ(daemon.next().summary, "Converted 3 favorites");
  // Only its attributes changed: the drop's bookmark all the same, but no longer as it left it.
  // File times tick with a coarse clock: the change comes once it has ticked since the word.
  timespec told;
  clock_gettime(CLOCK_REALTIME, &told);
  ASSERT_TRUE(test_support::wait_until([&] {
    timespec now;
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now.tv_sec > told.tv_sec || (now.tv_sec == told.tv_sec && now.tv_nsec > told.tv_nsec);
  }));
  const std::string changed = session.file("favorites/Two.url");
  ASSERT_EQ(setxattr(changed.c_str(), "user.note", "x", 1, 0), 0);
  const std::string before = session.out();

  Shown undone = c.undo(session, daemon);
  EXPECT_EQ(undone.summary, "Restored 2 favorites");
  EXPECT_EQ(undone.body, "Left as they are: Two.url (changed since the drop)");
  expect_bookmark(changed, favorites[1].second, "Two");
  // Nothing of it on standard output; the next drop converts them again, to the same.
  session.drop({session.file("favorites")});
  EXPECT_EQ(daemon.next().summary, "Converted 2 favorites");
  EXPECT_EQ(session.quit(), 0);
  EXPECT_EQ(session.out().substr(0, before.size()), before);
  EXPECT_EQ(session.out().find("Switch(default)"), std::string::npos);
  for (const auto& [title, url] : favorites)
    expect_bookmark(session.file("favorites/" + title + ".url"), url, title);
}

TEST(Notify, UndoTurnsTheDropsBookmarksBackIntoFavoritesAndLeavesAChangedOneAlone) {
  const UndoCase cases[] = {
      {"the notification's Undo",
       [](Session&, NotificationDaemon& daemon) {
         daemon.choose_action();
         return daemon.next();
       }},
      {"the window's undo command, scripted",
       [](Session& session, NotificationDaemon& daemon) {
         session.send("_UND");
         return daemon.next();
       }},
  };
  for (const UndoCase& c : cases) expect_undo(c);
}

TEST(Notify, UndoGoesBackThroughTheSessionsDropsNewestFirst) {
  Session session;
  for (const char* name : {"first", "second"}) {
    std::filesystem::create_directories(session.file(name));
    write_file(session.file(name) + "/" + name + ".url",
               favorite_data(std::string("http://") + name + ".example.org/"));
  }
  NotificationDaemon daemon;
  ASSERT_TRUE(daemon.up()) << daemon.err();
  session.start();
  for (const char* name : {"first", "second"}) {
    session.drop({session.file(name)});
    EXPECT_EQ(daemon.next().summary, "Converted 1 favorite");
  }
  session.send("_UND");
  EXPECT_EQ(daemon.next().summary, "Restored 1 favorite");
  expect_untouched(session.file("second/second.url"), "http://second.example.org/");
  expect_bookmark(session.file("first/first.url"), "http://first.example.org/", "first");
  session.send("_UND");
  EXPECT_EQ(daemon.next().summary, "Restored 1 favorite");
  expect_untouched(session.file("first/first.url"), "http://first.example.org/");
  session.send("_UND");
  EXPECT_EQ(daemon.next().summary, "Nothing to undo");
  EXPECT_EQ(session.quit(), 0);
}

TEST(Notify, AFileOpenedFromTheDesktopAndRefusedForItsNameIsTold) {
  Session session;
  // A favorite by its content, as the desktop's type detection takes it, without the ending.
  write_file(session.file("News"), favorite_data("http://news.example.org/"));
  NotificationDaemon daemon;
  ASSERT_TRUE(daemon.up()) << daemon.err();
  session.start();
  auto opened = test_support::run({test_support::bin("nubrak-open"), "--app",
                                   "application/x-vnd.Tessmoor-Nubrak", session.file("News")});
  ASSERT_EQ(opened.exit_code, 0) << opened.err;
  EXPECT_EQ(daemon.next().summary, "Not converted: News does not end in .url");
  EXPECT_EQ(session.quit(), 0);
  EXPECT_EQ(session.out(), kStartTrace + "RefsReceived() \nref : News\n" + kRecordRefusesName +
                               kQuitTrace);
}

// A file's name is not ours to mark up: where the server renders markup in bodies, the
// name shows as written, and a name that is no UTF-8 still reaches the server, with the
// reason around it.
TEST(Notify, NamesReachTheServerAsTheyAreShown) {
  const std::string markup = "<b>x<b> & <img src=x.png> <a href=x>y<a>.url";
  const struct {
    const char* name;
    std::string leaf;
    const char* settings;  // dunst's: whether it renders markup
    std::string shown;     // the name in the body that arrives
  } cases[] = {
      {"markup, to a server that renders it", markup, "markup = full\n",
       "&lt;b&gt;x&lt;b&gt; &amp; &lt;img src=x.png&gt; &lt;a href=x&gt;y&lt;a&gt;.url"},
      {"markup, to a server that shows plain text", markup, "markup = no\n", markup},
      {"a name that is no UTF-8", "caf\xE9 \xFF.url", "markup = full\n",
       "caf\xEF\xBF\xBD \xEF\xBF\xBD.url"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session session;
    // No attribute holds 70000 bytes: the conversion fails and the body names the file.
    write_file(session.file(c.leaf), favorite_data("http://long.example.org/" + std::string(70000, 'a')));
    NotificationDaemon daemon("", c.settings);
    ASSERT_TRUE(daemon.up()) << daemon.err();
    session.start();
    session.drop({session.file(c.leaf)});
    Shown word = daemon.next();
    EXPECT_EQ(session.quit(), 0);
    EXPECT_EQ(word.summary, "No favorites converted");
    EXPECT_EQ(word.body,
              "1 could not be converted: the drive has no room for the attributes, or the "
              "address is too long (" + c.shown + ")");
    EXPECT_EQ(session.err().find("g_variant"), std::string::npos) << session.err();
  }
}

// A server that answers with an error is there: what it answered is said, once.
TEST(Notify, AServerThatAnswersWithAnErrorIsNamedForIt) {
  Session session;
  write_file(session.file("One.url"), favorite_data("http://one.example.org/"));
  write_file(session.file("Two.url"), favorite_data("http://two.example.org/"));
  test_support::Process notifier({bin("e2e-notifier")});
  ASSERT_TRUE(test_support::wait_until([&] { return notifier.out() == "ready\n"; }))
      << notifier.err();
  session.start();
  session.drop({session.file("One.url")});
  session.drop({session.file("Two.url")});
  const std::string said =
      "the notification daemon answered with the error "
      "org.freedesktop.Notifications.Error.Paused (notifications are paused)";
  EXPECT_TRUE(test_support::wait_until([&] {
    return notifier.out() == "ready\nNotify Converted 1 favorite\nNotify Converted 1 favorite\n";
  })) << notifier.out();
  EXPECT_TRUE(test_support::wait_until(
      [&] { return session.err().find(said) != std::string::npos; }))
      << session.err();
  EXPECT_EQ(session.quit(), 0);
  const std::string err = session.err();
  EXPECT_NE(err.find(said), std::string::npos) << err;
  EXPECT_EQ(err.find(said), err.rfind(said)) << err;
  EXPECT_EQ(err.find("no notification daemon answers"), std::string::npos) << err;
}

// One drive or file that refuses a conversion, made real; false when this machine cannot.
struct Refusal {
  const char* name;
  std::function<bool(const std::string& folder, std::string* why)> make;
  std::function<void(const std::string& folder)> undo;
  const char* reason;
};

bool mounted(int result, std::string* why) {
  if (result != 0) *why = std::strerror(errno);
  return result == 0;
}

// A file system that keeps no extended attributes at all, as a FAT stick.
bool make_ramfs(const std::string& folder, std::string* why) {
  return mounted(mount("none", folder.c_str(), "ramfs", 0, nullptr), why);
}

bool make_read_only_mount(const std::string& folder, std::string* why) {
  return mounted(mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr), why) &&
         mounted(mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr),
                 why);
}

void unmount(const std::string& folder) { umount2(folder.c_str(), MNT_DETACH); }

// Immutable: refused for writing even to root, which ignores file modes.
bool set_immutable(const std::string& path, bool on, std::string* why) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return mounted(-1, why);
  int flags = 0;
  int result = ioctl(fd, FS_IOC_GETFLAGS, &flags);
  if (result == 0) {
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    result = ioctl(fd, FS_IOC_SETFLAGS, &flags);
  }
  if (result != 0) *why = std::strerror(errno);
  close(fd);
  return result == 0;
}

void expect_refusal(const Refusal& refusal) {
  SCOPED_TRACE(refusal.name);
  Session session;
  const std::string folder = session.file("drive");
  std::filesystem::create_directories(folder);
  // The favorites go in first where the refusal is the drive's: a read-only mount shows
  // what was there.
  const bool drive_first = std::string(refusal.name) == "a drive without attributes";
  std::string why;
  if (drive_first && !refusal.make(folder, &why)) GTEST_SKIP() << refusal.name << ": " << why;
  write_file(folder + "/One.url", favorite_data("http://one.example.org/"));
  write_file(folder + "/Two.url", favorite_data("http://two.example.org/"));
  if (!drive_first && !refusal.make(folder, &why)) GTEST_SKIP() << refusal.name << ": " << why;

  NotificationDaemon daemon;
  ASSERT_TRUE(daemon.up()) << daemon.err();
  session.start();
  session.drop({folder + "/One.url", folder + "/Two.url"});
  Shown word = daemon.next();
  EXPECT_EQ(session.quit(), 0);
  refusal.undo(folder);
  EXPECT_EQ(word.summary, "No favorites converted");
  EXPECT_EQ(word.body, std::string("2 could not be converted: ") + refusal.reason +
                           " (One.url and 1 other)");
}

TEST(Notify, ARefusedConversionNamesItsReason) {
  const Refusal refusals[] = {
      {"a drive without attributes", make_ramfs, unmount,
       "the drive keeps no file attributes, as FAT drives do"},
      {"a read-only drive", make_read_only_mount, unmount, "the drive is read-only"},
      {"read-only files",
       [](const std::string& folder, std::string* why) {
         return set_immutable(folder + "/One.url", true, why) &&
                set_immutable(folder + "/Two.url", true, why);
       },
       [](const std::string& folder) {
         std::string ignored;
         set_immutable(folder + "/One.url", false, &ignored);
         set_immutable(folder + "/Two.url", false, &ignored);
       },
       "the file is read-only"},
  };
  for (const Refusal& refusal : refusals) expect_refusal(refusal);
}

}  // namespace
}  // namespace e2e
