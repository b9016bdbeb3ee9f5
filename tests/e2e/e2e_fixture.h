// The built program under test: its own home, session bus and headless display, driven
// by the scripting tool; its trace is read once it has ended.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Message.h"
#include "ProgramTrace.h"
#include "TestSupport.h"

namespace e2e {

using test_support::bin;
using test_support::RunOptions;
using test_support::RunResult;

using test_support::kStartTrace;
using test_support::kWindowViews;

// What each message to the window prints, and what "Quit" adds.
inline const std::string kMessage = "window::MessageReceived()\n";
inline const std::string kQuitTrace = kMessage + "window destructor\n";

inline const std::string kFavoriteType = "application/x-vnd.Microsoft-InternetExplorerShortcut";
inline const std::string kLinkQuestion =
    "Nubrak was given a symbolic link.\nDo you wish to convert the target file(s)?\n";
inline const std::string kNoKnownKind = "Error\n\nReference is neither file, folder nor symlink:\n";

inline std::string favorite_data(const std::string& url) {
  return "[InternetShortcut]\r\nURL=" + url + "\r\n";
}

// The record's lines for a favorite it accepts; `typed` when its type attribute is set.
inline std::string record_accepts(const std::string& title, const std::string& url,
                                  bool typed = false) {
  return std::string("Nubrak_bookmark()\nSetTo() IN\n") +
         (typed ? "GetType funkade! :)\n" : "Could not GetType() B_ENTRY_NOT_FOUND \n") +
         "extract_title(): '" + title + "'\nextract_url() IN: '" + url +
         "'\nextract_url() OUT\nSetTo() OUT\n";
}

// The walk's lines for a favorite file that is converted.
inline std::string converted(const std::string& title, const std::string& url,
                             bool typed = false) {
  return "crawl()\nIsFile\n" + record_accepts(title, url, typed) + "convert(): ~Nubrak_bookmark()\n";
}

// The record's lines for an untyped file whose name is not a favorite's.
inline const std::string kRecordRefusesName =
    "Nubrak_bookmark()\nSetTo() IN\nCould not GetType() B_ENTRY_NOT_FOUND \n"
    "Filename does not end with '.url' or '.URL'.\n~Nubrak_bookmark()\n";

inline std::string record_refuses_type(const std::string& type) {
  return "Nubrak_bookmark()\nSetTo() IN\nGetType funkade! :)\nNot an IE Favorite!\nType of file: " +
         type + "\n~Nubrak_bookmark()\n";
}

// Describe's quoting of a text.
inline std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out + "\"";
}

inline std::string canonical(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? resolved : path;
}

// A type attribute as the platform stores it: "user.haiku." name, 'MIMS' little-endian,
// then the zero-terminated type.
inline void set_type(const std::string& path, const std::string& type) {
  std::string value = "SMIM" + type + std::string(1, '\0');
  ASSERT_EQ(setxattr(path.c_str(), "user.haiku.BEOS:TYPE", value.data(), value.size(), 0), 0);
}

// The raw value of one of the platform's attributes, or nullopt when the file has none.
inline std::optional<std::string> attribute(const std::string& path, const std::string& name) {
  std::string key = "user.haiku." + name;
  ssize_t size = getxattr(path.c_str(), key.c_str(), nullptr, 0);
  if (size < 0) return std::nullopt;
  std::string value(static_cast<size_t>(size), '\0');
  size = getxattr(path.c_str(), key.c_str(), value.data(), value.size());
  if (size < 0) return std::nullopt;
  value.resize(static_cast<size_t>(size));
  return value;
}

inline std::string string_attribute(const std::string& text) {
  return "RTSC" + text + std::string(1, '\0');
}

inline std::string mime_attribute(const std::string& type) {
  return "EMIM" + type + std::string(1, '\0');
}

// Checks that `path` is now a bookmark of `url` and `title`, its data emptied.
inline void expect_bookmark(const std::string& path, const std::string& url,
                            const std::string& title) {
  SCOPED_TRACE(path);
  EXPECT_EQ(attribute(path, "META:url"), string_attribute(url));
  EXPECT_EQ(attribute(path, "META:title"), string_attribute(title));
  EXPECT_EQ(attribute(path, "BEOS:TYPE"), mime_attribute("application/x-vnd.Be-bookmark"));
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

// Checks that a favorite written by favorite_data was left as it was.
inline void expect_untouched(const std::string& path, const std::string& url) {
  SCOPED_TRACE(path);
  EXPECT_EQ(test_support::read_file(path), favorite_data(url));
  EXPECT_EQ(attribute(path, "META:url"), std::nullopt);
}

struct Alert {
  std::string id;
  std::string rest;  // the line after "alert ID "
};

inline std::string alert_rest(const std::string& title, const std::string& text,
                              const std::vector<std::string>& buttons) {
  std::string rest = "window 0 title " + title + " text " + quoted(text) + " buttons";
  for (const std::string& button : buttons) rest += " " + quoted(button);
  return rest;
}

inline std::string error_alert(const std::string& text) {
  return alert_rest("null", text, {"Oki"});
}

inline std::string link_alert(const std::string& link) {
  return alert_rest("\"\"", kLinkQuestion + link, {"Skip", "Convert"});
}

// One run of the program. With `unprivileged`, the program, its bus and the scripting
// tool run as an ordinary user, so that file modes hold even when the tests run as root.
// The display is the headless one unless `on_screen`: then the program uses $DISPLAY.
class Session {
 public:
  explicit Session(bool unprivileged = false, bool on_screen = false)
      : as_nobody_(unprivileged && geteuid() == 0), on_screen_(on_screen) {
    if (as_nobody_) {
      prepare_nobody();
    } else {
      user_ = temp_.path();
      home_.emplace(user_ + "/home");
      bus_.emplace();
      nubrak_ = bin("nubrak");
      script_ = bin("nubrak-script");
      files_ = user_ + "/files";
      std::filesystem::create_directories(files_);
    }
    files_ = canonical(files_);
  }

  ~Session() {
    program_.reset();
    nobody_bus_.reset();
  }

  // A folder for the test's files, which the program's user may write.
  const std::string& files() const { return files_; }
  std::string file(const std::string& relative) const { return files_ + "/" + relative; }
  std::string config_home() const { return user_ + "/home/config"; }
  std::string data_home() const { return user_ + "/home/data"; }
  std::string position_file() const { return config_home() + "/Tessmoor-Nubrak"; }

  // Files made by the test in a run as another user become that user's.
  void give_away(const std::string& path) const {
    if (!as_nobody_) return;
    for (auto& entry : std::filesystem::recursive_directory_iterator(path))
      ASSERT_EQ(lchown(entry.path().c_str(), kNobody, kNogroup), 0);
    ASSERT_EQ(lchown(path.c_str(), kNobody, kNogroup), 0);
  }

  // Starts the program and waits until its window is on the bus with its views (a window
  // is listed from its construction on, its views once its tree is added).
  // Further NAME=VALUE entries for the program's environment.
  std::vector<std::string> program_env;

  void start() {
    RunOptions options;
    options.env = env();
    options.env.insert(options.env.end(), program_env.begin(), program_env.end());
    if (!on_screen_) options.env.push_back("NUBRAK_DISPLAY=headless");
    options.env.push_back("NO_AT_BRIDGE=1");
    program_ = std::make_unique<test_support::Process>(command({nubrak_}), options);
    bool up = test_support::wait_until([&] {
      const std::string listed = list();
      return (listed.rfind("window 0 ", 0) == 0 && listed.find("\n  ") != std::string::npos) ||
             !program_->running();
    });
    ASSERT_TRUE(up && program_->running()) << program_->err();
  }

  RunResult script(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {script_};
    argv.insert(argv.end(), args.begin(), args.end());
    RunOptions options;
    options.env = env();
    return test_support::run(command(argv), options);
  }

  // Runs the tool and expects it to succeed.
  void must(const std::vector<std::string>& args) const {
    RunResult result = script(args);
    ASSERT_EQ(result.exit_code, 0) << args[0] << ": " << result.err;
  }

  std::string list() const { return script({"list"}).out; }

  void drop(const std::vector<std::string>& paths) const {
    std::vector<std::string> args = {"drop"};
    args.insert(args.end(), paths.begin(), paths.end());
    must(args);
  }

  void send(const std::string& code) const { must({"send", "--window", "0", code}); }

  // Waits for an alert newer than any seen before, and returns it.
  Alert next_alert() {
    Alert found;
    bool seen = test_support::wait_until([&] {
      std::string text = list();
      for (size_t start = text.find("\nalert "); start != std::string::npos;
           start = text.find("\nalert ", start + 1)) {
        size_t id_start = start + 7;
        size_t id_end = text.find(' ', id_start);
        size_t end = text.find('\n', id_end);
        int id = std::stoi(text.substr(id_start, id_end - id_start));
        if (id <= last_alert_) continue;
        last_alert_ = id;
        found = {std::to_string(id), text.substr(id_end + 1, end - id_end - 1)};
        return true;
      }
      return false;
    });
    EXPECT_TRUE(seen) << "no new alert; the program said: " << program_->err();
    return found;
  }

  void press(const Alert& alert, int button) const {
    must({"press", alert.id, std::to_string(button)});
  }

  // Ends the program with "Quit" and returns its exit code.
  int quit() {
    send("quit");
    return wait_exit();
  }

  int wait_exit() { return program_->wait(); }
  pid_t pid() const { return program_->pid(); }
  // Sends `number` to the program, as a logout, Ctrl-C or kill does.
  void signal(int number) const { ASSERT_EQ(kill(program_->pid(), number), 0); }
  // Ends the session bus under the running program, as a logout does.
  void end_bus() { bus_.reset(); }
  std::string out() const { return program_->out(); }
  std::string err() const { return program_->err(); }

 private:
  static constexpr uid_t kNobody = 65534;
  static constexpr gid_t kNogroup = 65534;

  std::vector<std::string> command(const std::vector<std::string>& argv) const {
    if (!as_nobody_) return argv;
    std::vector<std::string> wrapped = {"setpriv", "--reuid=nobody", "--regid=nogroup",
                                        "--clear-groups"};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return wrapped;
  }

  std::vector<std::string> env() const {
    if (!as_nobody_) return {};
    return {"HOME=" + user_ + "/home/home",
            "XDG_CONFIG_HOME=" + config_home(),
            "XDG_DATA_HOME=" + data_home(),
            "XDG_CACHE_HOME=" + user_ + "/home/cache",
            "XDG_RUNTIME_DIR=" + user_ + "/home/runtime",
            "DBUS_SESSION_BUS_ADDRESS=" + bus_address_};
  }

  // A folder the ordinary user owns, copies of the programs it can run wherever the build
  // lies, and a session bus of its own (a bus only admits its own user).
  void prepare_nobody() {
    ASSERT_EQ(chmod(temp_.path().c_str(), 0755), 0);
    user_ = temp_.path() + "/user";
    for (const char* sub : {"home/home", "home/config", "home/data", "home/cache",
                            "home/runtime", "bin", "files"})
      std::filesystem::create_directories(user_ + "/" + sub);
    chmod((user_ + "/home/runtime").c_str(), 0700);
    for (const char* program : {"nubrak", "nubrak-script", "nubrak-browser"})
      std::filesystem::copy_file(bin(program), user_ + "/bin/" + program);
    nubrak_ = user_ + "/bin/nubrak";
    script_ = user_ + "/bin/nubrak-script";
    files_ = user_ + "/files";
    give_away(user_);
    std::string socket = user_ + "/home/runtime/bus";
    bus_address_ = "unix:path=" + socket;
    nobody_bus_ = std::make_unique<test_support::Process>(
        command({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                 "--address=" + bus_address_}));
    ASSERT_TRUE(test_support::wait_until([&] { return test_support::exists(socket); }))
        << nobody_bus_->err();
  }

  bool as_nobody_;
  bool on_screen_;
  test_support::TempDir temp_;
  std::string user_;
  std::string files_;
  std::string nubrak_;
  std::string script_;
  std::string bus_address_;
  std::optional<test_support::IsolatedHome> home_;
  std::optional<test_support::PrivateBus> bus_;
  std::unique_ptr<test_support::Process> nobody_bus_;
  std::unique_ptr<test_support::Process> program_;
  int last_alert_ = 0;
};

}  // namespace e2e
