// find_directory: settings go to the user's own XDG config folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "Errors.h"
#include "FindDirectory.h"
#include "Path.h"
#include "TestSupport.h"

using test_support::ScopedEnv;
using test_support::TempDir;

namespace {

// These cases pin down where find_directory puts the settings folder and what it refuses. Each one
// points HOME or XDG_CONFIG_HOME into a temporary folder through a ScopedEnv, makes the call and
// looks at the status, the BPath and, where a folder is involved, its mode bits.
TEST(FindDirectoryTest, SettingsFolderFollowsXdgConfigHome) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "home").c_str(), 0700), 0);
  ScopedEnv env;
  env.set("HOME", dir / "home");
  const struct {
    const char* config_home;  // nullptr: unset
    std::string expected;
  } cases[] = {
      {nullptr, dir / "home/.config"},
      {"relative/config", dir / "home/.config"},  // not absolute: ignored, as XDG says
      {"", dir / "home/.config"},
  };
  for (const auto& c : cases) {
    if (c.config_home == nullptr) {
      env.unset("XDG_CONFIG_HOME");
    } else {
      env.set("XDG_CONFIG_HOME", c.config_home);
    }
    BPath path;
    ASSERT_EQ(find_directory(B_COMMON_SETTINGS_DIRECTORY, &path), B_OK);
    EXPECT_EQ(std::string(path.Path()), c.expected);
  }

  std::string config = dir / "xdg/config";
  env.set("XDG_CONFIG_HOME", config);
  BPath path;
  // The third argument asks for the folder to be created. Neither xdg nor xdg/config exists yet,
  // so missing parents have to be made too, and the last one is private to its owner.
  ASSERT_EQ(find_directory(B_COMMON_SETTINGS_DIRECTORY, &path, true), B_OK);
  EXPECT_EQ(std::string(path.Path()), config);
  struct stat st;
  ASSERT_EQ(stat(config.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  BPath user;
  ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &user), B_OK);
  EXPECT_EQ(user, path);
  EXPECT_EQ(find_directory(static_cast<directory_which>(1), &path), B_BAD_VALUE);
  EXPECT_EQ(find_directory(B_COMMON_SETTINGS_DIRECTORY, nullptr), B_BAD_VALUE);
}

TEST(FindDirectoryTest, FolderOthersCanWriteIsRefused) {
  TempDir dir;
  ScopedEnv env;
  for (mode_t mode : {01777, 0775, 0757}) {
    std::string config = dir / ("shared" + std::to_string(mode));
    ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
    // The umask filters the mode given to mkdir, so chmod sets the exact bits; with a umask of
    // 022, 0775 would otherwise shrink to 0755.
    ASSERT_EQ(chmod(config.c_str(), mode), 0);
    env.set("XDG_CONFIG_HOME", config);
    BPath path;
    EXPECT_EQ(find_directory(B_COMMON_SETTINGS_DIRECTORY, &path), B_PERMISSION_DENIED) << std::oct << mode;
    EXPECT_EQ(path.Path(), nullptr);
  }
}

}  // namespace
