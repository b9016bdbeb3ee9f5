// What the pieces of the GTK display share: the thread GTK runs on and the peers made on it.
// Private to the engine; the rest of the layer sees GtkDisplay.h only.
#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "interface/Display.h"

namespace platform {

// GTK takes UTF-8 only, and a text may hold a file name, which can be any bytes: what is no
// UTF-8 is shown as U+FFFD rather than the whole text being refused.
inline std::string Shown(const std::string& text) {
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string result = valid;
  g_free(valid);
  return result;
}

// Makes the accessibles of `top` and of everything in it, before it is shown.
void give_accessibles(GtkWidget* top);

// Says what a piece of work in a window came to, to a screen reader. Display thread only.
class GtkAnnouncer {
 public:
  // `into`: a box of the window where an object of its own may stand unseen.
  GtkAnnouncer(GtkWidget* window, GtkBox* into);
  void Announce(const std::string& summary, const std::string& body);

 private:
  GtkWidget* window_;
  GtkWidget* object_ = nullptr;  // the notification a screen reader sees become showing
};

// GTK's own thread, which runs its main loop; the only thread that touches GTK.
class DisplayThread {
 public:
  // `program_name` names the process to the desktop (GTK's program name), unless empty.
  bool Start(const std::string& program_name, std::string* error);

  // Runs `work` on the display thread and returns once it has run.
  void Call(const std::function<void()>& work);

  // False where the display neither places windows nor tells where they are, nor where
  // its monitors lie in the windows' coordinates (Wayland). Known once Start succeeded.
  bool Placeable() const { return placeable_; }
  // Screen pixels to one of GTK's (GDK_SCALE): the layer places windows in screen pixels,
  // whatever the scale, so that a place stored at one scale is the same point at another.
  int Scale() const { return scale_; }

 private:
  struct Job {
    const std::function<void()>* work = nullptr;
    std::mutex mutex;
    std::condition_variable done_changed;
    bool done = false;
  };
  static gboolean RunJob(gpointer data);

  std::thread::id id_;
  bool placeable_ = false;
  int scale_ = 1;
};

// What reaches a window beside clicks: its keys, the file chooser, the clipboard and drags,
// each handed on as a drop; and the drop area that shows them. Display thread only.
class GtkWindowInput {
 public:
  GtkWindowInput(GtkWindow* window, WindowEvents* events, const ApplicationSpec& application);
  ~GtkWindowInput();
  GtkWindowInput(const GtkWindowInput&) = delete;
  GtkWindowInput& operator=(const GtkWindowInput&) = delete;

  // The first frame put in the window: focused first, highlighted while a drag hovers.
  void OfferDropArea(GtkWidget* area);
  // Whether `event` is a key that closes a window: with an alert up it ends the program.
  static bool Quits(const GdkEventKey* event);
  // The export dialog (GtkExportDialog.cpp), and the keys listed (GtkShortcuts.cpp).
  void Export();
  void ShowShortcuts();

 private:
  struct Shortcut;
  static const Shortcut kShortcuts[];

  void OfferExport();  // to the desktop entry's action
  void Quit();
  void ChooseFiles();
  void ChooseFolders();
  void Choose(GtkFileChooserAction action);
  void Paste();
  void Undo();
  void Highlight(bool on);

  static gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer self);
  static void OnFocusVisible(GtkWindow* window, GParamSpec*, gpointer);
  static gboolean OnMotion(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                           gpointer self);
  static void OnLeave(GtkWidget*, GdkDragContext*, guint, gpointer self);
  static void OnDrop(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint,
                     guint, gpointer self);
  static void OnChosen(GtkNativeDialog* chooser, gint response, gpointer self);
  static void OnTargets(GtkClipboard* clipboard, GdkAtom* targets, gint count, gpointer data);
  static void OnPasted(GtkClipboard*, GtkSelectionData* data, gpointer data_);

  GtkWindow* window_;
  WindowEvents* events_;
  std::vector<std::string> file_types_;  // what the file chooser offers first
  std::string drop_area_description_;
  GtkWidget* area_ = nullptr;
  bool highlighted_ = false;
  GtkFileChooserNative* chooser_ = nullptr;
  // Clipboard answers come after a round trip to its owner: by then the window may be gone.
  std::shared_ptr<GtkWindowInput*> alive_ = std::make_shared<GtkWindowInput*>(this);
};

// Whether the server has a window mapped, as its map and unmap events tell, whether a map
// asked for is still to come, and whether the window was painted since it was mapped.
struct GtkServerMap {
  bool mapped = false;
  bool pending = false;
  bool painted = false;
};

// A window: a GTK top-level window holding a box for its views.
class GtkWindowPeer : public WindowPeer {
 public:
  GtkWindowPeer(DisplayThread* thread, const ApplicationSpec& application, const WindowSpec& desc,
                WindowEvents* events);
  ~GtkWindowPeer() override;

  void SetTitle(const std::string& title) override;
  void Show() override;
  void Hide() override;
  void MoveTo(int32 left, int32 top) override;
  void ResizeTo(int32 width, int32 height) override;
  bool GetFrame(BRect* frame) override;
  void UpdateIfNeeded() override;
  uint64 Paints() const override { return paints_.load(); }
  void Drop(const std::vector<std::string>& paths) override;
  void Announce(const std::string& summary, const std::string& body) override;

  GtkWidget* content() const { return content_; }
  GtkWindow* window() const { return window_; }
  // Display thread only.
  GtkWindowInput& input() { return *input_; }
  // Set by every change of the window's views that GTK will only lay out at its next frame.
  const std::shared_ptr<std::atomic<bool>>& changed() const { return changed_; }

 private:
  // Display thread only.
  void RememberFrame();
  // Screen pixels into GTK's units and back, at the display's scale.
  int ToGtk(int32 pixels) const;
  int32 FromGtk(int units) const;

  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean OnConfigure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean OnDraw(GtkWidget*, cairo_t*, gpointer self);
  static gboolean OnMapped(GtkWidget*, GdkEvent* event, gpointer self);
  static gboolean OnStateChanged(GtkWidget* window, GdkEventWindowState* event, gpointer);
  static void OnRealized(GtkWidget* window, gpointer hints);

  DisplayThread* thread_;
  WindowEvents* events_;
  GtkWindow* window_ = nullptr;
  GtkWidget* content_ = nullptr;
  std::unique_ptr<GtkWindowInput> input_;
  std::unique_ptr<GtkAnnouncer> announcer_;
  std::mutex mutex_;
  std::condition_variable moved_;
  BRect frame_;
  std::optional<BPoint> awaited_;  // a move GTK has yet to make
  std::atomic<uint64> paints_{0};
  GtkServerMap server_map_;  // display thread only
  // Shared with the views, which may outlive the window's side on the display.
  std::shared_ptr<std::atomic<bool>> changed_ = std::make_shared<std::atomic<bool>>(true);
};

// A view: a GTK widget inside its window's box or its parent's.
class GtkViewPeer : public ViewPeer {
 public:
  GtkViewPeer(DisplayThread* thread, GtkWindowPeer* window, GtkViewPeer* parent,
              const ViewSpec& desc, BView* owner);
  ~GtkViewPeer() override;

  void SetText(const std::string& text) override;
  void SetValue(int32 value) override;

 private:
  // Display thread only.
  void Build(const ViewSpec& desc);

  void Describe(const std::string& text);
  void LabelledBy(GtkWidget* group);

  static void OnClicked(GtkButton*, gpointer self);
  static void OnToggled(GtkToggleButton* button, gpointer self);

  DisplayThread* thread_;
  ViewSpec::Kind kind_;
  BView* owner_;
  std::shared_ptr<std::atomic<bool>> changed_;
  GtkWidget* widget_ = nullptr;
  GtkWidget* container_ = nullptr;  // where children go
  bool status_ = false;  // the value of a caption above it: a status line
};

// An alert: a modal GTK message dialog.
class GtkAlertPeer : public AlertPeer {
 public:
  GtkAlertPeer(DisplayThread* thread, GtkWindowPeer* window, const AlertSpec& desc,
               AlertEvents* events);
  ~GtkAlertPeer() override;

 private:
  // Display thread only.
  void Build();
  void Destroy();

  static void OnResponse(GtkDialog*, gint response, gpointer self);
  static void OnClose(GtkDialog* dialog, gpointer self);
  static gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean OnDestroyedOutside(GtkWidget*, GdkEvent*, gpointer data);
  static gboolean Rebuild(gpointer data);

  DisplayThread* thread_;
  AlertEvents* events_;
  AlertSpec spec_;
  GtkWindow* parent_;
  GtkWidget* dialog_ = nullptr;
  guint rebuild_ = 0;  // a pending Rebuild
};

}  // namespace platform
