// Fixtures for tests on the real engines: temporary folders, an isolated home,
// a private session bus, and child processes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

// Environment variables changed for the object's life: each gets back the value it had
// before, or goes again, when the object goes.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  void set(const std::string& name, const std::string& value);
  void unset(const std::string& name);

 private:
  void save(const std::string& name);
  std::map<std::string, std::optional<std::string>> saved_;
};

// Points HOME and the XDG variables into `root` for the object's life; XDG_DATA_DIRS
// stays the system's, so the stock MIME database competes as it does for real.
class IsolatedHome {
 public:
  explicit IsolatedHome(const std::string& root);
  std::string home() const { return root_ + "/home"; }
  std::string config_home() const { return root_ + "/config"; }
  std::string data_home() const { return root_ + "/data"; }
  std::string cache_home() const { return root_ + "/cache"; }
  std::string runtime_dir() const { return root_ + "/runtime"; }

 private:
  std::string root_;
  ScopedEnv env_;
};

// A dbus-daemon of our own; DBUS_SESSION_BUS_ADDRESS points at it while it lives.
class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  const std::string& address() const { return address_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
  ScopedEnv env_;
};

struct RunResult {
  int exit_code = -1;  // exit status, 128+signal when killed, -1 on time-out
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string input;                          // written to standard input, then closed
  std::vector<std::string> env;               // extra NAME=VALUE entries
  std::chrono::milliseconds timeout{30000};   // then the child is killed
  std::string working_dir;
};

// An X server of our own (Xvfb, one 1024x768 screen, no window manager); DISPLAY points at
// it while the object lives. The server also ends with the test process, so a process that
// stays connected to it to its last moment never sees it go first.
class VirtualScreen {
 public:
  VirtualScreen();
  ~VirtualScreen();
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;
  const std::string& display() const { return display_; }  // ":N"
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
  ScopedEnv env_;
};

// A window's place and size as the X server has them, from xwininfo run with `args` (the
// window and the display); -1 for what it does not report.
struct WindowGeometry {
  int left = -1, top = -1, width = -1, height = -1;
};
WindowGeometry window_geometry(const std::vector<std::string>& args);

// Runs argv[0] (searched on PATH when it holds no '/') and waits for it.
RunResult run(const std::vector<std::string>& argv, const RunOptions& options = {});

// A child that runs while the test goes on; its output goes to files read at any time.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const RunOptions& options = {});
  ~Process();  // kills the child if it still runs
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  std::string out() const;  // standard output so far
  std::string err() const;  // standard error so far
  bool running();
  // Exit code as in RunResult, or -1 when it has not ended within `timeout`.
  int wait(std::chrono::milliseconds timeout = std::chrono::milliseconds(30000));
  void terminate();  // SIGTERM, then SIGKILL after a second

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  bool reaped_ = false;
  TempDir dir_;
};

// Polls `condition` every few milliseconds until it holds or `timeout` passes.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

void write_file(const std::string& path, const std::string& content);
std::string read_file(const std::string& path);
bool exists(const std::string& path);
// The text's lines, without their line feeds.
std::vector<std::string> lines_of(const std::string& text);
// The logs that test programs write into `dir`, one file per process named by its pid.
std::map<pid_t, std::vector<std::string>> logs_by_pid(const std::string& dir);
// Kills, by pid, each process that wrote a log into `dir` and still runs the program of
// that file name: a program the bus started is no child of the test, so nothing else ends it.
void kill_logged(const std::string& dir, const std::string& program);

// A program of this build: NUBRAK_BIN_DIR/name.
std::string bin(const std::string& name);
// A file of the source tree.
std::string source_path(const std::string& relative);

}  // namespace test_support
