// Two instances of the program, each in a session of its own (two logins of one user, or
// two machines converting one shared folder), dropped one tree of favorites at the same
// moment: whichever converts a favorite, it ends a bookmark of its own address.
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e_fixture.h"

namespace e2e {
namespace {

constexpr int kFolders = 50;
constexpr int kPerFolder = 100;
constexpr int kRounds = 3;

std::string address_of(int folder, int file) {
  return "http://example.com/" + std::to_string(folder) + "/" + std::to_string(file);
}

std::string path_of(const std::string& tree, int folder, int file) {
  return tree + "/" + std::to_string(folder) + "/f" + std::to_string(file) + ".url";
}

TEST(SharedFolderTest, TwoInstancesDroppedOneTreeAtOnceConvertEveryFavoriteToItsOwnAddress) {
  test_support::TempDir files;
  // Rounds of the same race: each is lost or won file by file, as the two walks overtake
  // each other.
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string tree = files / ("tree" + std::to_string(round));
    for (int folder = 0; folder < kFolders; ++folder) {
      std::filesystem::create_directories(tree + "/" + std::to_string(folder));
      for (int file = 0; file < kPerFolder; ++file)
        make_favorite(path_of(tree, folder, file), address_of(folder, file));
    }
    Session first;
    Session second;
    first.start();
    second.start();
    // Both drops leave at one signal; each instance is told to quit right behind its drop,
    // and so ends once its walk is done.
    std::atomic<bool> go{false};
    std::thread other([&] {
      while (!go.load()) std::this_thread::yield();
      second.drop({tree});
      second.send("quit");
    });
    go = true;
    first.drop({tree});
    first.send("quit");
    other.join();
    EXPECT_EQ(first.wait_exit(), 0) << first.err();
    EXPECT_EQ(second.wait_exit(), 0) << second.err();

    int lost = 0;
    for (int folder = 0; folder < kFolders; ++folder) {
      for (int file = 0; file < kPerFolder; ++file) {
        const std::string path = path_of(tree, folder, file);
        const bool own = attribute(path, "META:url") == string_attribute(address_of(folder, file)) &&
                         std::filesystem::file_size(path) == 0;
        // The first few shown whole.
        if (!own && ++lost <= 3) expect_bookmark(path, address_of(folder, file), "f" + std::to_string(file));
      }
    }
    EXPECT_EQ(lost, 0) << "favorites not bookmarks of their own address";
  }
}

}  // namespace
}  // namespace e2e
