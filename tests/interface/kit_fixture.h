// Shared pieces of the interface kit's tests: a window that notes what reaches it, both
// displays in one process, and a hand on GTK's own thread.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Control.h"
#include "HGroup.h"
#include "MBorder.h"
#include "MButton.h"
#include "MCheckBox.h"
#include "MStringView.h"
#include "MWindow.h"
#include "Message.h"
#include "TestSupport.h"
#include "VGroup.h"
#include "app/ScriptingHooks.h"
#include "interface/Display.h"
#include "interface/gtk/GtkBackend.h"
#include "interface/gtk/GtkDisplay.h"
#include "interface/headless/HeadlessDisplay.h"

namespace kit_test {

// What a window saw; outlives the window, which deletes itself.
struct Journal {
  std::mutex mutex;
  std::vector<std::string> events;
  std::thread::id window_thread;
  std::thread::id destructor_thread;
  BPoint last_left_top{-1, -1};
  std::vector<BMessage> messages;

  void note(const std::string& event) {
    std::lock_guard lock(mutex);
    events.push_back(event);
  }
  std::vector<std::string> snapshot() {
    std::lock_guard lock(mutex);
    return events;
  }
  bool saw(const std::string& event) {
    std::lock_guard lock(mutex);
    for (const auto& e : events)
      if (e == event) return true;
    return false;
  }
};

inline std::string code(uint32 what) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) text += static_cast<char>(what >> shift);
  return text;
}

class RecordingWindow : public MWindow {
 public:
  RecordingWindow(std::shared_ptr<Journal> journal, const char* title = "Test",
                  BRect frame = BRect(100, 100, 101, 101))
      : MWindow(frame, title, B_TITLED_WINDOW, B_NOT_ZOOMABLE), journal_(std::move(journal)) {}

  ~RecordingWindow() override {
    std::lock_guard lock(journal_->mutex);
    journal_->destructor_thread = std::this_thread::get_id();
    journal_->last_left_top = Frame().LeftTop();
    journal_->events.push_back("destructor");
  }

  void MessageReceived(BMessage* message) override {
    {
      std::lock_guard lock(journal_->mutex);
      journal_->window_thread = std::this_thread::get_id();
      journal_->messages.push_back(*message);
    }
    journal_->note("message " + code(message->what));
    if (message->what == 'quit') {
      struct Sentinel {
        Journal* journal;
        ~Sentinel() { journal->note("stack released"); }
      } sentinel{journal_.get()};
      Quit();
      journal_->note("Quit returned");
    }
    Handle(message);
  }

 protected:
  // What a test's own window does beyond noting the message.
  virtual void Handle(BMessage*) {}
  Journal& journal() { return *journal_; }

 private:
  std::shared_ptr<Journal> journal_;
};

// GTK's thread only: the shown top-level window with this title, or null.
inline GtkWindow* gtk_toplevel(const std::string& title) {
  GtkWindow* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* item = all; item != nullptr; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    const char* name = gtk_window_get_title(window);
    if (gtk_widget_get_visible(GTK_WIDGET(window)) && name != nullptr && title == name)
      found = window;
  }
  g_list_free(all);
  return found;
}

// GTK's thread only: the first widget below `root`, depth first, that `match` accepts.
inline GtkWidget* gtk_find(GtkWidget* root, const std::function<bool(GtkWidget*)>& match) {
  if (match(root)) return root;
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(root));
  GtkWidget* found = nullptr;
  for (GList* item = children; item != nullptr && found == nullptr; item = item->next)
    found = gtk_find(GTK_WIDGET(item->data), match);
  g_list_free(children);
  return found;
}

inline std::function<bool(GtkWidget*)> button_labelled(const std::string& label) {
  return [label](GtkWidget* widget) {
    if (!GTK_IS_BUTTON(widget)) return false;
    const char* text = gtk_button_get_label(GTK_BUTTON(widget));
    return text != nullptr && label == text;
  };
}

inline std::function<bool(GtkWidget*)> label_reading(const std::string& text) {
  return [text](GtkWidget* widget) {
    return GTK_IS_LABEL(widget) && text == gtk_label_get_text(GTK_LABEL(widget));
  };
}

// Both displays live for the whole process: GTK cannot be started twice, and its screen
// must outlast its last connection, so the screen is never stopped here (it ends with the
// process).
inline platform::Display* headless_display() {
  static platform::Display* display = platform::make_headless_display().release();
  return display;
}

inline platform::Display* gtk_display() {
  static platform::Display* display = [] {
    // Left to end with the process: stopped any earlier, GTK would lose its connection.
    [[maybe_unused]] static auto* screen = new test_support::VirtualScreen();
    setenv("NO_AT_BRIDGE", "1", 1);
    std::string error;
    auto made = platform::make_gtk_display(&error);
    if (!made) ADD_FAILURE() << "GTK display: " << error;
    return made.release();
  }();
  return display;
}

// Runs `work` on GTK's thread, where the display's main loop runs, and waits for it.
inline void on_gtk_thread(const std::function<void()>& work) {
  platform::Display* display = gtk_display();
  if (display == nullptr) {
    ADD_FAILURE() << "no GTK display to run on";
    return;
  }
  platform::display_thread(*display).Call(work);
}

// The main window's tree, as the program builds it; returns its status view.
inline MStringView* add_main_tree(BWindow* window) {
  MStringView* status;
  VGroup* root = new VGroup(
      new HGroup(
          new MBorder(3, 10, "Drop here to convert",
                      new VGroup(minimax(90, 90, -1, -1, 1.0),
                                 new MStringView(" ", B_ALIGN_CENTER,
                                                 minimax(10, 10, 65536, 65536, 1.0)),
                                 NULL)),
          new VGroup(minimax(-1, -1, -1, -1, 1.0),
                     new MStringView("Status:", B_ALIGN_CENTER, minimax(10, 10, 65536, 65536, 1.0)),
                     status = new MStringView(" ", B_ALIGN_CENTER,
                                              minimax(10, 10, 65536, 65536, 1.0)),
                     new MCheckBox("timeout", new BMessage('tout'), NULL, false),
                     new MButton("About", new BMessage('abou'), NULL,
                                 minimax(-1, -1, 1000000, 1000000, 1.0)),
                     new MButton("Quit", new BMessage('quit'), NULL,
                                 minimax(-1, -1, 1000000, 1000000, 1.0)),
                     NULL),
          NULL),
      NULL);
  window->AddChild(dynamic_cast<BView*>(root));
  return status;
}

inline platform::ScriptingHooks& hooks() {
  platform::ScriptingHooks* hooks = platform::scripting_hooks();
  EXPECT_NE(hooks, nullptr) << "no window has installed the scripting hooks";
  return *hooks;
}

inline int count_lines_starting(const std::string& text, const std::string& start) {
  int count = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (text.compare(at, start.size(), start) == 0) count++;
    at = end + 1;
  }
  return count;
}

// A test run once on each display.
class DisplayTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    platform::Display* display = gtk() ? gtk_display() : headless_display();
    ASSERT_NE(display, nullptr);
    platform::Display::Use(display);
  }

  // Windows end on their own threads; the next test must find none left.
  void TearDown() override {
    if (platform::scripting_hooks() == nullptr) return;
    EXPECT_TRUE(test_support::wait_until([] {
      return count_lines_starting(platform::scripting_hooks()->Describe(), "window ") == 0;
    })) << "windows left behind";
  }

  bool gtk() const { return GetParam() == "gtk"; }

  // Operates the control labelled `label` of `window` as its user would: on GTK a click on
  // the real widget, headless the input the display would report.
  void Press(BWindow* window, const std::string& label) {
    if (gtk()) {
      std::string title = window->Title();
      bool clicked = false;
      on_gtk_thread([&] {
        GtkWindow* top = gtk_toplevel(title);
        GtkWidget* button = top ? gtk_find(GTK_WIDGET(top), button_labelled(label)) : nullptr;
        if (button == nullptr) return;
        gtk_button_clicked(GTK_BUTTON(button));
        clicked = true;
      });
      ASSERT_TRUE(clicked) << "no button \"" << label << "\" on screen";
      return;
    }
    BControl* control = FindControl(window, label);
    ASSERT_NE(control, nullptr) << "no control \"" << label << "\"";
    control->InputReceived(control->Value() == B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF);
  }

  static BControl* FindControl(BView* view, const std::string& label) {
    if (auto* control = dynamic_cast<BControl*>(view); control && label == control->Label())
      return control;
    for (int32 i = 0; i < view->CountChildren(); i++)
      if (BControl* found = FindControl(view->ChildAt(i), label)) return found;
    return nullptr;
  }
  static BControl* FindControl(BWindow* window, const std::string& label) {
    for (int32 i = 0; i < window->CountChildren(); i++)
      if (BControl* found = FindControl(window->ChildAt(i), label)) return found;
    return nullptr;
  }
};

inline std::string display_name(const ::testing::TestParamInfo<std::string>& info) {
  return info.param;
}

#define ON_BOTH_DISPLAYS(fixture)                                                    \
  INSTANTIATE_TEST_SUITE_P(Displays, fixture, ::testing::Values("headless", "gtk"), \
                           kit_test::display_name)

}  // namespace kit_test
