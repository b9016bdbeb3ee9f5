// Walks of trees that a path cannot reach whole, that change while they are walked, or
// whose entries are replaced between the walk's look and the record's open.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using test_support::write_file;

// A descriptor the test owns.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  Fd(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

Fd open_folder(int at, const std::string& name) {
  return Fd(openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

void write_at(int at, const std::string& name, const std::string& data) {
  Fd fd(openat(at, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  ASSERT_GE(fd.get(), 0) << name;
  ASSERT_EQ(write(fd.get(), data.data(), data.size()), static_cast<ssize_t>(data.size()));
}

std::optional<std::string> attribute_at(int fd, const std::string& name) {
  std::string key = "user.haiku." + name;
  ssize_t size = fgetxattr(fd, key.c_str(), nullptr, 0);
  if (size < 0) return std::nullopt;
  std::string value(static_cast<size_t>(size), '\0');
  size = fgetxattr(fd, key.c_str(), value.data(), value.size());
  if (size < 0) return std::nullopt;
  value.resize(static_cast<size_t>(size));
  return value;
}

// The trace of a walk of the folder `name` in `at`, as it yields its entries: folders,
// favorites named TITLE.url holding http://example.org/TITLE, and pipes.
std::string expected_walk_at(int at, const std::string& name) {
  struct stat st;
  if (fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return "(gone)";
  if (S_ISFIFO(st.st_mode)) return "crawl()\n";
  if (!S_ISDIR(st.st_mode)) {
    std::string title = name.substr(0, name.size() - 4);
    return converted(title, "http://example.org/" + title);
  }
  std::string trace = "crawl()\nIsDirectory\n";
  Fd folder = open_folder(at, name);
  DIR* dir = fdopendir(dup(folder.get()));
  while (dirent* entry = readdir(dir)) {
    std::string child = entry->d_name;
    if (child == "." || child == "..") continue;
    trace += expected_walk_at(folder.get(), child);
  }
  closedir(dir);
  return trace;
}

void expect_converted_at(int at, const std::string& name) {
  SCOPED_TRACE(name);
  Fd fd(openat(at, name.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_GE(fd.get(), 0);
  std::string title = name.substr(0, name.size() - 4);
  EXPECT_EQ(attribute_at(fd.get(), "META:url"), string_attribute("http://example.org/" + title));
  EXPECT_EQ(attribute_at(fd.get(), "META:title"), string_attribute(title));
  EXPECT_EQ(attribute_at(fd.get(), "BEOS:TYPE"), mime_attribute("application/x-vnd.Be-bookmark"));
  struct stat st;
  ASSERT_EQ(fstat(fd.get(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
}

std::string favorite_of(const std::string& title) {
  return favorite_data("http://example.org/" + title);
}

TEST(Walk, ATreeDeeperThanAPathCanNameIsConvertedWhole) {
  Session session;
  // Two bytes a level: the bottom lies well past PATH_MAX. Each level holds one folder
  // more than the soft descriptor limit the program starts with allows.
  const int kDepth = PATH_MAX / 2 + 200;
  const rlim_t kSoftLimit = 256;
  std::vector<Fd> levels;
  levels.push_back(open_folder(AT_FDCWD, session.files()));
  ASSERT_EQ(mkdirat(levels.back().get(), "d", 0755), 0);
  levels.push_back(open_folder(levels.back().get(), "d"));
  std::vector<int> with_favorite = {0, 1, kDepth / 2, kDepth - 2, kDepth - 1};
  for (int level = 0; level < kDepth; ++level) {
    int at = levels.back().get();
    if (std::find(with_favorite.begin(), with_favorite.end(), level) != with_favorite.end())
      write_at(at, "f" + std::to_string(level) + ".url", favorite_of("f" + std::to_string(level)));
    if (level + 1 < kDepth) {
      ASSERT_EQ(mkdirat(at, "d", 0755), 0);
      levels.push_back(open_folder(at, "d"));
    }
  }
  std::string expected = expected_walk_at(levels[0].get(), "d");
  levels.clear();  // the test's own descriptors would not fit the lowered limit

  // The program inherits a low soft limit; a walk this deep needs the hard one.
  struct rlimit limit;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  ASSERT_GT(limit.rlim_max, static_cast<rlim_t>(2 * kDepth + 200)) << "hard limit too low";
  struct rlimit lowered = {kSoftLimit, limit.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  session.start();
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);

  session.drop({session.file("d")});
  EXPECT_EQ(session.quit(), 0);
  EXPECT_EQ(session.out(), kStartTrace + kMessage + expected + kQuitTrace);
  Fd level_fd = open_folder(AT_FDCWD, session.file("d"));
  for (int level = 0; level < kDepth; ++level) {
    if (std::find(with_favorite.begin(), with_favorite.end(), level) != with_favorite.end())
      expect_converted_at(level_fd.get(), "f" + std::to_string(level) + ".url");
    if (level + 1 < kDepth) level_fd = open_folder(level_fd.get(), "d");
  }
}

TEST(Walk, FoldersRenamedDuringTheWalkAreWalkedOnFromWhereTheyAre) {
  Session session;
  // Two folders, each with an entry whose alert holds the walk: at the first alert, both
  // the dropped folder and the one being walked get new names.
  for (const char* folder : {"top/a", "top/b"}) {
    fs::create_directories(session.file(folder));
    ASSERT_EQ(mkfifo((session.file(folder) + "/pipe").c_str(), 0644), 0);
  }
  write_file(session.file("top/a/one.url"), favorite_of("one"));
  write_file(session.file("top/b/two.url"), favorite_of("two"));
  std::string expected = expected_walk_at(AT_FDCWD, session.file("top"));
  session.start();

  session.drop({session.file("top")});
  Alert first = session.next_alert();
  std::string walked = first.rest.find("/top/a/pipe") != std::string::npos ? "a" : "b";
  std::string other = walked == "a" ? "b" : "a";
  fs::rename(session.file("top/" + walked), session.file("top/" + walked + "-renamed"));
  fs::rename(session.file("top"), session.file("moved"));
  session.press(first, 0);
  // Shown with the path its folder had when the walk opened it.
  Alert second = session.next_alert();
  EXPECT_NE(second.rest.find("/top/" + other + "/pipe"), std::string::npos) << second.rest;
  session.press(second, 0);
  EXPECT_EQ(session.quit(), 0);

  EXPECT_EQ(session.out(), kStartTrace + kMessage + expected + kQuitTrace);
  Fd moved = open_folder(AT_FDCWD, session.file("moved"));
  for (const char* folder : {"a", "b"}) {
    std::string name = folder == walked ? walked + "-renamed" : std::string(folder);
    Fd inner = open_folder(moved.get(), name);
    expect_converted_at(inner.get(), folder == std::string("a") ? "one.url" : "two.url");
  }
}

// Someone who can write into a dropped folder puts a link to the user's file, or that file
// itself (`how`, a shim setting to be given the file), in the place of a favorite of the
// dropped folder; the shim setting `when` says when. `conversion` is what the walk makes of
// the favorite: the user's file stays as it was.
void expect_swap_leaves_the_users_file(const std::string& when, const std::string& how,
                                       const std::string& conversion) {
  Session session;
  fs::create_directory(session.file("dropped"));
  write_file(session.file("dropped/swapped.url"), favorite_of("swapped"));
  write_file(session.file("precious.txt"), "the user's own data\n");
  write_file(session.file("after.url"), favorite_of("after"));
  session.program_env =
      swap_shim({"NUBRAK_TEST_SWAP_NAME=swapped.url", when, how + session.file("precious.txt")});
  session.start();

  session.drop({session.file("dropped"), session.file("after.url")});
  EXPECT_EQ(session.quit(), 0);
  EXPECT_EQ(session.out(), kStartTrace + kMessage + "crawl()\nIsDirectory\n" + conversion +
                               converted("after", "http://example.org/after") + kQuitTrace);
  EXPECT_EQ(attribute(session.file("dropped/swapped.url"), "META:url"), std::nullopt);
  EXPECT_EQ(attribute(session.file("dropped/swapped.url"), "BEOS:TYPE"), std::nullopt);
  EXPECT_EQ(test_support::read_file(session.file("dropped/swapped.url")), "the user's own data\n");
}

// Where the listing gives no kind (some file systems give none), the walk looks at an entry
// before anything opens it. An entry replaced between that look and the open is left
// alone, and so is what now stands in its place: the record's open fails as for a file
// that cannot be opened.
TEST(Walk, AnEntryReplacedBeforeTheRecordOpensItIsNotConverted) {
  struct Case {
    const char* how;
    const char* setting;
    const char* refusal;  // what the record's open reports
  };
  const Case cases[] = {
      // Refused to follow the link: B_LINK_LIMIT, which the trace names with no text.
      {"by a link", "NUBRAK_TEST_SWAP_LINK=", "Could not ie_file.SetTo(ref)"},
      {"by another file", "NUBRAK_TEST_SWAP_FILE=", "Could not ie_file.SetTo(ref)B_ENTRY_NOT_FOUND \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    expect_swap_leaves_the_users_file("NUBRAK_TEST_KIND_UNLISTED=1", c.setting,
                                      std::string("crawl()\nIsFile\nNubrak_bookmark()\nSetTo() IN\n") + c.refusal +
                                          "~Nubrak_bookmark()\n");
  }
}

// A file the listing calls a file is looked at through the descriptor the walk goes on to
// use: replaced right after, it is still the favorite that was looked at that is converted
// (gone from the folder now), never what took its place.
TEST(Walk, AnEntryReplacedAfterTheWalkLookedAtItLeavesWhatTookItsPlaceAlone) {
  for (const char* setting : {"NUBRAK_TEST_SWAP_LINK=", "NUBRAK_TEST_SWAP_FILE="}) {
    SCOPED_TRACE(setting);
    expect_swap_leaves_the_users_file("NUBRAK_TEST_SWAP_AFTER=1", setting,
                                      converted("swapped", "http://example.org/swapped"));
  }
}

// A folder replaced by a link after its listing saw it is not entered: the walk would go
// where the user never agreed to. It is a folder that cannot be opened.
TEST(Walk, AFolderReplacedByALinkBeforeItIsOpenedIsNotEntered) {
  Session session;
  fs::create_directories(session.file("top/listed"));
  write_file(session.file("top/listed/inside.url"), favorite_of("inside"));
  fs::create_directory(session.file("private"));
  write_file(session.file("private/own.url"), favorite_of("own"));
  session.program_env = swap_shim({"NUBRAK_TEST_SWAP_NAME=listed", "NUBRAK_TEST_SWAP_FOLDER=1",
                                   "NUBRAK_TEST_SWAP_LINK=" + session.file("private")});
  session.start();

  session.drop({session.file("top")});
  Alert alert = session.next_alert();
  EXPECT_EQ(alert.rest, error_alert("Error\n\ndir.SetTo(&entry) != B_OK"));
  session.press(alert, 0);
  EXPECT_EQ(session.wait_exit(), 0);
  EXPECT_EQ(session.out(), kStartTrace + kMessage + "crawl()\nIsDirectory\ncrawl()\nIsDirectory\nwindow destructor\n");
  EXPECT_EQ(attribute(session.file("private/own.url"), "META:url"), std::nullopt);
  EXPECT_EQ(test_support::read_file(session.file("private/own.url")), favorite_of("own"));
}

}  // namespace
}  // namespace e2e
