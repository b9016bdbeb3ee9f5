// The drop's accounting, as the window and the application call it: each drop counted
// beside its walk and worded, with an Undo; pastes that held no files; open requests the
// favorite record refused for their names; the undoing of drops.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "SupportDefs.h"
#include "app/bus/Notifications.h"

class BMessage;
class BWindow;

namespace platform::drop {

// The layer's own commands to a window, which never reach the program: system codes, as
// the platform's are. Undo a drop ("drop": its id; the newest one left when absent), from
// Ctrl+Z, a notification's Undo or `nubrak-script send _UND`.
constexpr uint32 kUndoDrop = '_UND';
// A paste that held no files; "gone": those pasted that no longer exist.
constexpr uint32 kNothingPasted = '_NPS';

// What to tell the desktop.
struct Notice {
  std::string summary;
  std::string body;
  std::vector<bus::NotificationAction> actions;
};

// Handles `message` for `window`: `handle` is the window's own handling, run for every
// message but the layer's commands above. A drop (B_SIMPLE_DATA with "refs") is counted
// while it runs. Returns what to tell the user, if anything.
std::optional<Notice> window_message(BWindow* window, BMessage* message,
                                     const std::function<void()>& handle);

// The same for an open request of the application (B_REFS_RECEIVED), `handle` its
// RefsReceived: files refused for their names are told.
std::optional<Notice> open_request(const std::function<void()>& handle);

}  // namespace platform::drop
