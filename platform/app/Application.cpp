// BApplication: the looper that runs on main's thread and speaks for the process.
#include "Application.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "AppDefs.h"
#include "AppResources.h"
#include "app/AppSession.h"
#include "drop/Account.h"
#include "support/CommandLine.h"
#include "support/Diagnostics.h"
#include "app/QuitSignals.h"

BApplication* be_app = nullptr;

namespace {

// The arguments exactly as the process got them, whatever main did with its own copy.
std::vector<std::string> process_arguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.emplace_back(all, start, end - start);
    start = end + 1;
  }
  return args;
}

void application_usage(FILE* out) {
  const platform::AppResources* resources = platform::app_resources();
  const char* name = program_invocation_short_name;
  std::fprintf(out,
               "Usage: %s [--help | --version | ARGUMENT...]\n"
               "Starts the application %s. When it runs already, this start\n"
               "hands its arguments to the running one and ends. Arguments go to the\n"
               "application as its command line; its trace goes to standard output.\n",
               name, resources != nullptr ? resources->signature.c_str() : name);
}

// "--help" and "--version" are answered before anything starts: no bus name, no window.
void answer_standard_option(const std::vector<char*>& argv) {
  const platform::AppResources* resources = platform::app_resources();
  std::string version = platform::project_version();
  if (resources != nullptr &&
      (resources->version_major | resources->version_middle | resources->version_minor) != 0)
    version = std::to_string(resources->version_major) + "." +
              std::to_string(resources->version_middle) + "." +
              std::to_string(resources->version_minor);
  int status = 0;
  if (platform::answer_standard_option(static_cast<int>(argv.size()) - 1, argv.data(),
                                       program_invocation_short_name, application_usage,
                                       version.c_str(), &status))
    std::exit(status);
}

// A walk holds one folder open per level of depth; the usual soft limit of 1024 would end
// a deep tree long before the hard limit the system allows. The kernel also grows a
// process's descriptor table by doubling, and once other threads share the table each
// growth waits for an RCU grace period (tens of milliseconds): grown here, while the
// process has one thread, it costs nothing later.
void raise_descriptor_limit() {
  constexpr rlim_t kTable = 16384;
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) getrlimit(RLIMIT_NOFILE, &limit);
  }
  const rlim_t table = std::min(limit.rlim_cur, kTable);
  int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (probe < 0) return;
  int high = fcntl(probe, F_DUPFD_CLOEXEC, static_cast<int>(table) - 1);
  if (high >= 0) close(high);
  close(probe);
}

// A file or pipe gets the trace in large blocks (the loop flushes it whenever it goes
// idle, and at the end, so nothing waits in the buffer for long); a terminal stays line
// by line.
void buffer_trace() {
  // glibc takes the size only with a buffer of the caller's, which must outlive stdout.
  static char buffer[64 * 1024];
  if (!isatty(STDOUT_FILENO)) std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

}  // namespace

BApplication::BApplication(const char* signature) : BApplication(signature, nullptr) {}

BApplication::BApplication(const char* signature, status_t* error)
    : BLooper(signature), signature_(signature ? signature : "") {
  if (be_app != nullptr) {
    platform::diag("BApplication: there is already an application object");
    std::abort();
  }
  be_app = this;
  buffer_trace();
  raise_descriptor_limit();
  args_ = process_arguments();
  for (std::string& arg : args_) argv_.push_back(arg.data());
  argv_.push_back(nullptr);
  answer_standard_option(argv_);
  init_status_ = platform::app_session_start(this, signature, static_cast<int>(args_.size()),
                                             argv_.data());
  // A logout, Ctrl-C or kill must end the program the way its own quit does, with its
  // windows' ends and the whole trace.
  platform::quit_signals_start(this);
  if (error != nullptr) *error = init_status_;
}

BApplication::~BApplication() {
  // An application deleted without having run must not stay on the bus: its name would
  // take later starts, and a call could still reach this object.
  platform::quit_signals_stop();
  platform::app_session_stop();
  if (be_app == this) be_app = nullptr;
}

thread_id BApplication::Run() {
  // Whatever was posted before Run waits behind these two, in its own order.
  post_ahead(BMessage(B_READY_TO_RUN));
  if (args_.size() > 1)
    post_ahead(platform::argv_message(static_cast<int>(args_.size()), argv_.data()));
  const thread_id thread = static_cast<thread_id>(gettid());
  RunOnCallingThread();
  std::fflush(stdout);
  platform::app_session_stop();
  return thread;
}

void BApplication::Quit() {
  // The application object outlives its loop: on its own thread this only ends Run.
  if (IsLooperThread()) {
    BLooper::Quit();  // does not return
  } else {
    post_quit();
  }
}

bool BApplication::QuitRequested() {
  // As on the platform: the application ends only after its windows have agreed and gone,
  // so each window's destructor runs on its own thread before main can return. A window
  // waiting for an alert's answer could not agree: the alert is answered as cancelled.
  platform::quitting_begin();
  if (ask_others_to_quit(this)) return true;
  platform::quitting_end();
  return false;
}

void BApplication::DispatchMessage(BMessage* message, BHandler* target) {
  if (target != nullptr && target != this) {
    BLooper::DispatchMessage(message, target);
    return;
  }
  switch (message->what) {
    case B_READY_TO_RUN:
      ReadyToRun();
      break;
    case B_ARGV_RECEIVED: {
      // The message may come from another process: never trust "argc" beyond the strings.
      std::vector<std::string> args;
      const char* arg = nullptr;
      for (int32 i = 0; message->FindString("argv", i, &arg) == B_OK; ++i) args.emplace_back(arg);
      int32 argc = static_cast<int32>(args.size());
      if (int32 claimed = 0; message->FindInt32("argc", &claimed) == B_OK) {
        argc = std::clamp(claimed, 0, argc);
      }
      std::vector<char*> argv;
      for (int32 i = 0; i < argc; ++i) argv.push_back(args[static_cast<size_t>(i)].data());
      argv.push_back(nullptr);
      ArgvReceived(argc, argv.data());
      break;
    }
    case B_REFS_RECEIVED:
      // A file the program refuses for its name is told, as a drop's outcome is.
      if (auto notice = platform::drop::open_request([&] { RefsReceived(message); }))
        platform::app_session_notify(notice->summary, notice->body);
      break;
    case B_ABOUT_REQUESTED:
      AboutRequested();
      break;
    default:
      BLooper::DispatchMessage(message, target);
  }
}

void BApplication::ReadyToRun() {}

void BApplication::ArgvReceived(int32, char**) {}

void BApplication::RefsReceived(BMessage*) {}

void BApplication::AboutRequested() {}
