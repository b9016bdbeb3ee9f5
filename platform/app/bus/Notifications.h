// Desktop notifications through org.freedesktop.Notifications on the session bus.
#pragma once

#include <string>

namespace platform::bus {

struct Notification {
  std::string app_name;
  std::string icon;           // a themed icon's name
  std::string desktop_entry;  // the desktop entry's name, without ".desktop"
  std::string summary;
  std::string body;           // plain text
};

// Hands `notification` to the desktop's notification daemon and returns at once. Without
// a bus nothing happens; without a daemon that answers, standard error says so once.
void notify(Notification notification);

}  // namespace platform::bus
