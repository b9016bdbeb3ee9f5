// Picks the display once per process: GTK when there is a screen, else headless.
#include "interface/Display.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "interface/gtk/GtkDisplay.h"
#include "interface/headless/HeadlessDisplay.h"
#include "support/Diagnostics.h"

namespace platform {
namespace {

bool set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

std::unique_ptr<Display> choose_display() {
  const char* wanted = std::getenv("NUBRAK_DISPLAY");
  std::string choice = wanted ? wanted : "";
  if (choice == "headless") return make_headless_display();
  if (!choice.empty() && choice != "gtk") {
    diag("NUBRAK_DISPLAY=%s is neither \"gtk\" nor \"headless\"; ignored", choice.c_str());
    choice.clear();
  }
  std::string error;
  if (choice == "gtk") {
    if (auto display = make_gtk_display(&error)) return display;
    diag("NUBRAK_DISPLAY=gtk, but %s", error.c_str());
    std::exit(EXIT_FAILURE);
  }
  if (!set("DISPLAY") && !set("WAYLAND_DISPLAY")) return make_headless_display();
  if (auto display = make_gtk_display(&error)) return display;
  diag("%s; running without a screen", error.c_str());
  return make_headless_display();
}

std::atomic<Display*> used{nullptr};

}  // namespace

Display& Display::Get() {
  if (Display* display = used.load()) return *display;
  // Never destroyed: the display thread may still run while the process exits.
  static Display* chosen = choose_display().release();
  Display* none = nullptr;
  used.compare_exchange_strong(none, chosen);
  return *used.load();
}

void Display::Use(Display* display) { used.store(display); }

}  // namespace platform
