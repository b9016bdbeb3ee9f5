// BString: the platform's results for absent text and ranges that do not fit.
#include <gtest/gtest.h>

#include "Errors.h"
#include "String.h"

namespace {

// Expected positions count bytes from 0, or are B_ERROR when the needle does not occur.
struct FindCase {
  const char* text;
  const char* needle;
  int32 first;
  int32 last;
};

// In "News.url.url" the needle starts at 4 and at 8, so the first and last search must differ; a
// needle longer than the text is simply not found.
TEST(BStringTest, FindGivesPositionOrError) {
  const FindCase cases[] = {
      {"a=b=c", "=", 1, 3},
      {"News.url.url", ".url", 4, 8},
      {"no equals", "=", B_ERROR, B_ERROR},
      {"", "x", B_ERROR, B_ERROR},
      {"abc", "abcd", B_ERROR, B_ERROR},
  };
  for (const FindCase& c : cases) {
    BString s(c.text);
    EXPECT_EQ(s.FindFirst(c.needle), c.first) << c.text;
    EXPECT_EQ(s.FindLast(c.needle), c.last) << c.text;
  }
  EXPECT_EQ(BString("abc").FindFirst('z'), B_ERROR);
  // Starting beyond the end is an ordinary miss, not a bad value.
  EXPECT_EQ(BString("abc").FindFirst("c", 5), B_ERROR);
  // The search skips the match at 0, and the result still counts from the start of the text: 3,
  // not 2.
  EXPECT_EQ(BString("abcabc").FindFirst("a", 1), 3);
}

struct EditCase {
  const char* text;
  int32 from;
  int32 count;
  const char* removed;
};

// The range is cut to the text: from -1, a count of 2 covers positions -1 and 0, so just the 'a'
// goes, while -5 and -4 miss it entirely. INT32_MAX checks that from + count cannot overflow into
// a wrong end.
TEST(BStringTest, RemoveKeepsOnlyWhatLiesInside) {
  const EditCase cases[] = {
      {"key=value", 0, 4, "value"},
      {"key=value", 0, 0, "key=value"},   // FindFirst found nothing: B_ERROR + 1
      {"abc", 1, 100, "a"},
      {"abc", 3, 1, "abc"},
      {"abc", 10, 2, "abc"},
      {"abc", -1, 2, "bc"},
      {"abc", -5, 2, "abc"},
      {"abc", 0, -3, "abc"},
      {"abc", 1, INT32_MAX, "a"},
  };
  for (const EditCase& c : cases) {
    BString s(c.text);
    s.Remove(c.from, c.count);
    EXPECT_STREQ(s.String(), c.removed) << c.text << " " << c.from << " " << c.count;
  }
}

// B_ERROR is -1, so a failed search passed on as the length empties the text. "http:/" has 6
// bytes, which makes 6 the first length that changes nothing.
TEST(BStringTest, TruncateEmptiesOnNegativeAndIgnoresBeyondEnd) {
  const struct {
    int32 length;
    const char* result;
  } cases[] = {{3, "htt"}, {0, ""}, {-1, ""}, {-2, ""}, {6, "http:/"}, {7, "http:/"}, {100, "http:/"}};
  for (const auto& c : cases) {
    BString s("http:/");
    s.Truncate(c.length);
    EXPECT_STREQ(s.String(), c.result) << c.length;
  }
}

// Matching is by exact bytes, so ".URL" stays, and "url" without its dot is no match.
TEST(BStringTest, RemoveLastTakesOnlyTheLastOccurrence) {
  const struct {
    const char* text;
    const char* removed;
    const char* result;
  } cases[] = {
      {"old.url.bak", ".url", "old.bak"},
      {"a.url.url", ".url", "a.url"},
      {"News.URL", ".url", "News.URL"},
      {"url", ".url", "url"},
      {"", ".url", ""},
  };
  for (const auto& c : cases) {
    BString s(c.text);
    s.RemoveLast(c.removed);
    EXPECT_STREQ(s.String(), c.result) << c.text;
  }
  BString all("a-b-c");
  all.RemoveAll("-");
  EXPECT_STREQ(all.String(), "abc");
  BString first("a-b-c");
  first.RemoveFirst("-");
  EXPECT_STREQ(first.String(), "ab-c");
}

// Null text acts as empty when constructing or appending, but as a needle it is an error. An index
// past the end reads as a null byte.
TEST(BStringTest, EmptyAndNullTextAreHarmless) {
  BString fromNull(nullptr);
  EXPECT_STREQ(fromNull.String(), "");
  EXPECT_EQ(fromNull.Length(), 0);
  fromNull += static_cast<const char*>(nullptr);
  EXPECT_TRUE(fromNull.IsEmpty());
  EXPECT_EQ(fromNull.FindFirst(static_cast<const char*>(nullptr)), B_BAD_VALUE);
  EXPECT_EQ(fromNull[5], '\0');
  EXPECT_TRUE(fromNull == "");
}

TEST(BStringTest, ComparisonIsByteExact) {
  BString type("application/x-vnd.Microsoft-InternetExplorerShortcut");
  EXPECT_TRUE(type == "application/x-vnd.Microsoft-InternetExplorerShortcut");
  EXPECT_FALSE(type == "application/x-vnd.microsoft-internetexplorershortcut");
  EXPECT_FALSE(type == "application/x-vnd.Microsoft-InternetExplorerShortcu");
}

// A length caps how much is taken: 10 stops at the end of "ab", and -1 takes nothing.
TEST(BStringTest, BuildingText) {
  BString s("Path: ");
  s += "/home";
  s += '/';
  s.Append("xyz", 2);
  EXPECT_STREQ(s.String(), "Path: /home/xy");
  EXPECT_STREQ(BString("abcdef", 3).String(), "abc");
  EXPECT_STREQ(BString("ab", 10).String(), "ab");
  EXPECT_STREQ(BString("ab", -1).String(), "");
  s.SetToFormat("%s=%d", "argc", 2);
  EXPECT_STREQ(s.String(), "argc=2");
  EXPECT_STREQ((BString("a") + "b" + BString("c")).String(), "abc");
  BString insert("ac");
  // Positions outside the text move to its nearest end: -4 inserts at the front and 99 appends.
  insert.Insert("b", 1).Insert("<", -4).Insert(">", 99);
  EXPECT_STREQ(insert.String(), "<abc>");
  // Three bytes but two characters, as the last two bytes form one in UTF-8.
  EXPECT_EQ(BString("h\xc3\xa9").CountChars(), 2);
}

}  // namespace
