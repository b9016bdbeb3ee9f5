// The release made from a checkout: the source tarball holds what git tracks, and the same
// commit built in two folders gives the same package.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

using test_support::read_file;
using test_support::run;
using test_support::RunOptions;
using test_support::RunResult;
using test_support::TempDir;

const std::string kName = "nubrak-" NUBRAK_VERSION;

// A fresh clone of the checkout the build comes from, as a release is made from.
class Release : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(NUBRAK_SOURCE_DIR "/.git"))
      GTEST_SKIP() << "the sources are no git checkout";
    clone_ = tmp_ / "clone";
    RunResult cloned = run({"git", "clone", "-q", "--no-hardlinks", NUBRAK_SOURCE_DIR, clone_});
    ASSERT_EQ(cloned.exit_code, 0) << cloned.err;
  }

  RunResult Dist(const std::string& output) const {
    return run({NUBRAK_CMAKE, "-DSOURCE=" + clone_, "-DOUTPUT=" + output, "-P",
                test_support::source_path("data/Dist.cmake")});
  }

  std::set<std::string> Git(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {"git", "-C", clone_};
    argv.insert(argv.end(), args.begin(), args.end());
    RunResult result = run(argv);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    const std::vector<std::string> lines = test_support::lines_of(result.out);
    return {lines.begin(), lines.end()};
  }

  TempDir tmp_;
  std::string clone_;
};

TEST_F(Release, TheTarballHoldsExactlyWhatGitTracksUnderItsVersion) {
  RunResult made = Dist(tmp_.path());
  ASSERT_EQ(made.exit_code, 0) << made.out << made.err;
  RunResult listed = run({"tar", "-tJf", tmp_ / (kName + ".tar.xz")});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  std::set<std::string> files;
  for (const std::string& entry : test_support::lines_of(listed.out)) {
    ASSERT_EQ(entry.rfind(kName + "/", 0), 0u) << entry;
    if (entry.back() != '/') files.insert(entry.substr(kName.size() + 1));
  }
  EXPECT_EQ(files, Git({"ls-files"}));
  // CPack's own source package, which packs the build folder, is not offered.
  EXPECT_FALSE(std::filesystem::exists(NUBRAK_BUILD_DIR "/CPackSourceConfig.cmake"));

  // A NEWS that names another release than the resources makes no tarball.
  std::string news = read_file(clone_ + "/NEWS");
  test_support::write_file(clone_ + "/NEWS", "Nubrak 9.9.9 " + news.substr(news.find('(')));
  Git({"-c", "user.name=Test", "-c", "user.email=test@example.org", "commit", "-q", "-a", "-m", "x"});
  const std::string other = tmp_ / "other";
  RunResult refused = Dist(other);
  EXPECT_NE(refused.exit_code, 0);
  // CMake wraps the message's lines.
  for (const char* said : {"HEAD/NEWS", "9.9.9", NUBRAK_VERSION})
    EXPECT_NE(refused.err.find(said), std::string::npos) << said << ": " << refused.err;
  EXPECT_FALSE(std::filesystem::exists(other + "/nubrak-9.9.9.tar.xz"));
  EXPECT_FALSE(std::filesystem::exists(other + "/" + kName + ".tar.xz"));
}

// Built from the tarball in two folders of other names and depths, with a packager's own
// fortify level: the same package, byte for byte, and no macro defined twice.
TEST_F(Release, TwoFoldersGiveTheSamePackage) {
  if (!NUBRAK_HARDENED) GTEST_SKIP() << "the release's own build makes the check";
  RunResult made = Dist(tmp_.path());
  ASSERT_EQ(made.exit_code, 0) << made.out << made.err;
  std::set<std::string> epoch = Git({"log", "-1", "--format=%ct"});
  ASSERT_EQ(epoch.size(), 1u);
  std::vector<std::string> packages;
  for (const std::string& folder : {tmp_ / "a", tmp_ / "b/a/much/longer/path"}) {
    SCOPED_TRACE(folder);
    std::filesystem::create_directories(folder);
    ASSERT_EQ(run({"tar", "-xJf", tmp_ / (kName + ".tar.xz"), "-C", folder}).exit_code, 0);
    const std::string source = folder + "/" + kName;
    const std::string build = folder + "/" + kName + "/build";
    RunOptions options;
    options.env = {"SOURCE_DATE_EPOCH=" + *epoch.begin(), "CXXFLAGS=-D_FORTIFY_SOURCE=3",
                   "CFLAGS=-D_FORTIFY_SOURCE=3"};
    options.timeout = std::chrono::minutes(15);
    RunResult configured = run({NUBRAK_CMAKE, "-S", source, "-B", build, "-G", "Ninja",
                                "-DBUILD_TESTING=OFF"}, options);
    ASSERT_EQ(configured.exit_code, 0) << configured.out << configured.err;
    RunResult built = run({NUBRAK_CMAKE, "--build", build}, options);
    ASSERT_EQ(built.exit_code, 0) << built.out << built.err;
    EXPECT_EQ(built.out.find("redefined"), std::string::npos) << built.out;
    options.working_dir = build;
    RunResult packed = run({NUBRAK_CPACK, "-G", "DEB"}, options);
    ASSERT_EQ(packed.exit_code, 0) << packed.out << packed.err;
    for (const auto& entry : std::filesystem::directory_iterator(build))
      if (entry.path().extension() == ".deb") packages.push_back(read_file(entry.path()));
  }
  ASSERT_EQ(packages.size(), 2u);
  EXPECT_TRUE(packages[0] == packages[1]) << "the packages differ";
}

}  // namespace
