// BAlert: shown on the display, answered there or by scripting; only the caller waits.
#include "Alert.h"

#include "Window.h"
#include "app/QuitSignals.h"
#include "interface/Display.h"
#include "interface/InterfaceRegistry.h"

BAlert::BAlert(const char* title, const char* text, const char* button0, const char* button1,
               const char* button2, button_width width, alert_type type)
    : text_(text ? text : ""), width_(width), type_(type) {
  if (title != nullptr) title_ = title;
  // Buttons end at the first missing label, as their indexes must stay dense.
  for (const char* label : {button0, button1, button2}) {
    if (label == nullptr) break;
    buttons_.emplace_back(label);
  }
}

BAlert::~BAlert() = default;

const char* BAlert::ButtonLabel(int32 index) const {
  if (index < 0 || index >= CountButtons()) return nullptr;
  return buttons_[index].c_str();
}

int32 BAlert::Go() {
  int32 answer = -1;
  // Without a button nobody could ever answer it.
  if (!buttons_.empty()) {
    BWindow* window = platform::window_of_this_thread();
    platform::OpenAlert open(this, window);
    platform::AlertSpec desc{title_, text_, buttons_, type_};
    // Answered already when the process is quitting: nothing to show.
    std::unique_ptr<platform::AlertPeer> peer;
    if (!platform::quitting())
      peer = platform::Display::Get().CreateAlert(window ? window->Peer() : nullptr, desc, &open);
    answer = open.Wait();
  }
  delete this;
  return answer;
}
