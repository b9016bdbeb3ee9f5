// The user's folders and the layer's file writer: one answer for every caller, and a
// write that replaces a file whole or not at all.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "Errors.h"
#include "FindDirectory.h"
#include "Path.h"
#include "TestSupport.h"
#include "support/UserFolders.h"

using namespace test_support;

namespace {

TEST(UserFolders, AnInvalidHomeGivesEveryCallerTheSameFolder) {
  TempDir dir;
  ScopedEnv env;
  env.unset("XDG_CONFIG_HOME");
  env.unset("XDG_DATA_HOME");
  env.set("XDG_DATA_DIRS", dir / "system");
  // The account's folder, read where the layer falls back to; HOME may name another.
  const passwd* user = getpwuid(geteuid());
  ASSERT_NE(user, nullptr);
  const std::string account = user->pw_dir;
  for (const char* home : {"", "relative/home"}) {
    env.set("HOME", home);
    EXPECT_EQ(platform::home_folder(), account) << home;
    BPath settings;
    ASSERT_EQ(find_directory(B_COMMON_SETTINGS_DIRECTORY, &settings), B_OK) << home;
    EXPECT_EQ(settings.Path(), platform::config_home()) << home;
    EXPECT_EQ(platform::config_home(), account + "/.config");
    EXPECT_EQ(platform::data_home(), account + "/.local/share");
    EXPECT_EQ(platform::data_dirs().front(), platform::data_home());
  }
  env.set("XDG_RUNTIME_DIR", "run");
  EXPECT_EQ(platform::runtime_folder(), "");
  env.set("XDG_RUNTIME_DIR", dir / "run");
  EXPECT_EQ(platform::runtime_folder(), dir / "run");
  EXPECT_EQ(platform::data_dirs(),
            (std::vector<std::string>{account + "/.local/share", dir / "system"}));
}

TEST(UserFolders, TheWriterReplacesAFileWholeAndNeverWritesThroughALink) {
  TempDir dir;
  const std::string target = dir / "elsewhere";
  write_file(target, "not yours\n");
  const std::string path = dir / "made/on/demand/list";
  ASSERT_EQ(platform::write_file_safely(path, "first\n"), B_OK);
  EXPECT_EQ(read_file(path), "first\n");
  struct stat st {};
  ASSERT_EQ(stat((dir / "made/on").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // The user's mode stays; a link in the file's place is replaced, its target untouched.
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  ASSERT_EQ(platform::write_file_safely(path, "second\n"), B_OK);
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::filesystem::remove(path);
  std::filesystem::create_symlink(target, path);
  ASSERT_EQ(platform::write_file_safely(path, "third\n"), B_OK);
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_EQ(read_file(path), "third\n");
  EXPECT_EQ(read_file(target), "not yours\n");
  // Nothing but the file itself is left in its folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "made/on/demand"),
                          std::filesystem::directory_iterator()),
            1);

  // A folder in the way: refused, said, and nothing written.
  EXPECT_EQ(platform::write_file_safely(target + "/below", "x"), B_NOT_A_DIRECTORY);
  EXPECT_EQ(platform::write_file_safely("relative", "x"), B_BAD_VALUE);
  EXPECT_EQ(read_file(target), "not yours\n");
}

}  // namespace
