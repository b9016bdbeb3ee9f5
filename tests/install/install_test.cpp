// The install: what lands in a prefix, what the desktop's validators say of it, the caches,
// the uninstall and the package.
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "install_fixture.h"

namespace install {
namespace {

using test_support::exists;
using test_support::read_file;
using test_support::RunResult;
using test_support::TempDir;

// What an install puts below the prefix, by path relative to it.
std::vector<std::string> installed_files() {
  const std::string name = bus_name();
  std::vector<std::string> files = {
      "share/applications/" + name + ".desktop",
      "share/dbus-1/services/" + name + ".service",
      "share/metainfo/" + name + ".metainfo.xml",
      "share/mime/packages/application-x-vnd.microsoft-internetexplorershortcut.xml",
      "share/mime/packages/application-x-vnd.be-bookmark.xml",
      "share/icons/hicolor/scalable/apps/" + name + ".svg",
      "share/icons/hicolor/symbolic/apps/" + name + "-symbolic.svg",
      "share/icons/hicolor/scalable/mimetypes/application-x-vnd.microsoft-internetexplorershortcut.svg",
      "share/icons/hicolor/scalable/mimetypes/application-x-vnd.be-bookmark.svg",
      "share/doc/nubrak/copyright",
      "share/doc/nubrak/changelog.gz",
  };
  // Each program with its manual page, compressed as Debian's policy asks.
  for (const std::string& program : programs()) {
    files.push_back("bin/" + program);
    files.push_back("share/man/man1/" + program + ".1.gz");
  }
  return files;
}

// The caches an install without DESTDIR refreshes.
const char* const kCaches[] = {
    "share/mime/mime.cache",
    "share/applications/mimeinfo.cache",
    "share/icons/hicolor/icon-theme.cache",
};

// Each record names the installed programs, as seen from the prefix.
void expect_records_name(const std::string& root, const std::string& prefix) {
  const std::string name = bus_name();
  const std::string entry = read_file(root + "/share/applications/" + name + ".desktop");
  EXPECT_NE(entry.find("\nExec=" + prefix + "/bin/nubrak-open --app " + kSignature + " -- %F\n"),
            std::string::npos) << entry;
  EXPECT_NE(entry.find("\nStartupWMClass=" + name + "\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nMimeType=application/x-vnd.microsoft-internetexplorershortcut;"
                       "application/x-mswinurl;\n"),
            std::string::npos) << entry;
  EXPECT_EQ(entry.find("DBusActivatable"), std::string::npos) << entry;
  EXPECT_EQ(read_file(root + "/share/dbus-1/services/" + name + ".service"),
            "[D-BUS Service]\nName=" + name + "\nExec=" + prefix + "/bin/nubrak\n");
  const std::string metainfo = read_file(root + "/share/metainfo/" + name + ".metainfo.xml");
  EXPECT_NE(metainfo.find("<release version=\"" NUBRAK_VERSION "\""), std::string::npos);
  for (const std::string& program : programs())
    EXPECT_NE(metainfo.find("<binary>" + program + "</binary>"), std::string::npos) << program;
  RunResult page = test_support::run({"gzip", "-dc", root + "/share/man/man1/nubrak.1.gz"});
  EXPECT_EQ(page.exit_code, 0) << page.err;
  EXPECT_NE(page.out.find("Nubrak " NUBRAK_VERSION), std::string::npos);
}

TEST(Install, APrefixGetsEverythingADesktopNeedsAndTheValidatorsAgree) {
  TempDir tmp;
  const std::string prefix = tmp / "prefix";
  RunResult installed = install_to(prefix);
  ASSERT_EQ(installed.exit_code, 0) << installed.err;
  for (const std::string& file : installed_files()) EXPECT_TRUE(exists(prefix + "/" + file)) << file;
  for (const char* cache : kCaches) EXPECT_TRUE(exists(prefix + "/" + cache)) << cache;
  expect_records_name(prefix, prefix);

  RunResult desktop = test_support::run(
      {"desktop-file-validate", prefix + "/share/applications/" + bus_name() + ".desktop"});
  EXPECT_EQ(desktop.exit_code, 0) << desktop.out << desktop.err;
  EXPECT_EQ(desktop.out + desktop.err, "");  // not even a hint
  RunResult appstream = test_support::run({"appstreamcli", "validate", "--pedantic", "--no-net",
                                           prefix + "/share/metainfo/" + bus_name() + ".metainfo.xml"});
  EXPECT_EQ(appstream.exit_code, 0) << appstream.out << appstream.err;
  // Clean but for one pedantic note: the id's capitals are the bus name's, which names
  // the desktop entry too.
  for (const std::string& line : test_support::lines_of(appstream.out + appstream.err))
    for (const char* tag : {"E:", "W:", "I:", "P:"}) {
      if (line.rfind(tag, 0) == 0) {
        EXPECT_NE(line.find(": cid-contains-uppercase-letter"), std::string::npos) << line;
      }
    }
  // The other validator software centres build on, without its network checks; its strict
  // mode's style points too, but those that would misstate a fact: a command keeps its
  // lower case, the tags for input devices are newer than it, and nothing is translated.
  const std::string metainfo = prefix + "/share/metainfo/" + bus_name() + ".metainfo.xml";
  RunResult relaxed = test_support::run({"appstream-util", "validate-relax", "--nonet", metainfo});
  EXPECT_EQ(relaxed.exit_code, 0) << relaxed.out << relaxed.err;
  RunResult strict = test_support::run({"appstream-util", "validate-strict", "--nonet", metainfo});
  for (const std::string& line : test_support::lines_of(strict.out)) {
    if (line.rfind("\u2022 ", 0) != 0) continue;
    const bool known = line.find("XML data contains unknown tag") != std::string::npos ||
                       line.find("<li> requires sentence case [nubrak-") != std::string::npos ||
                       line.find("has no translations") != std::string::npos;
    EXPECT_TRUE(known) << line;
  }
  // A picture as wide as software centres ask for.
  const std::string text = read_file(metainfo);
  const std::string image = "<image type=\"source\" width=\"";
  const size_t width = text.find(image);
  ASSERT_NE(width, std::string::npos) << text;
  EXPECT_GE(std::atoi(text.c_str() + width + image.size()), 620) << text;
  // Read as a terminal of the usual width shows them, and as a wide one.
  for (const char* width : {"MANWIDTH=80", "MANWIDTH=200"}) {
    test_support::RunOptions shown;
    shown.env = {width};
    for (const std::string& program : programs()) {
      const std::string page = program + ".1.gz";
      RunResult man = test_support::run(
          {"man", "--warnings=w", "-l", prefix + "/share/man/man1/" + page}, shown);
      EXPECT_EQ(man.exit_code, 0) << page << man.err;
      EXPECT_EQ(man.err, "") << page << " " << width;
    }
  }

  // The uninstall takes back every file it put there, the caches that described only
  // them and the folders it left empty; the prefix's own folders stay.
  RunResult removed = test_support::run({NUBRAK_CMAKE, "--build", NUBRAK_BUILD_DIR, "--target", "uninstall"});
  ASSERT_EQ(removed.exit_code, 0) << removed.err;
  std::set<std::string> left;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(prefix))
    left.insert(std::filesystem::relative(entry.path(), prefix).string());
  EXPECT_EQ(left, (std::set<std::string>{"bin", "share", "share/man"}));
}

// A cache that still describes another program's files is refreshed, not removed.
TEST(Install, TheUninstallKeepsWhatOthersPutInThePrefix) {
  TempDir tmp;
  const std::string prefix = tmp / "prefix";
  const std::string other = prefix + "/share/applications/other.desktop";
  std::filesystem::create_directories(prefix + "/share/applications");
  test_support::write_file(other,
                           "[Desktop Entry]\nType=Application\nName=Other\nExec=other %F\n"
                           "MimeType=text/x-other;\n");
  RunResult installed = install_to(prefix);
  ASSERT_EQ(installed.exit_code, 0) << installed.err;
  RunResult removed = test_support::run({NUBRAK_CMAKE, "--build", NUBRAK_BUILD_DIR, "--target", "uninstall"});
  ASSERT_EQ(removed.exit_code, 0) << removed.err;
  EXPECT_TRUE(exists(other));
  const std::string cache = read_file(prefix + "/share/applications/mimeinfo.cache");
  EXPECT_NE(cache.find("text/x-other=other.desktop"), std::string::npos) << cache;
  EXPECT_EQ(cache.find(bus_name()), std::string::npos) << cache;
}

TEST(Install, UnderDestdirTheFilesAreStagedAndTheCachesLeftToThePackager) {
  TempDir tmp;
  const std::string stage = tmp / "stage";
  RunResult installed = install_to("/usr", stage);
  ASSERT_EQ(installed.exit_code, 0) << installed.err;
  for (const std::string& file : installed_files()) EXPECT_TRUE(exists(stage + "/usr/" + file)) << file;
  for (const char* cache : kCaches) EXPECT_FALSE(exists(stage + "/usr/" + cache)) << cache;
  expect_records_name(stage + "/usr", "/usr");
}

// A folder setting given absolute (CMAKE_INSTALL_DATADIR=/opt/share) stands as given, as
// install() takes it: the records made at install time land beside the MIME packages.
TEST(Install, AnAbsoluteDataFolderHoldsTheRecordsMadeAtInstallTime) {
  TempDir tmp;
  const std::string prefix = tmp / "prefix";
  const std::string datadir = tmp / "datadir";
  RunResult installed = test_support::run(
      {NUBRAK_CMAKE, "-DCMAKE_INSTALL_PREFIX=" + prefix,
       "-DNUBRAK_SOURCE=" + test_support::source_path("data"), "-DNUBRAK_STAGE=" + (tmp / "stage"),
       "-DNUBRAK_BUS_NAME=" + bus_name(), "-DNUBRAK_PROGRAMS=nubrak", "-DNUBRAK_BINDIR_RELATIVE=bin",
       "-DNUBRAK_DATADIR_RELATIVE=" + datadir, "-DPROJECT_VERSION=" NUBRAK_VERSION, "-P",
       test_support::source_path("data/InstallDesktop.cmake")});
  ASSERT_EQ(installed.exit_code, 0) << installed.out << installed.err;
  const std::string name = bus_name();
  for (const std::string& record : {"applications/" + name + ".desktop",
                                    "dbus-1/services/" + name + ".service",
                                    "metainfo/" + name + ".metainfo.xml"}) {
    EXPECT_TRUE(exists(datadir + "/" + record)) << record;
    EXPECT_FALSE(exists(prefix + datadir + "/" + record)) << record;
  }
  EXPECT_EQ(read_file(datadir + "/dbus-1/services/" + name + ".service"),
            "[D-BUS Service]\nName=" + name + "\nExec=" + prefix + "/bin/nubrak\n");
}

TEST(Install, ThePackageHoldsTheInstallBelowUsr) {
  TempDir tmp;
  test_support::RunOptions options;
  options.working_dir = NUBRAK_BUILD_DIR;
  options.timeout = std::chrono::seconds(100);
  RunResult packed = test_support::run({NUBRAK_CPACK, "-G", "DEB", "-B", tmp.path()}, options);
  ASSERT_EQ(packed.exit_code, 0) << packed.out << packed.err;
  std::string deb;
  for (const auto& entry : std::filesystem::directory_iterator(tmp.path()))
    if (entry.path().extension() == ".deb") deb = entry.path();
  ASSERT_NE(deb, "") << packed.out;
  EXPECT_EQ(std::filesystem::path(deb).filename().string().rfind("nubrak_" NUBRAK_VERSION "_", 0), 0u);

  RunResult listed = test_support::run({"dpkg", "-c", deb});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  std::set<std::string> files;
  for (const std::string& line : test_support::lines_of(listed.out)) {
    size_t at = line.find(" ./");
    if (at != std::string::npos && line[0] == '-') files.insert(line.substr(at + 3));
  }
  std::set<std::string> expected;
  for (const std::string& file : installed_files()) expected.insert("usr/" + file);
  EXPECT_EQ(files, expected);
  RunResult fields = test_support::run(
      {"dpkg-deb", "-f", deb, "Package", "Version", "Depends", "Recommends", "Homepage"});
  EXPECT_NE(fields.out.find("Package: nubrak\nVersion: " NUBRAK_VERSION "\n"), std::string::npos)
      << fields.out;
  // Any session bus starts Nubrak, by the names Debian gives a session bus.
  EXPECT_NE(fields.out.find("\nDepends: default-dbus-session-bus | dbus-session-bus, shared-mime-info"),
            std::string::npos)
      << fields.out;
  EXPECT_NE(fields.out.find("\nHomepage: https://"), std::string::npos) << fields.out;

  // What Debian asks of a package: no error and no warning, nor a note on its hardening.
  // A sanitizer build leaves the hardening out on purpose, and lintian notes that.
  RunResult checked = test_support::run({"lintian", "--display-info", deb},
                                        options);
  EXPECT_EQ(checked.exit_code, 0) << checked.out << checked.err;
  std::vector<const char*> refused = {"E:", "W:"};
  if (NUBRAK_HARDENED) refused.push_back("I:");
  for (const std::string& line : test_support::lines_of(checked.out))
    for (const char* tag : refused) EXPECT_NE(line.rfind(tag, 0), 0u) << line;
  // Every program as Debian's own check sees it, control-flow protection included.
  if (NUBRAK_HARDENED) {
    const std::string unpacked = tmp / "unpacked";
    ASSERT_EQ(test_support::run({"dpkg-deb", "-x", deb, unpacked}).exit_code, 0);
    for (const std::string& program : programs()) {
      RunResult hardening = test_support::run({"hardening-check", unpacked + "/usr/bin/" + program});
      EXPECT_EQ(hardening.exit_code, 0) << hardening.out;
      EXPECT_NE(hardening.out.find("\n Control flow integrity: yes\n"), std::string::npos)
          << hardening.out;
    }
  }
  // xdg-open types favorites and bookmarks rightly only through `mimetype`.
  EXPECT_NE(fields.out.find("\nRecommends: xdg-utils, libfile-mimeinfo-perl"), std::string::npos)
      << fields.out;
}

}  // namespace
}  // namespace install
