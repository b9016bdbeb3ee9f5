// Desktop notifications through org.freedesktop.Notifications on the session bus.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform::bus {

// A button on a notification, offered only where the server has actions.
struct NotificationAction {
  std::string key;    // what the server sends back when it is chosen
  std::string label;  // what the button says
  // Runs on the bus thread when the user chooses it; hand real work to its own thread.
  std::function<void()> chosen;
};

struct Notification {
  std::string app_name;
  std::string icon;           // a themed icon's name
  std::string desktop_entry;  // the desktop entry's name, without ".desktop"
  std::string summary;
  std::string body;           // plain text
  std::vector<NotificationAction> actions;
};

// Hands `notification` to the desktop's notification daemon and returns at once. Without
// a bus nothing happens; without a daemon that answers, or with one that answers with an
// error, standard error says so once. Its actions are sent only where the server has
// them. Its texts go as valid UTF-8, and the body, plain text, is escaped where the
// server renders markup in bodies.
void notify(Notification notification);

}  // namespace platform::bus
