// Quit signals and the trace in a file: a logout, Ctrl-C or kill ends the program the way
// "Quit" does, and a file holds every line a terminal would have shown.
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace e2e {
namespace {

using test_support::write_file;

// Whether the signal `number`, sent to the process `pid`, still waits to be taken.
bool signal_pending(pid_t pid, int number) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("ShdPnd:", 0) == 0)
      return (std::stoull(line.substr(7), nullptr, 16) >> (number - 1)) & 1;
  return false;
}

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
  std::filesystem::create_directory(session.file("held"));
  // The window hangs in the folder's open, as on a mount that stopped answering.
  const std::string mark = session.file("holding");
  session.program_env = swap_shim({"NUBRAK_TEST_HOLD_NAME=held", "NUBRAK_TEST_HOLD_MARK=" + mark});
  session.start();
  session.drop({session.file("held")});
  ASSERT_TRUE(test_support::wait_until([&] { return test_support::exists(mark); }));
  const std::string held = kStartTrace + kMessage + "crawl()\nIsDirectory\n";
  session.signal(SIGTERM);
  // The first taken before the second is sent, or the kernel folds the two into one.
  ASSERT_TRUE(test_support::wait_until([&] { return !signal_pending(session.pid(), SIGTERM); }));
  session.signal(SIGTERM);
  EXPECT_EQ(session.wait_exit(), 128 + SIGTERM);
  EXPECT_EQ(session.out(), held);
}

// Nobody is left to answer an alert once the program is told to end: each is answered
// with its cancelling button, and the program ends as "Quit" would, with its whole trace
// and its position. What a user would have seen answering the alert and quitting.
struct AlertCase {
  const char* name;
  const char* drop;  // the entry dropped, or null for the About alert
  std::string trace;  // between the start's trace and the window's end
};

void make_alert_files(const Session& session) {
  std::filesystem::create_symlink("News.url", session.file("link"));
  write_file(session.file("News.url"), favorite_data("http://news.example.org/"));
  ASSERT_EQ(mkfifo(session.file("pipe").c_str(), 0600), 0);
}

std::vector<AlertCase> alert_cases() {
  return {
      {"the link question, as Skip", "link", kMessage + "crawl()\nIsSymLink\n"},
      {"an error alert", "pipe", kMessage + "crawl()\n"},
      {"the About alert", nullptr, kMessage},
  };
}

// Ends the program in some way while `case_`'s alert is open; returns its exit code.
using Ending = std::function<int(Session&)>;

void expect_alert_ends(const AlertCase& case_, Session& session, const Ending& end) {
  SCOPED_TRACE(case_.name);
  session.start();
  if (case_.drop != nullptr)
    session.drop({session.file(case_.drop)});
  else
    session.send("abou");
  session.next_alert();
  EXPECT_EQ(end(session), 0) << session.err();
  EXPECT_EQ(session.out(), kStartTrace + case_.trace + "window destructor\n");
  EXPECT_TRUE(stored_position(session).has_value());
  expect_untouched(session.file("News.url"), "http://news.example.org/");
}

TEST(Signals, ASignalWhileAnAlertIsOpenAnswersItAsCancelledAndEnds) {
  for (int number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(number));
    for (const AlertCase& case_ : alert_cases()) {
      Session session;
      make_alert_files(session);
      expect_alert_ends(case_, session, [&](Session& s) {
        s.signal(number);
        return s.wait_exit();
      });
    }
  }
}

TEST(Signals, TheSessionBusGoingAwayWhileAnAlertIsOpenEndsTheProgram) {
  for (const AlertCase& case_ : alert_cases()) {
    Session session;
    make_alert_files(session);
    expect_alert_ends(case_, session, [](Session& s) {
      s.end_bus();
      return s.wait_exit();
    });
  }
}

}  // namespace
}  // namespace e2e
