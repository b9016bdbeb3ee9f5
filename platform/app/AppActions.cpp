#include "app/AppActions.h"

#include <map>
#include <mutex>
#include <set>

#include "support/Diagnostics.h"

namespace platform {

namespace {

// A caller may name anything: only so many unprovided names are kept.
constexpr size_t kMostWaiting = 8;

struct Actions {
  std::mutex mutex;
  std::map<std::string, std::function<void()>> provided;
  std::set<std::string> waiting;
};

Actions& actions() {
  static Actions* all = new Actions();  // the bus thread may ask while the process exits
  return *all;
}

}  // namespace

void provide_app_action(const std::string& name, std::function<void()> run) {
  bool asked = false;
  {
    std::lock_guard lock(actions().mutex);
    if (!run) {
      actions().provided.erase(name);
      return;
    }
    actions().provided[name] = run;
    asked = actions().waiting.erase(name) > 0;
  }
  if (asked) run();
}

void activate_app_action(const std::string& name) {
  std::function<void()> run;
  {
    std::lock_guard lock(actions().mutex);
    auto found = actions().provided.find(name);
    if (found == actions().provided.end()) {
      if (actions().waiting.size() < kMostWaiting)
        actions().waiting.insert(name);
      else
        diag("the action \"%s\" is not offered: ignored", name.c_str());
      return;
    }
    run = found->second;
  }
  run();
}

}  // namespace platform
