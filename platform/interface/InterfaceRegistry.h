// The live windows and open alerts of this process, as the scripting side sees them.
#pragma once

#include <condition_variable>
#include <mutex>

#include "Display.h"

class BAlert;
class BMessage;
class BWindow;

namespace platform {

// Guards the window list, the alert list and every window's view tree. The display
// thread never takes it, so it may be held while waiting on the display.
std::recursive_mutex& interface_lock();

// Adds a window at the end of the list; the first one installs the scripting hooks.
void register_window(BWindow* window);
void unregister_window(BWindow* window);
// The window whose thread calls this, or null.
BWindow* window_of_this_thread();
// Posts `message` to `window` if it is still listed, from any thread; else B_BAD_VALUE.
status_t post_to_listed_window(BWindow* window, BMessage* message);

// An alert between its showing and its answer; answered by a click or by scripting, or
// with kCancelButton once the process is quitting.
class OpenAlert : public AlertEvents {
 public:
  OpenAlert(const BAlert* alert, BWindow* window);
  ~OpenAlert() override;
  void Answered(int32 button) override;
  void QuitRequested() override;
  int32 Wait();

  int32 id() const { return id_; }
  const BAlert* alert() const { return alert_; }
  BWindow* window() const { return window_; }

 private:
  int32 id_;
  const BAlert* alert_;
  BWindow* window_;
  std::mutex mutex_;
  std::condition_variable answered_;
  int32 answer_ = -1;
};

}  // namespace platform
