// BFile: open modes, data access and size on real files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "Directory.h"
#include "Entry.h"
#include "Errors.h"
#include "File.h"
#include "TestSupport.h"

using test_support::exists;
using test_support::open_descriptors;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

namespace {

// The descriptors of this process open on `path`, and how many of them are for writing.
struct Opens {
  int all = 0;
  int writing = 0;
};

Opens opens_of(const std::string& path) {
  Opens opens;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::read_symlink(fd.path(), error) != path) continue;
    ++opens.all;
    std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
    std::string key, value;
    while (info >> key >> value && key != "flags:") {
    }
    if ((std::stoi(value, nullptr, 8) & O_ACCMODE) != O_RDONLY) ++opens.writing;
  }
  return opens;
}

TEST(FileTest, OpenModes) {
  TempDir dir;
  const struct {
    const char* what;
    bool present;
    uint32 mode;
    status_t status;
    const char* written;  // then written through the file
    const char* content;  // what the file holds afterwards; nullptr: no file
  } cases[] = {
      {"read-write keeps data", true, B_READ_WRITE, B_OK, "XY", "XYd"},
      {"erase", true, B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE, B_OK, "new", "new"},
      {"create missing", false, B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE, B_OK, "new", "new"},
      {"at end", true, B_WRITE_ONLY | B_OPEN_AT_END, B_OK, "!", "old!"},
      {"fail if exists", true, B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS, B_FILE_EXISTS, "", "old"},
      {"missing, no create", false, B_READ_WRITE, B_ENTRY_NOT_FOUND, "", nullptr},
      {"read-only refuses writes", true, B_READ_ONLY, B_OK, "", "old"},
      {"bad access mode", true, 3, B_BAD_VALUE, "", "old"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = dir / ("f" + std::to_string(n++));
    if (c.present) write_file(path, "old");
    BFile file(path.c_str(), c.mode);
    ASSERT_EQ(file.InitCheck(), c.status);
    if (c.status == B_OK && *c.written != '\0') {
      EXPECT_EQ(file.Write(c.written, strlen(c.written)), static_cast<ssize_t>(strlen(c.written)));
    }
    if (c.status == B_OK && c.mode == B_READ_ONLY) {
      EXPECT_LT(file.Write("x", 1), 0);
      EXPECT_FALSE(file.IsWritable());
      EXPECT_TRUE(file.IsReadable());
    }
    file.Unset();
    if (c.content == nullptr) {
      EXPECT_FALSE(exists(path));
    } else {
      EXPECT_EQ(read_file(path), c.content);
    }
  }
}

TEST(FileTest, FolderIsNoFileAndFifoDoesNotHang) {
  TempDir dir;
  EXPECT_EQ(BFile(dir.path().c_str(), B_READ_ONLY).InitCheck(), B_IS_A_DIRECTORY);
  EXPECT_EQ(BFile(dir.path().c_str(), B_READ_WRITE).InitCheck(), B_IS_A_DIRECTORY);
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  // With no writer, a plain open(2) for reading would wait forever.
  BFile fifo((dir / "fifo").c_str(), B_READ_ONLY);
  EXPECT_EQ(fifo.InitCheck(), B_OK);
}

TEST(FileTest, ReadWriteSeekAndSize) {
  TempDir dir;
  std::string path = dir / "data";
  write_file(path, "URL=http://example.com/\r\n");
  BFile file(path.c_str(), B_READ_WRITE);
  ASSERT_EQ(file.InitCheck(), B_OK);

  off_t size = -1;
  ASSERT_EQ(file.GetSize(&size), B_OK);
  EXPECT_EQ(size, 25);
  char buffer[64] = {};
  EXPECT_EQ(file.Read(buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "URL=");
  EXPECT_EQ(file.Position(), 4);
  EXPECT_EQ(file.ReadAt(11, buffer, 7), 7);
  EXPECT_EQ(std::string(buffer, 7), "example");
  EXPECT_EQ(file.Position(), 4);  // positioned access leaves the position alone
  EXPECT_EQ(file.Seek(-2, SEEK_END), 23);
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 2);
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 0);
  EXPECT_EQ(file.WriteAt(0, "url", 3), 3);
  EXPECT_LT(file.Seek(-100, SEEK_SET), 0);

  ASSERT_EQ(file.SetSize(0), B_OK);
  ASSERT_EQ(file.GetSize(&size), B_OK);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(read_file(path), "");

  BFile readOnly(path.c_str(), B_READ_ONLY);
  EXPECT_NE(readOnly.SetSize(0), B_OK);
  BFile unset;
  EXPECT_EQ(unset.Read(buffer, 1), B_NO_INIT);
  EXPECT_EQ(unset.GetSize(&size), B_NO_INIT);
}

// A walk checks that a listed file can be read and, while the check holds it, opens it to
// convert it: one open serves both, and each object still behaves as opened on its own.
TEST(FileTest, AListedFileOpenedToReadThenToWriteIsOpenedOnceAndEachKeepsItsOwnPosition) {
  TempDir dir;
  write_file(dir / "a.url", "[InternetShortcut]\nURL=http://a/\n");
  write_file(dir / "b.url", "[InternetShortcut]\nURL=http://b/\n");
  const int before = open_descriptors();
  {
    BDirectory folder(dir.path().c_str());
    entry_ref a, b;
    ASSERT_EQ(folder.GetNextRef(&a), B_OK);
    ASSERT_EQ(folder.GetNextRef(&b), B_OK);
    const std::string data_a = read_file(dir / a.name), data_b = read_file(dir / b.name);
    BEntry entry(&a);
    BFile check(&entry, B_READ_ONLY);
    ASSERT_EQ(check.InitCheck(), B_OK);
    const int with_check = open_descriptors();

    BFile other(&b, B_READ_WRITE);  // another file is opened on its own
    ASSERT_EQ(other.InitCheck(), B_OK);
    EXPECT_EQ(open_descriptors(), with_check + 1);
    BFile convert(&a, B_READ_WRITE);
    ASSERT_EQ(convert.InitCheck(), B_OK);
    EXPECT_EQ(open_descriptors(), with_check + 1);
    char buffer[64] = {};
    EXPECT_EQ(other.Read(buffer, sizeof buffer), static_cast<ssize_t>(data_b.size()));
    EXPECT_EQ(std::string(buffer), data_b);

    EXPECT_FALSE(check.IsWritable());
    EXPECT_LT(check.Write("x", 1), 0);
    EXPECT_NE(check.SetSize(0), B_OK);
    char head[6] = {};
    EXPECT_EQ(convert.Read(head, 5), 5);
    EXPECT_EQ(check.Position(), 0);
    char again[6] = {};
    EXPECT_EQ(check.Read(again, 5), 5);
    EXPECT_EQ(std::string(again), data_a.substr(0, 5));
    EXPECT_EQ(convert.Read(head, 5), 5);
    EXPECT_EQ(std::string(head), data_a.substr(5, 5));
    ASSERT_EQ(convert.SetSize(0), B_OK);
    EXPECT_EQ(read_file(dir / a.name), "");
    EXPECT_EQ(read_file(dir / b.name), data_b);
  }
  EXPECT_EQ(open_descriptors(), before);
}

// A walk's listing opens each file it lists and looks at it through that descriptor; the
// walk's check and its conversion then take it in turn, and get the file that was looked at
// even once its name leads elsewhere. One that nobody took is closed when the listing moves
// on.
TEST(FileTest, AListedFileIsOpenedByItsListingForTheOpensThatFollow) {
  TempDir dir;
  write_file(dir / "a.url", "[InternetShortcut]\nURL=http://a/\n");
  const int before = open_descriptors();
  {
    BDirectory folder(dir.path().c_str());
    const int with_folder = open_descriptors();
    entry_ref a;
    ASSERT_EQ(folder.GetNextRef(&a), B_OK);
    EXPECT_EQ(open_descriptors(), with_folder + 1);
    {
      BEntry entry(&a);
      BFile check(&entry, B_READ_ONLY);
      BFile convert(&a, B_READ_WRITE);
      ASSERT_EQ(check.InitCheck(), B_OK);
      ASSERT_EQ(convert.InitCheck(), B_OK);
      EXPECT_EQ(open_descriptors(), with_folder + 1);
      EXPECT_FALSE(check.IsWritable());

      write_file(dir / "other", "someone else's\n");
      ASSERT_EQ(std::rename((dir / "other").c_str(), (dir / "a.url").c_str()), 0);
      char head[19] = {};
      EXPECT_EQ(convert.Read(head, 18), 18);
      EXPECT_EQ(std::string(head), "[InternetShortcut]");
      ASSERT_EQ(convert.SetSize(0), B_OK);
      EXPECT_EQ(read_file(dir / "a.url"), "someone else's\n");
    }
    EXPECT_EQ(open_descriptors(), with_folder);

    BDirectory again(dir.path().c_str());
    const int with_both = open_descriptors();
    ASSERT_EQ(again.GetNextRef(&a), B_OK);
    EXPECT_EQ(open_descriptors(), with_both + 1);
    EXPECT_EQ(again.GetNextRef(&a), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(open_descriptors(), with_both);
    ASSERT_EQ(again.Rewind(), B_OK);
    ASSERT_EQ(again.GetNextRef(&a), B_OK);
  }
  EXPECT_EQ(open_descriptors(), before);
}

// A listed link followed into another folder: the check opens the file there, and the
// conversion on the reference the entry then gives takes the check's descriptor.
TEST(FileTest, AFileReachedThroughALinkIsOpenedOnceForTheCheckAndTheConversion) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  write_file(dir / "sub/a.url", "[InternetShortcut]\nURL=http://a/\n");
  ASSERT_EQ(symlink("sub/a.url", (dir / "link").c_str()), 0);
  const int before = open_descriptors();
  {
    BDirectory folder(dir.path().c_str());
    entry_ref ref;
    while (folder.GetNextRef(&ref) == B_OK && std::string(ref.name) != "link") {
    }
    ASSERT_STREQ(ref.name, "link");
    BEntry entry(&ref, true);
    ASSERT_EQ(entry.InitCheck(), B_OK);
    ASSERT_TRUE(entry.IsFile());
    BFile check(&entry, B_READ_ONLY);
    ASSERT_EQ(check.InitCheck(), B_OK);
    const int with_check = open_descriptors();
    entry_ref target;
    ASSERT_EQ(entry.GetRef(&target), B_OK);
    EXPECT_STREQ(target.name, "a.url");
    BFile convert(&target, B_READ_WRITE);
    ASSERT_EQ(convert.InitCheck(), B_OK);
    EXPECT_EQ(open_descriptors(), with_check);
    ASSERT_EQ(convert.SetSize(0), B_OK);
    EXPECT_EQ(read_file(dir / "sub/a.url"), "");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
  }
  EXPECT_EQ(open_descriptors(), before);
}

// What a listing opens its files for is its own setting: a walk that only reads opens
// nothing for writing, and the descriptor still serves the readers that follow; a writer
// then opens the file itself.
TEST(FileTest, AListingOpensItsFilesForWhatItsWalkDoes) {
  TempDir dir;
  write_file(dir / "a.url", "[InternetShortcut]\nURL=http://a/\n");
  const std::string path = std::filesystem::canonical(dir / "a.url");
  const struct {
    uint32 listing;
    uint32 open;
    int descriptors;
    int writing;
  } cases[] = {
      {B_READ_WRITE, B_READ_ONLY, 1, 1},
      {B_READ_WRITE, B_READ_WRITE, 1, 1},
      {B_READ_ONLY, B_READ_ONLY, 1, 0},
      {B_READ_ONLY, B_READ_WRITE, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("listed " + std::to_string(c.listing) + ", opened " + std::to_string(c.open));
    BDirectory folder;
    ASSERT_EQ(folder.SetListedFileMode(c.listing), B_OK);
    ASSERT_EQ(folder.SetTo(dir.path().c_str()), B_OK);  // the setting outlives SetTo
    entry_ref ref;
    ASSERT_EQ(folder.GetNextRef(&ref), B_OK);
    BFile file(&ref, c.open);
    ASSERT_EQ(file.InitCheck(), B_OK);
    const Opens opens = opens_of(path);
    EXPECT_EQ(opens.all, c.descriptors);
    EXPECT_EQ(opens.writing, c.writing);
  }
  BDirectory folder;
  EXPECT_EQ(folder.SetListedFileMode(B_WRITE_ONLY), B_BAD_VALUE);
}

}  // namespace
