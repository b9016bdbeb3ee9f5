// An installed Nubrak on a desktop: every favorite and every converted bookmark opened with
// the desktop's own tools reaches the web browser exactly once, whether Nubrak runs or not.
#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FavoriteFiles.h"
#include "install_fixture.h"

namespace install {
namespace {

using test_support::exists;
using test_support::read_file;
using test_support::RunOptions;
using test_support::RunResult;
using test_support::wait_until;
using test_support::write_file;

std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// One of the platform's attributes as its host tools store it: "user.haiku." name, the
// type code little-endian, the zero-terminated value.
void set_attribute(const std::string& path, const std::string& name, const char* code,
                   const std::string& value) {
  test_support::set_raw(path, "user.haiku." + name, test_support::stored_value(code, value));
}

class Desktop : public ::testing::Test {
 protected:
  Desktop() : home_(tmp_ / "user") {
    prefix_ = tmp_ / "prefix";
    RunResult installed = install_to(prefix_);
    EXPECT_EQ(installed.exit_code, 0) << installed.err;
    // A desktop of no known kind: xdg-open and xdg-mime take their generic paths.
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "GNOME_DESKTOP_SESSION_ID", "DISPLAY", "WAYLAND_DISPLAY"})
      env_.unset(name);
    env_.set("XDG_DATA_DIRS", prefix_ + "/share:/usr/local/share:/usr/share");
    // The bus starts Nubrak with its own environment.
    env_.set("NUBRAK_DISPLAY", "headless");
    log_ = tmp_ / "opened.log";
    // A browser and a text editor that only say what they were given.
    const std::string apps = home_.data_home() + "/applications";
    std::filesystem::create_directories(apps);
    for (const char* program : {"browser", "editor"}) {
      const std::string script = tmp_ / program;
      write_file(script, "#!/bin/sh\nprintf '" + std::string(program) + " %s\\n' \"$*\" >> '" +
                             log_ + "'\n");
      chmod(script.c_str(), 0755);
    }
    write_file(apps + "/fake-browser.desktop",
               "[Desktop Entry]\nType=Application\nName=Browser\nExec=" + (tmp_ / "browser") +
                   " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
    write_file(apps + "/fake-editor.desktop",
               "[Desktop Entry]\nType=Application\nName=Editor\nExec=" + (tmp_ / "editor") +
                   " %F\nMimeType=text/plain;\n");
    write_file(home_.config_home() + "/mimeapps.list",
               "[Default Applications]\nx-scheme-handler/http=fake-browser.desktop\n"
               "x-scheme-handler/https=fake-browser.desktop\ntext/plain=fake-editor.desktop\n");
    // Without `mimetype`, xdg-mime asks file(1).
    std::filesystem::create_directories(tmp_ / "no-mimetype");
    write_file(tmp_ / "no-mimetype/mimetype", "#!/bin/sh\nexit 127\n");
    chmod((tmp_ / "no-mimetype/mimetype").c_str(), 0755);
  }

  ~Desktop() override {
    if (bus_ && Running()) Quit();
  }

  bool Running() const { return test_support::name_has_owner(bus_name()); }

  // Ends Nubrak with its "Quit" button, once its window is up.
  void Quit() const {
    RunResult sent;
    EXPECT_TRUE(wait_until([&] {
      sent = test_support::run({bin("nubrak-script"), "send", "--window", "0", "quit"});
      return sent.exit_code == 0;
    })) << sent.err;
    EXPECT_TRUE(wait_until([&] { return !Running(); }));
  }

  int Lines() const {
    return exists(log_) ? static_cast<int>(test_support::lines_of(read_file(log_)).size()) : 0;
  }

  // Opens `file` as `opener` does and waits for it to reach someone.
  void Open(const std::vector<std::string>& opener, const std::string& file) {
    const int before = Lines();
    std::vector<std::string> argv = opener;
    argv.push_back(file);
    RunOptions options;
    if (argv[0] == "no-mimetype") {
      argv[0] = "xdg-open";
      options.env.push_back("PATH=" + (tmp_ / "no-mimetype") + ":" + getenv("PATH"));
    }
    // xdg-open asks for the file's type only with a display (it is never opened).
    if (argv[0] == "xdg-open") options.env.push_back("DISPLAY=:0");
    RunResult result = test_support::run(argv, options);
    EXPECT_EQ(result.exit_code, 0) << argv[0] << " " << file << ": " << result.err;
    EXPECT_TRUE(wait_until([&] { return Lines() > before; })) << argv[0] << " " << file;
  }

  static std::string bin(const std::string& name) { return test_support::bin(name); }

  test_support::TempDir tmp_;
  test_support::IsolatedHome home_;
  test_support::ScopedEnv env_;
  std::optional<test_support::PrivateBus> bus_;
  std::string prefix_;
  std::string log_;
};

TEST_F(Desktop, EveryFavoriteAndEveryBookmarkReachesTheBrowserOnce) {
  // Records a build tree left behind, pointing at a program that has gone, hide the
  // installed ones until the next start replaces them.
  const std::string name = bus_name();
  const std::string stale_entry = home_.data_home() + "/applications/" + name + ".desktop";
  const std::string stale_service = home_.data_home() + "/dbus-1/services/" + name + ".service";
  write_file(stale_entry, "[Desktop Entry]\nType=Application\nName=Nubrak\nExec=" +
                              (tmp_ / "gone/nubrak-open") + " %F\nMimeType=" +
                              "application/x-vnd.microsoft-internetexplorershortcut;\n");
  std::filesystem::create_directories(home_.data_home() + "/dbus-1/services");
  write_file(stale_service, "[D-BUS Service]\nName=" + name + "\nExec=" + (tmp_ / "gone/nubrak") + "\n");
  bus_.emplace();
  {
    test_support::Process first({prefix_ + "/bin/nubrak"});
    ASSERT_TRUE(wait_until([&] { return Running(); })) << first.err();
    Quit();
    EXPECT_EQ(first.wait(), 0) << first.err();
    EXPECT_NE(first.out().find("install_mime()"), std::string::npos);
  }
  EXPECT_FALSE(exists(stale_entry));
  EXPECT_FALSE(exists(stale_service));
  // The installed program writes no records of its own for the user.
  EXPECT_FALSE(exists(home_.data_home() + "/icons"));

  // "Open With" lists Nubrak for favorites by either name.
  for (const char* type : {"application/x-vnd.microsoft-internetexplorershortcut",
                           "application/x-mswinurl"}) {
    RunResult listed = test_support::run({"gio", "mime", type});
    EXPECT_NE(listed.out.find("Registered applications:\n\t" + name + ".desktop\n"),
              std::string::npos) << type << ": " << listed.out;
    EXPECT_NE(listed.out.find("Default application for “" + std::string(type) + "”: " + name + ".desktop"),
              std::string::npos) << listed.out;
  }

  // Every first line Internet Explorer writes, with both line ends and both suffixes.
  struct Favorite {
    std::string file;
    std::string data;
    std::string url;
  };
  const std::vector<Favorite> favorites = {
      {"Plain.url", crlf("[InternetShortcut]\nURL=http://plain.example.org/\n"), "http://plain.example.org/"},
      {"Upper.URL", "[InternetShortcut]\nURL=https://upper.example.org/\n", "https://upper.example.org/"},
      {"Default.url", crlf("[DEFAULT]\nBASEURL=http://base.example.org/\n[InternetShortcut]\nURL=http://default.example.org/\n"),
       "http://default.example.org/"},
      {"Guid.URL", "[{000214A0-0000-0000-C000-000000000046}]\nProp3=19,2\n[InternetShortcut]\nURL=http://guid.example.org/\n",
       "http://guid.example.org/"},
  };
  for (const Favorite& favorite : favorites) write_file(tmp_ / favorite.file, favorite.data);
  // A converted bookmark: no data, its address in its attributes, still named .url.
  const std::string bookmark = tmp_ / "Converted.url";
  write_file(bookmark, "");
  set_attribute(bookmark, "META:url", "RTSC", "http://bookmark.example.org/");
  set_attribute(bookmark, "BEOS:TYPE", "SMIM", "application/x-vnd.Be-bookmark");

  std::string expected;
  struct Opener {
    std::vector<std::string> argv;
    bool every_shape;  // file(1) takes the other first lines for any INI file
    // GIO types every empty file text/plain before it looks at the name, which no
    // file-type package changes; file(1) says inode/x-empty.
    bool bookmarks;
  };
  const std::vector<Opener> openers = {{{"gio", "open"}, true, false},
                                       {{"xdg-open"}, true, true},
                                       {{"no-mimetype"}, false, false}};
  for (const Opener& opener : openers) {
    for (bool running : {false, true}) {
      for (const Favorite& favorite : favorites) {
        if (!opener.every_shape && favorite.data.find("[InternetShortcut]") != 0) continue;
        if (!running && Running()) Quit();
        Open(opener.argv, tmp_ / favorite.file);
        expected += "browser " + favorite.url + "\n";
      }
      if (!opener.bookmarks) continue;
      if (!running && Running()) Quit();
      Open(opener.argv, bookmark);
      expected += "browser http://bookmark.example.org/\n";
    }
  }
  // Nothing more arrives later: each open reached the browser once, never the editor.
  if (Running()) Quit();
  EXPECT_EQ(read_file(log_), expected);
  // Opening converts nothing.
  EXPECT_EQ(read_file(tmp_ / "Plain.url"), favorites[0].data);
}

// An installed Nubrak keeps everything in its prefix: a start adds nothing to the user's
// folders, and once it is removed the desktop opens favorites as it did before.
TEST_F(Desktop, TheUsersFoldersOutliveNothingOfAnInstall) {
  const std::string favorite = tmp_ / "News.url";
  write_file(favorite, "[InternetShortcut]\nURL=http://news.example.org/\n");
  // A line an earlier build wrote, which outlives the package but is passed over.
  const std::string choices = read_file(home_.config_home() + "/mimeapps.list") +
                              "application/x-mswinurl=" + bus_name() + ".desktop;\n";
  write_file(home_.config_home() + "/mimeapps.list", choices);
  bus_.emplace();
  {
    test_support::Process nubrak({prefix_ + "/bin/nubrak"});
    ASSERT_TRUE(wait_until([&] { return Running(); })) << nubrak.err();
    Quit();
    EXPECT_EQ(nubrak.wait(), 0) << nubrak.err();
    EXPECT_NE(nubrak.out().find("mime.Install() B_OK \n"), std::string::npos) << nubrak.out();
  }
  EXPECT_FALSE(exists(home_.data_home() + "/mime"));
  EXPECT_EQ(read_file(home_.config_home() + "/mimeapps.list"), choices);

  RunResult removed = test_support::run({NUBRAK_CMAKE, "--build", NUBRAK_BUILD_DIR, "--target", "uninstall"});
  ASSERT_EQ(removed.exit_code, 0) << removed.err;
  // The stock type again, and the user's program for text, as without Nubrak.
  Open({"gio", "open"}, favorite);
  EXPECT_EQ(read_file(log_), "editor " + favorite + "\n");
}

}  // namespace
}  // namespace install
