// The window and alert lists, and the scripting side's view of them.
#include "interface/InterfaceRegistry.h"

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "Alert.h"
#include "Control.h"
#include "StringView.h"
#include "Window.h"
#include "app/QuitSignals.h"
#include "app/ScriptingHooks.h"
#include "app/bus/ScriptingText.h"

namespace platform {
namespace {

// Kept in registration order, not owned. Scripting addresses a window by its position here: with
// three listed, removing index 0 turns 1 and 2 into 0 and 1.
std::vector<BWindow*>& windows() {
  static std::vector<BWindow*> list;
  return list;
}

std::vector<OpenAlert*>& alerts() {
  static std::vector<OpenAlert*> list;
  return list;
}

// Handed out under the interface lock and not reused, so unlike a window's index an alert's id
// stays the same while others close.
int32 next_alert_id = 1;

// Callers hold the interface lock. A null window or one no longer listed gives -1, so its alert
// still gets a line.
int32 index_of(BWindow* window) {
  auto& list = windows();
  auto it = std::find(list.begin(), list.end(), window);
  return it == list.end() ? -1 : static_cast<int32>(it - list.begin());
}

struct ViewCounts {
  int32 strings = 0;
  int32 controls = 0;
};

// Walks depth first, a view before its children, and numbers strings and controls separately
// through the shared counts: a string, a control, then a string nested deeper get 0, 0 and 1.
void describe_view(const BView* view, ViewCounts* counts, std::string* out) {
  if (auto* string_view = dynamic_cast<const BStringView*>(view)) {
    *out += scripting::line_text(
                scripting::StringLine{counts->strings++, string_view->TextCopy()}) +
            "\n";
  } else if (auto* control = dynamic_cast<const BControl*>(view)) {
    *out += scripting::line_text(scripting::ControlLine{counts->controls++, control->Label(),
                                                        control->Command()}) +
            "\n";
  }
  for (int32 i = 0; i < view->CountChildren(); i++) describe_view(view->ChildAt(i), counts, out);
}

class InterfaceScripting : public ScriptingHooks {
 public:
  std::string Describe() override {
    // Held for the whole walk, so no listed window or alert goes away midway. Frame and Title take
    // the window's own mutex inside it, so code holding that mutex must not ask for this lock.
    std::lock_guard lock(interface_lock());
    std::string out;
    int32 index = 0;
    for (BWindow* window : windows()) {
      BRect frame = window->Frame();
      out += scripting::line_text(scripting::WindowLine{index++, window->Title(),
                                                        int32(frame.left), int32(frame.top),
                                                        int32(frame.right), int32(frame.bottom)}) +
             "\n";
      ViewCounts counts;
      for (int32 i = 0; i < window->CountChildren(); i++)
        describe_view(window->ChildAt(i), &counts, &out);
    }
    for (OpenAlert* open : alerts()) {
      const BAlert* alert = open->alert();
      scripting::AlertLine line{open->id(), index_of(open->window()), alert->Title(),
                                alert->Text(), {}};
      for (int32 i = 0; i < alert->CountButtons(); i++) line.buttons.push_back(alert->ButtonLabel(i));
      out += scripting::line_text(line) + "\n";
    }
    return out;
  }

  status_t PostToWindow(int32 index, const BMessage& message) override {
    std::lock_guard lock(interface_lock());
    auto& list = windows();
    if (index < 0 || index >= static_cast<int32>(list.size())) return B_BAD_INDEX;
    BMessage copy(message);
    return list[index]->PostMessage(&copy);
  }

  status_t DropOnWindow(int32 index, const std::vector<std::string>& paths) override {
    std::lock_guard lock(interface_lock());
    auto& list = windows();
    if (index < 0 || index >= static_cast<int32>(list.size())) return B_BAD_INDEX;
    WindowPeer* peer = list[index]->Peer();
    // A window stays listed until its destructor runs, but Quit may already have closed its peer.
    // ClosePeer resets it under this same lock, so the pointer stays good through Drop.
    if (peer == nullptr) return B_BAD_INDEX;
    peer->Drop(paths);
    return B_OK;
  }

  status_t PressAlertButton(int32 alert, int32 button) override {
    std::lock_guard lock(interface_lock());
    for (OpenAlert* open : alerts()) {
      if (open->id() != alert) continue;
      if (button < 0 || button >= open->alert()->CountButtons()) return B_BAD_INDEX;
      // B_OK says the press was delivered, not that it won: Answered keeps an earlier answer.
      open->Answered(button);
      return B_OK;
    }
    return B_BAD_VALUE;
  }
};

// A process on its way out answers what nobody will: every open alert, as cancelled.
void cancel_open_alerts() {
  std::lock_guard lock(interface_lock());
  for (OpenAlert* open : alerts()) open->Answered(kCancelButton);
}

// Installed by the first window or alert, whichever comes first.
void install_scripting_hooks() {
  static InterfaceScripting hooks;
  if (scripting_hooks() != &hooks) set_scripting_hooks(&hooks);
  set_quitting_listener(cancel_open_alerts);
}

}  // namespace

std::recursive_mutex& interface_lock() {
  static std::recursive_mutex mutex;
  return mutex;
}

void register_window(BWindow* window) {
  std::lock_guard lock(interface_lock());
  install_scripting_hooks();
  windows().push_back(window);
}

// The window's destructor calls this first, before its peer and views go, so a scripting walk
// started later cannot meet them half gone. Erasing an unlisted window changes nothing.
void unregister_window(BWindow* window) {
  std::lock_guard lock(interface_lock());
  auto& list = windows();
  list.erase(std::remove(list.begin(), list.end(), window), list.end());
}

BWindow* window_of_this_thread() {
  std::lock_guard lock(interface_lock());
  for (BWindow* window : windows())
    if (window->IsLooperThread()) return window;
  return nullptr;
}

// The pointer is only compared until it is found, so a window already unlisted is not touched. The
// lock, kept through the post, holds off unregister_window.
status_t post_to_listed_window(BWindow* window, BMessage* message) {
  std::lock_guard lock(interface_lock());
  if (std::find(windows().begin(), windows().end(), window) == windows().end()) return B_BAD_VALUE;
  return window->PostMessage(message);
}

OpenAlert::OpenAlert(const BAlert* alert, BWindow* window) : alert_(alert), window_(window) {
  std::lock_guard lock(interface_lock());
  install_scripting_hooks();
  id_ = next_alert_id++;
  alerts().push_back(this);
  // Listed first, then asked: a quit that begins in between reaches it either way.
  if (quitting()) Answered(kCancelButton);
}

OpenAlert::~OpenAlert() {
  std::lock_guard lock(interface_lock());
  auto& list = alerts();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// Takes only this alert's mutex, not the interface lock, since clicks come from the display
// thread, which must not wait for that lock.
void OpenAlert::Answered(int32 button) {
  std::lock_guard lock(mutex_);
  // The first answer counts; a click racing a scripted press changes nothing.
  if (answer_ < 0) answer_ = button;
  answered_.notify_all();
}

void OpenAlert::QuitRequested() {
  // Off the display's thread: the quit answers every open alert under the interface lock,
  // which a window closing on another thread may hold while it waits for that thread.
  std::thread(quit_as_signal).detach();
}

// Returns at once if the answer came first, as when the constructor found the process quitting.
// Call it without the interface lock: a scripted press needs that lock to deliver its answer.
int32 OpenAlert::Wait() {
  std::unique_lock lock(mutex_);
  answered_.wait(lock, [this] { return answer_ >= 0; });
  return answer_;
}

}  // namespace platform
