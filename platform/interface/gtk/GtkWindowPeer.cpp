// The window peer on GTK: a top-level window, its place as GTK reports it, its frames and
// what is dropped on it.
#include <algorithm>
#include <cmath>
#include <vector>

#include "interface/gtk/GtkBackend.h"

namespace platform {
namespace {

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

// An UpdateIfNeeded that could not paint at once, owned by the display thread until a
// frame has painted the window.
struct FrameRequest {
  PaintWait* waiter;
  GdkFrameClock* clock;
  const std::atomic<uint64>* paints;
  uint64 before;  // the window's paints when the wait began
  const GtkServerMap* server_map;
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
    auto* request = static_cast<FrameRequest*>(data);
    // A window whose updates GDK holds back (until the server has mapped it, or has
    // answered a resize) goes through frames without painting. One the window manager
    // took off the screen (minimized, on another desktop) paints once it is back.
    if (request->paints->load() == request->before &&
        (request->server_map->mapped || request->server_map->pending))
      return;
    gdk_display_sync(gdk_display_get_default());
    Finish(request);
  }
  // A window that never paints must not hang the window's thread.
  static gboolean OnFallback(gpointer data) {
    auto* request = static_cast<FrameRequest*>(data);
    request->fallback = 0;
    Finish(request);
    return G_SOURCE_REMOVE;
  }
};

}  // namespace

int GtkWindowPeer::ToGtk(int32 pixels) const {
  return int(std::lround(double(pixels) / thread_->Scale()));
}

int32 GtkWindowPeer::FromGtk(int units) const { return int32(units) * thread_->Scale(); }

GtkWindowPeer::GtkWindowPeer(DisplayThread* thread, const ApplicationSpec& application,
                             const WindowSpec& desc, WindowEvents* events)
    : thread_(thread), events_(events), frame_(desc.frame) {
  thread_->Call([&] {
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    g_object_ref_sink(window_);
    gtk_window_set_title(window_, Shown(desc.title).c_str());
    gtk_window_set_default_size(window_, std::max(1, ToGtk(int32(desc.frame.Width()) + 1)),
                                std::max(1, ToGtk(int32(desc.frame.Height()) + 1)));
    gtk_window_move(window_, ToGtk(int32(desc.frame.left)), ToGtk(int32(desc.frame.top)));
    if (desc.flags & B_NOT_RESIZABLE) gtk_window_set_resizable(window_, FALSE);
    if (desc.flags & B_NOT_CLOSABLE) gtk_window_set_deletable(window_, FALSE);
    // Window managers take these as hints for which controls the frame offers. They are
    // given as the functions allowed: with GDK_FUNC_ALL the rest would be those removed,
    // which some window managers (openbox) read the other way round.
    if (desc.flags & (B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE)) {
      int allowed = GDK_FUNC_MOVE;
      if (!(desc.flags & B_NOT_RESIZABLE)) allowed |= GDK_FUNC_RESIZE;
      if (!(desc.flags & B_NOT_ZOOMABLE)) allowed |= GDK_FUNC_MAXIMIZE;
      if (!(desc.flags & B_NOT_MINIMIZABLE)) allowed |= GDK_FUNC_MINIMIZE;
      if (!(desc.flags & B_NOT_CLOSABLE)) allowed |= GDK_FUNC_CLOSE;
      // The frame's buttons follow the same rule, so none is offered that does nothing.
      int shown = GDK_DECOR_BORDER | GDK_DECOR_TITLE | GDK_DECOR_MENU;
      if (!(desc.flags & B_NOT_RESIZABLE)) shown |= GDK_DECOR_RESIZEH;
      if (!(desc.flags & B_NOT_ZOOMABLE)) shown |= GDK_DECOR_MAXIMIZE;
      if (!(desc.flags & B_NOT_MINIMIZABLE)) shown |= GDK_DECOR_MINIMIZE;
      // Given once GTK realizes the window as it shows it: a window realized before its
      // views are in is shown before it is laid out, and its views' accessibles then say
      // they are showing before they are, and never that they now are.
      g_signal_connect_after(window_, "realize", G_CALLBACK(OnRealized),
                             GUINT_TO_POINTER(guint(allowed) | guint(shown) << 16));
    }
    // Window managers that keep the maximize function whatever the hints say (openbox
    // does, for any window it may resize) are answered by undoing what they did.
    if (desc.flags & B_NOT_ZOOMABLE)
      g_signal_connect(window_, "window-state-event", G_CALLBACK(OnStateChanged), nullptr);
    content_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_set_border_width(GTK_CONTAINER(content_), 6);
    gtk_container_add(GTK_CONTAINER(window_), content_);
    gtk_widget_show(content_);

    input_ = std::make_unique<GtkWindowInput>(window_, events_, application);
    announcer_ = std::make_unique<GtkAnnouncer>(GTK_WIDGET(window_), GTK_BOX(content_));
    g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
    // Destroyed on the server by someone else: gone for the user, so asked to close.
    g_signal_connect(window_, "destroy-event", G_CALLBACK(OnDelete), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(OnConfigure), this);
    g_signal_connect_after(window_, "draw", G_CALLBACK(OnDraw), this);
    g_signal_connect(window_, "map-event", G_CALLBACK(OnMapped), this);
    g_signal_connect(window_, "unmap-event", G_CALLBACK(OnMapped), this);
  });
}

GtkWindowPeer::~GtkWindowPeer() {
  thread_->Call([&] {
    g_signal_handlers_disconnect_by_data(window_, this);
    announcer_.reset();
    input_.reset();
    gtk_widget_destroy(GTK_WIDGET(window_));
    g_object_unref(window_);
  });
}

void GtkWindowPeer::Drop(const std::vector<std::string>& paths) {
  thread_->Call([&] { events_->Dropped(paths); });
}

void GtkWindowPeer::SetTitle(const std::string& title) {
  thread_->Call([&] { gtk_window_set_title(window_, Shown(title).c_str()); });
}

void GtkWindowPeer::Show() {
  thread_->Call([&] {
    // Placed before it maps: shown again, it comes back where it was hidden.
    BRect frame;
    {
      std::lock_guard lock(mutex_);
      frame = frame_;
    }
    if (thread_->Placeable())
      gtk_window_move(window_, ToGtk(int32(frame.left)), ToGtk(int32(frame.top)));
    give_accessibles(GTK_WIDGET(window_));
    if (!gtk_widget_get_mapped(GTK_WIDGET(window_))) server_map_.pending = true;
    gtk_widget_show(GTK_WIDGET(window_));
    RememberFrame();
  });
}

void GtkWindowPeer::Hide() {
  thread_->Call([&] {
    RememberFrame();
    server_map_.pending = false;
    gtk_widget_hide(GTK_WIDGET(window_));
  });
}

void GtkWindowPeer::MoveTo(int32 left, int32 top) {
  const BPoint target(left, top);
  bool shown = false;
  {
    std::lock_guard lock(mutex_);
    frame_.OffsetTo(target);
    // The compositor places the window: the frame keeps the place asked for, so that what
    // the window was given is what it reports, and nothing it cannot know.
    if (!thread_->Placeable()) return;
    // The nearest point GTK can reach at its scale.
    awaited_ = BPoint(FromGtk(ToGtk(left)), FromGtk(ToGtk(top)));
  }
  thread_->Call([&] {
    int now_left = 0, now_top = 0;
    gtk_window_get_position(window_, &now_left, &now_top);
    gtk_window_move(window_, ToGtk(left), ToGtk(top));
    // Already there: no configure event will come.
    shown = gtk_widget_get_mapped(GTK_WIDGET(window_)) &&
            (now_left != ToGtk(left) || now_top != ToGtk(top));
  });
  // Shown, the window moves at GTK's next layout; configure events still on their way
  // tell of the old place. Wait for the new one, but not on a window manager that
  // places it elsewhere.
  std::unique_lock lock(mutex_);
  if (shown)
    moved_.wait_for(lock, std::chrono::seconds(1), [&] { return !awaited_.has_value(); });
  awaited_.reset();
}

void GtkWindowPeer::ResizeTo(int32 width, int32 height) {
  thread_->Call(
      [&] { gtk_window_resize(window_, std::max(1, ToGtk(width)), std::max(1, ToGtk(height))); });
}

bool GtkWindowPeer::GetFrame(BRect* frame) {
  std::lock_guard lock(mutex_);
  *frame = frame_;
  return true;
}

void GtkWindowPeer::UpdateIfNeeded() {
  // A walk calls this after every entry. Without a change of a view since the last frame
  // there is nothing of ours to wait for; the display thread paints exposures itself.
  if (!changed_->load()) return;
  PaintWait waiter;
  bool waiting = false;
  thread_->Call([&] {
    GtkWidget* widget = GTK_WIDGET(window_);
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
    GdkWindow* gdk = gtk_widget_get_window(widget);
    if (!gtk_widget_get_mapped(widget) || clock == nullptr || gdk == nullptr) return;
    changed_->store(false);
    const uint64 before = paints_.load();
    // The views' changes are laid out by the window's sizer, the frame clock's layout
    // handler, at the next frame, which may be a whole refresh period away (or more, if the
    // clock waits for the compositor): it restyles and allocates here, now, as it would there.
    // Until then a changed text has only asked for a new size, and there is nothing to paint.
    g_signal_emit_by_name(clock, "layout");
    // What the layout left to redraw. Taking the area clears it; it is handed back to paint.
    cairo_region_t* area = gdk_window_get_update_area(gdk);
    const bool to_paint = area != nullptr;
    if (to_paint) {
      gdk_window_invalidate_region(gdk, area, TRUE);
      cairo_region_destroy(area);
    }
    // Nothing left (a frame painted the change already, or nothing shows it), or nothing
    // is painted until the window manager puts the window back on the screen.
    if (!to_paint || (!server_map_.mapped && !server_map_.pending)) {
      gdk_display_sync(gdk_display_get_default());
      return;
    }
    // On X11 a paint outside the frame clock goes to the server as any other (on Wayland
    // only a frame commits it); GDK declines it while it holds the window's updates back
    // (while a resize is unanswered, say). A window not painted since the server reported
    // its map may have that exposure still to come, which would paint it all over again: the
    // frame that paints that paints the change too.
    if (thread_->Placeable() && server_map_.painted) {
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      gdk_window_process_updates(gdk, TRUE);
      G_GNUC_END_IGNORE_DEPRECATIONS
      if (paints_.load() != before) {
        gdk_display_sync(gdk_display_get_default());
        return;
      }
    }
    // Otherwise the next frame that paints the window does it.
    auto* request = new FrameRequest{&waiter, GDK_FRAME_CLOCK(g_object_ref(clock)), &paints_,
                                     before, &server_map_};
    request->handler = g_signal_connect(clock, "after-paint",
                                        G_CALLBACK(FrameRequest::OnAfterPaint), request);
    request->fallback = g_timeout_add(1000, FrameRequest::OnFallback, request);
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
    waiting = true;
  });
  if (waiting) waiter.Wait();
}

void GtkWindowPeer::RememberFrame() {
  int left = 0, top = 0, width = 0, height = 0;
  gtk_window_get_position(window_, &left, &top);
  gtk_window_get_size(window_, &width, &height);
  left = FromGtk(left), top = FromGtk(top), width = FromGtk(width), height = FromGtk(height);
  std::lock_guard lock(mutex_);
  if (!thread_->Placeable()) {
    // Only the size is known; GTK makes up a place.
    frame_.right = frame_.left + width - 1;
    frame_.bottom = frame_.top + height - 1;
    return;
  }
  if (awaited_) {
    if (*awaited_ != BPoint(left, top)) return;  // from before the move
    awaited_.reset();
    moved_.notify_all();
  }
  frame_ = BRect(left, top, left + width - 1, top + height - 1);
}

void GtkWindowPeer::Announce(const std::string& summary, const std::string& body) {
  thread_->Call([&] { announcer_->Announce(summary, body); });
}

gboolean GtkWindowPeer::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
  // The window decides on its own thread whether and how it ends.
  static_cast<GtkWindowPeer*>(self)->events_->CloseRequested();
  return TRUE;
}

gboolean GtkWindowPeer::OnConfigure(GtkWidget*, GdkEventConfigure*, gpointer self) {
  static_cast<GtkWindowPeer*>(self)->RememberFrame();
  return FALSE;
}

void GtkWindowPeer::OnRealized(GtkWidget* window, gpointer hints) {
  const guint both = GPOINTER_TO_UINT(hints);
  GdkWindow* frame = gtk_widget_get_window(window);
  gdk_window_set_functions(frame, GdkWMFunction(both & 0xffff));
  gdk_window_set_decorations(frame, GdkWMDecoration(both >> 16));
}

gboolean GtkWindowPeer::OnStateChanged(GtkWidget* window, GdkEventWindowState* event, gpointer) {
  if (event->changed_mask & event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED)
    gtk_window_unmaximize(GTK_WINDOW(window));
  return FALSE;
}

gboolean GtkWindowPeer::OnDraw(GtkWidget*, cairo_t*, gpointer self) {
  auto* peer = static_cast<GtkWindowPeer*>(self);
  peer->server_map_.painted = peer->server_map_.mapped;
  peer->paints_++;
  return FALSE;
}

gboolean GtkWindowPeer::OnMapped(GtkWidget*, GdkEvent* event, gpointer self) {
  GtkServerMap& map = static_cast<GtkWindowPeer*>(self)->server_map_;
  map.mapped = event->type == GDK_MAP;
  map.painted = false;
  if (map.mapped) map.pending = false;
  return FALSE;
}

}  // namespace platform
