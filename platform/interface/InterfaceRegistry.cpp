// The window and alert lists, and the scripting side's view of them.
#include "interface/InterfaceRegistry.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Alert.h"
#include "Control.h"
#include "StringView.h"
#include "Window.h"
#include "app/QuitSignals.h"
#include "app/ScriptingHooks.h"

namespace platform {
namespace {

std::vector<BWindow*>& windows() {
  static std::vector<BWindow*> list;
  return list;
}

std::vector<OpenAlert*>& alerts() {
  static std::vector<OpenAlert*> list;
  return list;
}

int32 next_alert_id = 1;

// Length of the well-formed UTF-8 sequence at `at`, or 0 when the byte there starts none.
size_t utf8_length(const std::string& text, size_t at) {
  auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0; };
  unsigned char lead = byte(at);
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; i++)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  return length;
}

// Control characters and bytes that are no UTF-8 (a file name may hold any) become \xNN:
// the text travels as a D-Bus string, which must be valid UTF-8.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); i++) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '\n': out += "\\n"; continue;
      case '\t': out += "\\t"; continue;
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      default: break;
    }
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else if (size_t length = c >= 0x80 ? utf8_length(text, i) : 0; length > 0) {
      out.append(text, i, length);
      i += length - 1;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out + "\"";
}

std::string command_text(uint32 what) {
  if (what == 0) return "none";
  char chars[4] = {char(what >> 24), char(what >> 16), char(what >> 8), char(what)};
  bool printable = std::all_of(chars, chars + 4, [](char c) { return c >= 0x20 && c < 0x7f; });
  char out[16];
  if (printable)
    std::snprintf(out, sizeof out, "'%.4s'", chars);
  else
    std::snprintf(out, sizeof out, "0x%08x", what);
  return out;
}

int32 index_of(BWindow* window) {
  auto& list = windows();
  auto it = std::find(list.begin(), list.end(), window);
  return it == list.end() ? -1 : static_cast<int32>(it - list.begin());
}

struct ViewCounts {
  int32 strings = 0;
  int32 controls = 0;
};

void describe_view(const BView* view, ViewCounts* counts, std::string* out) {
  if (auto* string_view = dynamic_cast<const BStringView*>(view)) {
    *out += "  string " + std::to_string(counts->strings++) + " " +
            quoted(string_view->TextCopy()) + "\n";
  } else if (auto* control = dynamic_cast<const BControl*>(view)) {
    *out += "  control " + std::to_string(counts->controls++) + " " + quoted(control->Label()) +
            " " + command_text(control->Command()) + "\n";
  }
  for (int32 i = 0; i < view->CountChildren(); i++) describe_view(view->ChildAt(i), counts, out);
}

class InterfaceScripting : public ScriptingHooks {
 public:
  std::string Describe() override {
    std::lock_guard lock(interface_lock());
    std::string out;
    int32 index = 0;
    for (BWindow* window : windows()) {
      BRect frame = window->Frame();
      char line[64];
      std::snprintf(line, sizeof line, " frame %d %d %d %d\n", int(frame.left), int(frame.top),
                    int(frame.right), int(frame.bottom));
      out += "window " + std::to_string(index++) + " " + quoted(window->Title()) + line;
      ViewCounts counts;
      for (int32 i = 0; i < window->CountChildren(); i++)
        describe_view(window->ChildAt(i), &counts, &out);
    }
    for (OpenAlert* open : alerts()) {
      const BAlert* alert = open->alert();
      out += "alert " + std::to_string(open->id()) + " window " +
             std::to_string(index_of(open->window())) + " title " +
             (alert->Title() ? quoted(*alert->Title()) : std::string("null")) + " text " +
             quoted(alert->Text()) + " buttons";
      for (int32 i = 0; i < alert->CountButtons(); i++) out += " " + quoted(alert->ButtonLabel(i));
      out += "\n";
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

  status_t PressAlertButton(int32 alert, int32 button) override {
    std::lock_guard lock(interface_lock());
    for (OpenAlert* open : alerts()) {
      if (open->id() != alert) continue;
      if (button < 0 || button >= open->alert()->CountButtons()) return B_BAD_INDEX;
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

void OpenAlert::Answered(int32 button) {
  std::lock_guard lock(mutex_);
  // The first answer counts; a click racing a scripted press changes nothing.
  if (answer_ < 0) answer_ = button;
  answered_.notify_all();
}

int32 OpenAlert::Wait() {
  std::unique_lock lock(mutex_);
  answered_.wait(lock, [this] { return answer_ >= 0; });
  return answer_;
}

}  // namespace platform
