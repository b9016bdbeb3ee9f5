// nubrak-bench-frame: how long UpdateIfNeeded keeps a window's thread once its status text
// has changed, as a drop's "Working.." does before the walk, in the states the window's
// frame clock can be in when the drop comes.
//
// Run on a screen (DISPLAY, or WAYLAND_DISPLAY alone), ROUNDS updates a state (default 200, or argv[1]): right
// after the previous update; after an idle gap of random length within a frame period;
// after three to five idle frames; right after the window was hidden and shown again.
// Prints median, p90 and max in ms beside the monitor's frame period, and the paints of the
// window an update came to (1.00: each text painted once).
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "AppDefs.h"
#include "Application.h"
#include "MStringView.h"
#include "MWindow.h"
#include "Message.h"
#include "VGroup.h"
#include "interface/Display.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kSignature[] = "application/x-vnd.Nubrak-BenchFrame";
constexpr uint32 kUpdate = 'upd ';
constexpr uint32 kRemapAndUpdate = 'rupd';

std::mutex mutex;
std::condition_variable changed;
bool ready = false;
bool done = false;
double took_ms = 0;

void signal_done(double ms) {
  std::lock_guard lock(mutex);
  took_ms = ms;
  done = true;
  changed.notify_all();
}

class FrameWindow : public MWindow {
 public:
  FrameWindow()
      : MWindow(BRect(100, 100, 299, 159), "Frame", B_TITLED_WINDOW, B_NOT_ZOOMABLE),
        status_(new MStringView("Idle.", B_ALIGN_CENTER, minimax(10, 10, 65536, 65536, 1.0))) {
    AddChild(new VGroup(status_, nullptr));
  }

  void MessageReceived(BMessage* message) override {
    if (message->what != kUpdate && message->what != kRemapAndUpdate) {
      MWindow::MessageReceived(message);
      return;
    }
    if (message->what == kRemapAndUpdate) {
      Hide();
      Show();
    }
    // Each round a text of another width, as "Working.." follows "Idle." in a drop.
    working_ = !working_;
    status_->SetText(working_ ? "Working.." : "Idle.");
    const Clock::time_point start = Clock::now();
    UpdateIfNeeded();
    signal_done(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }

  bool QuitRequested() override { return true; }

 private:
  MStringView* status_;
  bool working_ = false;
};

class BenchApp : public BApplication {
 public:
  BenchApp() : BApplication(kSignature) {}
  void ReadyToRun() override {
    window = new FrameWindow();
    window->Show();
    std::lock_guard lock(mutex);
    ready = true;
    changed.notify_all();
  }
  FrameWindow* window = nullptr;
};

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  size_t index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

// The primary monitor's refresh period in ms; GDK's frame clock assumes 60 Hz where the
// screen does not say.
double frame_period_ms() {
  int millihertz = 0;
  platform::Display::Get().CallOnEngineThread([&] {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
    if (monitor != nullptr) millihertz = gdk_monitor_get_refresh_rate(monitor);
  });
  return millihertz > 0 ? 1e6 / millihertz : 1000.0 / 60.0;
}

// One update: posts `what` to the window and waits for the time it took.
double update(FrameWindow* window, uint32 what) {
  {
    std::lock_guard lock(mutex);
    done = false;
  }
  window->PostMessage(what);
  std::unique_lock lock(mutex);
  changed.wait(lock, [] { return done; });
  return took_ms;
}

struct State {
  const char* name;
  uint32 what;
  double min_gap_frames;  // the idle time before each update, in frame periods
  double max_gap_frames;
};

void measure(BenchApp* app, int rounds) {
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [] { return ready; });
  }
  FrameWindow* window = app->window;
  const double period = frame_period_ms();
  // Until the window is on the screen and painted once, updates wait for the map.
  while (window->Peer()->Paints() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  for (int i = 0; i < 5; ++i) update(window, kUpdate);

  const State states[] = {
      {"right after the previous update", kUpdate, 0, 0},
      {"after an idle gap within a frame period", kUpdate, 0, 1},
      {"after 3 to 5 idle frames", kUpdate, 3, 5},
      {"right after the window was hidden and shown", kRemapAndUpdate, 1, 2},
  };
  std::mt19937 random(20270102);
  printf("Monitor frame period: %.2f ms\n", period);
  printf("%-48s %10s %10s %10s %8s\n", "UpdateIfNeeded after a new status text", "median ms",
         "p90 ms", "max ms", "paints");
  for (const State& state : states) {
    std::uniform_real_distribution<double> gap(state.min_gap_frames * period,
                                               state.max_gap_frames * period);
    std::vector<double> times;
    const uint64 paints_before = window->Peer()->Paints();
    for (int i = 0; i < rounds; ++i) {
      const double idle = gap(random);
      if (idle > 0) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(idle));
      times.push_back(update(window, state.what));
    }
    // Paints that came after the last update belong to it too.
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(3 * period));
    const double paints = double(window->Peer()->Paints() - paints_before) / rounds;
    printf("%-48s %10.2f %10.2f %10.2f %8.2f\n", state.name, percentile(times, 0.5),
           percentile(times, 0.9), percentile(times, 1.0), paints);
    fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    fprintf(stderr, "nubrak-bench-frame: needs a screen (DISPLAY or WAYLAND_DISPLAY)\n");
    return 1;
  }
  BenchApp app;
  std::thread worker([&] {
    measure(&app, rounds);
    app.PostMessage(B_QUIT_REQUESTED);
  });
  app.Run();
  worker.join();
  return 0;
}
