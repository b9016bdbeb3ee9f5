// The real program on a real screen: Xvfb without a window manager, a private session bus
// and a home of its own. Clicks come from xdotool, positions from xwininfo, and what the
// window holds from the scripting interface on the bus.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "ProgramTrace.h"
#include "TestSupport.h"

namespace {

using test_support::bin;
using test_support::kWindowViews;
using test_support::Process;
using test_support::run;
using test_support::wait_until;

constexpr char kBusName[] = "org.nubrak.app.application_CPx_vnd.tessmoor_nubrak";
constexpr char kObjectPath[] = "/org/nubrak/app/application_CPx_vnd/tessmoor_nubrak";

using Geometry = test_support::WindowGeometry;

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

class GuiTest : public ::testing::Test {
 protected:
  GuiTest() : home_(dir_.path()) {}

  ~GuiTest() override {
    if (connection_ != nullptr) g_object_unref(connection_);
  }

  std::unique_ptr<Process> Start() {
    test_support::RunOptions options;
    options.env = {"NUBRAK_DISPLAY=gtk", "GDK_BACKEND=x11", "NO_AT_BRIDGE=1",
                   "DISPLAY=" + screen_.display()};
    return std::make_unique<Process>(std::vector<std::string>{bin("nubrak")}, options);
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
        std::chrono::seconds(20));
    return id;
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
  GDBusConnection* connection_ = nullptr;
};

bool has_alert(const std::string& text) { return text.find("\nalert ") != std::string::npos; }
// The window is listed from its construction on, its views only once its tree is added.
bool has_views(const std::string& text) { return text.find("\n  ") != std::string::npos; }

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

  // The alert is the program's other window on the screen; "Oki" spans its foot.
  std::string alert;
  auto all = run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(program->pid())});
  std::istringstream ids(all.out);
  for (std::string id; std::getline(ids, id);)
    if (id != window) alert = id;
  ASSERT_FALSE(alert.empty()) << all.out;
  Geometry box = Where(alert);
  Click(alert, box.width / 2, box.height - 15);
  text = DescribeWhen([](const std::string& t) { return !has_alert(t); });
  EXPECT_FALSE(has_alert(text)) << text;

  ClickButton(window, "Quit");
  ASSERT_EQ(program->wait(std::chrono::seconds(20)), 0) << program->err();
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
  ASSERT_EQ(first->wait(std::chrono::seconds(20)), 0) << first->err();
  EXPECT_TRUE(test_support::exists(home_.config_home() + "/Tessmoor-Nubrak"));

  auto second = Start();
  window = WaitForWindow();
  ASSERT_FALSE(window.empty()) << second->err();
  Geometry g = Where(window);
  EXPECT_EQ(g.left, 333);
  EXPECT_EQ(g.top, 222);
  ClickButton(window, "Quit");
  EXPECT_EQ(second->wait(std::chrono::seconds(20)), 0) << second->err();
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

}  // namespace
