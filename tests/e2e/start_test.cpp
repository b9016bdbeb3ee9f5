// Start, window, commands and the remembered position of the built program.
#include <sys/stat.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <tuple>
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace e2e {
namespace {

using test_support::read_file;
using test_support::write_file;

std::string window_block(int left, int top) {
  return "window 0 \"Nubrak\" frame " + std::to_string(left) + " " + std::to_string(top) + " " +
         std::to_string(left + 1) + " " + std::to_string(top + 1) + "\n" + kWindowViews;
}

std::string flattened_position(float left, float top) {
  BMessage message;
  message.AddPoint("winloc", BPoint(left, top));
  std::vector<uint8> flat = message.Flatten();
  return std::string(flat.begin(), flat.end());
}

// The position file's message: exactly one field, the point "winloc".
void expect_position(const std::string& path, float left, float top) {
  std::string data = read_file(path);
  BMessage message;
  ASSERT_EQ(message.Unflatten(data.data(), static_cast<ssize_t>(data.size())), B_OK);
  EXPECT_EQ(message.what, 0u);
  EXPECT_EQ(message.CountNames(B_ANY_TYPE), 1);
  BPoint point;
  ASSERT_EQ(message.FindPoint("winloc", &point), B_OK);
  EXPECT_EQ(point.x, left);
  EXPECT_EQ(point.y, top);
}

TEST(Start, FirstStartShowsTheWindowAtItsFrameAndQuitStoresThePosition) {
  Session session;
  session.start();
  EXPECT_EQ(session.list(), window_block(100, 100));

  EXPECT_EQ(session.quit(), 0);
  EXPECT_EQ(session.out(), kStartTrace + kQuitTrace);
  expect_position(session.position_file(), 100, 100);
}

TEST(Start, TheProgramEndsWithItsSessionBusAsIfAskedToQuit) {
  Session session;
  session.start();
  session.end_bus();
  EXPECT_EQ(session.wait_exit(), 0) << session.err();
  EXPECT_EQ(session.out(), kStartTrace + "window destructor\n");
  EXPECT_NE(session.err().find("the session bus has gone"), std::string::npos) << session.err();
  expect_position(session.position_file(), 100, 100);
}

TEST(Start, NextStartOpensAtTheRememberedPosition) {
  Session session;
  write_file(session.position_file(), flattened_position(320, 240));
  session.start();
  EXPECT_EQ(session.list(), window_block(320, 240));

  EXPECT_EQ(session.quit(), 0);
  EXPECT_EQ(session.out(), kStartTrace + kQuitTrace);
  expect_position(session.position_file(), 320, 240);
}

TEST(Start, AnUnusablePositionFileLeavesTheWindowAtItsFrame) {
  std::string valid = flattened_position(320, 240);
  BMessage other;
  other.AddPoint("elsewhere", BPoint(320, 240));
  std::vector<uint8> other_flat = other.Flatten();
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"not a message", "winloc 320 240\n"},
      {"cut short", valid.substr(0, valid.size() - 3)},
      {"one byte damaged", std::string(valid).replace(valid.size() / 2, 1, "\xff")},
      {"no winloc", std::string(other_flat.begin(), other_flat.end())},
      // Places where the window would show on no monitor (the headless one is 1920 by 1080).
      {"far off", flattened_position(-100000, -100000)},
      {"beyond every number of pixels", flattened_position(3e38f, -3e38f)},
      {"just past the right edge", flattened_position(1920, 500)},
      {"just above the top", flattened_position(500, -2)},
  };
  for (const auto& [name, content] : cases) {
    SCOPED_TRACE(name);
    Session session;
    write_file(session.position_file(), content);
    session.start();
    EXPECT_EQ(session.list(), window_block(100, 100));
    EXPECT_EQ(session.quit(), 0);
    EXPECT_EQ(session.out(), kStartTrace + kQuitTrace);
    expect_position(session.position_file(), 100, 100);
  }
}

// The headless screen is 1920x1080: a place that leaves 50x50 pixels of the window, its
// top edge among them, on it is kept; one that leaves less opens at the frame's own place.
TEST(Start, APlaceAtTheScreensEdgeIsKeptWhileTheWindowCanBeReached) {
  struct Case {
    int left, top, kept_left, kept_top;
  };
  for (const Case& c : {Case{1870, 1030, 1870, 1030}, Case{1919, -1, 100, 100}}) {
    SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top));
    Session session;
    write_file(session.position_file(), flattened_position(c.left, c.top));
    session.start();
    EXPECT_EQ(session.list(), window_block(c.kept_left, c.kept_top));
    EXPECT_EQ(session.quit(), 0);
    expect_position(session.position_file(), c.kept_left, c.kept_top);
  }
}

// The position file is written beside the old one and renamed over it: a link in its
// place, or a link left where the new file is written, is replaced and never written
// through; a file of the user's it points at keeps its content.
TEST(Start, ThePositionFileReplacesALinkInsteadOfWritingThroughIt) {
  for (const std::string& link : {std::string(""), std::string(".new")}) {
    SCOPED_TRACE("a link at Tessmoor-Nubrak" + link);
    Session session;
    const std::string victim = session.file("precious.txt");
    write_file(victim, "keep me\n");
    std::filesystem::create_directories(session.config_home());
    if (link.empty()) {
      write_file(session.position_file() + ".new", "half written");
    }
    std::filesystem::create_symlink(victim, session.position_file() + link);
    session.start();
    EXPECT_EQ(session.quit(), 0);
    EXPECT_EQ(read_file(victim), "keep me\n");
    EXPECT_FALSE(std::filesystem::is_symlink(session.position_file()));
    expect_position(session.position_file(), 100, 100);
    EXPECT_FALSE(std::filesystem::exists(
        std::filesystem::symlink_status(session.position_file() + ".new")));
  }
}

TEST(Start, TheCloseControlEndsTheProgramAsQuitDoes) {
  Session session;
  session.start();
  // What the window's close control sends; the window grants it without its handler.
  session.send("_QRQ");
  EXPECT_EQ(session.wait_exit(), 0);
  EXPECT_EQ(session.out(), kStartTrace + "window destructor\n");
  expect_position(session.position_file(), 100, 100);
}

TEST(Start, WithoutASettingsFolderTheProgramStillRunsAndEnds) {
  Session session;
  // A settings folder that cannot exist: its parent is a plain file.
  write_file(session.file("plain"), "");
  setenv("XDG_CONFIG_HOME", session.file("plain/config").c_str(), 1);
  session.start();
  EXPECT_EQ(session.list(), window_block(100, 100));
  EXPECT_EQ(session.quit(), 0);

  // The file-type registration may fail for the same reason: it is only traced.
  std::string out = session.out();
  EXPECT_TRUE(out.starts_with("install_mime()\nInstalling IE Favorite filetype...\n")) << out;
  EXPECT_TRUE(out.ends_with("Window constructor()\nwindow created.\nwindow shown.\n" + kQuitTrace))
      << out;
  EXPECT_FALSE(test_support::exists(session.position_file()));
}

// A settings file of the user's that is no settings file: a fifo (its open would wait for
// a writer), a device or an endless file. The program starts and ends as always, leaves
// the file alone, and says so once.
TEST(Start, SettingsFilesThatAreNoneAreLeftAloneAndSaidOnce) {
  constexpr char kBusName[] = "org.nubrak.app.application_CPx_vnd.tessmoor_nubrak";
  const std::string preferred = "SetPreferredApp() B_OK \n";
  auto fifo = [](const Session&, const std::string& path) {
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    return path;
  };
  const struct {
    const char* name;
    // Makes the file at `path`, in `session`; gives the path named on standard error.
    std::function<std::string(const Session& session, const std::string& path)> make;
    const char* which;  // the file, below the session's home: CONFIG/..., DATA/...
    const char* traced;  // SetPreferredApp's trace line
    const char* said;    // after "PATH left as it is: "; "" when nothing is left alone
  } cases[] = {
      {"a fifo", fifo, "CONFIG/mimeapps.list", "SetPreferredApp() B_BAD_TYPE \n",
       "it is a fifo, not a regular file"},
      {"a link to a fifo",
       [](const Session& session, const std::string& path) {
         EXPECT_EQ(mkfifo(session.file("fifo").c_str(), 0600), 0);
         std::filesystem::create_symlink(session.file("fifo"), path);
         return session.file("fifo");
       },
       "CONFIG/mimeapps.list", "SetPreferredApp() B_BAD_TYPE \n", "it is a fifo, not a regular file"},
      {"a link to /dev/zero",
       [](const Session&, const std::string& path) {
         std::filesystem::create_symlink("/dev/zero", path);
         return std::string("/dev/zero");
       },
       "CONFIG/mimeapps.list", "SetPreferredApp() B_BAD_TYPE \n",
       "it is a character device, not a regular file"},
      // B_FILE_TOO_LARGE is no code the trace names: the line goes on with the next step's.
      {"a 50 MB file",
       [](const Session&, const std::string& path) {
         write_file(path, "[Default Applications]\n");
         EXPECT_EQ(truncate(path.c_str(), 50 << 20), 0);
         return path;
       },
       "CONFIG/mimeapps.list", "SetPreferredApp() ",
       "it is larger than a settings file can be (1 MiB)"},
      // The program's own records are its to replace.
      {"its desktop entry a fifo", fifo, "DATA/applications/NAME.desktop", preferred.c_str(), ""},
      {"its service file a fifo", fifo, "DATA/dbus-1/services/NAME.service", preferred.c_str(), ""},
      {"its file type's package a fifo", fifo,
       "DATA/mime/packages/application-x-vnd.microsoft-internetexplorershortcut.xml",
       preferred.c_str(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session session;
    std::string path = c.which;
    path.replace(0, path.find('/'),
                 path.starts_with("DATA") ? session.data_home() : session.config_home());
    if (size_t at = path.find("NAME"); at != std::string::npos) path.replace(at, 4, kBusName);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const std::string named = c.make(session, path);
    const auto kind = std::filesystem::symlink_status(path).type();
    session.start();
    EXPECT_EQ(session.quit(), 0);
    std::string trace = kStartTrace;
    trace.replace(trace.find(preferred), preferred.size(), c.traced);
    EXPECT_EQ(session.out(), trace + kQuitTrace);
    const std::string err = session.err();
    if (*c.said != '\0') {
      EXPECT_NE(err.find(named + " left as it is: " + c.said + "\n"), std::string::npos) << err;
      EXPECT_EQ(err.find("left as it is"), err.rfind("left as it is")) << err;  // once
      EXPECT_EQ(std::filesystem::symlink_status(path).type(), kind);
      if (kind == std::filesystem::file_type::regular) {
        EXPECT_EQ(std::filesystem::file_size(path), 50u << 20);
      }
    } else {
      EXPECT_EQ(err.find("left as it is"), std::string::npos) << err;
      EXPECT_TRUE(std::filesystem::is_regular_file(path));  // replaced by the program's own
    }
  }
}

// A "%" in the program's folder is written "%%" in the desktop entry; read back by the
// same rules, the entry is the program's own and stays as it is.
TEST(Start, AProgramInAFolderWithAPercentSignKeepsItsDesktopEntry) {
  Session session;
  const std::string tree = session.file("tree%41 100%/bin");
  std::filesystem::create_directories(tree);
  for (const char* name : {"nubrak", "nubrak-open"})
    std::filesystem::copy_file(bin(name), tree + "/" + name);
  session.program = tree + "/nubrak";
  const std::string entry = session.data_home() +
                            "/applications/org.nubrak.app.application_CPx_vnd.tessmoor_nubrak.desktop";
  auto identity = [&] {
    struct stat st = {};
    stat(entry.c_str(), &st);
    return std::tuple(st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  };
  session.start();
  EXPECT_EQ(session.quit(), 0);
  ASSERT_NE(read_file(entry).find("tree%%41 100%%/bin/nubrak-open"), std::string::npos)
      << read_file(entry);
  const auto first = identity();
  session.start();
  EXPECT_EQ(session.quit(), 0);
  EXPECT_EQ(identity(), first) << read_file(entry);
}

TEST(Commands, TimeoutIsDumpedClearIsOnlyTracedOtherCodesAreDumped) {
  Session session;
  session.start();
  session.send("tout");
  session.send("clea");
  session.send("zzzz");
  EXPECT_EQ(session.quit(), 0);
  EXPECT_EQ(session.out(), kStartTrace +                                             //
                               kMessage + "Switch(default).\nBMessage('tout') {\n}\n" +  //
                               kMessage +                                                //
                               kMessage + "Switch(default).\nBMessage('zzzz') {\n}\n" +  //
                               kQuitTrace);
}

TEST(Commands, AboutShowsItsAlertUntilOkiIsPressed) {
  Session session;
  session.start();
  session.send("abou");
  RunResult waited = session.script({"wait-alert"});
  ASSERT_EQ(waited.exit_code, 0) << waited.err;

  // "alert ID window 0 title null text "..." buttons "Oki"": no title, one button.
  const std::string& line = waited.out;
  size_t text_start = line.find(" text \"");
  size_t text_end = line.rfind("\" buttons \"Oki\"\n");
  ASSERT_NE(text_start, std::string::npos) << line;
  ASSERT_NE(text_end, std::string::npos) << line;
  EXPECT_TRUE(line.rfind("alert ", 0) == 0 && line.find(" window 0 title null text ") != std::string::npos)
      << line;
  // Two credit lines, an empty line, an e-mail and a web address; no line feed at the end.
  std::string text = line.substr(text_start + 7, text_end - text_start - 7);
  std::vector<std::string> lines;
  for (size_t start = 0;;) {
    size_t end = text.find("\\n", start);
    lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  ASSERT_EQ(lines.size(), 7u) << text;
  EXPECT_EQ(lines[0], "Nubrak 007");
  EXPECT_EQ(lines[1], "");
  EXPECT_FALSE(lines[2].empty());
  EXPECT_FALSE(lines[3].empty());
  EXPECT_EQ(lines[4], "");
  EXPECT_NE(lines[5].find('@'), std::string::npos);
  EXPECT_NE(lines[6].find("://"), std::string::npos);

  RunResult pressed = session.script({"press", "Oki"});
  ASSERT_EQ(pressed.exit_code, 0) << pressed.err;
  EXPECT_EQ(session.quit(), 0);
  EXPECT_EQ(session.out(), kStartTrace + kMessage + kQuitTrace);
}

}  // namespace
}  // namespace e2e
