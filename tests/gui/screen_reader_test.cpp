// The real program as a blind user meets it: Orca on a screen of its own (Xvfb with openbox),
// a private session bus with its accessibility bus, speech-dispatcher on a null sound device.
// What Orca says is read from its own speech log; keys come from xdotool. And the keys and
// the display scale that a keyboard user meets without a screen reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Message.h"
#include "FavoriteFiles.h"
#include "TestSupport.h"

namespace {

using test_support::bin;
using test_support::Process;
using test_support::run;
using test_support::wait_until;

constexpr auto kOrcaWait = std::chrono::seconds(30);

class ScreenReaderTest : public ::testing::Test {
 protected:
  ScreenReaderTest() : home_(dir_.path()) {}

  ~ScreenReaderTest() override {
    program_.reset();
    orca_.reset();
    window_manager_.reset();
    accessibility_.reset();
  }

  // openbox, then the accessibility bus and Orca on it, once Orca has said it is on.
  void StartOrca() {
    StartWindowManager();
    // Speech goes to a sound device that takes anything and plays nothing.
    test_support::write_file(home_.home() + "/.asoundrc",
                             "pcm.!default { type null }\nctl.!default { type hw card 0 }\n");
    std::filesystem::create_directories(home_.config_home() + "/speech-dispatcher");
    test_support::write_file(home_.config_home() + "/speech-dispatcher/speechd.conf",
                             "AudioOutputMethod \"alsa\"\nAddModule \"dummy\" \"sd_dummy\" \"\"\n"
                             "DefaultModule dummy\nTimeout 1\n");
    accessibility_ = std::make_unique<Process>(
        std::vector<std::string>{"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"});
    log_ = dir_ / "orca.log";
    orca_ = std::make_unique<Process>(std::vector<std::string>{
        "/usr/bin/python3", test_support::source_path("tests/gui/orca_speech.py"),
        "--debug-file=" + log_});
    ASSERT_TRUE(Says(0, "Screen reader on.")) << orca_->err();
  }

  void StartWindowManager() {
    window_manager_ = std::make_unique<Process>(std::vector<std::string>{"openbox"});
    ASSERT_TRUE(wait_until([] {
      return run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).out.find("window id") !=
             std::string::npos;
    }, std::chrono::seconds(20)));
  }

  // The program, its window's id once it shows.
  std::string StartProgram(std::vector<std::string> env = {}) {
    test_support::RunOptions options;
    options.env = {"NUBRAK_DISPLAY=gtk", "GDK_BACKEND=x11", "DISPLAY=" + screen_.display()};
    options.env.insert(options.env.end(), env.begin(), env.end());
    program_ = std::make_unique<Process>(std::vector<std::string>{bin("nubrak")}, options);
    std::string id;
    wait_until([&] {
      std::istringstream found(run({"xdotool", "search", "--onlyvisible", "--name", "^Nubrak$"}).out);
      return static_cast<bool>(std::getline(found, id)) && !id.empty();
    }, std::chrono::seconds(20));
    EXPECT_FALSE(id.empty()) << program_->err();
    return id;
  }

  // Everything Orca has said so far, one utterance an item.
  std::vector<std::string> Said() const {
    std::vector<std::string> said;
    if (!test_support::exists(log_)) return said;
    const std::string log = test_support::read_file(log_);
    const std::string mark = "SPEECH OUTPUT: '";
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at)) {
      at += mark.size();
      // An utterance runs on over indented lines, up to its record's last quote.
      size_t end = at;
      while ((end = log.find('\n', end)) != std::string::npos && end + 1 < log.size() &&
             log[end + 1] == ' ')
        end++;
      if (end == std::string::npos) break;  // its record is still being written
      // Then comes the voice: "{...}", " {...}" or "None".
      size_t last = std::string::npos;
      for (const char* voice : {"'{'", "' {'", "'None"}) {
        const size_t found = log.rfind(voice, end);
        if (found != std::string::npos && found >= at && (last == std::string::npos || found > last))
          last = found;
      }
      if (last == std::string::npos) continue;
      std::string text = log.substr(at, last - at);
      for (size_t gap; (gap = text.find("\n ")) != std::string::npos;)
        text.erase(gap + 1, text.find_first_not_of(' ', gap + 1) - gap - 1);
      said.push_back(text);
    }
    return said;
  }

  // True once Orca has said `words` as one utterance, the `from`th or a later one.
  bool Says(size_t from, const std::string& words) const {
    return wait_until([&] {
      const auto said = Said();
      for (size_t i = from; i < said.size(); i++)
        if (said[i] == words) return true;
      return false;
    }, kOrcaWait);
  }

  static void Keys(const std::string& window, const std::vector<std::string>& keys) {
    ASSERT_TRUE(wait_until([&] {
      run({"xdotool", "windowactivate", "--sync", window});
      return run({"xdotool", "getactivewindow"}).out == window + "\n";
    })) << "no focus for " << window;
    std::vector<std::string> argv = {"xdotool", "key", "--clearmodifiers", "--delay", "100"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    auto typed = run(argv);
    ASSERT_EQ(typed.exit_code, 0) << typed.err;
  }

  // The program's window on the screen other than `main`: its alert.
  std::string Other(const std::string& main) const {
    std::string other;
    wait_until([&] {
      std::istringstream ids(
          run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(program_->pid())}).out);
      for (std::string id; std::getline(ids, id);)
        if (id != main) other = id;
      return !other.empty();
    }, std::chrono::seconds(20));
    return other;
  }

  static void Script(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {bin("nubrak-script")};
    argv.insert(argv.end(), args.begin(), args.end());
    auto sent = run(argv);
    ASSERT_EQ(sent.exit_code, 0) << sent.err;
  }

  std::string Position() const { return home_.config_home() + "/Tessmoor-Nubrak"; }

  test_support::TempDir dir_;
  test_support::IsolatedHome home_;
  test_support::PrivateBus bus_;
  test_support::VirtualScreen screen_;
  std::unique_ptr<Process> window_manager_, accessibility_, orca_, program_;
  std::string log_;
};

TEST_F(ScreenReaderTest, OrcaSpeaksTheTabOrderWhatADropDidTheStatusAndTheWholeWindow) {
  StartOrca();
  const std::string favorite = dir_ / "News.url";
  test_support::make_favorite(favorite, "http://news.example.org/");
  const std::string window = StartProgram();
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(Says(0, "Drop here to convert panel.")) << ::testing::PrintToString(Said());

  // Each Tab moves on, the first one too, and the last comes back to the drop area.
  for (const char* next : {"timeout check box not checked.", "About push button.",
                           "Quit push button.", "Drop here to convert panel."}) {
    SCOPED_TRACE(next);
    const size_t before = Said().size();
    Keys(window, {"Tab"});
    EXPECT_TRUE(Says(before, next)) << ::testing::PrintToString(Said());
  }

  // Each drop's word is said whatever notifier runs (here none does), the reasons after it.
  struct Word {
    const char* summary;
    const char* body;  // null: none; Orca ends it with a full stop
  };
  const Word words[] = {{"notification Converted 1 favorite.", nullptr},
                        {"notification No favorites converted.", "1 was already a bookmark."}};
  size_t before = 0;
  for (const Word& word : words) {
    before = Said().size();
    Script({"drop", favorite});
    EXPECT_TRUE(Says(before, word.summary)) << ::testing::PrintToString(Said());
    if (word.body) {
      EXPECT_TRUE(Says(before, word.body)) << ::testing::PrintToString(Said());
    }
  }

  // Orca's command for the status bar reads the status line, named by its caption.
  before = Said().size();
  Keys(window, {"Insert+KP_Enter", "Insert+KP_Enter"});
  EXPECT_TRUE(Says(before, "Status: Idle. statusbar.")) << ::testing::PrintToString(Said());

  // Flat review reads the whole window, line by line, the last drop's word at its foot.
  before = Said().size();
  Keys(window, {"KP_Add", "KP_Add"});
  for (const char* line : {"Drop here to convert Status:", "Idle.", "not checked timeout", "About",
                           "Quit", "No favorites converted"})
    EXPECT_TRUE(Says(before, line)) << line << ::testing::PrintToString(Said());
  // The drop area's blank line is nothing to read.
  const std::vector<std::string> reviewed = Said();
  EXPECT_EQ(std::count(reviewed.begin() + before, reviewed.end(), " "), 0)
      << ::testing::PrintToString(reviewed);
  Keys(window, {"ctrl+q"});
  EXPECT_EQ(program_->wait(), 0) << program_->err();
}

TEST_F(ScreenReaderTest, OrcaSaysEachSentenceOfAnAlertOnceAndReadsTheAboutBoxInFlatReview) {
  StartOrca();
  const std::string favorite = dir_ / "News.url";
  test_support::make_favorite(favorite, "http://news.example.org/");
  std::filesystem::create_symlink(favorite, dir_ / "link");
  const std::string window = StartProgram();
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(Says(0, "Drop here to convert panel.")) << ::testing::PrintToString(Said());

  size_t before = Said().size();
  Script({"drop", dir_ / "link"});
  ASSERT_TRUE(Says(before, "Convert push button.")) << ::testing::PrintToString(Said());
  // Its name, then what follows the first line (Orca ends it with a full stop), then the
  // button with the focus: nothing twice.
  std::vector<std::string> said = Said();
  said.erase(said.begin(), std::find(said.begin() + before, said.end(),
                                     "alert Nubrak was given a symbolic link."));
  const std::vector<std::string> expected = {
      "alert Nubrak was given a symbolic link.",
      "Do you wish to convert the target file(s)?\n" + (dir_ / "link") + ".",
      "Convert push button."};
  EXPECT_EQ(said, expected);
  Script({"press", "Skip"});

  // The About box's text is there to review; Ctrl+Q with it up ends the program.
  ASSERT_TRUE(Says(before, "Drop here to convert panel.")) << ::testing::PrintToString(Said());
  before = Said().size();
  Script({"send", "abou"});
  ASSERT_TRUE(Says(before, "Oki push button.")) << ::testing::PrintToString(Said());
  const std::string alert = Other(window);
  before = Said().size();
  Keys(alert, {"KP_Add", "KP_Add"});
  EXPECT_TRUE(wait_until([&] {
    for (const std::string& line : Said())
      if (line.rfind("Nubrak 007", 0) == 0) return true;
    return false;
  }, kOrcaWait)) << ::testing::PrintToString(Said());
  Keys(alert, {"ctrl+q"});
  EXPECT_EQ(program_->wait(), 0) << program_->err();
}

// Without a screen reader: a keyboard user ends the program from an alert as a quit signal
// ends it, with the alert answered as cancelled.
TEST_F(ScreenReaderTest, CtrlQAndCtrlWOnAnAlertEndTheProgramAsAQuitSignalDoes) {
  StartWindowManager();
  struct Case {
    const char* name;
    const char* key;  // null: SIGTERM instead
  };
  const Case cases[] = {{"SIGTERM", nullptr}, {"Ctrl+Q", "ctrl+q"}, {"Ctrl+W", "ctrl+w"}};
  std::string ended_by_signal;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(Position());
    const std::string window = StartProgram({"NO_AT_BRIDGE=1"});
    ASSERT_FALSE(window.empty());
    Script({"send", "abou"});
    auto open = run({bin("nubrak-script"), "wait-alert"});
    ASSERT_EQ(open.exit_code, 0) << open.err;
    if (c.key == nullptr) {
      kill(program_->pid(), SIGTERM);
    } else {
      const std::string alert = Other(window);
      ASSERT_FALSE(alert.empty());
      Keys(alert, {c.key});
    }
    EXPECT_EQ(program_->wait(), 0) << program_->err();
    EXPECT_TRUE(test_support::exists(Position()));
    const std::string out = program_->out();
    EXPECT_NE(out.find("window destructor\n"), std::string::npos) << out;
    if (c.key == nullptr)
      ended_by_signal = out;
    else
      EXPECT_EQ(out, ended_by_signal);
  }
}

// A place is stored in screen pixels, whatever GDK_SCALE is, and comes back at the same point.
TEST_F(ScreenReaderTest, APlaceStoredAtOneScaleComesBackAtTheSamePointAtAnother) {
  BMessage stored;
  stored.AddPoint("winloc", BPoint(500, 340));
  const std::vector<uint8> flat = stored.Flatten();
  test_support::write_file(Position(), std::string(flat.begin(), flat.end()));
  for (const char* scale : {"2", "1"}) {
    SCOPED_TRACE(std::string("GDK_SCALE=") + scale);
    const std::string window = StartProgram({"NO_AT_BRIDGE=1", std::string("GDK_SCALE=") + scale});
    ASSERT_FALSE(window.empty());
    test_support::WindowGeometry at;
    EXPECT_TRUE(wait_until([&] {
      at = test_support::window_geometry({"-id", window});
      return at.left == 500 && at.top == 340;
    })) << at.left << "," << at.top;
    Script({"send", "quit"});
    EXPECT_EQ(program_->wait(), 0) << program_->err();
    EXPECT_EQ(test_support::read_file(Position()), std::string(flat.begin(), flat.end()));
  }
}

}  // namespace
