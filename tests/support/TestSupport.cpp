/*
 * Starts child programs and gives tests surroundings that go away with the object: a folder,
 * environment variables, a session bus, an X server. run, Process and PrivateBus start their child
 * through spawn, which passes on the current environment, so objects that change variables must
 * exist before the child is started. VirtualScreen forks by itself. Both daemons report where they
 * can be reached as one line on a pipe, and their variable is set after that line has arrived. run
 * collects output through pipes and returns at the end; Process writes it to files and is polled
 * through wait_until.
 */
#include "TestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace test_support {

namespace {

// Reads errno, so it must follow the failed call before another call can change the value.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// The current environment with `extra` NAME=VALUE entries replacing or adding to it.
std::vector<std::string> merged_environment(const std::vector<std::string>& extra) {
  std::vector<std::string> result;
  // environ is read afresh for each child, so what ScopedEnv has set by now is passed on too.
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& x : extra) {
      // Whole names are compared: an extra PATH=/x drops PATH=/usr/bin but leaves PATH_INFO=1
      // alone.
      if (x.substr(0, x.find('=')) == name) replaced = true;
    }
    if (!replaced) result.push_back(entry);
  }
  result.insert(result.end(), extra.begin(), extra.end());
  return result;
}

// The result points into `strings`, which must outlive it and stay unchanged. posix_spawnp finds
// the end of the array by the closing null.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (auto& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

// exit(3) gives 3; death by SIGKILL, signal 9, gives 128 + 9 = 137.
int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Starts argv with the given descriptors as its standard streams (-1: /dev/null).
pid_t spawn(const std::vector<std::string>& argv, const RunOptions& options, int in, int out,
            int err) {
  if (argv.empty()) throw std::invalid_argument("spawn: empty argv");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The pipes and files handed in are close-on-exec, but the copies dup2 makes on the standard
  // streams are not, so those survive into the program.
  auto redirect = [&](int fd, int target) {
    if (fd >= 0) {
      posix_spawn_file_actions_adddup2(&actions, fd, target);
    } else {
      posix_spawn_file_actions_addopen(&actions, target, "/dev/null",
                                       target == 0 ? O_RDONLY : O_WRONLY, 0);
    }
  };
  redirect(in, 0);
  redirect(out, 1);
  redirect(err, 2);
  if (!options.working_dir.empty()) {
    // Happens in the child before the program is looked up, so a relative argv[0] that holds a '/'
    // counts from this folder.
    posix_spawn_file_actions_addchdir_np(&actions, options.working_dir.c_str());
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Its own process group, so terminate() reaches whatever it starts.
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // 0 makes the child's own pid the group's number, which kill(-pid) in run and terminate relies
  // on.
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t none;
  sigemptyset(&none);
  // The mask is inherited otherwise, and a signal the calling thread blocks would stay pending in
  // the child.
  posix_spawnattr_setsigmask(&attributes, &none);
  // A test started in the background inherits ignored SIGINT and SIGQUIT; the child meets
  // its signals as a terminal's foreground job does.
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int number : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) sigaddset(&defaults, number);
  posix_spawnattr_setsigdefault(&attributes, &defaults);

  // posix_spawnp wants writable strings, so copies are made; they must live until it returns, as
  // c_args and c_env point into them.
  std::vector<std::string> args = argv;
  std::vector<std::string> env = merged_environment(options.env);
  auto c_args = c_strings(args);
  auto c_env = c_strings(env);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0].c_str(), &actions, &attributes, c_args.data(), c_env.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) {
    // posix_spawnp returns its error instead of setting errno, where fail looks for it.
    errno = rc;
    fail("spawn " + argv[0]);
  }
  return pid;
}

// Asks a daemon of ours to end, and makes sure within two seconds.
void stop_daemon(pid_t pid) {
  // kill would take -1 as every process we may signal and 0 as our own group.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    // 200 rounds of 10 ms make the two seconds. The pid must be our own child, since waitpid reaps
    // no other.
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// The first line a daemon of ours writes to `fd`, which is closed then, without its line
// feed. A daemon that says nothing within `timeout_ms`, or ends first, is killed and
// `failure` thrown.
std::string first_line(int fd, pid_t daemon, int timeout_ms, const char* failure) {
  std::string line;
  char c;
  pollfd p{fd, POLLIN, 0};
  while (line.find('\n') == std::string::npos) {
    // The time-out starts anew with each byte. Time-out, error and end of file all just leave the
    // loop; the missing line feed then marks the failure, so a line cut short counts as none.
    if (poll(&p, 1, timeout_ms) <= 0) break;
    if (read(fd, &c, 1) != 1) break;
    line += c;
  }
  close(fd);
  if (line.empty() || line.back() != '\n') {
    // The throw leaves a constructor, whose destructor will not run, so the daemon is ended and
    // reaped here.
    kill(daemon, SIGKILL);
    waitpid(daemon, nullptr, 0);
    throw std::runtime_error(failure);
  }
  line.pop_back();
  return line;
}

}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // mkdtemp writes the name it picks over the X's, in the string's own buffer. An empty TMPDIR
  // counts as unset.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/nubrak-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) fail("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests may leave read-only folders behind; give them back their modes first.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // The iterator enters a folder on the next increment, so the folder gets its rights just in
    // time. Links are left out because permissions would follow them to a target that may lie
    // outside.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(path_, ignored);
}

void ScopedEnv::save(const std::string& name) {
  // Only the value from before the first change is kept: with A=1, setting 2 and then 3 still
  // restores 1.
  if (saved_.count(name) != 0) return;
  const char* old = std::getenv(name.c_str());
  // nullopt records a variable that did not exist, which the destructor removes; an empty one
  // comes back empty.
  saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
}

void ScopedEnv::set(const std::string& name, const std::string& value) {
  save(name);
  setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnv::unset(const std::string& name) {
  save(name);
  unsetenv(name.c_str());
}

ScopedEnv::~ScopedEnv() {
  for (const auto& [name, old] : saved_) {
    if (old)
      setenv(name.c_str(), old->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
}

IsolatedHome::IsolatedHome(const std::string& root) : root_(root) {
  const std::vector<std::pair<std::string, std::string>> vars = {
      {"HOME", home()},
      {"XDG_CONFIG_HOME", config_home()},
      {"XDG_DATA_HOME", data_home()},
      {"XDG_CACHE_HOME", cache_home()},
      {"XDG_RUNTIME_DIR", runtime_dir()},
  };
  for (const auto& [name, value] : vars) {
    std::filesystem::create_directories(value);
    env_.set(name, value);
  }
  // The XDG base directory rules want this folder open to its owner alone, while
  // create_directories leaves the mode to the umask.
  chmod(runtime_dir().c_str(), 0700);
}

PrivateBus::PrivateBus() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) fail("pipe");
  RunOptions options;
  // --nofork keeps the daemon our child, so the destructor can stop it for sure.
  pid_ = spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"},
               options, -1, fds[1], -1);
  // With our copy of the write end closed, a daemon that dies early shows as end of file, not as a
  // long wait.
  close(fds[1]);
  address_ = first_line(fds[0], pid_, 10000, "dbus-daemon printed no address");
  env_.set("DBUS_SESSION_BUS_ADDRESS", address_);
}

// The body runs before env_ is destroyed, so the daemon is gone by the time the old address
// returns.
PrivateBus::~PrivateBus() { stop_daemon(pid_); }

VirtualScreen::VirtualScreen() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) fail("pipe");
  pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) fail("fork");
  if (pid_ == 0) {
    // Only async-signal-safe calls from here: the parent may have threads.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no signal would ever come; a changed parent pid
    // reveals that.
    if (getppid() != parent) _exit(127);
    // Descriptor 3 without close-on-exec: Xvfb writes the display number to it.
    if (fds[1] == 3)
      fcntl(3, F_SETFD, 0);
    else
      dup2(fds[1], 3);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten",
           "tcp", "-noreset", static_cast<char*>(nullptr));
    // Reached only when execlp fails. _exit skips the exit handlers and stdio buffers copied from
    // the parent, which sees the pipe close.
    _exit(127);
  }
  close(fds[1]);
  display_ = ":" + first_line(fds[0], pid_, 20000, "Xvfb reported no display");
  env_.set("DISPLAY", display_);
}

VirtualScreen::~VirtualScreen() { stop_daemon(pid_); }

RunResult run(const std::vector<std::string>& argv, const RunOptions& options) {
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    fail("pipe");
  }
  pid_t pid = spawn(argv, options, in[0], out[1], err[1]);
  // The child's ends must be closed here, or the loop below would never see end of file on the
  // outputs.
  close(in[0]);
  close(out[1]);
  close(err[1]);

  RunResult result;
  size_t written = 0;
  int in_fd = in[1];
  if (options.input.empty()) {
    close(in_fd);
    in_fd = -1;
  } else {
    // A blocking write of a large input could hang for good against a child that itself waits for
    // us to empty its full output pipe.
    fcntl(in_fd, F_SETFL, O_NONBLOCK);
  }
  int open_outputs = 2;
  auto deadline = std::chrono::steady_clock::now() + options.timeout;
  bool timed_out = false;
  // Without this, writing to a child that has already ended would kill the test. It holds for the
  // whole process and stays after run returns.
  signal(SIGPIPE, SIG_IGN);
  // Ends when both outputs reach end of file, not when the child exits: a process it started that
  // still holds them keeps run waiting, up to the deadline.
  while (open_outputs > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    // poll ignores a negative descriptor, so an output that has been closed keeps its place
    // without events.
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in_fd, POLLOUT, 0}};
    if (poll(fds, in_fd >= 0 ? 3 : 2, static_cast<int>(left.count())) < 0 && errno != EINTR) {
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Data may remain in the pipe after a hang-up, so reading goes on until read returns 0.
      if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
        char buffer[4096];
        ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          (i == 0 ? result.out : result.err).append(buffer, n);
        } else {
          close(fds[i].fd);
          (i == 0 ? out[0] : err[0]) = -1;
          --open_outputs;
        }
      }
    }
    if (in_fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write(in_fd, options.input.data() + written, options.input.size() - written);
      if (n > 0) written += n;
      // When the child stops reading, the rest of the input is dropped and its output is still
      // collected.
      if (n < 0 || written == options.input.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
  }
  if (in_fd >= 0) close(in_fd);
  if (out[0] >= 0) close(out[0]);
  if (err[0] >= 0) close(err[0]);
  if (timed_out) {
    // The minus sign addresses the whole group made in spawn. Output gathered so far stays in the
    // result.
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    result.exit_code = -1;
    return result;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exit_code = decode_status(status);
  return result;
}

WindowGeometry window_geometry(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xwininfo"};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::string report = run(argv).out;
  auto field = [&](const std::string& name) {
    const size_t at = report.find(name + ":");
    if (at == std::string::npos) return -1;
    try {
      // stoi skips the blanks after the colon, so "Width: 640" gives 640. Text that is no number,
      // or one too large, throws a logic_error.
      return std::stoi(report.substr(at + name.size() + 1));
    } catch (const std::logic_error&) {
      return -1;
    }
  };
  return {field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
          field("Height")};
}

Process::Process(const std::vector<std::string>& argv, const RunOptions& options) {
  int out = open((dir_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int err = open((dir_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0 || err < 0) fail("open output file");
  int in = -1;
  if (!options.input.empty()) {
    write_file(dir_ / "in", options.input);
    in = open((dir_ / "in").c_str(), O_RDONLY | O_CLOEXEC);
  }
  // The child's output files must be readable by an unprivileged child too.
  chmod(dir_.path().c_str(), 0755);
  pid_ = spawn(argv, options, in, out, err);
  close(out);
  close(err);
  if (in >= 0) close(in);
}

Process::~Process() {
  // Must happen before dir_ is destroyed, which removes the files the child writes to.
  if (!reaped_) terminate();
}

std::string Process::out() const { return read_file(dir_ / "out"); }
std::string Process::err() const { return read_file(dir_ / "err"); }

bool Process::running() {
  if (reaped_) return false;
  int status;
  // Reaping frees the pid for reuse, so reaped_ guards later waits and signals, and the status is
  // kept for wait.
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    status_ = decode_status(status);
    reaped_ = true;
    return false;
  }
  return true;
}

int Process::wait(std::chrono::milliseconds timeout) {
  if (wait_until([this] { return !running(); }, timeout)) return status_;
  return -1;
}

void Process::terminate() {
  if (reaped_) return;
  kill(-pid_, SIGTERM);
  kill(pid_, SIGTERM);
  // -1 alone could also be a decoded status, so reaped_ decides whether the child is really still
  // there.
  if (wait(std::chrono::milliseconds(1000)) == -1 && !reaped_) {
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    int status;
    waitpid(pid_, &status, 0);
    status_ = decode_status(status);
    reaped_ = true;
  }
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // Tested before the clock, so the condition gets at least one try even with a zero timeout.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) fail("write " + path);
  file << content;
}

// A file that is missing or cannot be opened reads as empty; use exists to tell the difference.
std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream buffer;
  buffer << file.rdbuf();
  return buffer.str();
}

bool exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling link exists too.
  return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // "a\n\nb" gives "a", "" and "b"; a final line feed adds no empty line.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::map<pid_t, std::vector<std::string>> logs_by_pid(const std::string& dir) {
  std::map<pid_t, std::vector<std::string>> logs;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ignored)) {
    // "1234.log" gives 1234. stol throws on a name that does not start with a number, so the
    // folder must hold nothing but logs. A missing folder gives an empty map.
    pid_t pid = static_cast<pid_t>(std::stol(entry.path().stem().string()));
    logs[pid] = lines_of(read_file(entry.path().string()));
  }
  return logs;
}

void kill_logged(const std::string& dir, const std::string& program) {
  for (const auto& [pid, lines] : logs_by_pid(dir)) {
    std::error_code ignored;
    // The pid may be another program's by now: only the one that logged is ended.
    if (std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ignored)
            .filename() == program)
      kill(pid, SIGKILL);
  }
}

std::string bin(const std::string& name) { return std::string(NUBRAK_BIN_DIR) + "/" + name; }

std::string source_path(const std::string& relative) {
  return std::string(NUBRAK_SOURCE_DIR) + "/" + relative;
}

}  // namespace test_support
