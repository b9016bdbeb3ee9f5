// The display on GTK 3. GTK is used from one thread only: window threads hand it work with
// g_idle_add_full and wait; what the user does comes back through the events interfaces.
#include "interface/gtk/GtkDisplay.h"

#include <gtk/gtk.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "View.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <gdk/gdkx.h>

namespace platform {
namespace {

// GTK takes UTF-8 only, and a text may hold a file name, which can be any bytes: what is no
// UTF-8 is shown as U+FFFD rather than the whole text being refused.
std::string Shown(const std::string& text) {
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string result = valid;
  g_free(valid);
  return result;
}

class DisplayThread {
 public:
  bool Start(std::string* error) {
    std::promise<std::string> started;
    auto result = started.get_future();
    // The thread keeps the promise: setting it may still be under way when get() returns.
    std::thread([this, started = std::move(started)]() mutable {
      // The trace prints numbers: GTK must not switch the process to the user's locale.
      gtk_disable_setlocale();
      // Only X11 lets a window be placed and its place be read; GDK_BACKEND still decides.
      gdk_set_allowed_backends("x11,*");
      if (!gtk_init_check(nullptr, nullptr)) {
        const char* name = std::getenv("DISPLAY");
        started.set_value(std::string("cannot open display ") + (name ? name : ""));
        return;
      }
      // Another client may destroy our windows; what GDK still had in flight for them
      // then fails, and GDK's own handler would end the whole process for it. A trap that
      // is never popped takes every error no narrower trap of GDK's takes.
      if (GdkDisplay* display = gdk_display_get_default(); GDK_IS_X11_DISPLAY(display))
        gdk_x11_display_error_trap_push(display);
      id_ = std::this_thread::get_id();
      started.set_value("");
      gtk_main();
    }).detach();
    *error = result.get();
    return error->empty();
  }

  // Runs `work` on the display thread and returns once it has run.
  void Call(const std::function<void()>& work) {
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

 private:
  struct Job {
    const std::function<void()>* work = nullptr;
    std::mutex mutex;
    std::condition_variable done_changed;
    bool done = false;
  };

  static gboolean RunJob(gpointer data) {
    auto* job = static_cast<Job*>(data);
    (*job->work)();
    std::lock_guard lock(job->mutex);
    job->done = true;
    // Still under the lock: the waiter owns the job and may free it once it sees `done`.
    job->done_changed.notify_one();
    return G_SOURCE_REMOVE;
  }

  std::thread::id id_;
};

// Waits for one frame of a window to be painted and to reach the X server.
class PaintWait {
 public:
  void Done() {
    std::lock_guard lock(mutex_);
    done_ = true;
    changed_.notify_one();
  }
  void Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return done_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
};

// One pending UpdateIfNeeded, owned by the display thread until the frame is done.
struct FrameRequest {
  PaintWait* waiter;
  GdkFrameClock* clock;
  gulong handler = 0;
  guint fallback = 0;

  static void Finish(FrameRequest* request) {
    g_signal_handler_disconnect(request->clock, request->handler);
    if (request->fallback != 0) g_source_remove(request->fallback);
    g_object_unref(request->clock);
    request->waiter->Done();
    delete request;
  }
  static void OnAfterPaint(GdkFrameClock*, gpointer data) {
    gdk_display_sync(gdk_display_get_default());
    Finish(static_cast<FrameRequest*>(data));
  }
  // A frame clock that never ticks must not hang the window's thread.
  static gboolean OnFallback(gpointer data) {
    auto* request = static_cast<FrameRequest*>(data);
    request->fallback = 0;
    Finish(request);
    return G_SOURCE_REMOVE;
  }
};

class GtkWindowPeer : public WindowPeer {
 public:
  GtkWindowPeer(DisplayThread* thread, const WindowSpec& desc, WindowEvents* events)
      : thread_(thread), events_(events), frame_(desc.frame) {
    thread_->Call([&] {
      window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
      g_object_ref_sink(window_);
      gtk_window_set_title(window_, Shown(desc.title).c_str());
      gtk_window_set_default_size(window_, int(desc.frame.Width()) + 1,
                                  int(desc.frame.Height()) + 1);
      gtk_window_move(window_, int(desc.frame.left), int(desc.frame.top));
      if (desc.flags & B_NOT_RESIZABLE) gtk_window_set_resizable(window_, FALSE);
      if (desc.flags & B_NOT_CLOSABLE) gtk_window_set_deletable(window_, FALSE);
      // Window managers take these as hints for which controls the frame offers.
      int without = (desc.flags & B_NOT_ZOOMABLE ? GDK_FUNC_MAXIMIZE : 0) |
                    (desc.flags & B_NOT_MINIMIZABLE ? GDK_FUNC_MINIMIZE : 0);
      if (without != 0) {
        gtk_widget_realize(GTK_WIDGET(window_));
        gdk_window_set_functions(gtk_widget_get_window(GTK_WIDGET(window_)),
                                 GdkWMFunction(GDK_FUNC_ALL | without));
      }
      content_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
      gtk_container_set_border_width(GTK_CONTAINER(content_), 6);
      gtk_container_add(GTK_CONTAINER(window_), content_);
      gtk_widget_show(content_);

      static const GtkTargetEntry uri_list[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
      gtk_drag_dest_set(GTK_WIDGET(window_), GTK_DEST_DEFAULT_ALL, uri_list, 1,
                        GDK_ACTION_COPY);
      g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
      // Destroyed on the server by someone else: gone for the user, so asked to close.
      g_signal_connect(window_, "destroy-event", G_CALLBACK(OnDelete), this);
      g_signal_connect(window_, "configure-event", G_CALLBACK(OnConfigure), this);
      g_signal_connect_after(window_, "draw", G_CALLBACK(OnDraw), this);
      g_signal_connect(window_, "drag-data-received", G_CALLBACK(OnDrop), this);
    });
  }

  ~GtkWindowPeer() override {
    thread_->Call([&] {
      g_signal_handlers_disconnect_by_data(window_, this);
      gtk_widget_destroy(GTK_WIDGET(window_));
      g_object_unref(window_);
    });
  }

  void SetTitle(const std::string& title) override {
    thread_->Call([&] { gtk_window_set_title(window_, Shown(title).c_str()); });
  }

  void Show() override {
    thread_->Call([&] {
      // Placed before it maps: shown again, it comes back where it was hidden.
      BRect frame;
      {
        std::lock_guard lock(mutex_);
        frame = frame_;
      }
      gtk_window_move(window_, int(frame.left), int(frame.top));
      gtk_widget_show(GTK_WIDGET(window_));
      RememberFrame();
    });
  }

  void Hide() override {
    thread_->Call([&] {
      RememberFrame();
      gtk_widget_hide(GTK_WIDGET(window_));
    });
  }

  void MoveTo(int32 left, int32 top) override {
    const BPoint target(left, top);
    bool shown = false;
    {
      std::lock_guard lock(mutex_);
      frame_.OffsetTo(target);
      awaited_ = target;
    }
    thread_->Call([&] {
      int now_left = 0, now_top = 0;
      gtk_window_get_position(window_, &now_left, &now_top);
      gtk_window_move(window_, left, top);
      // Already there: no configure event will come.
      shown = gtk_widget_get_mapped(GTK_WIDGET(window_)) && (now_left != left || now_top != top);
    });
    // Shown, the window moves at GTK's next layout; configure events still on their way
    // tell of the old place. Wait for the new one, but not on a window manager that
    // places it elsewhere.
    std::unique_lock lock(mutex_);
    if (shown)
      moved_.wait_for(lock, std::chrono::seconds(1), [&] { return !awaited_.has_value(); });
    awaited_.reset();
  }

  void ResizeTo(int32 width, int32 height) override {
    thread_->Call([&] { gtk_window_resize(window_, width, height); });
  }

  bool GetFrame(BRect* frame) override {
    std::lock_guard lock(mutex_);
    *frame = frame_;
    return true;
  }

  void UpdateIfNeeded() override {
    PaintWait waiter;
    bool waiting = false;
    thread_->Call([&] {
      GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window_));
      if (!gtk_widget_get_mapped(GTK_WIDGET(window_)) || clock == nullptr) return;
      // Nothing to redraw, nothing to wait for: a frame costs a whole refresh period.
      bool due = changed_->exchange(false);
      if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_))) {
        if (cairo_region_t* area = gdk_window_get_update_area(gdk)) {
          // Taking the area clears it; it is handed back for the frame to paint.
          gdk_window_invalidate_region(gdk, area, TRUE);
          cairo_region_destroy(area);
          due = true;
        }
      }
      if (!due) return;
      auto* request = new FrameRequest{&waiter, GDK_FRAME_CLOCK(g_object_ref(clock))};
      request->handler = g_signal_connect(clock, "after-paint",
                                          G_CALLBACK(FrameRequest::OnAfterPaint), request);
      request->fallback = g_timeout_add(1000, FrameRequest::OnFallback, request);
      // Layout and paint both run in the next frame, so a changed text is measured and drawn.
      gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_LAYOUT);
      waiting = true;
    });
    if (waiting) waiter.Wait();
  }

  uint64 Paints() const override { return paints_.load(); }

  GtkWidget* content() const { return content_; }
  GtkWindow* window() const { return window_; }
  // Set by every change of the window's views that GTK will only lay out at its next frame.
  const std::shared_ptr<std::atomic<bool>>& changed() const { return changed_; }

 private:
  // Display thread only.
  void RememberFrame() {
    int left = 0, top = 0, width = 0, height = 0;
    gtk_window_get_position(window_, &left, &top);
    gtk_window_get_size(window_, &width, &height);
    std::lock_guard lock(mutex_);
    if (awaited_) {
      if (*awaited_ != BPoint(left, top)) return;  // from before the move
      awaited_.reset();
      moved_.notify_all();
    }
    frame_ = BRect(left, top, left + width - 1, top + height - 1);
  }

  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
    // The window decides on its own thread whether and how it ends.
    static_cast<GtkWindowPeer*>(self)->events_->CloseRequested();
    return TRUE;
  }

  static gboolean OnConfigure(GtkWidget*, GdkEventConfigure*, gpointer self) {
    static_cast<GtkWindowPeer*>(self)->RememberFrame();
    return FALSE;
  }

  static gboolean OnDraw(GtkWidget*, cairo_t*, gpointer self) {
    static_cast<GtkWindowPeer*>(self)->paints_++;
    return FALSE;
  }

  static void OnDrop(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint,
                     guint, gpointer self) {
    const guchar* raw = gtk_selection_data_get_data(data);
    gint length = gtk_selection_data_get_length(data);
    if (raw == nullptr || length <= 0) return;
    std::vector<std::string> paths =
        paths_from_uri_list(std::string(reinterpret_cast<const char*>(raw), length));
    if (!paths.empty()) static_cast<GtkWindowPeer*>(self)->events_->Dropped(paths);
  }

  DisplayThread* thread_;
  WindowEvents* events_;
  GtkWindow* window_ = nullptr;
  GtkWidget* content_ = nullptr;
  std::mutex mutex_;
  std::condition_variable moved_;
  BRect frame_;
  std::optional<BPoint> awaited_;  // a move GTK has yet to make
  std::atomic<uint64> paints_{0};
  // Shared with the views, which may outlive the window's side on the display.
  std::shared_ptr<std::atomic<bool>> changed_ = std::make_shared<std::atomic<bool>>(true);
};

class GtkViewPeer : public ViewPeer {
 public:
  GtkViewPeer(DisplayThread* thread, GtkWindowPeer* window, GtkViewPeer* parent,
              const ViewSpec& desc, BView* owner)
      : thread_(thread), kind_(desc.kind), owner_(owner), changed_(window->changed()) {
    changed_->store(true);
    thread_->Call([&] {
      Build(desc);
      GtkWidget* into = parent ? parent->container_ : window->content();
      gtk_container_add(GTK_CONTAINER(into), widget_);
    });
  }

  ~GtkViewPeer() override {
    thread_->Call([&] {
      g_signal_handlers_disconnect_by_data(widget_, this);
      gtk_widget_destroy(widget_);
      g_object_unref(widget_);
    });
  }

  void SetText(const std::string& text) override {
    changed_->store(true);
    thread_->Call([&] {
      switch (kind_) {
        case ViewSpec::Kind::kLabel:
          gtk_label_set_text(GTK_LABEL(widget_), Shown(text).c_str());
          break;
        case ViewSpec::Kind::kBorder:
          gtk_frame_set_label(GTK_FRAME(widget_), Shown(text).c_str());
          break;
        case ViewSpec::Kind::kButton:
        case ViewSpec::Kind::kCheckBox:
          gtk_button_set_label(GTK_BUTTON(widget_), Shown(text).c_str());
          break;
        default:
          break;
      }
    });
  }

  void SetValue(int32 value) override {
    if (kind_ != ViewSpec::Kind::kCheckBox) return;
    changed_->store(true);
    thread_->Call([&] {
      // A change made by the program is no input: it sends no message.
      g_signal_handlers_block_by_func(widget_, reinterpret_cast<gpointer>(OnToggled), this);
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget_), value != 0);
      g_signal_handlers_unblock_by_func(widget_, reinterpret_cast<gpointer>(OnToggled), this);
    });
  }

 private:
  // Display thread only.
  void Build(const ViewSpec& desc) {
    switch (desc.kind) {
      case ViewSpec::Kind::kGroup:
        widget_ = gtk_box_new(desc.direction == B_HORIZONTAL ? GTK_ORIENTATION_HORIZONTAL
                                                             : GTK_ORIENTATION_VERTICAL,
                              4);
        break;
      case ViewSpec::Kind::kBorder: {
        widget_ = gtk_frame_new(Shown(desc.text).c_str());
        // The label sits in the frame's top edge, a little in from its corner.
        gtk_frame_set_label_align(GTK_FRAME(widget_), 0.06f, 0.5f);
        container_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_container_set_border_width(GTK_CONTAINER(container_), desc.spacing);
        gtk_container_add(GTK_CONTAINER(widget_), container_);
        gtk_widget_show(container_);
        break;
      }
      case ViewSpec::Kind::kLabel: {
        widget_ = gtk_label_new(Shown(desc.text).c_str());
        float x = desc.align == B_ALIGN_CENTER ? 0.5f : desc.align == B_ALIGN_RIGHT ? 1.0f : 0.0f;
        gtk_label_set_xalign(GTK_LABEL(widget_), x);
        gtk_label_set_justify(GTK_LABEL(widget_), desc.align == B_ALIGN_CENTER  ? GTK_JUSTIFY_CENTER
                                                  : desc.align == B_ALIGN_RIGHT ? GTK_JUSTIFY_RIGHT
                                                                                : GTK_JUSTIFY_LEFT);
        break;
      }
      case ViewSpec::Kind::kButton:
        widget_ = gtk_button_new_with_label(Shown(desc.text).c_str());
        g_signal_connect(widget_, "clicked", G_CALLBACK(OnClicked), this);
        break;
      case ViewSpec::Kind::kCheckBox:
        widget_ = gtk_check_button_new_with_label(Shown(desc.text).c_str());
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget_), desc.state);
        g_signal_connect(widget_, "toggled", G_CALLBACK(OnToggled), this);
        break;
      case ViewSpec::Kind::kPlain:
        widget_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        break;
    }
    g_object_ref_sink(widget_);
    if (container_ == nullptr) container_ = widget_;
    gtk_widget_set_size_request(widget_, desc.min_width, desc.min_height);
    if (desc.grow_h != ViewSpec::Grow::kInherit)
      gtk_widget_set_hexpand(widget_, desc.grow_h == ViewSpec::Grow::kYes);
    if (desc.grow_v != ViewSpec::Grow::kInherit)
      gtk_widget_set_vexpand(widget_, desc.grow_v == ViewSpec::Grow::kYes);
    gtk_widget_show(widget_);
  }

  static void OnClicked(GtkButton*, gpointer self) {
    static_cast<GtkViewPeer*>(self)->owner_->InputReceived(0);
  }

  static void OnToggled(GtkToggleButton* button, gpointer self) {
    static_cast<GtkViewPeer*>(self)->owner_->InputReceived(gtk_toggle_button_get_active(button));
  }

  DisplayThread* thread_;
  ViewSpec::Kind kind_;
  BView* owner_;
  std::shared_ptr<std::atomic<bool>> changed_;
  GtkWidget* widget_ = nullptr;
  GtkWidget* container_ = nullptr;  // where children go
};

GtkMessageType message_type(alert_type type) {
  switch (type) {
    case B_EMPTY_ALERT: return GTK_MESSAGE_OTHER;
    case B_WARNING_ALERT: return GTK_MESSAGE_WARNING;
    case B_STOP_ALERT: return GTK_MESSAGE_ERROR;
    case B_INFO_ALERT:
    case B_IDEA_ALERT:
    default: return GTK_MESSAGE_INFO;
  }
}

class GtkAlertPeer : public AlertPeer {
 public:
  GtkAlertPeer(DisplayThread* thread, GtkWindowPeer* window, const AlertSpec& desc,
               AlertEvents* events)
      : thread_(thread), events_(events), spec_(desc), parent_(window ? window->window() : nullptr) {
    thread_->Call([&] { Build(); });
  }

  ~GtkAlertPeer() override {
    thread_->Call([&] {
      if (rebuild_ != 0) g_source_remove(rebuild_);
      Destroy();
    });
  }

 private:
  // Display thread only.
  void Build() {
    dialog_ = gtk_message_dialog_new(parent_, GTK_DIALOG_MODAL, message_type(spec_.type),
                                     GTK_BUTTONS_NONE, "%s", Shown(spec_.text).c_str());
    g_object_ref_sink(dialog_);
    gtk_window_set_title(GTK_WINDOW(dialog_), spec_.title ? Shown(*spec_.title).c_str() : "");
    // An alert is answered only by one of its buttons, never by closing it.
    gtk_window_set_deletable(GTK_WINDOW(dialog_), FALSE);
    for (size_t i = 0; i < spec_.buttons.size(); i++) {
      // Labels are shown as given: no mnemonics.
      GtkWidget* button = gtk_button_new_with_label(Shown(spec_.buttons[i]).c_str());
      gtk_widget_set_can_default(button, TRUE);
      gtk_dialog_add_action_widget(GTK_DIALOG(dialog_), button, int(i));
      gtk_widget_show(button);
    }
    gtk_dialog_set_default_response(GTK_DIALOG(dialog_), int(spec_.buttons.size()) - 1);
    g_signal_connect(dialog_, "response", G_CALLBACK(OnResponse), this);
    // Escape and close requests would destroy the dialog, leaving its caller waiting for
    // an answer nobody can give.
    g_signal_connect(dialog_, "delete-event", G_CALLBACK(gtk_true), nullptr);
    g_signal_connect(dialog_, "destroy-event", G_CALLBACK(OnDestroyedOutside), this);
    gtk_window_set_position(GTK_WINDOW(dialog_), GTK_WIN_POS_CENTER_ON_PARENT);
    gtk_widget_show(dialog_);
  }

  void Destroy() {
    g_signal_handlers_disconnect_by_data(dialog_, this);
    gtk_widget_destroy(dialog_);
    g_object_unref(dialog_);
    dialog_ = nullptr;
  }

  static void OnResponse(GtkDialog*, gint response, gpointer self) {
    // Escape and the like give negative responses: no button was pressed.
    if (response >= 0) static_cast<GtkAlertPeer*>(self)->events_->Answered(response);
  }

  // Destroyed on the server by another client, the question still waits for its answer:
  // it is asked again, once GTK is done with the old dialog.
  static gboolean OnDestroyedOutside(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkAlertPeer*>(data);
    if (self->rebuild_ == 0) self->rebuild_ = g_idle_add(Rebuild, self);
    return TRUE;
  }

  static gboolean Rebuild(gpointer data) {
    auto* self = static_cast<GtkAlertPeer*>(data);
    self->rebuild_ = 0;
    self->Destroy();
    self->Build();
    return G_SOURCE_REMOVE;
  }

  DisplayThread* thread_;
  AlertEvents* events_;
  AlertSpec spec_;
  GtkWindow* parent_;
  GtkWidget* dialog_ = nullptr;
  guint rebuild_ = 0;  // a pending Rebuild
};

class GtkDisplay : public Display {
 public:
  bool Start(std::string* error) { return thread_.Start(error); }

  const char* Name() const override { return "gtk"; }

  std::unique_ptr<WindowPeer> CreateWindow(const WindowSpec& desc,
                                           WindowEvents* events) override {
    return std::make_unique<GtkWindowPeer>(&thread_, desc, events);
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
    thread_.Call([&] {
      GdkDisplay* display = gdk_display_get_default();
      GdkMonitor* primary = gdk_display_get_primary_monitor(display);
      const int count = gdk_display_get_n_monitors(display);
      for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle area;
        gdk_monitor_get_geometry(monitor, &area);
        const BRect frame(area.x, area.y, area.x + area.width - 1, area.y + area.height - 1);
        screens.insert(monitor == primary ? screens.begin() : screens.end(), frame);
      }
    });
    return screens;
  }

 private:
  DisplayThread thread_;
};

}  // namespace

std::vector<std::string> paths_from_uri_list(const std::string& text) {
  gchar** uris = g_uri_list_extract_uris(text.c_str());
  std::vector<std::string> paths;
  for (gchar** uri = uris; uri && *uri; uri++) {
    GError* error = nullptr;
    gchar* host = nullptr;
    gchar* path = g_filename_from_uri(*uri, &host, &error);
    if (path == nullptr) {
      std::fprintf(stderr, "BWindow: dropped item \"%s\" left out: %s\n", *uri,
                   error->message);
      g_error_free(error);
      continue;
    }
    // A file of another machine has a path here too, but it names some other file.
    if (host == nullptr || g_ascii_strcasecmp(host, "localhost") == 0 ||
        g_ascii_strcasecmp(host, g_get_host_name()) == 0)
      paths.emplace_back(path);
    else
      std::fprintf(stderr, "BWindow: dropped item \"%s\" left out: not on this machine\n", *uri);
    g_free(host);
    g_free(path);
  }
  g_strfreev(uris);
  return paths;
}

std::unique_ptr<Display> make_gtk_display(std::string* error) {
  auto display = std::make_unique<GtkDisplay>();
  if (!display->Start(error)) return nullptr;
  return display;
}

}  // namespace platform
