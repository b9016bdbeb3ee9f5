// The handler only writes the signal's number into a pipe; a thread of the layer reads it
// and does the rest, where anything may be done.
#include "app/QuitSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <thread>

#include "AppDefs.h"
#include "HeldLines.h"
#include "Looper.h"
#include "support/Diagnostics.h"

namespace platform {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

struct Watch {
  std::mutex mutex;
  BLooper* application = nullptr;
  struct sigaction before[std::size(kSignals)] = {};
  bool handled[std::size(kSignals)] = {};
};

// Never destroyed: the watching thread may read it while exit handlers run.
Watch& watch() {
  static Watch* const state = new Watch;
  return *state;
}

int pipe_out = -1;  // the handler's end, written to only
std::atomic<bool> pending{false};
std::atomic<bool> leaving{false};
std::atomic<void (*)()> quitting_listener{nullptr};

void ask_application_to_quit() {
  std::lock_guard lock(watch().mutex);
  if (watch().application == nullptr) return;
  // The application's loop may itself be busy; the alerts must not wait for it.
  quitting_begin();
  watch().application->PostMessage(B_QUIT_REQUESTED);
}

void on_signal(int number) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(number);
  [[maybe_unused]] ssize_t ignored = write(pipe_out, &byte, 1);
  errno = saved;
}

[[noreturn]] void watch_signals(int pipe_in) {
  for (;;) {
    unsigned char number = 0;
    ssize_t got = read(pipe_in, &number, 1);
    if (got != 1) {
      if (got < 0 && errno == EINTR) continue;
      // The pipe cannot close while the process lives; never spin.
      pause();
      continue;
    }
    if (pending.exchange(true)) {
      // Asked twice: the user will not wait for the work in hand to end.
      HeldLines::WriteAll();
      std::fflush(stdout);
      _exit(128 + number);
    }
    ask_application_to_quit();
  }
}

// The pipe and its reader, once per process.
bool start_watching() {
  static const bool started = [] {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
      diag("cannot watch for quit signals: %s", strerror(errno));
      return false;
    }
    // A full pipe already holds a request; the handler must never block.
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    pipe_out = ends[1];
    std::thread(watch_signals, ends[0]).detach();
    return true;
  }();
  return started;
}

}  // namespace

void quit_signals_start(BLooper* application) {
  if (!start_watching()) return;
  Watch& state = watch();
  std::lock_guard lock(state.mutex);
  state.application = application;
  struct sigaction action = {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    if (state.handled[i]) continue;
    struct sigaction before = {};
    if (sigaction(kSignals[i], nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
    if (sigaction(kSignals[i], &action, &state.before[i]) == 0) state.handled[i] = true;
  }
}

void quit_signals_stop() {
  Watch& state = watch();
  std::lock_guard lock(state.mutex);
  state.application = nullptr;
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    if (state.handled[i]) sigaction(kSignals[i], &state.before[i], nullptr);
    state.handled[i] = false;
  }
  pending = false;
  leaving = false;
}

void quit_as_signal() {
  pending = true;
  ask_application_to_quit();
}

bool quit_signal_pending() { return pending; }

void quitting_begin() {
  leaving = true;
  if (void (*listener)() = quitting_listener.load()) listener();
}

void quitting_end() {
  // A signal's quit cannot be refused away: the user asked for the end.
  if (!pending) leaving = false;
}

bool quitting() { return leaving; }

void set_quitting_listener(void (*listener)()) { quitting_listener = listener; }

}  // namespace platform
