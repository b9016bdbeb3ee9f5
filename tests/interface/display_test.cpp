// Engines open by the names of the engine table; a name the table lacks opens none.
#include <gtest/gtest.h>

#include <string>

#include "interface/Display.h"

namespace {

TEST(DisplayTableTest, AnEngineOpensByItsNameAndAnUnknownNameOpensNone) {
  std::string error;
  EXPECT_NE(platform::Display::Open("headless", &error), nullptr) << error;
  EXPECT_EQ(platform::Display::Open("nonesuch", &error), nullptr);
  EXPECT_NE(error.find("\"nonesuch\""), std::string::npos) << error;
}

}  // namespace
