// Quit signals and the trace in a file: a logout, Ctrl-C or kill ends the program the way
// "Quit" does, and a file holds every line a terminal would have shown.
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "e2e_fixture.h"

namespace e2e {
namespace {

using test_support::write_file;

// The position file's point, or nothing when there is no readable one.
std::optional<BPoint> stored_position(const Session& session) {
  if (!test_support::exists(session.position_file())) return std::nullopt;
  std::string data = test_support::read_file(session.position_file());
  BMessage message;
  BPoint point;
  if (message.Unflatten(data.data(), static_cast<ssize_t>(data.size())) != B_OK ||
      message.FindPoint("winloc", &point) != B_OK)
    return std::nullopt;
  return point;
}

TEST(Signals, EachQuitSignalEndsTheProgramAsQuitDoesWithTheWholeTrace) {
  for (int number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(number));
    Session session;
    write_file(session.file("News.url"), favorite_data("http://news.example.org/"));
    session.start();
    session.drop({session.file("News.url")});
    const std::string shown =
        kStartTrace + kMessage + converted("News", "http://news.example.org/");
    // Idle again: what was printed is in the file already, not waiting for the end.
    EXPECT_TRUE(test_support::wait_until([&] { return session.out() == shown; }))
        << session.out();

    session.signal(number);
    EXPECT_EQ(session.wait_exit(), 0) << session.err();
    EXPECT_EQ(session.out(), shown + "window destructor\n");
    // Nothing but, where no notification daemon can be started, the one line saying so.
    std::string err = session.err();
    if (err.rfind("nubrak: no notification daemon answers", 0) == 0) err.erase(0, err.find('\n') + 1);
    EXPECT_EQ(err, "");
    EXPECT_TRUE(stored_position(session).has_value());
    expect_bookmark(session.file("News.url"), "http://news.example.org/", "News");
  }
}

TEST(Signals, AWalkInProgressEndsAfterTheFavoriteInHand) {
  Session session;
  constexpr int kCount = 4000;
  std::vector<std::string> paths;
  for (int i = 0; i < kCount; ++i) {
    paths.push_back(session.file("walk/f" + std::to_string(i) + ".url"));
    if (i == 0) std::filesystem::create_directories(session.file("walk"));
    write_file(paths.back(), favorite_data("http://example.org/" + std::to_string(i)));
  }
  session.start();
  session.drop({session.file("walk")});
  ASSERT_TRUE(test_support::wait_until([&] {
    for (const std::string& path : paths)
      if (attribute(path, "META:url")) return true;
    return false;
  }));
  session.signal(SIGTERM);
  EXPECT_EQ(session.wait_exit(), 0) << session.err();

  int converted = 0;
  for (int i = 0; i < kCount; ++i) {
    SCOPED_TRACE(paths[i]);
    const std::string url = "http://example.org/" + std::to_string(i);
    if (attribute(paths[i], "META:url")) {
      ++converted;
      expect_bookmark(paths[i], url, "f" + std::to_string(i));
    } else {
      expect_untouched(paths[i], url);
    }
  }
  EXPECT_LT(converted, kCount) << "the walk was not cut short";
  const std::string out = session.out();
  // Every conversion begun was ended, and the window's end came right after one.
  size_t begun = 0;
  for (size_t at = 0; (at = out.find("convert(): ", at)) != std::string::npos; ++at) ++begun;
  EXPECT_EQ(begun, static_cast<size_t>(converted));
  EXPECT_TRUE(out.ends_with("convert(): ~Nubrak_bookmark()\nwindow destructor\n"))
      << out.substr(out.size() > 300 ? out.size() - 300 : 0);
  EXPECT_TRUE(stored_position(session).has_value());
}

TEST(Signals, ASecondSignalEndsTheProgramAtOnceWithTheTraceSoFar) {
  Session session;
  std::filesystem::create_symlink("elsewhere", session.file("link"));
  session.start();
  session.drop({session.file("link")});
  // The window waits for the link's answer and cannot end yet.
  session.next_alert();
  session.signal(SIGTERM);
  // Apart, or the kernel folds the two into one.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  session.signal(SIGTERM);
  EXPECT_EQ(session.wait_exit(), 128 + SIGTERM);
  EXPECT_EQ(session.out(), kStartTrace + kMessage + "crawl()\nIsSymLink\n");
}

}  // namespace
}  // namespace e2e
