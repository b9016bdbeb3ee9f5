// Picks the display once per process from the table of the engines this build has.
#include "interface/Display.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "AppResources.h"
#include "Application.h"
#include "support/BusName.h"
#include "support/Diagnostics.h"

// The build defines NUBRAK_DISPLAY_<ENGINE> for this file alone, for each engine it builds
// (headless always): an engine's header here and its row below stand under it.
#ifdef NUBRAK_DISPLAY_GTK
#include "interface/gtk/GtkDisplay.h"
#endif
#include "interface/headless/HeadlessDisplay.h"
#include "interface/SpokenTexts.h"

namespace platform {
namespace {

struct Engine {
  DisplayEngine row;
  DisplayMaker make;
};

// The engines that need a screen are tried in this order when nobody asks for one.
constexpr Engine kEngines[] = {
#ifdef NUBRAK_DISPLAY_GTK
    {{.name = "gtk", .needs_screen = true}, make_gtk_display},
#endif
    {{.name = "headless", .no_screen_default = true}, make_headless_display},
};

// Exactly one row, one of an engine that needs no screen, is the no-screen default.
constexpr bool one_no_screen_default() {
  int defaults = 0;
  for (const Engine& engine : kEngines) {
    if (engine.row.no_screen_default && engine.row.needs_screen) return false;
    defaults += engine.row.no_screen_default ? 1 : 0;
  }
  return defaults == 1;
}
static_assert(one_no_screen_default(),
              "exactly one engine, one that needs no screen, is the no-screen default");

const Engine* find_engine(const std::string& name) {
  for (const Engine& engine : kEngines)
    if (name == engine.row.name) return &engine;
  return nullptr;
}

const Engine& no_screen_default() {
  return *std::find_if(std::begin(kEngines), std::end(kEngines),
                       [](const Engine& engine) { return engine.row.no_screen_default; });
}

// The engines' names in words: "not "a"", "neither "a" nor "b"", "none of "a", "b", "c"".
std::string none_of_the_engines() {
  auto quoted = [](const Engine& engine) { return std::string("\"") + engine.row.name + "\""; };
  const size_t count = std::size(kEngines);
  if (count == 1) return "not " + quoted(kEngines[0]);
  if (count == 2) return "neither " + quoted(kEngines[0]) + " nor " + quoted(kEngines[1]);
  std::string words = "none of ";
  for (size_t i = 0; i < count; ++i) words += (i > 0 ? ", " : "") + quoted(kEngines[i]);
  return words;
}

// What the engines learn of the running application. Its desktop entry is named after its
// bus name; an engine names the windows after it, so the desktop shows the entry's icon.
ApplicationSpec application() {
  ApplicationSpec app;
  if (be_app != nullptr && bus::bus_name_for_signature(be_app->Signature(), &app.id) != B_OK)
    app.id.clear();
  if (const AppResources* resources = app_resources()) app.file_types = resources->file_types;
  app.window_description = kWindowDescription;
  app.drop_area_description = kDropAreaDescription;
  return app;
}

bool set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

std::unique_ptr<Display> choose_display() {
  const char* wanted = std::getenv("NUBRAK_DISPLAY");
  std::string choice = wanted ? wanted : "";
  if (!choice.empty()) {
    if (const Engine* engine = find_engine(choice)) {
      std::string error;
      if (auto display = engine->make(application(), &error)) return display;
      diag("NUBRAK_DISPLAY=%s, but %s", choice.c_str(), error.c_str());
      std::exit(EXIT_FAILURE);
    }
    diag("NUBRAK_DISPLAY=%s is %s; ignored", choice.c_str(), none_of_the_engines().c_str());
  }
  const bool screen = set("DISPLAY") || set("WAYLAND_DISPLAY");
  std::vector<const Engine*> candidates;
  if (screen)
    for (const Engine& engine : kEngines)
      if (engine.row.needs_screen) candidates.push_back(&engine);
  candidates.push_back(&no_screen_default());
  std::vector<std::string> failures;
  for (const Engine* engine : candidates) {
    std::string error;
    if (auto display = engine->make(application(), &error)) {
      const std::string instead = engine->row.needs_screen
                                      ? std::string("running on ") + engine->row.name
                                      : "running without a screen";
      for (const std::string& failure : failures)
        diag("%s; %s", failure.c_str(), instead.c_str());
      return display;
    }
    failures.push_back(error);
  }
  diag("no display engine could start");
  std::exit(EXIT_FAILURE);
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

std::vector<DisplayEngine> Display::Engines() {
  std::vector<DisplayEngine> engines;
  for (const Engine& engine : kEngines) engines.push_back(engine.row);
  return engines;
}

std::unique_ptr<Display> Display::Open(const std::string& name, std::string* error) {
  const Engine* engine = find_engine(name);
  if (engine == nullptr) {
    *error = "this build has no display engine \"" + name + "\"";
    return nullptr;
  }
  return engine->make(application(), error);
}

void Display::Use(Display* display) { used.store(display); }

}  // namespace platform
