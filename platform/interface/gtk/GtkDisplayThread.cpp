// The display on GTK 3: the thread its main loop runs on, and the display that makes the peers
// there. GTK is used from one thread only: window threads hand it work with g_idle_add_full
// and wait; what the user does comes back through the events interfaces.
#include <algorithm>
#include <cstdlib>
#include <future>

#include "interface/gtk/GtkBackend.h"
#include "interface/gtk/GtkDisplay.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <gdk/gdkx.h>

namespace platform {

bool DisplayThread::Start(const std::string& program_name, std::string* error) {
  std::promise<std::string> started;
  auto result = started.get_future();
  // The thread keeps the promise: setting it may still be under way when get() returns.
  std::thread([this, program_name, started = std::move(started)]() mutable {
    // The trace prints numbers: GTK must not switch the process to the user's locale.
    gtk_disable_setlocale();
    // Only X11 lets a window be placed and its place be read; GDK_BACKEND still decides.
    gdk_set_allowed_backends("x11,*");
    // The window's class (X11) and application id (Wayland) come from the program name.
    if (!program_name.empty()) g_set_prgname(program_name.c_str());
    // The modifiers that make a key an accelerator, as GTK would learn them from the
    // keymap: on Wayland it asks the seat's keyboard, and a compositor without a seat (a
    // headless one) has none, which GTK reports as a critical error at start.
    gtk_accelerator_set_default_mod_mask(GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK |
                                                         GDK_MOD1_MASK | GDK_SUPER_MASK |
                                                         GDK_HYPER_MASK | GDK_META_MASK));
    if (!gtk_init_check(nullptr, nullptr)) {
      const char* name = std::getenv("DISPLAY");
      started.set_value(std::string("cannot open display ") + (name ? name : ""));
      return;
    }
    // Another client may destroy our windows; what GDK still had in flight for them
    // then fails, and GDK's own handler would end the whole process for it. A trap that
    // is never popped takes every error no narrower trap of GDK's takes.
    GdkDisplay* display = gdk_display_get_default();
    placeable_ = GDK_IS_X11_DISPLAY(display);
    if (placeable_) gdk_x11_display_error_trap_push(display);
    // One scale for the whole screen on X11, as GDK_SCALE or the desktop's setting gives it.
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, 0))
      scale_ = std::max(1, gdk_monitor_get_scale_factor(monitor));
    id_ = std::this_thread::get_id();
    started.set_value("");
    gtk_main();
  }).detach();
  *error = result.get();
  return error->empty();
}

void DisplayThread::Call(const std::function<void()>& work) {
  if (std::this_thread::get_id() == id_) {
    work();
    return;
  }
  Job job;
  job.work = &work;
  g_idle_add_full(G_PRIORITY_DEFAULT, RunJob, &job, nullptr);
  std::unique_lock lock(job.mutex);
  job.done_changed.wait(lock, [&] { return job.done; });
}

gboolean DisplayThread::RunJob(gpointer data) {
  auto* job = static_cast<Job*>(data);
  (*job->work)();
  std::lock_guard lock(job->mutex);
  job->done = true;
  // Still under the lock: the waiter owns the job and may free it once it sees `done`.
  job->done_changed.notify_one();
  return G_SOURCE_REMOVE;
}

namespace {

class GtkDisplay : public Display {
 public:
  bool Start(const ApplicationSpec& application, std::string* error) {
    application_ = application;
    return thread_.Start(application.id, error);
  }

  std::unique_ptr<WindowPeer> CreateWindow(const WindowSpec& desc,
                                           WindowEvents* events) override {
    return std::make_unique<GtkWindowPeer>(&thread_, application_, desc, events);
  }

  std::unique_ptr<ViewPeer> CreateView(WindowPeer* window, ViewPeer* parent,
                                       const ViewSpec& desc, BView* owner) override {
    return std::make_unique<GtkViewPeer>(&thread_, static_cast<GtkWindowPeer*>(window),
                                         static_cast<GtkViewPeer*>(parent), desc, owner);
  }

  std::unique_ptr<AlertPeer> CreateAlert(WindowPeer* window, const AlertSpec& desc,
                                         AlertEvents* events) override {
    return std::make_unique<GtkAlertPeer>(&thread_, static_cast<GtkWindowPeer*>(window), desc,
                                          events);
  }

  std::vector<BRect> Screens() override {
    std::vector<BRect> screens;
    // None is known to place a window on where no window can be placed.
    if (!thread_.Placeable()) return screens;
    thread_.Call([&] {
      GdkDisplay* display = gdk_display_get_default();
      GdkMonitor* primary = gdk_display_get_primary_monitor(display);
      const int count = gdk_display_get_n_monitors(display);
      for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle area;
        gdk_monitor_get_geometry(monitor, &area);
        const int scale = thread_.Scale();
        const BRect frame(area.x * scale, area.y * scale, (area.x + area.width) * scale - 1,
                          (area.y + area.height) * scale - 1);
        screens.insert(monitor == primary ? screens.begin() : screens.end(), frame);
      }
    });
    return screens;
  }

  void CallOnEngineThread(const std::function<void()>& work) override { thread_.Call(work); }

 private:
  DisplayThread thread_;
  ApplicationSpec application_;
};

}  // namespace

std::unique_ptr<Display> make_gtk_display(const ApplicationSpec& application,
                                          std::string* error) {
  auto display = std::make_unique<GtkDisplay>();
  if (!display->Start(application, error)) return nullptr;
  return display;
}

}  // namespace platform
