// What the scripting tool may ask of a running application's windows and alerts.
// The interface kit implements it; the app kit serves it on the session bus.
#pragma once

#include <string>
#include <vector>

#include "Message.h"

namespace platform {

class ScriptingHooks {
 public:
  virtual ~ScriptingHooks() = default;
  // One line per window and per open alert, in a stable, documented text form.
  virtual std::string Describe() = 0;
  // Posts `message` to the window at `index` (in Describe's order).
  virtual status_t PostToWindow(int32 index, const BMessage& message) = 0;
  // Drops `paths` on the window at `index` through its display, as its user would.
  virtual status_t DropOnWindow(int32 index, const std::vector<std::string>& paths) = 0;
  // Presses button `button` of the open alert with id `alert`.
  virtual status_t PressAlertButton(int32 alert, int32 button) = 0;
};

void set_scripting_hooks(ScriptingHooks* hooks);
ScriptingHooks* scripting_hooks();

}  // namespace platform
