// Open requests to the built program: favorites handed to the browser, in order.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include <string>
#include <vector>

#include "support/BusName.h"
#include "e2e_fixture.h"

namespace e2e {
namespace {

using test_support::read_file;
using test_support::write_file;

// Goes to nubrak-open as its --app argument, so every request made here is addressed to this one
// application.
constexpr char kSignature[] = "application/x-vnd.Tessmoor-Nubrak";

// The trace expected for one favorite that is opened. Each block ends with the record's destructor
// line, so blocks joined in order also check that one record is gone before the next reference is
// looked at. Pass `typed` as true for a file that was given a type with set_type(), as b.URL is
// below.
std::string launched(const std::string& name, const std::string& title, const std::string& url,
                     bool typed = false) {
  return "ref : " + name + "\n" + record_accepts(title, url, typed) + "launch()\n~Nubrak_bookmark()\n";
}

// Counts newline characters, so a line still being written does not count until its end is there.
int count_lines(const std::string& path) {
  // A log not yet made counts as zero lines, which lets a wait poll from the start.
  if (!test_support::exists(path)) return 0;
  std::string text = read_file(path);
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// One open request with every path, as the desktop makes it.
void open(const std::vector<std::string>& paths) {
  std::vector<std::string> argv = {bin("nubrak-open"), "--app", kSignature};
  argv.insert(argv.end(), paths.begin(), paths.end());
  RunResult result = test_support::run(argv);
  // A failed ASSERT leaves only this helper: the calling test is marked as failed but runs on.
  ASSERT_EQ(result.exit_code, 0) << result.err;
}

TEST(Open, FavoritesGoToTheRunningBrowserOneAfterAnotherInOrder) {
  Session session;
  std::string log = session.file("browser.log");
  test_support::RunOptions options;
  options.env = {"E2E_BROWSER_LOG=" + log};
  test_support::Process browser({bin("e2e-browser")}, options);
  std::string name;
  ASSERT_EQ(platform::bus::bus_name_for_signature("application/x-vnd.Be-NPOS", &name), B_OK);
  // The browser must own its bus name before the first request is made; otherwise the program
  // could find none running, which is the case of the next test.
  ASSERT_TRUE(test_support::wait_until([&] { return test_support::name_has_owner(name); }))
      << browser.err();

  write_file(session.file("a.url"), favorite_data("http://a.example.org/"));
  // Differs from the others in its upper-case ending, its https scheme, its type attribute and an
  // equals sign inside the address, which must reach the browser whole.
  write_file(session.file("b.URL"), favorite_data("https://b.example.org/x=y"));
  set_type(session.file("b.URL"), kFavoriteType);
  write_file(session.file("c.url"), favorite_data("http://c.example.org/"));
  write_file(session.file("notes.txt"), "plain text\n");
  session.start();

  open({session.file("a.url"), session.file("b.URL"), session.file("c.url")});
  // Holds the second request back until the first has been delivered in full, so the two cannot
  // mix in the log or the trace.
  ASSERT_TRUE(test_support::wait_until([&] { return count_lines(log) == 3; }));
  // A favorite among other files: only the favorite reaches the browser.
  open({session.file("notes.txt"), session.file("a.url")});
  // Four lines and not five: notes.txt adds none.
  ASSERT_TRUE(test_support::wait_until([&] { return count_lines(log) == 4; }));
  EXPECT_EQ(session.quit(), 0);

  EXPECT_EQ(read_file(log),
            "NetPositive|http://a.example.org/ argc=2\n"
            "NetPositive|https://b.example.org/x=y argc=2\n"
            "NetPositive|http://c.example.org/ argc=2\n"
            "NetPositive|http://a.example.org/ argc=2\n");
  // The refused notes.txt still gets its "ref :" line, but no launch() follows, and the walk
  // through the references goes on to a.url.
  EXPECT_EQ(session.out(),
            kStartTrace +                                                         //
                "RefsReceived() \n" +                                             //
                launched("a.url", "a", "http://a.example.org/") +                 //
                launched("b.URL", "b", "https://b.example.org/x=y", true) +       //
                launched("c.url", "c", "http://c.example.org/") +                 //
                "RefsReceived() \n" +                                             //
                "ref : notes.txt\n" + kRecordRefusesName +                        //
                launched("a.url", "a", "http://a.example.org/") +                 //
                kQuitTrace);
  // Opening is no conversion: the favorites stay as they were.
  expect_untouched(session.file("a.url"), "http://a.example.org/");
}

TEST(Open, WithoutARunningBrowserTheUsersDefaultBrowserIsStartedForEachInOrder) {
  Session session;
  std::string log = session.file("browser.log");
  std::string fake = session.file("fake-browser");
  // Each start is a process of its own, so the script appends; printf repeats its format, giving
  // every argument a line.
  write_file(fake, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + log + "'\n");
  ASSERT_EQ(chmod(fake.c_str(), 0755), 0);
  std::filesystem::create_directories(session.data_home() + "/applications");
  // The %u stands for a single address, so each start is given one favorite.
  write_file(session.data_home() + "/applications/e2e-fake-browser.desktop",
             "[Desktop Entry]\nType=Application\nName=Fake browser\nExec=" + fake +
                 " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
  write_file(session.data_home() + "/applications/mimeapps.list",
             "[Default Applications]\nx-scheme-handler/http=e2e-fake-browser.desktop\n"
             "x-scheme-handler/https=e2e-fake-browser.desktop\n");
  // Each favorite starts a browser of its own; they must start in the request's order.
  const std::vector<std::string> titles = {"One", "Two", "Three", "Four", "Five", "Six"};
  std::vector<std::string> paths;
  std::string expected_log, expected_trace;
  for (const std::string& title : titles) {
    const std::string url = "http://news.example.org/" + title;
    paths.push_back(session.file(title + ".url"));
    write_file(paths.back(), favorite_data(url));
    expected_log += url + "\n";
    expected_trace += launched(title + ".url", title, url);
  }
  session.start();

  open(paths);
  // The request is handled once its last record is gone (the trace is written out as
  // soon as the application is idle).
  const std::string handled = kStartTrace + "RefsReceived() \n" + expected_trace;
  // Compares the whole trace, so a missing, extra or misplaced line makes the wait fail.
  ASSERT_TRUE(test_support::wait_until([&] { return session.out() == handled; }))
      << session.out() << session.err();
  EXPECT_EQ(session.quit(), 0);

  EXPECT_EQ(read_file(log), expected_log);
  EXPECT_EQ(session.out(), handled + kQuitTrace);
}

TEST(Open, ARequestWithoutReferencesOpensNothing) {
  Session session;
  session.start();
  // B_REFS_RECEIVED to the application, with no "refs" at all.
  session.must({"send", "--application", "_RRC"});
  EXPECT_EQ(session.quit(), 0);
  // The handler is entered and reports the missing references, with no "ref :" or launch() line,
  // and the program still quits normally.
  EXPECT_EQ(session.out(), kStartTrace +
                               "RefsReceived() \n"
                               "The BMessage I got didn't hold any references.\n" +
                               kQuitTrace);
}

TEST(Open, ASecondStartLeavesTheFirstAlone) {
  Session session;
  session.start();
  test_support::RunOptions headless;
  headless.env = {"NUBRAK_DISPLAY=headless"};
  // Single launch: a second start finds the first and ends before it does anything.
  RunResult second = test_support::run({bin("nubrak")}, headless);
  EXPECT_EQ(second.exit_code, 0) << second.err;
  EXPECT_EQ(second.out, "");
  // The space after the number keeps a window 10 from matching.
  EXPECT_EQ(session.list().find("window 1 "), std::string::npos);
  EXPECT_EQ(session.quit(), 0);
}

}  // namespace
}  // namespace e2e
