// Engines open by the names of the engine table; a name the table lacks opens none.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "interface/Display.h"

namespace {

TEST(DisplayTableTest, AnEngineOpensByItsNameAndAnUnknownNameOpensNone) {
  std::string error;
  EXPECT_NE(platform::Display::Open("headless", &error), nullptr) << error;
  EXPECT_EQ(platform::Display::Open("nonesuch", &error), nullptr);
  EXPECT_NE(error.find("\"nonesuch\""), std::string::npos) << error;
}

// The suites run on the engines the table lists; the one without a screen is marked in its row.
TEST(DisplayTableTest, TheBuiltEnginesAreListedWithTheirNoScreenDefault) {
  const std::vector<platform::DisplayEngine> engines = platform::Display::Engines();
  std::vector<std::string> defaults;
  for (const platform::DisplayEngine& engine : engines) {
    if (engine.no_screen_default) defaults.emplace_back(engine.name);
    EXPECT_FALSE(engine.no_screen_default && engine.needs_screen) << engine.name;
  }
  EXPECT_EQ(defaults, std::vector<std::string>{"headless"});
  for (const char* built : {"headless", "gtk"})
    EXPECT_TRUE(std::any_of(engines.begin(), engines.end(), [&](const platform::DisplayEngine& e) {
      return e.name == std::string(built);
    })) << built;
}

}  // namespace
