// Each program's manual page and its --help describe one command line: the same options,
// the same commands, the same exit statuses.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "TestSupport.h"

using namespace test_support;

namespace {

using Words = std::set<std::string>;

// The page as a reader sees its words: font changes gone, "\-" a plain hyphen.
std::string page_text(const std::string& program) {
  const std::string page = read_file(source_path("data/man/" + program + ".1"));
  std::string text = std::regex_replace(page, std::regex(R"(\\f[BIRP])"), "");
  return std::regex_replace(text, std::regex(R"(\\-)"), "-");
}

// Every word that begins with a dash and a letter: --app, -h.
Words options_in(const std::string& text) {
  Words found;
  const std::regex option(R"((^|[^A-Za-z0-9-])(--?[A-Za-z][A-Za-z-]*))");
  for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it)
    found.insert((*it)[2]);
  return found;
}

// The statuses named in `text` from `start` up to the next `stop`: "0 when ..., 1 ...", or
// each on a line of its own.
Words statuses_in(const std::string& text, const std::string& start, const std::string& stop) {
  const size_t from = text.find(start);
  if (from == std::string::npos) return {};
  const std::string part = text.substr(from, text.find(stop, from + start.size()) - from);
  Words found;
  const std::regex status(R"((^|[\s,])([0-9]+)(?= when| otherwise| for| on|\n))");
  for (std::sregex_iterator it(part.begin(), part.end(), status), end; it != end; ++it)
    found.insert((*it)[2]);
  return found;
}

// The commands the help lists under "Commands:", each the first word of its line.
Words commands_in(const std::string& help) {
  Words found;
  const size_t from = help.find("\nCommands:\n");
  if (from == std::string::npos) return found;
  const std::regex command(R"(\n  ([a-z][a-z-]*) )");
  const std::string part = help.substr(from, help.find("\n\n", from + 1) - from);
  for (std::sregex_iterator it(part.begin(), part.end(), command), end; it != end; ++it)
    found.insert((*it)[1]);
  return found;
}

TEST(Manual, EachPageNamesTheOptionsCommandsAndStatusesOfItsProgramsHelp) {
  for (const std::string& program : programs()) {
    SCOPED_TRACE(program);
    ASSERT_TRUE(exists(source_path("data/man/" + program + ".1"))) << "no manual page";
    const RunResult help = run({bin(program), "--help"});
    ASSERT_EQ(help.exit_code, 0) << help.err;
    const std::string page = page_text(program);

    EXPECT_EQ(options_in(page), options_in(help.out));
    EXPECT_EQ(statuses_in(page, ".SH EXIT STATUS", ".SH"),
              statuses_in(help.out, "Exit status:", "\n\n"));
    for (const std::string& command : commands_in(help.out))
      EXPECT_NE(page.find("\n.B " + command), std::string::npos) << "command " << command;
  }
}

}  // namespace
