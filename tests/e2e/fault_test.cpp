// The walk on engines that fail under it: a read-only mount, a file system without
// attributes, too few descriptors, and the session bus going away.
#include <sys/mount.h>
#include <sys/resource.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "support/Descriptor.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using test_support::open_descriptors;
using test_support::write_file;

// A mount seen only by this test process and what it starts (each test runs in a process
// of its own); taken off again at the end, so the test's folder can go.
class PrivateMount {
 public:
  // False (with the reason in `why`) where mounts cannot be made: only root can.
  static bool Possible(std::string* why) {
    if (geteuid() != 0) {
      *why = "mounts need root";
      return false;
    }
    static const int made = [] {
      if (unshare(CLONE_NEWNS) != 0) return errno;
      return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 ? 0 : errno;
    }();
    if (made != 0) *why = std::string("no private mount namespace: ") + strerror(made);
    return made == 0;
  }

  // `folder` again, read-only.
  static PrivateMount ReadOnly(const std::string& folder) {
    PrivateMount m(folder);
    EXPECT_EQ(mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr), 0) << strerror(errno);
    EXPECT_EQ(mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
        << strerror(errno);
    return m;
  }

  // A ramfs over `folder`: files without extended attributes of any kind.
  static PrivateMount WithoutAttributes(const std::string& folder) {
    PrivateMount m(folder);
    EXPECT_EQ(mount("none", folder.c_str(), "ramfs", 0, nullptr), 0) << strerror(errno);
    return m;
  }

  PrivateMount(PrivateMount&& other) noexcept : folder_(std::move(other.folder_)) {
    other.folder_.clear();
  }
  ~PrivateMount() {
    if (!folder_.empty()) umount2(folder_.c_str(), MNT_DETACH);
  }

 private:
  explicit PrivateMount(std::string folder) : folder_(std::move(folder)) {}
  std::string folder_;
};

TEST(Faults, AFavoriteOnAReadOnlyMountIsLeftAloneAndTheWalkGoesOn) {
  std::string why;
  if (!PrivateMount::Possible(&why)) GTEST_SKIP() << why;
  Session session;
  fs::create_directories(session.file("ro"));
  make_favorite(session.file("ro/News.url"), "http://news.example.org/");
  make_favorite(session.file("after.url"), "http://after.example.org/");
  PrivateMount ro = PrivateMount::ReadOnly(session.file("ro"));
  session.start();

  session.drop({session.file("ro"), session.file("after.url")});
  EXPECT_EQ(session.quit(), 0);
  // The read-only check passes, the record's own opening fails; its code has no row.
  EXPECT_EQ(session.out(),
            kStartTrace + kMessage + "crawl()\nIsDirectory\ncrawl()\nIsFile\n" +
                "Nubrak_bookmark()\nSetTo() IN\nCould not ie_file.SetTo(ref)~Nubrak_bookmark()\n" +
                converted("after", "http://after.example.org/") + kQuitTrace);
  expect_untouched(session.file("ro/News.url"), "http://news.example.org/");
  expect_bookmark(session.file("after.url"), "http://after.example.org/", "after");
}

TEST(Faults, AFileSystemWithoutAttributesLeavesTheFavoriteAsItWasAndTheWalkGoesOn) {
  std::string why;
  if (!PrivateMount::Possible(&why)) GTEST_SKIP() << why;
  Session session;
  fs::create_directories(session.file("plain"));
  PrivateMount plain = PrivateMount::WithoutAttributes(session.file("plain"));
  make_favorite(session.file("plain/News.url"), "http://news.example.org/");
  make_favorite(session.file("after.url"), "http://after.example.org/");
  session.start();

  session.drop({session.file("plain/News.url"), session.file("after.url")});
  EXPECT_EQ(session.quit(), 0);
  // No type can be read (a code with no row), so the name decides; the first attribute
  // write fails and nothing else is tried.
  EXPECT_EQ(session.out(),
            kStartTrace + kMessage + "crawl()\nIsFile\nNubrak_bookmark()\nSetTo() IN\n" +
                "Could not GetType() extract_title(): 'News'\n" +
                "extract_url() IN: 'http://news.example.org/'\nextract_url() OUT\nSetTo() OUT\n" +
                "convert(): Writing the META:url attribute: \n written_bytes != Length+1.\n" +
                "~Nubrak_bookmark()\n" + converted("after", "http://after.example.org/") +
                kQuitTrace);
  EXPECT_EQ(test_support::read_file(session.file("plain/News.url")),
            favorite_data("http://news.example.org/"));
  expect_bookmark(session.file("after.url"), "http://after.example.org/", "after");
}

TEST(Faults, TooFewDescriptorsEndTheWalkAsAFolderThatCannotBeOpenedAndNoneIsLeaked) {
#ifdef __SANITIZE_ADDRESS__
  // UBSan's type checks probe memory through a pipe of their own: with no descriptor
  // left they report every object as broken.
  GTEST_SKIP() << "the sanitizers need descriptors of their own";
#endif
  Session session;
  fs::create_directories(session.file("flat"));
  for (int i = 0; i < 100; ++i)
    make_favorite(session.file("flat/f" + std::to_string(i) + ".url"), "http://example.org/");
  std::string deep = session.file("deep");
  for (int i = 0; i < 40; ++i) deep += "/d";
  fs::create_directories(deep);
  make_favorite(deep + "/bottom.url", "http://bottom.example.org/");
  session.start();

  // Room for a few more than the program holds now and the reserve it keeps for the bus
  // and the display: enough for a walk of one folder.
  const int held = open_descriptors(session.pid());
  const auto room = static_cast<rlim_t>(held + platform::kDescriptorReserve + 8);
  const rlimit limit{room, room};
  ASSERT_EQ(prlimit(session.pid(), RLIMIT_NOFILE, &limit, nullptr), 0) << strerror(errno);

  // A hundred favorites, each opened twice, walk within that room: nothing stays open.
  session.drop({session.file("flat")});
  ASSERT_TRUE(test_support::wait_until(
      [&] { return session.list().find("\"Idle.\"") != std::string::npos; }));
  EXPECT_EQ(open_descriptors(session.pid()), held);
  for (int i = 0; i < 100; ++i)
    expect_bookmark(session.file("flat/f" + std::to_string(i) + ".url"), "http://example.org/",
                    "f" + std::to_string(i));

  // Each level of a deep walk holds its folder open; where only the reserve is left, the
  // folder cannot be opened, and the bus calls of the alert and the quit still can be
  // made: each new caller is checked with a call of the program's own.
  session.drop({session.file("deep")});
  Alert alert = session.next_alert();
  EXPECT_EQ(alert.rest, error_alert("Error\n\ndir.SetTo(&entry) != B_OK"));
  EXPECT_LE(open_descriptors(session.pid()) + platform::kDescriptorReserve, static_cast<int>(room));
  session.press(alert, 0);
  EXPECT_EQ(session.wait_exit(), 0) << session.err();
  const std::string out = session.out();
  EXPECT_TRUE(out.ends_with("crawl()\nIsDirectory\nwindow destructor\n")) << out;
  EXPECT_EQ(out.find("bottom"), std::string::npos);
  expect_untouched(deep + "/bottom.url", "http://bottom.example.org/");
  // The open folders were let go on the way out: the position file could be written.
  EXPECT_TRUE(test_support::exists(session.position_file()));
}

TEST(Faults, TheSessionBusGoingAwayDuringAWalkLetsTheWalkFinish) {
  Session session;
  constexpr int kCount = 3000;
  fs::create_directories(session.file("walk"));
  for (int i = 0; i < kCount; ++i)
    make_favorite(session.file("walk/f" + std::to_string(i) + ".url"), "http://example.org/");
  session.start();
  // The drop is handed over before the bus goes; the walk is then under way.
  session.drop({session.file("walk")});
  session.end_bus();
  EXPECT_EQ(session.wait_exit(), 0) << session.err();
  for (int i = 0; i < kCount; ++i)
    expect_bookmark(session.file("walk/f" + std::to_string(i) + ".url"), "http://example.org/",
                    "f" + std::to_string(i));
  EXPECT_TRUE(session.out().ends_with("convert(): ~Nubrak_bookmark()\nwindow destructor\n"));
  EXPECT_TRUE(test_support::exists(session.position_file()));
}

}  // namespace
}  // namespace e2e
