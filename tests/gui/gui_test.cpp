// The real program on a real screen: Xvfb, without a window manager or with openbox where
// keys and frames matter, a private session bus and a home of its own. Clicks and keys come
// from xdotool, positions from xwininfo, and what the window holds from the scripting
// interface on the bus.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "Message.h"
#include "FavoriteFiles.h"
#include "NotificationDaemon.h"
#include "ProgramTrace.h"
#include "TestSupport.h"

namespace {

using test_support::bin;
using test_support::kWindowViews;
using test_support::Process;
using test_support::run;

constexpr char kBusName[] = "org.nubrak.app.application_CPx_vnd.tessmoor_nubrak";
constexpr char kObjectPath[] = "/org/nubrak/app/application_CPx_vnd/tessmoor_nubrak";

using Geometry = test_support::WindowGeometry;

// What a wait allows: the suites run side by side, on a machine whose every core may be
// busy. A wait ends as soon as what it waits for holds.
constexpr std::chrono::seconds kLoaded{60};

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kLoaded) {
  return test_support::wait_until(condition, timeout);
}

// Where screenshots are kept: $NUBRAK_ARTIFACTS, else the build tree's artifacts folder.
std::filesystem::path artifacts() {
  const char* wanted = std::getenv("NUBRAK_ARTIFACTS");
  std::filesystem::path dir = wanted && *wanted
                                  ? std::filesystem::path(wanted)
                                  : std::filesystem::path(bin("nubrak")).parent_path().parent_path() /
                                        "artifacts";
  std::filesystem::create_directories(dir);
  return dir;
}

// The window is listed from its construction on, its views only once its tree is added.
bool has_views(const std::string& text) { return text.find("\n  ") != std::string::npos; }

class GuiTest : public ::testing::Test {
 protected:
  GuiTest() : home_(dir_.path()) {}

  ~GuiTest() override {
    if (connection_ != nullptr) g_object_unref(connection_);
  }

  // Whether the program loads the accessibility bridge is the test's choice, never the
  // caller's environment's.
  std::unique_ptr<Process> Start(std::vector<std::string> env = {"NO_AT_BRIDGE=1"}) {
    test_support::RunOptions options;
    options.unset = {"NO_AT_BRIDGE"};
    options.env = {"NUBRAK_DISPLAY=gtk", "GDK_BACKEND=x11", "DISPLAY=" + screen_.display()};
    options.env.insert(options.env.end(), env.begin(), env.end());
    return std::make_unique<Process>(std::vector<std::string>{bin("nubrak")}, options);
  }

  // openbox on the screen, once it manages windows.
  void StartWindowManager() {
    window_manager_ = std::make_unique<Process>(std::vector<std::string>{"openbox"});
    ASSERT_TRUE(wait_until([] {
      return run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).out.find("window id") !=
             std::string::npos;
    }, kLoaded));
  }

  // Keys typed into `window` as the user types them, once it has the focus.
  static void Keys(const std::string& window, const std::vector<std::string>& keys) {
    ASSERT_TRUE(wait_until([&] {
      run({"xdotool", "windowactivate", "--sync", window});
      return run({"xdotool", "getactivewindow"}).out == window + "\n";
    })) << "no focus for " << window;
    if (keys.empty()) return;
    std::vector<std::string> argv = {"xdotool", "key", "--clearmodifiers"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    auto typed = run(argv);
    ASSERT_EQ(typed.exit_code, 0) << typed.err;
  }

  // The program's windows on the screen other than its main one: its alert or chooser.
  static std::string WaitForOther(const Process& program, const std::string& main) {
    std::string other;
    wait_until([&] {
      auto all = run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(program.pid())});
      std::istringstream ids(all.out);
      for (std::string id; std::getline(ids, id);)
        if (id != main) other = id;
      return !other.empty();
    }, kLoaded);
    return other;
  }

  void Script(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {bin("nubrak-script")};
    argv.insert(argv.end(), args.begin(), args.end());
    auto sent = run(argv);
    ASSERT_EQ(sent.exit_code, 0) << sent.err;
  }

  std::string Favorite(const std::string& name, const std::string& url) {
    std::string path = dir_ / name;
    test_support::write_file(path, "[InternetShortcut]\nURL=" + url + "\n");
    return path;
  }

  // The program's main window, once it is on the screen.
  std::string WaitForWindow() {
    std::string id;
    wait_until(
        [&] {
          auto found = run({"xdotool", "search", "--onlyvisible", "--name", "^Nubrak$"});
          std::istringstream lines(found.out);
          return static_cast<bool>(std::getline(lines, id)) && !id.empty();
        },
        kLoaded);
    return id;
  }

  // The main window once its views are listed too; empty, with the failure said, when
  // either never comes.
  std::string WaitForViews(const Process& program) {
    std::string window = WaitForWindow();
    if (window.empty()) {
      ADD_FAILURE() << "no window: " << program.err();
      return "";
    }
    if (DescribeWhen(has_views).empty()) {
      ADD_FAILURE() << "the window never listed its views";
      return "";
    }
    return window;
  }

  static Geometry Where(const std::string& window) {
    return test_support::window_geometry({"-id", window});
  }

  static void Click(const std::string& window, int x, int y) {
    auto clicked = run({"xdotool", "mousemove", "--window", window, std::to_string(x),
                        std::to_string(y), "click", "1"});
    ASSERT_EQ(clicked.exit_code, 0) << clicked.err;
  }

  // The buttons sit at the bottom of the control column, at the window's right edge.
  static void ClickButton(const std::string& window, const std::string& label) {
    Geometry g = Where(window);
    Click(window, g.width - 40, label == "Quit" ? g.height - 20 : g.height - 58);
  }

  // Of the whole screen, or of one window alone.
  static void Screenshot(const std::string& name, const std::string& window = "root") {
    auto path = artifacts() / name;
    auto shot = run({"import", "-window", window, path.string()});
    EXPECT_EQ(shot.exit_code, 0) << shot.err;
  }

  // What the running program's scripting interface lists, or nullopt while it cannot answer.
  std::optional<std::string> Describe() {
    if (connection_ == nullptr) {
      connection_ = g_dbus_connection_new_for_address_sync(
          bus_.address().c_str(),
          GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                               G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, nullptr);
      if (connection_ == nullptr) return std::nullopt;
    }
    // Never start the program: a test decides itself which instance runs.
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, kBusName, kObjectPath, "org.nubrak.Platform1", "Describe", nullptr,
        G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, nullptr);
    if (reply == nullptr) return std::nullopt;
    const char* text = nullptr;
    g_variant_get(reply, "(&s)", &text);
    std::string result = text;
    g_variant_unref(reply);
    return result;
  }

  // Describe's text once `condition` holds for it.
  std::string DescribeWhen(const std::function<bool(const std::string&)>& condition) {
    std::string last;
    wait_until([&] {
      auto text = Describe();
      if (text) last = *text;
      return text && condition(*text);
    });
    return last;
  }

  test_support::TempDir dir_;
  test_support::IsolatedHome home_;
  test_support::PrivateBus bus_;
  test_support::VirtualScreen screen_;
  std::unique_ptr<Process> window_manager_;
  GDBusConnection* connection_ = nullptr;
};

// The address a converted favorite holds, or "" while it holds none.
std::string bookmark_url(const std::string& path) {
  char value[4096];
  ssize_t size = getxattr(path.c_str(), "user.haiku.META:url", value, sizeof value);
  // The value is the four-byte type code, then the text with its terminating zero.
  if (size <= 4) return "";
  return std::string(value + 4, strnlen(value + 4, size_t(size) - 4));
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool has_alert(const std::string& text) { return text.find("\nalert ") != std::string::npos; }

TEST_F(GuiTest, TheWindowShowsItsControlsAndTheAboutAlertAndQuits) {
  auto program = Start();
  std::string window = WaitForWindow();
  ASSERT_FALSE(window.empty()) << program->err();

  // First start: no position file, so the frame's own place.
  Geometry g = Where(window);
  EXPECT_EQ(g.left, 100);
  EXPECT_EQ(g.top, 100);
  EXPECT_GT(g.width, 100);
  EXPECT_GT(g.height, 90);
  auto title = run({"xdotool", "getwindowname", window});
  EXPECT_EQ(title.out, "Nubrak\n");
  // The class names the desktop entry, so the desktop shows the entry's icon for it.
  auto window_class = run({"xprop", "-id", window, "WM_CLASS"});
  EXPECT_EQ(window_class.out.rfind(
                "WM_CLASS(STRING) = \"org.nubrak.app.application_CPx_vnd.tessmoor_nubrak\", ", 0),
            0u)
      << window_class.out;

  std::string text = DescribeWhen([](const std::string& t) { return !t.empty(); });
  std::string header = "window 0 \"Nubrak\" frame 100 100 " + std::to_string(100 + g.width - 1) +
                       " " + std::to_string(100 + g.height - 1) + "\n";
  EXPECT_EQ(text, header + kWindowViews);
  Screenshot("gui-main-window.png");
  // The picture the metainfo and the README show (`make screenshot` takes it).
  Screenshot("window.png", window);

  ClickButton(window, "About");
  text = DescribeWhen(has_alert);
  EXPECT_NE(text.find("\nalert 1 window 0 title null text \"Nubrak 007\\n\\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\" buttons \"Oki\"\n"), std::string::npos) << text;
  Screenshot("gui-about-alert.png");

  // The alert is the program's other window on the screen, once it is shown there (it is
  // listed from its construction on); "Oki" spans its foot.
  const std::string alert = WaitForOther(*program, window);
  ASSERT_FALSE(alert.empty()) << program->err();
  Geometry box = Where(alert);
  Click(alert, box.width / 2, box.height - 15);
  text = DescribeWhen([](const std::string& t) { return !has_alert(t); });
  EXPECT_FALSE(has_alert(text)) << text;

  ClickButton(window, "Quit");
  ASSERT_EQ(program->wait(kLoaded), 0) << program->err();
  std::string trace = program->out();
  EXPECT_NE(trace.find("Window constructor()\n"), std::string::npos) << trace;
  const std::string ending =
      "window::MessageReceived()\n"  // About
      "window::MessageReceived()\n"  // Quit
      "window destructor\n";
  ASSERT_GE(trace.size(), ending.size()) << trace;
  EXPECT_EQ(trace.substr(trace.size() - ending.size()), ending) << trace;
}

TEST_F(GuiTest, TheWindowComesBackWhereItWasLeft) {
  auto first = Start();
  std::string window = WaitForWindow();
  ASSERT_FALSE(window.empty()) << first->err();
  ASSERT_TRUE(DescribeWhen([](const std::string& t) { return !t.empty(); }).size() > 0);
  auto moved = run({"xdotool", "windowmove", window, "333", "222"});
  ASSERT_EQ(moved.exit_code, 0) << moved.err;
  ASSERT_TRUE(wait_until([&] {
    Geometry g = Where(window);
    return g.left == 333 && g.top == 222;
  }));
  // Describe reads the frame where the window now is.
  EXPECT_NE(DescribeWhen([](const std::string& t) {
              return t.find("frame 333 222 ") != std::string::npos;
            }).find("frame 333 222 "),
            std::string::npos);
  ClickButton(window, "Quit");
  ASSERT_EQ(first->wait(kLoaded), 0) << first->err();
  EXPECT_TRUE(test_support::exists(home_.config_home() + "/Tessmoor-Nubrak"));

  auto second = Start();
  window = WaitForWindow();
  ASSERT_FALSE(window.empty()) << second->err();
  Geometry g = Where(window);
  EXPECT_EQ(g.left, 333);
  EXPECT_EQ(g.top, 222);
  ClickButton(window, "Quit");
  EXPECT_EQ(second->wait(kLoaded), 0) << second->err();
  EXPECT_EQ(second->out().substr(second->out().size() - 18), "window destructor\n");
}

TEST_F(GuiTest, TheDisplayIsTheOneAskedFor) {
  // Asked to run headless, it shows nothing on the screen it has, yet lists its window.
  test_support::RunOptions headless;
  headless.env = {"NUBRAK_DISPLAY=headless", "DISPLAY=" + screen_.display()};
  auto program = std::make_unique<Process>(std::vector<std::string>{bin("nubrak")}, headless);
  std::string text = DescribeWhen(has_views);
  EXPECT_EQ(text, std::string("window 0 \"Nubrak\" frame 100 100 101 101\n") + kWindowViews);
  auto found = run({"xdotool", "search", "--onlyvisible", "--name", "^Nubrak$"});
  EXPECT_EQ(found.out, "");
  program->terminate();

  // Not asked, and without a screen, it runs headless too.
  test_support::RunOptions unasked;
  unasked.env = {"NUBRAK_DISPLAY=", "DISPLAY=", "WAYLAND_DISPLAY="};
  program = std::make_unique<Process>(std::vector<std::string>{bin("nubrak")}, unasked);
  text = DescribeWhen(has_views);
  EXPECT_EQ(text, std::string("window 0 \"Nubrak\" frame 100 100 101 101\n") + kWindowViews);
  program->terminate();

  // Asked for GTK where there is no screen, it says so and ends rather than run blind.
  test_support::RunOptions blind;
  blind.env = {"NUBRAK_DISPLAY=gtk", "DISPLAY=", "WAYLAND_DISPLAY="};
  auto failed = run({bin("nubrak")}, blind);
  EXPECT_NE(failed.exit_code, 0);
  EXPECT_NE(failed.err.find("NUBRAK_DISPLAY=gtk"), std::string::npos) << failed.err;
}

TEST_F(GuiTest, CtrlQAndCtrlWEndTheWindowAsQuitDoes) {
  StartWindowManager();
  for (const std::string keys : {"ctrl+q", "ctrl+w"}) {
    SCOPED_TRACE(keys);
    std::filesystem::remove(home_.config_home() + "/Tessmoor-Nubrak");
    auto program = Start();
    std::string window = WaitForViews(*program);
    ASSERT_FALSE(window.empty());
    Keys(window, {keys});
    ASSERT_EQ(program->wait(kLoaded), 0) << program->err();
    EXPECT_TRUE(ends_with(program->out(), "window shown.\nwindow destructor\n")) << program->out();
    EXPECT_TRUE(test_support::exists(home_.config_home() + "/Tessmoor-Nubrak"));
  }
}

TEST_F(GuiTest, EscapeAnswersAnAlertWithItsCancellingButtonAndReturnWithItsDefault) {
  StartWindowManager();
  std::string favorite = Favorite("News.url", "http://news.example.org/");
  std::filesystem::create_symlink(favorite, dir_ / "link");
  auto program = Start();
  std::string window = WaitForViews(*program);
  ASSERT_FALSE(window.empty());

  // The About alert's only button.
  Script({"send", "--window", "0", "abou"});
  ASSERT_FALSE(DescribeWhen(has_alert).empty());
  Keys(WaitForOther(*program, window), {"Escape"});
  EXPECT_FALSE(has_alert(DescribeWhen([](const std::string& t) { return !has_alert(t); })));

  // The link question: Escape skips, Return converts.
  struct Case {
    const char* keys;
    const char* url;
  };
  for (const Case& c : {Case{"Escape", ""}, Case{"Return", "http://news.example.org/"}}) {
    SCOPED_TRACE(c.keys);
    Script({"drop", dir_ / "link"});
    std::string text = DescribeWhen(has_alert);
    ASSERT_NE(text.find("buttons \"Skip\" \"Convert\""), std::string::npos) << text;
    Keys(WaitForOther(*program, window), {c.keys});
    DescribeWhen([](const std::string& t) { return !has_alert(t) && t.find("Idle.") != std::string::npos; });
    EXPECT_TRUE(wait_until([&] { return program->out().find("IsSymLink\n") != std::string::npos; }));
    EXPECT_EQ(bookmark_url(favorite), c.url);
  }
  Keys(window, {"ctrl+q"});
  EXPECT_EQ(program->wait(kLoaded), 0) << program->err();
}

TEST_F(GuiTest, ChosenFilesAndFoldersAreDroppedOnTheWindow) {
  StartWindowManager();
  std::string favorite = Favorite("News.url", "http://news.example.org/");
  std::filesystem::create_directory(dir_ / "folder");
  std::string inside = Favorite("folder/Weather.url", "http://weather.example.org/");
  auto program = Start();
  std::string window = WaitForViews(*program);
  ASSERT_FALSE(window.empty());

  struct Case {
    std::vector<std::string> open;  // keys that open the chooser
    std::string chooser;
    std::string path;
    std::string trace;
  };
  const Case cases[] = {
      {{"ctrl+o"}, "\"Choose files — Nubrak\"", favorite, "crawl()\nIsFile\n"},
      {{"ctrl+shift+o"}, "\"Choose folders — Nubrak\"", dir_ / "folder", "crawl()\nIsDirectory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chooser);
    Keys(window, c.open);
    std::string chooser = WaitForOther(*program, window);
    ASSERT_FALSE(chooser.empty()) << program->err();
    auto title = run({"xprop", "-id", chooser, "_NET_WM_NAME"});
    EXPECT_NE(title.out.find(c.chooser), std::string::npos) << title.out;
    // GTK's own dialog here: no portal runs on this bus. The path is typed into its
    // location field, again while the field may not have been ready for it yet.
    EXPECT_TRUE(wait_until([&] {
      Keys(chooser, {"ctrl+l", "ctrl+a"});
      run({"xdotool", "type", "--delay", "20", c.path});
      run({"xdotool", "key", "--clearmodifiers", "Return"});
      return wait_until([&] { return program->out().find(c.trace) != std::string::npos; },
                        std::chrono::seconds(5));
    })) << program->out();
    // Gone before the next one opens.
    EXPECT_TRUE(wait_until([&] {
      return run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(program->pid())})
                 .out == window + "\n";
    }));
  }
  EXPECT_TRUE(wait_until([&] { return bookmark_url(inside) == "http://weather.example.org/"; }));
  EXPECT_EQ(bookmark_url(favorite), "http://news.example.org/");
  Keys(window, {"ctrl+q"});
  EXPECT_EQ(program->wait(kLoaded), 0) << program->err();
}

TEST_F(GuiTest, PastedFilesAreDroppedOnTheWindow) {
  StartWindowManager();
  auto program = Start();
  std::string window = WaitForViews(*program);
  ASSERT_FALSE(window.empty());

  struct Case {
    const char* target;
    const char* head;  // before the URIs
    const char* name;
  };
  // What file managers copy, and the plain list that other programs put there.
  const Case cases[] = {{"x-special/gnome-copied-files", "copy\n", "Copied.url"},
                        {"x-special/gnome-copied-files", "cut\n", "Cut.url"},
                        {"text/uri-list", "", "Listed.url"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string favorite = Favorite(c.name, "http://paste.example.org/");
    gchar* uri = g_filename_to_uri(favorite.c_str(), nullptr, nullptr);
    test_support::RunOptions clip;
    clip.input = std::string(c.head) + uri + "\r\n";
    g_free(uri);
    Process owner({"xclip", "-quiet", "-selection", "clipboard", "-t", c.target, "-i"}, clip);
    ASSERT_TRUE(wait_until([&] {
      return run({"xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"}).out.find(c.target) !=
             std::string::npos;
    }));
    Keys(window, {"ctrl+v"});
    EXPECT_TRUE(wait_until([&] { return bookmark_url(favorite) == "http://paste.example.org/"; }))
        << program->out() << program->err();
    EXPECT_TRUE(test_support::exists(favorite));  // a cut is no move
  }
  Keys(window, {"ctrl+q"});
  EXPECT_EQ(program->wait(kLoaded), 0) << program->err();
}

// Text on the clipboard, as a program that copied it offers it; owned while it lives.
std::unique_ptr<Process> Clipboard(const char* target, const std::string& text) {
  test_support::RunOptions clip;
  clip.input = text;
  auto owner = std::make_unique<Process>(
      std::vector<std::string>{"xclip", "-quiet", "-selection", "clipboard", "-t", target, "-i"},
      clip);
  EXPECT_TRUE(wait_until([&] {
    return run({"xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"}).out.find(target) !=
           std::string::npos;
  }));
  return owner;
}

TEST_F(GuiTest, CtrlZUndoesTheLastDropAndAPasteWithoutFilesSaysSo) {
  StartWindowManager();
  test_support::NotificationDaemon daemon(screen_.display());
  ASSERT_TRUE(daemon.up()) << daemon.err();
  std::filesystem::create_directory(dir_ / "favorites");
  const std::string one = Favorite("favorites/One.url", "http://one.example.org/");
  const std::string two = Favorite("favorites/Two.url", "http://two.example.org/");
  auto program = Start();
  std::string window = WaitForViews(*program);
  ASSERT_FALSE(window.empty());

  Script({"drop", dir_ / "favorites"});
  EXPECT_EQ(daemon.next().summary, "Converted 2 favorites");
  Keys(window, {"ctrl+z"});
  EXPECT_EQ(daemon.next().summary, "Restored 2 favorites");
  for (const std::string& path : {one, two}) {
    EXPECT_EQ(bookmark_url(path), "") << path;
    EXPECT_NE(std::filesystem::file_size(path), 0u) << path;
  }
  // Turned back into what the record converts again, to the same address.
  Script({"drop", dir_ / "favorites"});
  EXPECT_EQ(daemon.next().summary, "Converted 2 favorites");
  EXPECT_EQ(bookmark_url(one), "http://one.example.org/");
  EXPECT_EQ(bookmark_url(two), "http://two.example.org/");

  // Pastes that hold no file to convert: text, and a file gone since it was copied.
  const std::string gone = Favorite("Gone.url", "http://gone.example.org/");
  gchar* uri = g_filename_to_uri(gone.c_str(), nullptr, nullptr);
  const std::string gone_uri = std::string(uri) + "\r\n";
  g_free(uri);
  std::filesystem::remove(gone);
  struct Case {
    const char* target;
    std::string text;
    const char* body;
  };
  const Case cases[] = {{"UTF8_STRING", "http://text.example.org/", ""},
                        {"text/uri-list", gone_uri, "Gone.url no longer exists"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    auto owner = Clipboard(c.target, c.text);
    Keys(window, {"ctrl+v"});
    test_support::Shown word = daemon.next();
    EXPECT_EQ(word.summary, "Nothing to paste: the clipboard holds no files");
    EXPECT_EQ(word.body, c.body);
  }
  Keys(window, {"ctrl+q"});
  EXPECT_EQ(program->wait(std::chrono::seconds(20)), 0) << program->err();
  // Neither the undo nor the pastes reached the program: two drops, and nothing else.
  std::string out = program->out();
  size_t messages = 0;
  for (size_t at = out.find("window::MessageReceived()"); at != std::string::npos;
       at = out.find("window::MessageReceived()", at + 1))
    ++messages;
  EXPECT_EQ(messages, 2u) << out;
}

TEST_F(GuiTest, TheWindowCannotBeMaximised) {
  StartWindowManager();
  auto program = Start();
  std::string window = WaitForViews(*program);
  ASSERT_FALSE(window.empty());
  // The hints name what is allowed (move, resize, minimize and close, never maximize)
  // and the frame controls shown (border, resize handles, title, menu, minimize).
  auto hints = run({"xprop", "-id", window, "_MOTIF_WM_HINTS"});
  EXPECT_EQ(hints.out, "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x3, 0x2e, 0x3e, 0x0, 0x0\n");
  Geometry before = Where(window);

  // Asked to maximise, and then to stay above others, which shows the first request was
  // handled: the window ends at its own size.
  ASSERT_EQ(run({"wmctrl", "-i", "-r", window, "-b", "add,maximized_vert,maximized_horz"}).exit_code, 0);
  ASSERT_EQ(run({"wmctrl", "-i", "-r", window, "-b", "add,above"}).exit_code, 0);
  auto state = [&] { return run({"xprop", "-id", window, "_NET_WM_STATE"}).out; };
  ASSERT_TRUE(wait_until([&] { return state().find("_NET_WM_STATE_ABOVE") != std::string::npos; }));
  EXPECT_TRUE(wait_until([&] {
    Geometry now = Where(window);
    return state().find("MAXIMIZED") == std::string::npos && now.width == before.width &&
           now.height == before.height;
  })) << state();
  Keys(window, {"ctrl+q"});
  EXPECT_EQ(program->wait(kLoaded), 0) << program->err();
}

TEST_F(GuiTest, AStoredPositionIsUsedOnlyWhereTheWindowCanBeReached) {
  // The screen is 1024x768. At least 50x50 pixels of the window, its top edge among them,
  // must be on it; else the window opens at its frame's own place.
  struct Case {
    int left, top;
    int expected_left, expected_top;
  };
  const Case cases[] = {
      {1020, 760, 100, 100},  // 4x8 pixels showing
      {974, 718, 974, 718},   // exactly 50x50
      {975, 300, 100, 100},   // 49 wide
      {300, -1, 100, 100},    // the top edge above the screen
      {0, 0, 0, 0},           // the corner
      // Before it is shown the window's size is not known, only that it is not smaller:
      // a place left of the screen may hide all of it but a narrow strip.
      {-20, 300, 100, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top));
    BMessage stored;
    stored.AddPoint("winloc", BPoint(c.left, c.top));
    std::vector<uint8> flat = stored.Flatten();
    test_support::write_file(home_.config_home() + "/Tessmoor-Nubrak",
                             std::string(flat.begin(), flat.end()));
    auto program = Start();
    std::string window = WaitForWindow();
    ASSERT_FALSE(window.empty()) << program->err();
    Geometry g = Where(window);
    EXPECT_EQ(g.left, c.expected_left);
    EXPECT_EQ(g.top, c.expected_top);
    program->terminate();
    program->wait();
  }
}

// A window's pixels as the X server holds them, read through ImageMagick's import.
struct Capture {
  int width = 0, height = 0;
  std::string rgb;  // three bytes a pixel, row by row
  std::string ppm;  // the whole picture as import gave it

  const unsigned char* at(int x, int y) const {
    return reinterpret_cast<const unsigned char*>(rgb.data()) + 3 * (size_t(y) * width + x);
  }
};

Capture capture(const std::string& window) {
  auto shot = run({"import", "-window", window, "-depth", "8", "ppm:-"});
  std::istringstream header(shot.out);
  std::string magic;
  int max = 0;
  Capture c;
  header >> magic >> c.width >> c.height >> max;
  header.get();  // the one white space before the pixels
  if (!header || magic != "P6" || max != 255) return {};
  c.rgb = shot.out.substr(size_t(header.tellg()));
  if (c.rgb.size() < size_t(3) * c.width * c.height) return {};
  c.ppm = std::move(shot.out);
  return c;
}

// Keeps `picture` among the artifacts as the PNG `name`: the very picture a check looked at.
void keep(const Capture& picture, const std::string& name) {
  test_support::RunOptions in;
  in.input = picture.ppm;
  auto kept = run({"convert", "ppm:-", (artifacts() / name).string()}, in);
  EXPECT_EQ(kept.exit_code, 0) << kept.err;
}

struct Area {
  int left, top, width, height;
};

// The mean of each colour channel over `area` of the screen.
std::array<double, 3> mean_colour(const Capture& screen, const Area& area) {
  std::array<double, 3> sum{};
  for (int y = area.top; y < area.top + area.height; y++)
    for (int x = area.left; x < area.left + area.width; x++)
      for (int channel = 0; channel < 3; channel++) sum[channel] += screen.at(x, y)[channel];
  for (double& channel : sum) channel /= double(area.width) * area.height;
  return sum;
}

double colour_distance(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

// The middle of what is drawn in the theme's selection colour (GTK's own Adwaita:
// #3584e4), or nullopt while nothing is.
std::optional<std::pair<int, int>> selected_middle(const Capture& window) {
  int left = window.width, right = -1, top = window.height, bottom = -1;
  for (int y = 0; y < window.height; y++)
    for (int x = 0; x < window.width; x++) {
      const unsigned char* p = window.at(x, y);
      if (p[0] != 0x35 || p[1] != 0x84 || p[2] != 0xe4) continue;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  if (right < 0) return std::nullopt;
  return std::pair{(left + right) / 2, (top + bottom) / 2};
}

void xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  auto done = run(args);
  ASSERT_EQ(done.exit_code, 0) << done.err;
}

// The first window `process` shows, once it shows one; empty when it shows none in time.
std::string first_window(const Process& process, std::chrono::milliseconds timeout = kLoaded) {
  std::string shown;
  wait_until([&] {
    shown = run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(process.pid())}).out;
    return !shown.empty();
  }, timeout);
  return shown.substr(0, shown.find('\n'));
}

// Presses on the file at (`x`, `y`) of the screen, drags it past the drag threshold and on
// to (`to_x`, `to_y`) over the window, and leaves the button pressed there. The server takes
// the motion in its order, however late the file manager reads it. The window lights its
// drop box once it has taken the drag in, and a drag follows the pointer's motion: the
// pointer keeps moving a little until `box` looks other than `idle`. The very picture that
// showed it lit, or nullopt when it never lit.
std::optional<Capture> drag_until_lit(int x, int y, int to_x, int to_y, const Area& box,
                                      const std::array<double, 3>& idle) {
  xdotool({"mousemove", std::to_string(x), std::to_string(y)});
  xdotool({"mousedown", "1"});
  for (int step = 0; step < 8; step++) xdotool({"mousemove_relative", "--", "-4", "0"});
  const int from_x = x - 32, from_y = y;
  for (int step = 1; step <= 10; step++)
    xdotool({"mousemove", std::to_string(from_x + (to_x - from_x) * step / 10),
             std::to_string(from_y + (to_y - from_y) * step / 10)});
  int wiggle = 0;
  Capture hovered;
  const bool lit = wait_until([&] {
    xdotool({"mousemove", std::to_string(to_x + (wiggle++ % 2)), std::to_string(to_y)});
    hovered = capture("root");
    return hovered.width > 0 && colour_distance(mean_colour(hovered, box), idle) > 30;
  });
  if (!lit) return std::nullopt;
  return hovered;
}

TEST_F(GuiTest, AFavoriteDraggedFromTheFileManagerIsConvertedInPlaceAndTheDropBoxLightsUp) {
  StartWindowManager();
  auto program = Start();
  std::string window = WaitForViews(*program);
  ASSERT_FALSE(window.empty());
  const Geometry g = Where(window);
  // Inside the drop box, which fills the window's left below its label, and clear of where
  // the dragged icon is drawn (below and right of the pointer).
  const Area box{g.left + 12, g.top + 30, 48, 60};
  const int hover_x = g.left + 100, hover_y = g.top + 110;

  struct Case {
    const char* name;
    bool move;  // Shift held: the file manager offers nothing but a move
    const char* screenshot;
  };
  const Case cases[] = {{"copy", false, "drop-highlight.png"},
                        {"move", true, "drop-highlight-move.png"}};
  std::string trace = program->out();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_directory(dir_ / c.name);
    const std::string url = std::string("http://") + c.name + ".example.org/";
    const std::string favorite = dir_ / (std::string(c.name) + "/News.url");
    test_support::make_favorite(favorite, url);
    struct stat before {};
    ASSERT_EQ(stat(favorite.c_str(), &before), 0);

    // The file manager shows the folder in its icon view, clear of the program's window.
    test_support::RunOptions options;
    options.env = {"NO_AT_BRIDGE=1", "GDK_BACKEND=x11"};
    Process manager({"thunar", dir_ / c.name}, options);
    const std::string files = first_window(manager);
    ASSERT_FALSE(files.empty()) << manager.err();
    xdotool({"windowmove", files, "360", "150"});
    ASSERT_TRUE(wait_until([&] { return Where(files).left >= 360; }));
    // Its one file selected from the keyboard, so that it is found by the selection's
    // colour, and the selection's anchor (a Shift-press on a file selects from the anchor).
    Keys(files, {"Home"});
    std::optional<std::pair<int, int>> icon;
    ASSERT_TRUE(wait_until([&] { return (icon = selected_middle(capture(files))).has_value(); }))
        << manager.err();
    const Geometry at = Where(files);
    const Capture before_drag = capture("root");
    ASSERT_GT(before_drag.width, 0);
    const auto idle = mean_colour(before_drag, box);

    // Pressed on the file, dragged onto the drop box; the picture that showed it lit is kept.
    if (c.move) xdotool({"keydown", "shift"});
    const std::optional<Capture> lit =
        drag_until_lit(at.left + icon->first, at.top + icon->second, hover_x, hover_y, box, idle);
    EXPECT_TRUE(lit.has_value()) << "the drop box looks the same while a file hovers over it";
    if (lit) keep(*lit, c.screenshot);
    xdotool({"mouseup", "1"});
    if (c.move) xdotool({"keyup", "shift"});

    // The drop as the window has it, then converted where it lies: the same file in the
    // same folder, nothing moved or deleted.
    EXPECT_TRUE(wait_until([&] {
      return program->out() == trace + "window::MessageReceived()\n" + test_support::converted("News", url);
    })) << program->out();
    EXPECT_EQ(bookmark_url(favorite), url) << program->err();
    trace = program->out();
    struct stat after {};
    ASSERT_EQ(stat(favorite.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ / c.name),
                            std::filesystem::directory_iterator()),
              1);
    // And the box looks as before once the drag is over.
    EXPECT_TRUE(wait_until([&] {
      const Capture now = capture("root");
      return now.width > 0 && colour_distance(mean_colour(now, box), idle) < 10;
    }));
    manager.terminate();
  }
  Keys(window, {"ctrl+q"});
  EXPECT_EQ(program->wait(kLoaded), 0) << program->err();
}

// The picture a software centre shows: Nubrak beside a file manager while favorites
// dragged from it hover over the lit drop box, on a 16:9 part of the screen wider than
// the 620 pixels software centres ask for. `make screenshot` takes it as in-use.png.
TEST_F(GuiTest, FavoritesDraggedFromTheFileManagerMakeTheSoftwareCentresPicture) {
  StartWindowManager();
  // A backdrop of the desktop's sort; the test needs none of it.
  run({"display", "-window", "root", "-size", "1024x768", "gradient:#5b7fb0-#22344f"});
  auto program = Start();
  std::string window = WaitForViews(*program);
  ASSERT_FALSE(window.empty());
  const Geometry g = Where(window);
  const Area box{g.left + 12, g.top + 30, 48, 60};
  const int hover_x = g.left + 100, hover_y = g.top + 110;
  // In the home, which the file manager shows by its icon.
  const std::string folder = home_.home() + "/Favorites";
  std::filesystem::create_directory(folder);
  const std::vector<std::pair<std::string, std::string>> favorites = {
      {"News.url", "http://news.example.org/"},
      {"Recipes.url", "http://recipes.example.org/"},
      {"Weather.url", "http://weather.example.org/"}};
  for (const auto& [name, url] : favorites) test_support::make_favorite(folder + "/" + name, url);

  // The folder's place shown by name, as buttons, not as a path of this machine's.
  run({"xfconf-query", "-c", "thunar", "-p", "/last-location-bar", "-n", "-t", "string", "-s",
       "ThunarLocationButtons"});
  test_support::RunOptions options;
  options.env = test_support::preload("gui-user-shim.so", {"NO_AT_BRIDGE=1", "GDK_BACKEND=x11"});
  Process manager({"thunar", folder}, options);
  const std::string files = first_window(manager, std::chrono::seconds(20));
  ASSERT_FALSE(files.empty()) << manager.err();
  xdotool({"windowsize", files, "560", "380"});
  xdotool({"windowmove", files, "420", "110"});
  ASSERT_TRUE(wait_until([&] {
    const Geometry at = Where(files);
    return at.left >= 420 && at.width == 560;
  }));
  // The first file found by the selection's colour, then all of them selected.
  Keys(files, {"Home"});
  std::optional<std::pair<int, int>> icon;
  ASSERT_TRUE(wait_until([&] { return (icon = selected_middle(capture(files))).has_value(); }))
      << manager.err();
  Keys(files, {"ctrl+a"});
  const Geometry at = Where(files);
  const auto idle = mean_colour(capture("root"), box);

  ASSERT_TRUE(drag_until_lit(at.left + icon->first, at.top + icon->second, hover_x, hover_y, box, idle))
      << "the drop box never lit up";
  const auto picture = artifacts() / "in-use.png";
  auto shot = run({"import", "-window", "root", "-crop", "1024x576+0+0", "+repage", "-strip",
                   picture.string()});
  EXPECT_EQ(shot.exit_code, 0) << shot.err;
  xdotool({"mouseup", "1"});

  // What the picture promises: every favorite dragged is converted where it lies.
  for (const auto& [name, url] : favorites)
    EXPECT_TRUE(wait_until([&] { return bookmark_url(folder + "/" + name) == url; })) << name;
  auto size = run({"identify", "-format", "%w %h", picture.string()});
  EXPECT_EQ(size.out, "1024 576");
  manager.terminate();
  Keys(window, {"ctrl+q"});
  EXPECT_EQ(program->wait(std::chrono::seconds(20)), 0) << program->err();
}

// What a screen reader learns of a window, as accessible_tree.py prints it.
std::string accessible_tree(const std::string& window, const std::string& role = "") {
  std::vector<std::string> argv = {"/usr/bin/python3", test_support::source_path("tests/gui/accessible_tree.py"),
                                   "org.nubrak.app.application_CPx_vnd.tessmoor_nubrak", window};
  if (!role.empty()) argv.push_back(role);
  auto dumped = run(argv);
  EXPECT_EQ(dumped.exit_code, 0) << dumped.err;
  return dumped.out;
}

TEST_F(GuiTest, AScreenReaderLearnsWhatTheWindowAndItsAlertsAre) {
  StartWindowManager();
  // The accessibility bus of this session, stopped with it.
  Process accessibility({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"});
  std::string favorite = Favorite("News.url", "http://news.example.org/");
  std::filesystem::create_symlink(favorite, dir_ / "link");
  auto program = Start({});
  std::string window = WaitForViews(*program);
  ASSERT_FALSE(window.empty());
  Keys(window, {});  // active, so its focus is the keyboard's

  std::string tree;
  ASSERT_TRUE(wait_until([&] {
    tree = accessible_tree("Nubrak");
    return tree.find("[focusable focused]") != std::string::npos;
  }, kLoaded)) << tree;
  std::cout << tree;
  EXPECT_EQ(tree.rfind("frame 'Nubrak' description 'Takes files dropped on it. ", 0), 0u) << tree;
  // The drop area has the focus, and says how to do without a drag.
  EXPECT_NE(tree.find("panel 'Drop here to convert' description 'Drop files or folders here, or "
                      "press Return to choose files (Ctrl+O), "),
            std::string::npos)
      << tree;
  EXPECT_NE(tree.find("choose folders, or Ctrl+V to paste files copied in a file manager.' "
                      "[focusable focused]\n"),
            std::string::npos)
      << tree;
  // Blank labels are nothing to read; the status line is a status bar named by its caption.
  EXPECT_EQ(tree.find("label ' '"), std::string::npos) << tree;
  EXPECT_NE(tree.find("label 'Status:' (label for status bar ' ')\n"), std::string::npos) << tree;
  EXPECT_NE(tree.find("status bar ' ' (labelled by label 'Status:')\n"), std::string::npos)
      << tree;

  Script({"drop", dir_ / "link"});
  ASSERT_FALSE(DescribeWhen(has_alert).empty());
  tree = accessible_tree("Nubrak was given a symbolic link.", "alert");
  std::cout << tree;
  // Its first line names it, the rest alone describes it: nothing is said twice.
  EXPECT_EQ(tree.rfind("alert 'Nubrak was given a symbolic link.' description 'Do you wish to "
                       "convert the target file(s)?\\n",
                       0),
            0u)
      << tree;
  EXPECT_EQ(tree.find("Information"), std::string::npos) << tree;
  EXPECT_NE(tree.find("push button 'Skip' [focusable]"), std::string::npos) << tree;
  Script({"press", "Skip"});
  Keys(window, {"ctrl+q"});
  EXPECT_EQ(program->wait(kLoaded), 0) << program->err();
  accessibility.terminate();
}

TEST_F(GuiTest, OnWaylandThePlaceStoredOnX11Stays) {
  BMessage stored;
  stored.AddPoint("winloc", BPoint(333, 222));
  std::vector<uint8> flat = stored.Flatten();
  const std::string position = home_.config_home() + "/Tessmoor-Nubrak";
  test_support::write_file(position, std::string(flat.begin(), flat.end()));

  // A headless compositor, without a seat, in a runtime folder of its own.
  const std::string runtime = dir_ / "wayland";
  std::filesystem::create_directory(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  test_support::RunOptions in_runtime;
  in_runtime.env = {"XDG_RUNTIME_DIR=" + runtime};
  Process compositor({"weston", "--backend=headless-backend.so", "--socket=nubrak-wayland"},
                     in_runtime);
  ASSERT_TRUE(wait_until([&] { return test_support::exists(runtime + "/nubrak-wayland"); },
                         kLoaded))
      << compositor.err();

  auto program = Start({"NO_AT_BRIDGE=1", "DISPLAY=", "GDK_BACKEND=wayland",
                        "WAYLAND_DISPLAY=nubrak-wayland", "XDG_RUNTIME_DIR=" + runtime});
  // Where the window really is nobody can tell; it keeps the place it was given.
  std::string text = DescribeWhen([](const std::string& t) {
    return has_views(t) && t.rfind("window 0 \"Nubrak\" frame 333 222 ", 0) == 0;
  });
  EXPECT_EQ(text.rfind("window 0 \"Nubrak\" frame 333 222 ", 0), 0u) << text << program->err();
  Script({"send", "--window", "0", "abou"});
  text = DescribeWhen(has_alert);
  EXPECT_NE(text.find("\nalert 1 window 0 title null text \"Nubrak 007"), std::string::npos) << text;
  Script({"press", "Oki"});
  Script({"send", "--window", "0", "quit"});
  ASSERT_EQ(program->wait(kLoaded), 0) << program->err();

  EXPECT_TRUE(ends_with(program->out(), "window destructor\n")) << program->out();
  EXPECT_EQ(test_support::read_file(position), std::string(flat.begin(), flat.end()));
  EXPECT_EQ(program->err().find("CRITICAL"), std::string::npos) << program->err();
  compositor.terminate();
}

// Where the export dialog saves by default: the Documents folder the user's folders name.
std::string documents_of(const test_support::IsolatedHome& home) {
  const std::string documents = home.home() + "/Documents";
  std::filesystem::create_directories(documents);
  test_support::write_file(home.config_home() + "/user-dirs.dirs",
                           "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n");
  return documents;
}

// dunst on the program's bus and screen, printing what it shows; `dunstctl` picks actions.
std::unique_ptr<Process> notification_server(const std::string& dir) {
  test_support::write_file(dir + "/dunstrc", "[global]\n");
  auto server = std::make_unique<Process>(
      std::vector<std::string>{"dunst", "-config", dir + "/dunstrc", "-print"});
  EXPECT_TRUE(wait_until([] { return test_support::name_has_owner("org.freedesktop.Notifications"); }))
      << server->err();
  return server;
}

// What Chromium takes from a bookmark file at its first start, one "FOLDERS\tTITLE\tADDRESS"
// line a bookmark; nullopt where it cannot be run here. Debian's Chromium imports the file
// its first-start preferences name: a private mount puts `file` in that place.
std::optional<std::string> chromium_import(const std::string& file, const std::string& dir,
                                           const std::string& display) {
  const std::string initial = "/usr/share/chromium/initial_bookmarks.html";
  if (!test_support::exists("/usr/bin/chromium") || !test_support::exists(initial)) return std::nullopt;
  const std::string profile = dir + "/chromium";
  test_support::RunOptions options;
  options.env = {"DISPLAY=" + display, "HOME=" + dir + "/chromium-home"};
  std::vector<std::string> argv = {"unshare", "--mount"};
  if (getuid() != 0) argv.push_back("--map-root-user");
  // Every connection goes to a proxy that refuses it at once.
  for (const char* arg : {"sh", "-c",
                          "mount --bind \"$0\" \"$1\" && exec chromium --no-sandbox --disable-gpu "
                          "--proxy-server=127.0.0.1:9 --user-data-dir=\"$2\" about:blank"})
    argv.push_back(arg);
  for (const std::string& arg : {file, initial, profile}) argv.push_back(arg);
  Process chromium(argv, options);
  const std::string bookmarks = profile + "/Default/Bookmarks";
  const bool imported = wait_until([&] { return test_support::exists(bookmarks) || !chromium.running(); },
                                   std::chrono::seconds(60)) &&
                        test_support::exists(bookmarks);
  chromium.terminate();
  if (!imported) {
    // A machine that allows no private mount cannot show Chromium another file.
    if (chromium.err().find("unshare: ") == 0 || chromium.err().find("mount: ") == 0)
      std::cout << "Chromium's import not tried: " << chromium.err();
    else
      ADD_FAILURE() << "Chromium imported nothing: " << chromium.err();
    return std::nullopt;
  }
  auto listed = run({"/usr/bin/python3", "-c",
                     "import json, sys\n"
                     "def walk(node, folders):\n"
                     "    for child in node.get('children', []):\n"
                     "        if child['type'] == 'folder': walk(child, folders + [child['name']])\n"
                     "        else: print('/'.join(folders) + '\\t' + child['name'] + '\\t' + child['url'])\n"
                     "walk(json.load(open(sys.argv[1]))['roots']['bookmark_bar'], [])\n",
                     bookmarks});
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  return listed.out;
}

bool has_window_named(const Process& program, const std::string& name) {
  auto all = run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(program.pid())});
  std::istringstream ids(all.out);
  for (std::string id; std::getline(ids, id);)
    if (run({"xdotool", "getwindowname", id}).out == name + "\n") return true;
  return false;
}

TEST_F(GuiTest, CtrlEWritesWithTheKeyboardAloneTheBookmarkFileTheCommandLineWrites) {
  StartWindowManager();
  Process accessibility({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"});
  auto server = notification_server(dir_.path());
  const std::string documents = documents_of(home_);
  // "Open folder" goes to the desktop's file manager, which here says what it was given.
  const std::string opened = dir_ / "opened.log";
  test_support::write_file(dir_ / "files", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + opened + "'\n");
  chmod((dir_ / "files").c_str(), 0755);
  std::filesystem::create_directories(home_.data_home() + "/applications");
  test_support::write_file(home_.data_home() + "/applications/fake-files.desktop",
                           "[Desktop Entry]\nType=Application\nName=Files\nExec=" + (dir_ / "files") +
                               " %f\nMimeType=inode/directory;\n");
  test_support::write_file(home_.config_home() + "/mimeapps.list",
                           "[Default Applications]\ninode/directory=fake-files.desktop\n");
  std::filesystem::create_directories(dir_ / "favorites/Sub");
  const std::string news = Favorite("favorites/News.url", "http://news.example.org/");
  Favorite("favorites/Sub/Weather.url", "http://weather.example.org/");
  Favorite("favorites/Evil.url", "javascript:alert(1)");
  auto program = Start({});
  std::string window = WaitForViews(*program);
  ASSERT_FALSE(window.empty());
  Script({"drop", dir_ / "favorites"});
  ASSERT_TRUE(wait_until([&] { return bookmark_url(news) == "http://news.example.org/"; }));

  Keys(window, {"ctrl+e"});
  std::string dialog = WaitForOther(*program, window);
  ASSERT_FALSE(dialog.empty()) << program->err();
  EXPECT_EQ(run({"xdotool", "getwindowname", dialog}).out, "Export bookmarks — Nubrak\n");
  // What a screen reader learns of it: each control named and described, the drop listed.
  const std::string tree = accessible_tree("Export bookmarks — Nubrak", "dialog");
  std::cout << tree;
  for (const std::string& expected : std::vector<std::string>{
           "dialog 'Export bookmarks — Nubrak' description 'Writes the bookmarks and favorites in "
        "the files and folders listed",
        "label 'Files and folders to export:' (label for list box 'Files and folders to export')",
        "list box 'Files and folders to export' description 'The bookmarks and favorites in these "
        "go into the file. Delete takes the selected one off the list.' (labelled by label "
        "'Files and folders to export:')",
        "list item '" + dir_ / "favorites" + "' [focusable]",
        "push button 'Add files…' description 'Chooses more files to export' [focusable]",
        "push button 'Add folders…' description 'Chooses more folders to export' [focusable]",
        "push button 'Remove' description 'Takes the selected file or folder off the list'",
        "check box 'Follow symbolic links' description 'Exports what links lead to; otherwise "
        "they are left out' [focusable]",
        "text 'Save as' description 'The bookmark file to write; a file already there is "
        "replaced once you agree' [focusable] (labelled by label 'Save as:')",
        "push button 'Choose where to save' description 'Chooses the folder and name of the "
        "bookmark file' [focusable]",
        "push button 'Cancel' [focusable]",
        "push button 'Export' description 'Writes the bookmark file; a notification says what it "
        "holds' [focusable focused]"})
    EXPECT_NE(tree.find(expected), std::string::npos) << expected;
  Screenshot("gui-export-dialog.png");

  // Return exports what was dropped, to the Documents folder.
  Keys(dialog, {"Return"});
  const std::string file = documents + "/bookmarks.html";
  ASSERT_TRUE(wait_until([&] { return test_support::exists(file); })) << program->err();
  auto exported = run({bin("nubrak-export"), dir_ / "favorites"});
  EXPECT_EQ(exported.exit_code, 1) << exported.err;  // the javascript: address is left out
  EXPECT_EQ(test_support::read_file(file), exported.out);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(documents),
                          std::filesystem::directory_iterator()),
            1);  // nothing left beside it

  // The word on it names what was written and what was left out, and opens the folder.
  const std::string word =
      "\tsummary: 'Exported 2 bookmarks'\n"
      "\tbody: 'Saved as " + file + "; 1 entry left out: Evil.url: its address is refused (its "
      "scheme is not one a browser opens: javascript:alert(1))'\n";
  ASSERT_TRUE(wait_until([&] { return server->out().find(word) != std::string::npos; })) << server->out();
  EXPECT_NE(server->out().find("\"open-folder\": \"Open folder\""), std::string::npos) << server->out();
  // Shown once dunst holds none back.
  EXPECT_TRUE(wait_until([] { return run({"dunstctl", "count", "waiting"}).out == "0\n"; }));
  Screenshot("gui-export-notification.png");
  // Chosen where dunst shows it: below or above the drop's word, once it is on the screen.
  EXPECT_TRUE(wait_until([&] {
    for (const char* position : {"0", "1"})
      if (!test_support::exists(opened)) run({"dunstctl", "action", position});
    return test_support::exists(opened);
  })) << server->out();
  EXPECT_TRUE(wait_until([&] { return !test_support::read_file(opened).empty(); }));
  EXPECT_EQ(test_support::lines_of(test_support::read_file(opened)).at(0), documents);

  // Elsewhere, typed: Alt+S reaches the file's name.
  const std::string elsewhere = dir_ / "elsewhere.html";
  Keys(window, {"ctrl+e"});
  dialog = WaitForOther(*program, window);
  ASSERT_FALSE(dialog.empty());
  Keys(dialog, {"alt+s", "ctrl+a", "BackSpace"});
  run({"xdotool", "type", "--delay", "20", elsewhere});
  Keys(dialog, {"Return"});
  ASSERT_TRUE(wait_until([&] { return test_support::exists(elsewhere); })) << program->err();
  EXPECT_EQ(test_support::read_file(elsewhere), exported.out);

  // A real browser imports it as the command line's.
  if (auto imported = chromium_import(file, dir_.path(), screen_.display())) {
    EXPECT_EQ(*imported, "favorites\tNews\thttp://news.example.org/\n"
                         "favorites/Sub\tWeather\thttp://weather.example.org/\n");
  }
  Keys(window, {"ctrl+q"});
  EXPECT_EQ(program->wait(std::chrono::seconds(20)), 0) << program->err();
  server->terminate();
  accessibility.terminate();
}

TEST_F(GuiTest, F1AndCtrlQuestionListTheKeysAndTheDropBoxShowsItsWaysInOnHover) {
  StartWindowManager();
  Process accessibility({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"});
  auto program = Start({});
  std::string window = WaitForViews(*program);
  ASSERT_FALSE(window.empty());
  const std::string title = "Keyboard shortcuts — Nubrak";
  for (const char* keys : {"F1", "ctrl+question"}) {
    SCOPED_TRACE(keys);
    Keys(window, {keys});
    std::string shortcuts = WaitForOther(*program, window);
    ASSERT_FALSE(shortcuts.empty()) << program->err();
    EXPECT_EQ(run({"xdotool", "getwindowname", shortcuts}).out, title + "\n");
    if (std::string(keys) == "F1") {
      // Every key of the window and of its alerts, as a screen reader reads them.
      const std::string tree = accessible_tree(title);
      std::cout << tree;
      for (const char* key : {"Choose favorites to convert", "Choose favorites, on the drop box",
                              "Choose folders to convert", "Paste files copied in a file manager",
                              "Undo the last drop", "Export bookmarks for a web browser",
                              "Move to the next or the previous control", "Close the window",
                              "Show the keyboard shortcuts", "Answer with the first button (Skip, or Oki)",
                              "Answer with the default button", "Take the selected file or folder off the list"})
        EXPECT_NE(tree.find(std::string("label '") + key + "'"), std::string::npos) << key;
      Screenshot("gui-shortcuts.png");
    }
    Keys(shortcuts, {"Escape"});
    EXPECT_TRUE(wait_until([&] { return !has_window_named(*program, title); }));
  }

  // Resting on the drop box, the pointer brings its tooltip: the words a screen reader hears.
  xdotool({"mousemove", "--window", window, "40", "60"});
  std::string tooltip = WaitForOther(*program, window);
  ASSERT_FALSE(tooltip.empty()) << program->err();
  const std::string tree = accessible_tree("Nubrak");
  const std::string said = "Drop files or folders here, or press Return to choose files (Ctrl+O), "
                           "Ctrl+Shift+O to choose folders, or Ctrl+V to paste files copied in a "
                           "file manager.";
  EXPECT_NE(tree.find("panel 'Drop here to convert' description '" + said + "'"), std::string::npos) << tree;
  // The window tells a screen reader where the rest of the keys are.
  EXPECT_NE(tree.find("closes the window. Ctrl+E exports bookmarks; F1 lists every key.'"),
            std::string::npos) << tree;
  // GTK keeps its tooltips from the screen reader, which hears the description instead.
  EXPECT_NE(run({"xwininfo", "-id", tooltip}).out.find("Override Redirect State: yes"), std::string::npos);
  Screenshot("gui-drop-box-tooltip.png");
  // And it goes with the pointer.
  xdotool({"mousemove", "700", "600"});
  EXPECT_TRUE(wait_until([&] {
    return run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(program->pid())}).out ==
           window + "\n";
  }));
  Keys(window, {"ctrl+q"});
  EXPECT_EQ(program->wait(std::chrono::seconds(20)), 0) << program->err();
  accessibility.terminate();
}

TEST_F(GuiTest, TheDesktopEntrysExportActionReachesTheRunningNubrakOrAStartedOne) {
  StartWindowManager();
  const std::string title = "Export bookmarks — Nubrak";
  // The desktop's own way to run an action of an entry.
  auto launch_export = [&] {
    GDesktopAppInfo* entry = g_desktop_app_info_new_from_filename(
        (home_.data_home() + "/applications/" + kBusName + ".desktop").c_str());
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(g_desktop_app_info_get_action_name(entry, "export"), "Export bookmarks…");
    g_desktop_app_info_launch_action(entry, "export", nullptr);
    g_object_unref(entry);
  };
  // Of whichever process shows it: the bus starts the second.
  auto dialog_shown = [&] {
    std::istringstream ids(run({"xdotool", "search", "--onlyvisible", "--class", kBusName}).out);
    for (std::string id; std::getline(ids, id);)
      if (run({"xdotool", "getwindowname", id}).out == title + "\n") return id;
    return std::string();
  };

  auto program = Start();
  std::string window = WaitForViews(*program);
  ASSERT_FALSE(window.empty());
  launch_export();
  ASSERT_TRUE(wait_until([&] { return has_window_named(*program, title); })) << program->err();
  Keys(WaitForOther(*program, window), {"Escape"});
  EXPECT_TRUE(wait_until([&] { return !has_window_named(*program, title); }));
  EXPECT_FALSE(test_support::exists(home_.home() + "/bookmarks.html"));  // Escape cancels
  Keys(window, {"ctrl+q"});
  ASSERT_EQ(program->wait(std::chrono::seconds(20)), 0) << program->err();

  // Not running, it is started by the bus, with what a desktop session gives the bus's
  // starts, and comes up with the dialog.
  GVariantBuilder environment;
  g_variant_builder_init(&environment, G_VARIANT_TYPE("a{ss}"));
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"DISPLAY", screen_.display()}, {"NUBRAK_DISPLAY", "gtk"}, {"GDK_BACKEND", "x11"},
           {"NO_AT_BRIDGE", "1"}})
    g_variant_builder_add(&environment, "{ss}", name.c_str(), value.c_str());
  ASSERT_TRUE(Describe() == std::nullopt);
  GVariant* updated = g_dbus_connection_call_sync(
      connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "UpdateActivationEnvironment", g_variant_new("(a{ss})", &environment), nullptr,
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  ASSERT_NE(updated, nullptr);
  g_variant_unref(updated);
  launch_export();
  std::string dialog;
  ASSERT_TRUE(wait_until([&] { return !(dialog = dialog_shown()).empty(); }, std::chrono::seconds(30)));
  Screenshot("gui-export-from-launcher.png");
  Keys(dialog, {"Escape"});
  EXPECT_TRUE(wait_until([&] { return dialog_shown().empty(); }));
  Script({"send", "quit"});
  EXPECT_TRUE(wait_until([] { return !test_support::name_has_owner(kBusName); }));
}

}  // namespace
