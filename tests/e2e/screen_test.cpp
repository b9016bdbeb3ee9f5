// The built program with its window on an X server: the same trace and the same
// scripting as headless, and the position it remembers is the window's real one.
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace e2e {
namespace {

// The window's left-top on the screen, by the X server's word.
std::pair<int, int> window_position(const std::string& display) {
  const test_support::WindowGeometry where =
      test_support::window_geometry({"-display", display, "-name", "Nubrak"});
  return {where.left, where.top};
}

std::pair<float, float> stored_position(const std::string& path) {
  std::string data = test_support::read_file(path);
  BMessage message;
  BPoint point(-1, -1);
  if (message.Unflatten(data.data(), static_cast<ssize_t>(data.size())) == B_OK)
    message.FindPoint("winloc", &point);
  return {point.x, point.y};
}

TEST(OnScreen, TheWindowWalksDropsAndRemembersWhereItWasMoved) {
  test_support::VirtualScreen screen;
  Session session(false, true);
  BMessage position;
  position.AddPoint("winloc", BPoint(200, 150));
  std::vector<uint8> flat = position.Flatten();
  test_support::write_file(session.position_file(), std::string(flat.begin(), flat.end()));
  test_support::write_file(session.file("News.url"), favorite_data("http://news.example.org/"));
  std::filesystem::create_symlink("News.url", session.file("link"));
  session.start();

  std::string listed = session.list();
  EXPECT_EQ(listed.rfind("window 0 \"Nubrak\" frame 200 150 ", 0), 0u) << listed;
  EXPECT_NE(listed.find("  control 2 \"Quit\" 'quit'\n"), std::string::npos) << listed;
  EXPECT_TRUE(test_support::wait_until(
      [&] { return window_position(screen.display()) == std::make_pair(200, 150); }));

  session.drop({session.file("link")});
  Alert question = session.next_alert();
  EXPECT_EQ(question.rest, link_alert(session.file("link")));
  session.press(question, 1);

  // Moved by someone else than the program: what it stores is where the window is.
  // The search reads every window's name, and fails on one that goes while it reads (the
  // alert just answered): then it is asked again.
  RunResult moved;
  ASSERT_TRUE(test_support::wait_until([&] {
    moved = test_support::run({"xdotool", "search", "--name", "^Nubrak$", "windowmove", "%@",
                               "333", "222"});
    return moved.exit_code == 0;
  })) << moved.err;
  ASSERT_TRUE(test_support::wait_until(
      [&] { return session.list().rfind("window 0 \"Nubrak\" frame 333 222 ", 0) == 0; }))
      << session.list();
  EXPECT_EQ(session.quit(), 0);

  EXPECT_EQ(session.out(), kStartTrace + kMessage + "crawl()\nIsSymLink\n" +
                               converted("News", "http://news.example.org/") + kQuitTrace);
  expect_bookmark(session.file("News.url"), "http://news.example.org/", "News");
  EXPECT_EQ(stored_position(session.position_file()), std::make_pair(333.0f, 222.0f));
}

// The alert on screen goes as it does headless: answered as Skip, and the program ends
// where it was, as on "Quit".
TEST(OnScreen, ASignalWhileTheLinkQuestionIsOpenAnswersSkipAndEnds) {
  test_support::VirtualScreen screen;
  Session session(false, true);
  test_support::write_file(session.file("News.url"), favorite_data("http://news.example.org/"));
  std::filesystem::create_symlink("News.url", session.file("link"));
  session.start();
  session.drop({session.file("link")});
  session.next_alert();
  session.signal(SIGTERM);
  EXPECT_EQ(session.wait_exit(), 0) << session.err();
  EXPECT_EQ(session.out(), kStartTrace + kMessage + "crawl()\nIsSymLink\nwindow destructor\n");
  expect_untouched(session.file("News.url"), "http://news.example.org/");
  EXPECT_EQ(stored_position(session.position_file()), std::make_pair(100.0f, 100.0f));
}

}  // namespace
}  // namespace e2e
