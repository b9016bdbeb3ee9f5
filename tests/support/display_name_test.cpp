// A file's name as the user is shown it: always valid UTF-8, the name's own text kept.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "TestSupport.h"
#include "support/DisplayName.h"

namespace {

TEST(DisplayName, ANameIsShownAsValidText) {
  const struct {
    const char* name;
    const char* encoding;  // G_FILENAME_ENCODING, "" for none
    std::string file_name;
    std::string shown;
  } cases[] = {
      {"plain", "", "News.url", "News.url"},
      {"markup is text", "", "<b>x & y</b>.url", "<b>x & y</b>.url"},
      {"UTF-8", "", "Caf\xC3\xA9.url", "Caf\xC3\xA9.url"},
      {"bytes that are no UTF-8", "", "caf\xE9 \xFF.url", "caf\xEF\xBF\xBD \xEF\xBF\xBD.url"},
      {"a name in the names' own encoding", "ISO-8859-1", "caf\xE9.url", "caf\xC3\xA9.url"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::ScopedEnv env;
    if (*c.encoding != '\0') {
      env.set("G_FILENAME_ENCODING", c.encoding);
    } else {
      env.unset("G_FILENAME_ENCODING");
    }
    // GLib learns the names' encoding once a thread.
    std::string shown;
    std::thread([&] { shown = platform::display_name(c.file_name); }).join();
    EXPECT_EQ(shown, c.shown);
  }
}

}  // namespace
