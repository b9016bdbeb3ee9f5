// The scripting tool's own answers: refusals are named on stderr with a non-zero status.
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace e2e {
namespace {

// The tests run the tool through session.script and check its exit status and a fragment of
// stderr: 2 for a command line that is malformed, 1 for a request that could not be carried out.
// This one never starts the program, the next starts a new one for each request, and the last
// keeps one running through all the refusals and then compares its whole trace.
TEST(Script, SaysSoWhenTheApplicationDoesNotRun) {
  Session session;
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"list"}, {"send", "quit"}, {"press", "Oki"},
                                             {"--app", "application/x-vnd.Test-None", "list"}}) {
    SCOPED_TRACE(args.back());
    RunResult result = session.script(args);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("is not running"), std::string::npos) << result.err;
  }
}

// The codes the help names are the window's; the application itself is asked by name.
TEST(Script, ACodeGoesToTheFirstWindowUnlessTheApplicationIsNamed) {
  const std::vector<std::vector<std::string>> requests = {
      {"send", "quit"},
      {"send", "--application", "_QRQ"},
  };
  for (const std::vector<std::string>& request : requests) {
    SCOPED_TRACE(request[1]);
    // A session for each request, because either one ends the program.
    Session session;
    session.start();
    session.must(request);
    EXPECT_EQ(session.wait_exit(), 0);
    EXPECT_NE(session.out().find("window destructor\n"), std::string::npos) << session.out();
  }
}

TEST(Script, RefusesWhatItCannotDo) {
  Session session;
  // This favorite exists, so the drop on window 7 below can fail only for its window.
  make_favorite(session.file("News.url"), "http://news.example.org/");
  session.start();
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* says;
  };
  const std::vector<Case> cases = {
      {{"frobnicate"}, 2, "unknown command"},
      {{"send", "toolong"}, 2, "four-character"},
      {{"send", "--window", "x", "quit"}, 2, "--window"},
      {{"drop"}, 2, "at least one path"},
      {{"drop", session.file("no/such/folder/x.url")}, 1, "cannot refer to"},
      // A drag carries only what exists.
      {{"drop", session.file("missing.url")}, 1, "cannot refer to"},
      {{"drop", "--window", "7", session.file("News.url")}, 1, "B_BAD_INDEX"},
      {{"send", "--window", "7", "quit"}, 1, "B_BAD_INDEX"},
      {{"press", "Oki"}, 1, "no alert is open"},
      {{"press", "99", "0"}, 1, "alert 99"},
  };
  for (const Case& c : cases) {
    // Several cases share a command, so the label adds the second argument where there is one, as
    // in "drop --window".
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    RunResult result = session.script(c.args);
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
  }
  session.send("abou");
  Alert about = session.next_alert();
  RunResult wrong = session.script({"press", "Cancel"});
  EXPECT_EQ(wrong.exit_code, 1);
  EXPECT_NE(wrong.err.find("no button \"Cancel\""), std::string::npos) << wrong.err;
  // Buttons count from 0, and index 1 is already past the last one here.
  RunResult out_of_range = session.script({"press", about.id, "1"});
  EXPECT_EQ(out_of_range.exit_code, 1);
  // The press succeeds only if the alert is still open after both refusals.
  session.press(about, 0);

  // Nothing refused above reached the program.
  EXPECT_EQ(session.quit(), 0);
  // The single kMessage is the one "abou" leaves; a refused drop or send that got through would
  // add to the trace.
  EXPECT_EQ(session.out(), kStartTrace + kMessage + kQuitTrace);
}

}  // namespace
}  // namespace e2e
