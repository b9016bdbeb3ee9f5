// nubrak-bench-open: how long an open request from the launcher takes to reach a running
// application's loop, side by side for the ways the launcher finds the application.
//
// Everything runs in a home of its own, on a private session bus: this process starts the
// bus daemon, is the application, and times `nubrak-open FILE` from its start until
// RefsReceived has the file, ROUNDS times each (default 100, or argv[1]).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AppDefs.h"
#include "AppResources.h"
#include "Application.h"
#include "Message.h"
#include "MimeType.h"
#include "Node.h"
#include "NodeInfo.h"
#include "app/bus/Registration.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kSignature[] = "application/x-vnd.Nubrak-BenchApp";
constexpr char kDocType[] = "application/x-vnd.nubrak-bench-doc";

// Guards `received` and `ready`, which the application's loop writes on main's thread and the
// measuring thread reads; `changed` is notified after each write.
std::mutex mutex;
std::condition_variable changed;
int received = 0;
bool ready = false;

// The application being timed. Both hooks run in its loop, so the count goes up only once the loop
// has dispatched the request, and that moment ends the timing.
class BenchApp : public BApplication {
 public:
  BenchApp() : BApplication(kSignature) {}
  void ReadyToRun() override {
    std::lock_guard lock(mutex);
    ready = true;
    changed.notify_all();
  }
  void RefsReceived(BMessage*) override {
    std::lock_guard lock(mutex);
    // Counts messages and ignores what they hold; measure() only looks for a count higher than the
    // one it noted.
    ++received;
    changed.notify_all();
  }
};

// Starts a program found through PATH and returns its pid, or -1 after saying why. A negative
// `out_fd` leaves standard output as it is. The caller must wait for the child.
pid_t spawn(const std::vector<std::string>& args, int out_fd) {
  std::vector<char*> argv;
  // The pointers borrow from `args`, which outlives the posix_spawnp call; a reference avoids
  // pointing into a temporary copy.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicate loses close-on-exec, so a descriptor opened with O_CLOEXEC still serves as the
  // child's output.
  if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
  pid_t pid = -1;
  int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    fprintf(stderr, "nubrak-bench-open: cannot start %s: %s\n", argv[0], strerror(error));
    return -1;
  }
  return pid;
}

// Starts a session bus daemon of our own and points this process at it.
pid_t start_bus() {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return -1;
  pid_t pid = spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"},
                    pipe_fds[1]);
  // This process must give up its write end, or the read below would never see the end of the pipe
  // if the daemon died without printing an address.
  close(pipe_fds[1]);
  std::string address;
  char c;
  while (pid > 0 && read(pipe_fds[0], &c, 1) == 1 && c != '\n') address.push_back(c);
  close(pipe_fds[0]);
  if (address.empty()) return -1;
  // Must be set before BenchApp is built and before a launcher starts: both find the bus through
  // the environment.
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  return pid;
}

// Picks the nearest rank from a sorted copy. With 100 values, p = 0.9 gives 0.9 * 99 + 0.5 = 89.6,
// so index 89, the 90th smallest. `values` must not be empty; main's minimum of one round ensures
// that.
double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  size_t index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

struct Variant {
  const char* name;
  std::vector<std::string> args;
};

// Runs every variant; false when a request never arrived.
bool measure(const std::vector<Variant>& variants, int rounds) {
  {
    // Keeps the application's own start out of the first round. The predicate also covers a
    // ReadyToRun that came before this wait.
    std::unique_lock lock(mutex);
    changed.wait(lock, [] { return ready; });
  }
  int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  printf("%-52s %10s %10s %10s %10s\n", "open request, until the loop has it", "median ms", "p90 ms",
         "exit ms", "after ms");
  for (const Variant& variant : variants) {
    // `after`: from the loop having the request until the launcher has exited, per round.
    std::vector<double> arrival, exit, after;
    // Rounds -3, -2 and -1 run in full and can fail the measurement, but their times are dropped
    // below.
    for (int i = -3; i < rounds; ++i) {  // the first few warm the caches
      int before;
      {
        // Noted before the launcher starts, so a request that arrives before the wait begins still
        // counts.
        std::lock_guard lock(mutex);
        before = received;
      }
      const Clock::time_point start = Clock::now();
      pid_t pid = spawn(variant.args, null_fd);
      if (pid < 0) return false;
      bool arrived;
      Clock::time_point got;
      {
        std::unique_lock lock(mutex);
        // Waiting releases the mutex, which RefsReceived needs to count the request.
        arrived = changed.wait_for(lock, std::chrono::seconds(10), [&] { return received > before; });
        got = Clock::now();
      }
      int status = 0;
      // Reaps the launcher. As `ended` is taken after `got`, a launcher that exited before this
      // thread woke shows an `after` near zero, not a negative one.
      waitpid(pid, &status, 0);
      const Clock::time_point ended = Clock::now();
      // An arrival alone is not enough: the launcher must also have exited with code 0.
      if (!arrived || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "nubrak-bench-open: %s: the request did not arrive\n", variant.name);
        return false;
      }
      if (i < 0) continue;
      arrival.push_back(std::chrono::duration<double, std::milli>(got - start).count());
      // Within one round this is arrival plus after, but the printed medians are taken column by
      // column and need not add up.
      exit.push_back(std::chrono::duration<double, std::milli>(ended - start).count());
      after.push_back(std::chrono::duration<double, std::milli>(ended - got).count());
    }
    printf("%-52s %10.2f %10.2f %10.2f %10.2f\n", variant.name, percentile(arrival, 0.5),
           percentile(arrival, 0.9), percentile(exit, 0.5), percentile(after, 0.5));
    fflush(stdout);
  }
  close(null_fd);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number becomes 0 in atoi and so one round.
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 100;
  std::string root_template = (std::filesystem::temp_directory_path() / "nubrak-bench-XXXXXX");
  // mkdtemp writes the final name over the X's, hence the writable buffer.
  const char* made = mkdtemp(root_template.data());
  if (made == nullptr) return 1;
  const std::string root = made;
  for (const char* dir : {"home", "config", "data", "cache", "runtime"}) {
    mkdir((root + "/" + dir).c_str(), 0700);
  }
  // Set before the daemon starts, so that it, this process and each launcher share the same
  // private folders.
  setenv("HOME", (root + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
  pid_t bus = start_bus();
  if (bus < 0) {
    fprintf(stderr, "nubrak-bench-open: cannot start a session bus\n");
    std::filesystem::remove_all(root);
    return 1;
  }

  const std::string launcher = platform::bus::find_tool("nubrak-open");
  const std::string by_name = root + "/document.benchdoc";
  const std::string by_attribute = root + "/document.data";
  // Both files get the same content; they differ in name, and below only one gets a type
  // attribute.
  for (const std::string& path : {by_name, by_attribute}) {
    FILE* file = fopen(path.c_str(), "w");
    if (file != nullptr) {
      fputs("benchmark document\n", file);
      fclose(file);
    }
  }
  BNode node(by_attribute.c_str());
  BNodeInfo info(&node);
  BMimeType type(kDocType);
  BMessage extensions;
  extensions.AddString("extensions", "benchdoc");
  // The chain stops at the first failure, and Install comes last, once the extension and the
  // preferred application are set.
  bool ok = !launcher.empty() && info.SetType(kDocType) == B_OK &&
            type.SetFileExtensions(&extensions) == B_OK &&
            type.SetPreferredApp(kSignature) == B_OK && type.Install() == B_OK;
  if (!ok) {
    fprintf(stderr, "nubrak-bench-open: cannot set up the launcher, the type and the files\n");
  } else {
    const std::string definition = std::string("\"BEOS:APP_SIG\" MIMS 1 \"") + kSignature +
                                   "\"\n\"BEOS:APP_FLAGS\" APPF 1 0\n";
    // Only the terminating entry: the definition embeds no files.
    platform::AppResourceFile none[] = {{nullptr, nullptr, 0}};
    // Must precede BenchApp, whose constructor reads the signature and flags from here. Without
    // registered flags the session start would assume B_MULTIPLE_LAUNCH.
    platform::register_app_resources(definition.data(), definition.size(), none);
    BenchApp app;
    const std::vector<Variant> variants = {
        {"nubrak-open FILE (type from its BEOS:TYPE)", {launcher, by_attribute}},
        {"nubrak-open FILE (type by name and content)", {launcher, by_name}},
        {"nubrak-open --app SIGNATURE FILE (desktop entry)", {launcher, "--app", kSignature, by_name}},
    };
    // Run occupies main's thread until the application quits, so the rounds need a thread of their
    // own.
    std::thread worker([&] {
      ok = measure(variants, rounds);
      // Posted after success and failure alike, since otherwise Run would not return.
      app.PostMessage(B_QUIT_REQUESTED);
    });
    app.Run();
    // The join also makes the worker's write to `ok` visible before main reads it.
    worker.join();
  }
  // The application has left the bus and been destroyed by now, so it does not see its connection
  // close while running.
  kill(bus, SIGTERM);
  waitpid(bus, nullptr, 0);
  std::filesystem::remove_all(root);
  return ok ? 0 : 1;
}
