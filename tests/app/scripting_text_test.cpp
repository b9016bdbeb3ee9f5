// The scripting text: every kind of line written and read back as it was, and the command
// codes of the tool's command line.
#include <gtest/gtest.h>

#include "app/bus/ScriptingText.h"

namespace {

using namespace platform::scripting;

// A value and the exact text that stands for it, so that one row checks the writer and the reader.
struct RoundTrip {
  Line line;
  const char* text;
};

TEST(ScriptingTextTest, EveryLineReadsBackAsWritten) {
  // The control rows show the three forms of a command: a printable code in single quotes, an
  // unprintable one as 0x and eight hex digits, and zero as the word none.
  const RoundTrip cases[] = {
      {WindowLine{0, "Kit", 100, 100, 399, 249}, "window 0 \"Kit\" frame 100 100 399 249"},
      {WindowLine{1, "Second \"one\"", -5, 6, 7, 8},
       "window 1 \"Second \\\"one\\\"\" frame -5 6 7 8"},
      {StringLine{2, "Working..\n\\"}, "  string 2 \"Working..\\n\\\\\""},
      // Bytes that are no UTF-8 are escaped, well-formed sequences kept.
      {StringLine{0, "caf\xc3\xa9 \xff\t\x01"}, "  string 0 \"caf\xc3\xa9 \\xFF\\t\\x01\""},
      {ControlLine{0, "verbose", 'verb'}, "  control 0 \"verbose\" 'verb'"},
      {ControlLine{1, "Odd", 0x01020304}, "  control 1 \"Odd\" 0x01020304"},
      {ControlLine{2, "", 0}, "  control 2 \"\" none"},
      {AlertLine{3, 0, "Title", "Convert it?", {"Cancel", "Convert"}},
       "alert 3 window 0 title \"Title\" text \"Convert it?\" buttons \"Cancel\" \"Convert\""},
      // A title or text that looks like the line's own words changes nothing.
      {AlertLine{4, -1, std::nullopt, "a text \"b\" buttons", {"OK"}},
       "alert 4 window -1 title null text \"a text \\\"b\\\" buttons\" buttons \"OK\""},
      {AlertLine{5, 2, " text ", "", {}}, "alert 5 window 2 title \" text \" text \"\" buttons"},
  };
  for (const RoundTrip& c : cases) {
    EXPECT_EQ(line_text(c.line), c.text);
    // Parses the expected text, not the writer's output, so that a mistake in the writer cannot
    // hide one in the reader.
    std::optional<Line> read = parse_line(c.text);
    // Must stop the test here, because the next check dereferences the optional.
    ASSERT_TRUE(read.has_value()) << c.text;
    EXPECT_EQ(*read, c.line) << c.text;
  }
}

TEST(ScriptingTextTest, WhatTheWriterNeverWritesIsNoLine) {
  // The word "buttons" is required even when no button follows it, so the alert that stops after
  // its text is refused, while the earlier test accepts one that ends in "buttons".
  for (const char* text : {"", "window", "window 0 \"Kit\"", "window x \"Kit\" frame 1 2 3 4",
                           "  string 0 \"open", "  control 0 \"a\" 'ab'", "  control 0 \"a\" 0x1",
                           "alert 1 window 0 title null text \"t\"",
                           "alert 1 window 0 title null text \"t\" buttons \"a",
                           "alert 1 window 0 title null text \"t\" buttons trailing",
                           "window 0 \"Kit\" frame 1 2 3 4 more", "list"})
    EXPECT_FALSE(parse_line(text).has_value()) << text;
}

TEST(ScriptingTextTest, AlertLinesArePickedOutInOrder) {
  // The "alert 9" here is quoted text inside a string line and must not be picked out. The last
  // line has no newline and must still be found.
  const std::string text =
      "window 0 \"W\" frame 0 0 1 1\n"
      "alert 2 window 0 title null text \"a\" buttons \"OK\"\n"
      "  string 0 \"alert 9\"\n"
      "alert 7 window -1 title null text \"b\" buttons";
  EXPECT_EQ(alert_lines(text),
            (std::vector<std::string>{"alert 2 window 0 title null text \"a\" buttons \"OK\"",
                                      "alert 7 window -1 title null text \"b\" buttons"}));
}

TEST(ScriptingTextTest, CommandsFromTheCommandLine) {
  const struct {
    const char* text;
    // nullopt marks a text that must be refused.
    std::optional<uint32> code;
  } cases[] = {
      {"quit", 'quit'},       {"0x01020304", 0x01020304}, {"0xffffffff", 0xffffffffu},
      {"qui", std::nullopt},  {"quits", std::nullopt},    {"0x", std::nullopt},
      {"0xfg", std::nullopt}, {"0x100000000", std::nullopt},
  };
  // Three and five characters are refused on either side of the four in "quit". 0x100000000 is one
  // more than 0xffffffff, the largest value that 32 bits hold.
  for (const auto& c : cases) EXPECT_EQ(parse_command(c.text), c.code) << c.text;
  // What a line shows of an unprintable command, the command line takes back.
  EXPECT_EQ(parse_command(command_text(0x01020304)), 0x01020304u);
}

}  // namespace
