// BWindow's life on both displays: its own thread, Quit from inside, the close control,
// and the controls that send their messages to it.
#include <gtest/gtest.h>

#include <cmath>

#include "CheckBox.h"
#include "MButton.h"
#include "MCheckBox.h"
#include "VGroup.h"
#include "kit_fixture.h"

namespace kit_test {
namespace {

using test_support::wait_until;

class WindowTest : public DisplayTest {};
ON_EVERY_DISPLAY(WindowTest);

TEST_P(WindowTest, RunsMessagesOnItsThreadAndQuitsFromThereWithoutReturning) {
  auto journal = std::make_shared<Journal>();
  auto* window = new RecordingWindow(journal, "Life");
  // Queued before the thread starts: once it runs, the window may be gone at any moment.
  window->PostMessage('ping');
  window->PostMessage('quit');
  window->PostMessage('late');  // behind the quit: never handled
  window->Show();

  ASSERT_TRUE(wait_until([&] { return journal->saw("destructor"); }));
  std::lock_guard lock(journal->mutex);
  EXPECT_EQ(journal->events, (std::vector<std::string>{"message ping", "message quit",
                                                       "stack released", "destructor"}));
  EXPECT_NE(journal->window_thread, std::this_thread::get_id());
  EXPECT_EQ(journal->destructor_thread, journal->window_thread);
  EXPECT_EQ(journal->last_left_top, BPoint(100, 100));
}

TEST_P(WindowTest, QuitFromAnotherThreadReturnsOnceTheWindowIsGone) {
  auto journal = std::make_shared<Journal>();
  auto* window = new RecordingWindow(journal, "Outside");
  window->Show();
  window->PostMessage('ping');
  window->Quit();
  // Queued messages are handled first; the window is deleted on its own thread.
  EXPECT_EQ(journal->snapshot(), (std::vector<std::string>{"message ping", "destructor"}));
  EXPECT_NE(journal->destructor_thread, std::this_thread::get_id());
}

TEST_P(WindowTest, CloseControlEndsTheWindowAsQuitDoes) {
  auto journal = std::make_shared<Journal>();
  auto* window = new RecordingWindow(journal, "Closable");
  window->Show();
  if (gtk()) {
    bool closed = false;
    // gtk_window_close is what a window manager's close control amounts to.
    on_gtk_thread([&] {
      if (GtkWindow* top = gtk_toplevel("Closable")) {
        gtk_window_close(top);
        closed = true;
      }
    });
    ASSERT_TRUE(closed);
  } else {
    window->Events()->CloseRequested();
  }
  ASSERT_TRUE(wait_until([&] { return journal->saw("destructor"); }));
  // The request is granted by default and never reaches MessageReceived.
  EXPECT_EQ(journal->snapshot(), std::vector<std::string>{"destructor"});
  // Ended on the window's own thread, not on the display's or the test's.
  EXPECT_NE(journal->destructor_thread, std::this_thread::get_id());
  if (gtk()) {
    bool still_there = true;
    std::thread::id display_thread;
    on_gtk_thread([&] {
      still_there = gtk_toplevel("Closable") != nullptr;
      display_thread = std::this_thread::get_id();
    });
    EXPECT_FALSE(still_there);
    EXPECT_NE(journal->destructor_thread, display_thread);
  }
}

TEST_P(WindowTest, ControlsWithoutHandlerSendTheirOwnMessagesToTheWindow) {
  auto journal = std::make_shared<Journal>();
  auto* window = new RecordingWindow(journal, "Controls");
  auto* box = new MCheckBox("timeout", new BMessage('tout'), nullptr, false);
  window->AddChild(new VGroup(box,
                              new MButton("About", new BMessage('abou'), nullptr,
                                          minimax(-1, -1, 1000000, 1000000, 1.0)),
                              nullptr));
  window->Show();

  Press(window, "About");
  Press(window, "timeout");
  Press(window, "About");
  ASSERT_TRUE(wait_until([&] { return journal->snapshot().size() == 3; }));
  EXPECT_EQ(journal->snapshot(),
            (std::vector<std::string>{"message abou", "message tout", "message abou"}));
  EXPECT_EQ(box->Value(), B_CONTROL_ON);
  {
    // A copy each time: the control keeps its own message.
    std::lock_guard lock(journal->mutex);
    EXPECT_TRUE(journal->messages[1].IsEmpty());
  }
  window->PostMessage('quit');
  ASSERT_TRUE(wait_until([&] { return journal->saw("destructor"); }));
}

TEST_P(WindowTest, ACheckBoxSetByTheProgramSendsNothing) {
  auto journal = std::make_shared<Journal>();
  auto* window = new RecordingWindow(journal, "Quiet");
  auto* box = new MCheckBox("timeout", new BMessage('tout'), nullptr, true);
  window->AddChild(new VGroup(box, nullptr));
  window->Show();
  box->SetValue(B_CONTROL_OFF);
  if (gtk()) {
    bool active = true;
    on_gtk_thread([&] {
      GtkWidget* widget = gtk_find(GTK_WIDGET(gtk_toplevel("Quiet")), button_labelled("timeout"));
      active = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget));
    });
    EXPECT_FALSE(active);
  }
  window->PostMessage('quit');
  ASSERT_TRUE(wait_until([&] { return journal->saw("destructor"); }));
  EXPECT_EQ(journal->snapshot(),
            (std::vector<std::string>{"message quit", "stack released", "destructor"}));
}

TEST_P(WindowTest, APlaceNoScreenHasKeepsTheWindowWithinReach) {
  auto journal = std::make_shared<Journal>();
  auto* window = new RecordingWindow(journal, "Far");
  window->Show();
  window->MoveTo(std::nanf(""), 5);  // no place at all: the window stays
  EXPECT_EQ(window->Frame().LeftTop(), BPoint(100, 100));
  window->MoveTo(1e12f, -1e12f);  // beyond any screen: as far as a screen goes
  EXPECT_EQ(window->Frame().LeftTop(), BPoint(32767, -32767));
  std::string listed = hooks().Describe();
  EXPECT_EQ(listed.rfind("window 0 \"Far\" frame 32767 -32767 ", 0), 0u) << listed;
  window->PostMessage('quit');
  ASSERT_TRUE(wait_until([&] { return journal->saw("destructor"); }));
}

}  // namespace
}  // namespace kit_test
