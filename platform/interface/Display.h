// The display behind the interface kit: windows, views and alerts on some screen, or none.
// Everything above this interface is the same for every engine. An engine is one folder
// beside this header (gtk/, headless/), built as its own library, and one row of the
// engine table in Display.cpp.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "InterfaceDefs.h"
#include "Alert.h"
#include "Rect.h"

class BView;

namespace platform {

// What a view shows; filled in by the view classes, read by the backend.
struct ViewSpec {
  enum class Kind { kPlain, kGroup, kBorder, kLabel, kButton, kCheckBox };
  enum class Grow { kInherit, kNo, kYes };  // kInherit: as the contents ask

  Kind kind = Kind::kPlain;
  orientation direction = B_VERTICAL;
  std::string text;  // a label's text, a frame's or a control's label
  alignment align = B_ALIGN_LEFT;
  bool state = false;
  int32 spacing = 0;
  int32 min_width = -1;  // -1: the natural size
  int32 min_height = -1;
  Grow grow_h = Grow::kInherit;
  Grow grow_v = Grow::kInherit;
};

struct WindowSpec {
  BRect frame;
  std::string title;
  window_type type = B_TITLED_WINDOW;
  uint32 flags = 0;
};

// The button that answers an alert as "no": the first, where the platform puts the one
// that declines (Skip, Cancel), and the only one of an alert that just informs. Escape
// and a process on its way out both answer with it.
constexpr int32 kCancelButton = 0;

struct AlertSpec {
  std::optional<std::string> title;
  std::string text;
  std::vector<std::string> buttons;
  alert_type type = B_INFO_ALERT;
};

// What a window's user does; called on the display's thread while the window's peer lives.
class WindowEvents {
 public:
  virtual ~WindowEvents() = default;
  virtual void CloseRequested() = 0;
  virtual void Dropped(const std::vector<std::string>& paths) = 0;
  // Files pasted from the clipboard: none when it held none.
  virtual void Pasted(const std::vector<std::string>& paths) { Dropped(paths); }
  // The user asked to undo the last drop.
  virtual void UndoRequested() {}
};

class AlertEvents {
 public:
  virtual ~AlertEvents() = default;
  virtual void Answered(int32 button) = 0;
  // The user asked the whole program to end while the alert waits (Ctrl+Q on it).
  virtual void QuitRequested() {}
};

// A view on the display. Deleting it takes it off; no input arrives after that.
class ViewPeer {
 public:
  virtual ~ViewPeer() = default;
  virtual void SetText(const std::string& text) = 0;
  virtual void SetValue(int32 value) = 0;
};

// A window on the display. Deleting it closes it; no event arrives after that.
class WindowPeer {
 public:
  virtual ~WindowPeer() = default;
  virtual void SetTitle(const std::string& title) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void MoveTo(int32 left, int32 top) = 0;
  virtual void ResizeTo(int32 width, int32 height) = 0;
  // Where the window really is, when the display knows.
  virtual bool GetFrame(BRect* frame) = 0;
  // Returns once every pending redraw of the window is on screen.
  virtual void UpdateIfNeeded() = 0;
  // How often the window has been painted; for tests of the redraw.
  virtual uint64 Paints() const { return 0; }
  // Takes `paths` as dropped on the window by its user (a scripted drop): the engine reports
  // them through WindowEvents::Dropped, on its own thread, as it reports a real drop.
  virtual void Drop(const std::vector<std::string>& paths) = 0;
  // Says `summary`, then `body`, to whoever reads the screen for the user: what a piece of
  // work in the window came to, which a sighted user learns from a notification.
  virtual void Announce(const std::string& /*summary*/, const std::string& /*body*/) {}
};

// An alert on the display. Deleting it closes it; no answer arrives after that.
class AlertPeer {
 public:
  virtual ~AlertPeer() = default;
};

// An engine of this build, as its row in the engine table describes it.
struct DisplayEngine {
  const char* name = nullptr;      // its folder, and what NUBRAK_DISPLAY calls it
  bool needs_screen = false;       // tried only when there is a screen
  bool no_screen_default = false;  // the one that runs without a screen, or when none could start
};

class Display {
 public:
  virtual ~Display() = default;

  // The display of this process, chosen on first use from the engine table: the first
  // engine that needs a screen and starts when there is one, else the no-screen default;
  // NUBRAK_DISPLAY=NAME decides instead.
  static Display& Get();
  // The engines this build has, in the table's order; for the tests that run on each.
  static std::vector<DisplayEngine> Engines();
  // The engine called `name`, started for this application; null, with the reason in
  // `error`, when this build has no such engine or it cannot start. For tests that drive
  // several engines in one process.
  static std::unique_ptr<Display> Open(const std::string& name, std::string* error);
  // Puts `display` in the place of the chosen one, for tests that drive both backends in
  // one process. Only while no window or alert lives: each keeps the display it was made on.
  static void Use(Display* display);

  virtual std::unique_ptr<WindowPeer> CreateWindow(const WindowSpec& desc,
                                                   WindowEvents* events) = 0;
  // `parent` is null for a view put straight into the window. `owner` receives input.
  virtual std::unique_ptr<ViewPeer> CreateView(WindowPeer* window, ViewPeer* parent,
                                               const ViewSpec& desc, BView* owner) = 0;
  // `window` is the window the alert belongs to, or null.
  virtual std::unique_ptr<AlertPeer> CreateAlert(WindowPeer* window, const AlertSpec& desc,
                                                 AlertEvents* events) = 0;
  // Each monitor's frame in screen coordinates, the main one first.
  virtual std::vector<BRect> Screens() = 0;

  // Runs `work` on the thread the engine's toolkit lives on and returns once it has run,
  // for tests that look at the toolkit's own objects. An engine without such a thread
  // runs it at once.
  virtual void CallOnEngineThread(const std::function<void()>& work) { work(); }
};

// What an engine is told of the application it shows, when it starts.
struct ApplicationSpec {
  // The desktop's name for the application (its desktop entry's name); empty for none.
  std::string id;
  // The types of the files it opens, for a file chooser to offer first.
  std::vector<std::string> file_types;
  // What a screen reader says of a window and of its drop area beside their names: the
  // ways in without a mouse.
  std::string window_description;
  std::string drop_area_description;
};

// How an engine starts. Null, with the reason in `error`, when it cannot start here.
using DisplayMaker = std::unique_ptr<Display> (*)(const ApplicationSpec& application,
                                                  std::string* error);

}  // namespace platform
