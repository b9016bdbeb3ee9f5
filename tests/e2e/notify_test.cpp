// The word on each drop: a desktop notification, read back from a real notification daemon
// (dunst, on a screen of its own) on the program's session bus.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace e2e {
namespace {

using test_support::write_file;

const std::string kBookmarkType = "application/x-vnd.Be-bookmark";

struct Shown {
  std::string app, summary, body, icon;
};

// dunst with a configuration of its own (`settings` in its [global] section), printing
// every notification it shows with its body as it arrived.
class NotificationDaemon {
 public:
  explicit NotificationDaemon(const std::string& settings = "") {
    write_file(dir_ / "dunstrc", "[global]\n" + settings);
    daemon_ = std::make_unique<test_support::Process>(
        std::vector<std::string>{"dunst", "-config", dir_ / "dunstrc", "-print"});
    up_ = test_support::wait_until(
        [&] { return test_support::name_has_owner("org.freedesktop.Notifications"); });
  }

  bool up() const { return up_; }
  std::string err() const { return daemon_->err(); }

  // What it has shown so far, oldest first.
  std::vector<Shown> shown() const {
    std::vector<Shown> all;
    for (const std::string& line : test_support::lines_of(daemon_->out())) {
      auto field = [&](const char* name, std::string* into) {
        const std::string start = std::string("\t") + name + ": '";
        if (line.rfind(start, 0) != 0 || line.back() != '\'') return;
        *into = line.substr(start.size(), line.size() - start.size() - 1);
      };
      if (line == "{") all.emplace_back();
      if (all.empty()) continue;
      field("appname", &all.back().app);
      field("summary", &all.back().summary);
      field("body", &all.back().body);
      field("icon", &all.back().icon);
    }
    return all;
  }

  // Waits for the next notification; an empty one when none came.
  Shown next() {
    Shown found;
    bool came = test_support::wait_until([&] {
      std::vector<Shown> all = shown();
      if (all.size() <= seen_ || (all.back().body.empty() && all.back().summary.empty())) return false;
      found = all[seen_];
      return true;
    });
    if (came) ++seen_;
    return found;
  }

 private:
  test_support::VirtualScreen screen_;
  test_support::TempDir dir_;
  std::unique_ptr<test_support::Process> daemon_;
  bool up_ = false;
  size_t seen_ = 0;
};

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
    NotificationDaemon daemon(c.settings);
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
