// Entries, references, paths and folders on real files in a fresh folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "Directory.h"
#include "Entry.h"
#include "Errors.h"
#include "Path.h"
#include "TestSupport.h"
#include "storage/EntryPath.h"

using test_support::TempDir;
using test_support::write_file;

namespace {

// Fills a fresh folder with one entry of each kind the tests tell apart. The links are relative,
// so they resolve within that folder, and gone.url is never created. A failed ASSERT in SetUp
// keeps the test body from running on a half-built folder.
class EntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir / "file.url", "[InternetShortcut]\r\nURL=http://a/\r\n");
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
    ASSERT_EQ(symlink("file.url", (dir / "link").c_str()), 0);
    ASSERT_EQ(symlink("folder", (dir / "folder-link").c_str()), 0);
    ASSERT_EQ(symlink("gone.url", (dir / "dangling").c_str()), 0);
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  }
  TempDir dir;
};

// Without traverse an entry is the link itself; with it, the entry is what the link leads to, and
// its name changes accordingly. A fifo exists but is neither file, folder nor link.
TEST_F(EntryTest, KindsOfTheEntryItselfOrOfTheTarget) {
  const struct {
    const char* name;
    bool traverse;
    bool exists, is_file, is_dir, is_link;
    const char* leaf;  // of the entry that results
  } cases[] = {
      {"file.url", false, true, true, false, false, "file.url"},
      {"folder", false, true, false, true, false, "folder"},
      {"link", false, true, false, false, true, "link"},
      {"link", true, true, true, false, false, "file.url"},
      {"folder-link", false, true, false, false, true, "folder-link"},
      {"folder-link", true, true, false, true, false, "folder"},
      {"dangling", false, true, false, false, true, "dangling"},
      {"dangling", true, false, false, false, false, "gone.url"},
      {"fifo", false, true, false, false, false, "fifo"},
      {"missing", false, false, false, false, false, "missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.traverse ? " traversed" : ""));
    BEntry entry((dir / c.name).c_str(), c.traverse);
    // An entry is valid as long as its folder exists, even if nothing has its name: "missing" and
    // the traversed "dangling" both pass here and only Exists() tells them apart from the rest.
    ASSERT_EQ(entry.InitCheck(), B_OK);
    EXPECT_EQ(entry.Exists(), c.exists);
    EXPECT_EQ(entry.IsFile(), c.is_file);
    EXPECT_EQ(entry.IsDirectory(), c.is_dir);
    EXPECT_EQ(entry.IsSymLink(), c.is_link);
    char name[B_FILE_NAME_LENGTH];
    ASSERT_EQ(entry.GetName(name), B_OK);
    EXPECT_STREQ(name, c.leaf);
    BPath path(&entry);
    EXPECT_EQ(std::string(path.Path()), dir / c.leaf);
  }
}

TEST_F(EntryTest, EntriesThatCannotBeSet) {
  const struct {
    // Here it is the folder part that fails, unlike a missing leaf, which is accepted. The long
    // name has B_FILE_NAME_LENGTH characters and so leaves no room for a NUL in a name buffer of
    // that size.
    std::string path;
    bool traverse;
    status_t status;
  } cases[] = {
      {dir / "missing/leaf", false, B_ENTRY_NOT_FOUND},
      {dir / "file.url/leaf", false, B_NOT_A_DIRECTORY},
      {"", false, B_BAD_VALUE},
      {dir / std::string(B_FILE_NAME_LENGTH, 'n'), false, B_NAME_TOO_LONG},
      {dir / "loop", true, B_LINK_LIMIT},
  };
  // The link points to itself, so following it never ends. It has to exist before the loop below
  // builds its entries; the table above holds only path strings.
  ASSERT_EQ(symlink("loop", (dir / "loop").c_str()), 0);
  for (const auto& c : cases) {
    BEntry entry(c.path.c_str(), c.traverse);
    EXPECT_EQ(entry.InitCheck(), c.status) << c.path;
    EXPECT_FALSE(entry.Exists());
    char name[B_FILE_NAME_LENGTH];
    EXPECT_NE(entry.GetName(name), B_OK);
  }
  BEntry entry;
  EXPECT_EQ(entry.InitCheck(), B_NO_INIT);
  EXPECT_EQ(entry.SetTo(static_cast<const entry_ref*>(nullptr)), B_BAD_VALUE);
}

// A chain of links is followed as far as the kernel follows one, whether the entry is
// reached by its path or from the folder it was listed in, and however the targets are
// written: absolute, relative, or through a folder.
TEST_F(EntryTest, ChainsOfLinksEndAtTheKernelsLimitHoweverTheyAreWritten) {
  // Linux follows at most 40 links while resolving one path, so a chain of 40 must open and one of
  // 41 must fail.
  for (int links : {40, 41}) {
    SCOPED_TRACE(std::to_string(links) + " links");
    TempDir chain;
    write_file(chain / "end.url", "[InternetShortcut]\r\nURL=http://a/\r\n");
    ASSERT_EQ(mkdir((chain / "sub").c_str(), 0755), 0);
    for (int i = 0; i < links; ++i) {
      // c0 leads to c1 and so on, and the last link leads to end.url: with 40 links that is c39.
      const std::string next = i + 1 == links ? "end.url" : "c" + std::to_string(i + 1);
      // The three spellings take turns: c0 has an absolute target, c1 a relative one, and c2 goes
      // through "sub/..", which resolves only because sub is a real folder.
      const std::string targets[] = {chain / next, next, "sub/../" + next};
      ASSERT_EQ(symlink(targets[i % 3].c_str(), (chain / ("c" + std::to_string(i))).c_str()), 0);
    }
    const status_t expected = links <= 40 ? B_OK : B_LINK_LIMIT;

    BEntry by_path((chain / "c0").c_str(), true);
    EXPECT_EQ(by_path.InitCheck(), expected);
    BDirectory folder(chain.path().c_str());
    entry_ref ref;
    // The order of a listing is not fixed, so the loop reads until c0 turns up and leaves it in
    // ref. The assertion after it catches a listing that ended without it.
    while (folder.GetNextRef(&ref) == B_OK && std::string(ref.name) != "c0") {
    }
    ASSERT_STREQ(ref.name, "c0");
    BEntry listed(&ref, true);
    EXPECT_EQ(listed.InitCheck(), expected);
    for (const BEntry* entry : {&by_path, &listed}) {
      EXPECT_EQ(entry->IsFile(), expected == B_OK);
      // The buffer starts empty and the status of GetName is left aside: for the chain that is too
      // long, the check is that no name was written.
      char leaf[B_FILE_NAME_LENGTH] = "";
      entry->GetName(leaf);
      EXPECT_STREQ(leaf, expected == B_OK ? "end.url" : "");
    }
  }
}

TEST_F(EntryTest, ReferencesLeadBackToTheSameEntry) {
  entry_ref ref;
  ASSERT_EQ(get_ref_for_path((dir / "link").c_str(), &ref), B_OK);
  EXPECT_STREQ(ref.name, "link");
  struct stat folder;
  ASSERT_EQ(stat(dir.path().c_str(), &folder), 0);
  // A reference is the device and inode of the containing folder plus a leaf name, so the link's
  // reference points at the folder and not at the link's own inode.
  EXPECT_EQ(ref.device, folder.st_dev);
  EXPECT_EQ(ref.directory, folder.st_ino);

  BEntry link(&ref);
  EXPECT_TRUE(link.IsSymLink());
  BEntry target(&ref, true);
  entry_ref targetRef;
  ASSERT_EQ(target.GetRef(&targetRef), B_OK);
  EXPECT_STREQ(targetRef.name, "file.url");
  EXPECT_TRUE(BEntry(&targetRef).IsFile());

  // Relative paths and ".." steps name the same entry as the canonical path.
  test_support::ScopedWorkingDir inFolder(dir / "folder");
  entry_ref viaRelative;
  // The working directory is dir/folder, so "../file.url" comes out as dir/file.url, and its
  // reference must equal the one made from the full path.
  ASSERT_EQ(get_ref_for_path("../file.url", &viaRelative), B_OK);
  entry_ref direct;
  ASSERT_EQ(get_ref_for_path((dir / "file.url").c_str(), &direct), B_OK);
  EXPECT_EQ(viaRelative, direct);
  entry_ref folderRef;
  // The last step here is ".." and not a name, so the reference has to be to the folder it arrives
  // at, which is dir itself.
  ASSERT_EQ(get_ref_for_path((dir / "folder/..").c_str(), &folderRef), B_OK);
  EXPECT_EQ(BPath(&folderRef), BPath(dir.path().c_str()));

  // A reference with a name that is not one leaf is refused, not followed.
  entry_ref hostile = direct;
  // The device and folder stay valid, so the slash in the name is the only thing that can cause
  // the refusal.
  hostile.set_name("../file.url");
  EXPECT_EQ(BEntry(&hostile).InitCheck(), B_BAD_VALUE);
  EXPECT_EQ(get_ref_for_path((dir / "missing/x").c_str(), &ref), B_ENTRY_NOT_FOUND);
}

TEST_F(EntryTest, PathsFromFolderAndLeaf) {
  BPath unset;
  EXPECT_EQ(unset.Path(), nullptr);
  EXPECT_EQ(unset.Leaf(), nullptr);
  EXPECT_EQ(unset.InitCheck(), B_NO_INIT);

  const struct {
    // A null leaf means the folder's path alone. Double slashes, trailing slashes and ".." are
    // removed from the result. The leaf need not exist, but the folder must: "missing/.." is an
    // error and is not shortened to dir as text. An absolute leaf is refused and does not replace
    // the folder.
    std::string dir;
    const char* leaf;
    status_t status;
    std::string path;
  } cases[] = {
      {dir.path(), "Tessmoor-Nubrak", B_OK, dir / "Tessmoor-Nubrak"},
      {dir.path() + "//folder/", nullptr, B_OK, dir / "folder"},
      {dir / "folder/../file.url", nullptr, B_OK, dir / "file.url"},
      {dir.path(), "/absolute", B_BAD_VALUE, ""},
      {dir / "missing/..", "x", B_ENTRY_NOT_FOUND, ""},
      {"", nullptr, B_BAD_VALUE, ""},
  };
  for (const auto& c : cases) {
    BPath path(c.dir.c_str(), c.leaf);
    EXPECT_EQ(path.InitCheck(), c.status) << c.dir;
    if (c.status == B_OK) {
      EXPECT_EQ(std::string(path.Path()), c.path);
    } else {
      // After a failure Path() is null, so a caller that skips InitCheck gets no partial path.
      EXPECT_EQ(path.Path(), nullptr);
    }
  }

  BPath path(dir.path().c_str());
  ASSERT_EQ(path.Append("folder"), B_OK);
  ASSERT_EQ(path.Append("x.url"), B_OK);
  EXPECT_STREQ(path.Leaf(), "x.url");
  BPath parent;
  ASSERT_EQ(path.GetParent(&parent), B_OK);
  EXPECT_EQ(std::string(parent.Path()), dir / "folder");
  path.Unset();
  EXPECT_EQ(path.Path(), nullptr);
  // The root has a path but no last component, so its leaf is an empty string, whereas an unset
  // path gives null.
  EXPECT_STREQ(BPath("/").Leaf(), "");
}

TEST_F(EntryTest, FolderGivesEachEntryOnce) {
  // A multiset keeps duplicates, so an entry listed twice fails the comparison below; a set would
  // hide it.
  std::multiset<std::string> seen;
  BDirectory folder(dir.path().c_str());
  ASSERT_EQ(folder.InitCheck(), B_OK);
  entry_ref ref;
  while (folder.GetNextRef(&ref) == B_OK) {
    seen.insert(ref.name);
    // Holds for the dangling link too, since the entry is built without following links.
    EXPECT_EQ(BEntry(&ref).InitCheck(), B_OK) << ref.name;
  }
  // "." and ".." are absent: the listing leaves them out.
  EXPECT_EQ(seen, (std::multiset<std::string>{"dangling", "fifo", "file.url", "folder",
                                               "folder-link", "link"}));
  // The end of the listing is reported again on a further call, until Rewind starts it over.
  EXPECT_EQ(folder.GetNextRef(&ref), B_ENTRY_NOT_FOUND);
  ASSERT_EQ(folder.Rewind(), B_OK);
  EXPECT_EQ(folder.GetNextRef(&ref), B_OK);

  // An empty folder, opened through a link from an entry, yields nothing at all.
  BEntry linked((dir / "folder-link").c_str());
  // The entry is the link itself, since it was made without traverse, yet the directory opens the
  // folder behind it. GetEntry below therefore gives "folder" and not "folder-link".
  BDirectory empty(&linked);
  ASSERT_EQ(empty.InitCheck(), B_OK);
  EXPECT_EQ(empty.GetNextRef(&ref), B_ENTRY_NOT_FOUND);
  ASSERT_EQ(empty.GetNextRef(&ref), B_ENTRY_NOT_FOUND);
  BEntry self;
  ASSERT_EQ(empty.GetEntry(&self), B_OK);
  EXPECT_EQ(self, BEntry((dir / "folder").c_str()));

  EXPECT_EQ(BDirectory((dir / "file.url").c_str()).InitCheck(), B_NOT_A_DIRECTORY);
  EXPECT_EQ(BDirectory((dir / "missing").c_str()).InitCheck(), B_ENTRY_NOT_FOUND);
  BDirectory unset;
  EXPECT_EQ(unset.GetNextRef(&ref), B_NO_INIT);
}

// A listed entry's folder is the open folder it was listed in, wherever that has gone.
TEST_F(EntryTest, AListedEntrysParentIsTheFolderItWasListedIn) {
  // The folder is opened before the file is written into it and renamed after the listing, so the
  // path it was opened by leads nowhere when GetParent is called. Renaming keeps the inode, which
  // is why the inodes are compared.
  BDirectory folder((dir / "folder").c_str());
  ASSERT_EQ(folder.InitCheck(), B_OK);
  write_file(dir / "folder/inside.url", "x");
  entry_ref ref;
  ASSERT_EQ(folder.GetNextRef(&ref), B_OK);
  ASSERT_EQ(rename((dir / "folder").c_str(), (dir / "moved").c_str()), 0);
  BDirectory parent;
  ASSERT_EQ(BEntry(&ref).GetParent(&parent), B_OK);
  struct stat expected, got;
  ASSERT_EQ(stat((dir / "moved").c_str(), &expected), 0);
  ASSERT_EQ(parent.GetStat(&got), B_OK);
  EXPECT_EQ(got.st_ino, expected.st_ino);
  // The parent lists on its own, from its start.
  entry_ref again;
  // The first folder has already read past its only entry. If the parent shared that position,
  // this call would find nothing.
  ASSERT_EQ(parent.GetNextRef(&again), B_OK);
  EXPECT_STREQ(again.name, "inside.url");
  // The descriptor from Dup belongs to the caller, who has to close it. On an unset folder Dup
  // returns the error status in its place, as the last check shows.
  const int fd = parent.Dup();
  ASSERT_GE(fd, 0);
  ASSERT_EQ(fstat(fd, &got), 0);
  EXPECT_EQ(got.st_ino, expected.st_ino);
  close(fd);
  EXPECT_EQ(BDirectory().Dup(), B_NO_INIT);
}

// The tools hand on what they were given made absolute, never resolved: a link stays a link.
TEST_F(EntryTest, AbsolutePathsResolveNothing) {
  test_support::ScopedWorkingDir inLink(dir / "folder-link");
  // With a null buffer glibc allocates the result, so it has to be freed here. getcwd names the
  // real folder and not the link it was entered by, so the expected paths start from what it
  // returns and not from dir / "folder-link".
  char* here = getcwd(nullptr, 0);
  const std::string cwd = here != nullptr ? here : "";
  free(here);
  const struct {
    // A relative path gets the working directory and a slash put in front and is otherwise
    // untouched: "./x/" keeps its dot and its trailing slash. An absolute path comes back as
    // given, ".." included.
    const char* given;
    std::string made;
  } cases[] = {
      {"/a/../b", "/a/../b"},
      {"link", cwd + "/link"},
      {"../link", cwd + "/../link"},
      {"./x/", cwd + "/./x/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(storage_path::absolute_path(c.given), c.made) << c.given;
  }
}

}  // namespace

namespace {

// Renaming and removing act on the entry itself: a link is replaced or removed, its
// target never touched.
TEST_F(EntryTest, RenameAndRemoveActOnTheEntryNotOnALinksTarget) {
  write_file(dir / "new", "fresh");
  BEntry entry((dir / "new").c_str());
  // Without the second argument a name already in use is an error and both entries stay as they
  // were; passing true replaces what holds the name.
  EXPECT_EQ(entry.Rename("link"), B_FILE_EXISTS);
  EXPECT_EQ(test_support::read_file(dir / "new"), "fresh");
  ASSERT_EQ(entry.Rename("link", true), B_OK);
  char name[B_FILE_NAME_LENGTH];
  // After the rename the entry object stands for the new name, so it can be used further without
  // being set again.
  ASSERT_EQ(entry.GetName(name), B_OK);
  EXPECT_STREQ(name, "link");
  EXPECT_TRUE(entry.IsFile());
  EXPECT_EQ(test_support::read_file(dir / "link"), "fresh");
  // Had the rename followed the link, file.url would now hold "fresh".
  EXPECT_EQ(test_support::read_file(dir / "file.url"), "[InternetShortcut]\r\nURL=http://a/\r\n");
  EXPECT_FALSE(test_support::exists(dir / "new"));

  BEntry dangling((dir / "dangling").c_str());
  // Removing needs no target, so a dangling link can go too. A second Remove reports that nothing
  // is there.
  ASSERT_EQ(dangling.Remove(), B_OK);
  EXPECT_FALSE(dangling.Exists());
  EXPECT_EQ(dangling.Remove(), B_ENTRY_NOT_FOUND);
  BEntry folder((dir / "folder-link").c_str());
  ASSERT_EQ(folder.Remove(), B_OK);
  struct stat st;
  // stat is given the folder's own path, so it succeeds only if removing the link left the folder
  // in place.
  EXPECT_EQ(stat((dir / "folder").c_str(), &st), 0) << "the link went, not its folder";
}

}  // namespace
