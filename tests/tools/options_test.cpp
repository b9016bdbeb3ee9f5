// The tools' one command line: what it reads, what it answers itself, what it refuses.
#include <errno.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/Options.h"

namespace nubrak_tools {
namespace {

// Reads argument lists through one small option table and checks what each reading leaves behind.
// table() ties the options to the caller's variables, parse() runs a reading with both standard
// streams captured, and the tests compare the decision, the variables and the text. An empty exit
// means the reading ended without a decision, so a program would carry on; a set one is the status
// to end with.
struct Parsed {
  std::optional<Exit> exit;
  bool follow = false;
  const char* app = nullptr;
  std::vector<std::string> positionals;
  std::string out;
  std::string err;
};

// The reading writes through these pointers later, so the variables have to outlive the returned
// Options.
Options table(bool* follow, const char** app, std::vector<const char*>* positionals) {
  Options options("nubrak-try", {"[--follow] [--app SIGNATURE] FILE...", "--other"},
                  "Tries things.\n",
                  {{kOk, "when all went well"},
                   {kFailed, "when something went wrong, each thing named on standard error in "
                             "a line of its own, so that a long meaning wraps"},
                   {kUsage, "for wrong arguments"}});
  options.add_flag("--follow", follow, "follow links");
  options.add_value("--app", "SIGNATURE", app, "the application");
  options.add_flag("--quiet", follow);  // explained elsewhere: not listed
  options.add_positionals(positionals);
  return options;
}

Parsed parse(std::vector<const char*> args, bool stop_at_positional = false) {
  Parsed parsed;
  std::vector<const char*> positionals;
  Options options = table(&parsed.follow, &parsed.app, &positionals);
  if (stop_at_positional) options.stop_at_first_positional();
  // The first element stands for argv[0], the program's name, not an argument. args is a copy, so
  // the caller's list stays as it was.
  args.insert(args.begin(), "nubrak-try");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  parsed.exit = options.parse(static_cast<int>(args.size()), args.data());
  parsed.out = testing::internal::GetCapturedStdout();
  parsed.err = testing::internal::GetCapturedStderr();
  // Copied to strings because comparing vectors of char pointers would compare addresses, not
  // text.
  parsed.positionals.assign(positionals.begin(), positionals.end());
  return parsed;
}

std::string help() {
  bool follow = false;
  const char* app = nullptr;
  std::vector<const char*> positionals;
  testing::internal::CaptureStdout();
  table(&follow, &app, &positionals).write_help(stdout);
  fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// Descriptions start after 20 characters: 2 of indent, 15 for the widest entry, --app SIGNATURE,
// and 3 between. The exit statuses wrap at 80: their first line fills exactly 80, and the second
// stops at 75 because " wrong" would make it 81.
TEST(Options, HelpIsWrittenFromTheTable) {
  EXPECT_EQ(help(),
            "Usage: nubrak-try [--follow] [--app SIGNATURE] FILE...\n"
            "       nubrak-try --other\n"
            "Tries things.\n"
            "\n"
            "  --follow          follow links\n"
            "  --app SIGNATURE   the application\n"
            "  --help            show this help\n"
            "  --version         show the version\n"
            "\n"
            "Exit status: 0 when all went well, 1 when something went wrong, each thing named\n"
            "on standard error in a line of its own, so that a long meaning wraps, 2 for\n"
            "wrong arguments.\n");
}

TEST(Options, ReadsOptionsAndArgumentsInOrder) {
  // Messages begin with the name the test binary runs under, not the table's nubrak-try, so the
  // prefix is taken at run time.
  const std::string usage = std::string(program_invocation_short_name) + ": ";
  // What was read before a refusal stays: with "f", "--bogus" the f is stored before the reading
  // ends in kUsage.
  const struct {
    std::vector<const char*> args;
    bool stop_at_positional;
    std::optional<Exit> exit;
    bool follow;
    const char* app;
    std::vector<std::string> positionals;
    std::string err_begins;
  } cases[] = {
      {{"a", "--follow", "b"}, false, std::nullopt, true, nullptr, {"a", "b"}, ""},
      {{"--app", "x", "--app", "y", "f"}, false, std::nullopt, false, "y", {"f"}, ""},
      // "-" is a file, as is everything after "--".
      {{"-", "--", "--follow", "--"}, false, std::nullopt, false, nullptr, {"-", "--follow", "--"}, ""},
      // A command's own options are the command's.
      {{"--follow", "cmd", "--bogus", "--help"}, true, std::nullopt, true, nullptr,
       {"cmd", "--bogus", "--help"}, ""},
      {{"--app"}, false, kUsage, false, nullptr, {}, usage + "--app wants a signature\nUsage: nubrak-try "},
      {{"f", "--bogus"}, false, kUsage, false, nullptr, {"f"}, usage + "unknown option --bogus\nUsage: nubrak-try "},
      {{"--app=x"}, false, kUsage, false, nullptr, {}, usage + "unknown option --app=x\n"},
      {{"-\x1b[2J"}, false, kUsage, false, nullptr, {}, usage + "unknown option -\xEF\xBF\xBD[2J\n"},
      // The first that decides ends the reading.
      {{"--bogus", "--help"}, false, kUsage, false, nullptr, {}, usage + "unknown option --bogus\n"},
      {{"--help", "--bogus"}, false, kOk, false, nullptr, {}, ""},
      {{"f", "--version", "--bogus"}, false, kOk, false, nullptr, {"f"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Parsed parsed = parse(c.args, c.stop_at_positional);
    EXPECT_EQ(parsed.exit, c.exit);
    EXPECT_EQ(parsed.follow, c.follow);
    EXPECT_STREQ(parsed.app, c.app);
    EXPECT_EQ(parsed.positionals, c.positionals);
    // rfind from position 0 can match only at the start, so this is a prefix test. An empty
    // err_begins matches any text; for readings without a decision the check below demands silence
    // on both streams.
    EXPECT_EQ(parsed.err.rfind(c.err_begins, 0), 0u) << parsed.err;
    if (c.exit == kUsage) {
      EXPECT_EQ(parsed.out, "");
    }
    if (!c.exit) {
      EXPECT_EQ(parsed.out + parsed.err, "");
    }
  }
}

TEST(Options, AnswersHelpAndVersionOnStandardOutput) {
  Parsed version = parse({"--version"});
  EXPECT_EQ(version.exit, kOk);
  EXPECT_EQ(version.out, "nubrak-try " NUBRAK_VERSION "\n");
  EXPECT_EQ(version.err, "");
  Parsed asked = parse({"--help"});
  EXPECT_EQ(asked.exit, kOk);
  // Compared with write_help()'s own output, so the literal help text is kept in one test only.
  EXPECT_EQ(asked.out, help());
  EXPECT_EQ(asked.err, "");
}

}  // namespace
}  // namespace nubrak_tools
