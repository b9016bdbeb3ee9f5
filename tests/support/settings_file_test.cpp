// The layer's reader of settings and configuration files: whatever stands in a settings
// file's place, it answers at once, without reading more than a settings file can hold.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "Errors.h"
#include "TestSupport.h"
#include "support/SettingsFile.h"

using namespace test_support;

namespace {

// A file of `size` bytes that takes no room on the drive.
void make_sparse(const std::string& path, off_t size) {
  write_file(path, "");
  // Growing an empty file with truncate leaves a hole that reads back as zero bytes, so even the
  // 50 MB row writes no data.
  ASSERT_EQ(truncate(path.c_str(), size), 0);
}

// Each row puts one kind of thing at a fresh path and checks the status, the reason and the text
// that come back. The fifo has no writer and /dev/zero has no end, so a reader that simply opened
// and read either would hang the test instead of failing it.
TEST(SettingsFile, OnlyARegularFileOfASettingsFilesSizeIsRead) {
  TempDir dir;
  const struct {
    const char* name;
    // Receives the path the reader will be given. Helper files go beside it under names of their
    // own, which the "rowN" paths can't collide with.
    std::function<void(const std::string& path)> make;
    status_t status;
    const char* why;
  } cases[] = {
      {"a file", [](const std::string& p) { write_file(p, "[Group]\nkey=value\n"); }, B_OK, ""},
      {"a link to a file",
       [&](const std::string& p) {
         write_file(dir / "target", "x");
         std::filesystem::create_symlink(dir / "target", p);
       },
       B_OK, ""},
      {"nothing", [](const std::string&) {}, B_ENTRY_NOT_FOUND, "it does not exist"},
      {"a dangling link",
       [&](const std::string& p) { std::filesystem::create_symlink(dir / "none", p); },
       B_ENTRY_NOT_FOUND, "it does not exist"},
      {"a fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, B_BAD_TYPE,
       "it is a fifo, not a regular file"},
      {"a link to a fifo",
       [&](const std::string& p) {
         ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
         std::filesystem::create_symlink(dir / "fifo", p);
       },
       B_BAD_TYPE, "it is a fifo, not a regular file"},
      {"a link to /dev/zero",
       [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }, B_BAD_TYPE,
       "it is a character device, not a regular file"},
      {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); },
       B_IS_A_DIRECTORY, "it is a folder, not a file"},
      {"a file of the largest size",
       [](const std::string& p) { make_sparse(p, platform::kSettingsFileLimit); }, B_OK, ""},
      {"a byte more", [](const std::string& p) { make_sparse(p, platform::kSettingsFileLimit + 1); },
       B_FILE_TOO_LARGE, "it is larger than a settings file can be (1 MiB)"},
      {"a 50 MB file", [](const std::string& p) { make_sparse(p, 50 << 20); }, B_FILE_TOO_LARGE,
       "it is larger than a settings file can be (1 MiB)"},
  };
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new name for each row, since mkfifo and create_symlink fail where something already stands
    // and the folder is shared by all rows.
    const std::string path = dir / ("row" + std::to_string(row++));
    c.make(path);
    // The marker text shows whether a failed read touched the output; `why` starts empty because
    // the successful rows expect it to stay so.
    std::string text = "before", why;
    EXPECT_EQ(platform::read_settings_file(path, &text, &why), c.status);
    EXPECT_EQ(why, c.why);
    if (c.status == B_OK) {
      // Read back through the same path, so a link row is compared with its target's content.
      EXPECT_EQ(text, read_file(path));
    } else {
      EXPECT_EQ(text, "before");  // nothing half-read
    }
  }
}

// /proc tells no size: the limit holds while reading too.
TEST(SettingsFile, AFileThatTellsNoSizeIsReadNoFurtherThanTheLimit) {
  std::string text, why;
  EXPECT_EQ(platform::read_settings_file("/proc/self/cmdline", &text, &why), B_OK) << why;
  EXPECT_FALSE(text.empty());
  // The limit of 4 replaces the default.
  EXPECT_EQ(platform::read_settings_file("/proc/self/cmdline", &text, &why, 4), B_FILE_TOO_LARGE);
  EXPECT_EQ(why, "it is larger than a settings file can be (4 bytes)");
}

TEST(SettingsFile, ATreeReadsEachFileOnceAndNoMoreThanItsBounds) {
  TempDir dir;
  write_file(dir / "a", "aaaa");
  write_file(dir / "b", "bbbb");
  write_file(dir / "c", "cccc");
  std::filesystem::create_symlink(dir / "a", dir / "to-a");
  // Two files and 10 bytes. The repeat through the link must cost nothing: if it counted, `b`
  // would be the third file and bring the total to 12 bytes.
  platform::SettingsTree tree(2, 10);
  std::string text;
  platform::SettingsTree::FileId a, again_a, b;
  // Starts true so that the first read has to clear it.
  bool again = true;
  ASSERT_EQ(tree.Read(dir / "a", &text, &a, &again), B_OK);
  EXPECT_FALSE(again);
  EXPECT_EQ(text, "aaaa");
  // The same file by another name.
  ASSERT_EQ(tree.Read(dir / "to-a", &text, &again_a, &again), B_OK);
  EXPECT_TRUE(again);
  // A repeat succeeds but empties the text left from the read before.
  EXPECT_EQ(text, "");
  EXPECT_EQ(again_a, a);
  ASSERT_EQ(tree.Read(dir / "b", &text, &b, &again), B_OK);
  EXPECT_NE(b, a);
  std::string why;
  // `c` would break both bounds, as third file and with 4 + 4 + 4 = 12 bytes; the file count is
  // the one reported.
  EXPECT_EQ(tree.Read(dir / "c", &text, &b, &again, &why), B_NOT_ALLOWED);
  EXPECT_EQ(why, "it includes more than 2 files");

  // Here only the byte bound can refuse: two files of eight, but 4 + 4 = 8 bytes against 6.
  platform::SettingsTree small(8, 6);
  ASSERT_EQ(small.Read(dir / "a", &text, &a, &again), B_OK);
  EXPECT_EQ(small.Read(dir / "b", &text, &b, &again, &why), B_NOT_ALLOWED);
  EXPECT_EQ(why, "its files hold more than 6 bytes in all");
}

}  // namespace
