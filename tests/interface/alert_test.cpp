// BAlert on both displays: shown from a window's thread, answered by a click or through the
// scripting hooks, blocking only the thread that waits for it.
#include <gtest/gtest.h>

#include <optional>

#include "Alert.h"
#include "kit_fixture.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <gdk/gdkx.h>

namespace kit_test {
namespace {

using test_support::wait_until;

// Notes its own deletion, which Go does once the alert is answered.
class NotedAlert : public BAlert {
 public:
  // The journal is borrowed, not owned: it must outlive the alert, because the destructor still
  // writes to it.
  NotedAlert(Journal* journal, const char* title, const char* text, const char* b0,
             const char* b1, const char* b2)
      : BAlert(title, text, b0, b1, b2, B_WIDTH_AS_USUAL, B_INFO_ALERT), journal_(journal) {}
  ~NotedAlert() override { journal_->note("alert deleted"); }

 private:
  Journal* journal_;
};

struct AlertCase {
  // Null and "" are separate cases: Describe lists the first as `title null` and the second as
  // `title ""`.
  const char* title;
  // Filled from the front, with null in the unused slots; the index of a label here is the number
  // Go returns for it.
  const char* buttons[3];
  const char* listed;  // the alert's line in Describe, after "alert ID "
};

// Asks on 'ask ' with the case's alert and notes the answer.
class AskingWindow : public RecordingWindow {
 public:
  AskingWindow(std::shared_ptr<Journal> journal, const AlertCase& alert)
      : RecordingWindow(std::move(journal), "Asking"), alert_(alert) {}

 protected:
  void Handle(BMessage* message) override {
    // RecordingWindow has already noted the message by now, so 'wait' shows up in the journal
    // although nothing is done with it here.
    if (message->what != 'ask ') return;
    auto* alert = new NotedAlert(&journal(), alert_.title, "Error\n\n\"quoted\"", alert_.buttons[0],
                                 alert_.buttons[1], alert_.buttons[2]);
    // Go holds this window's thread until the answer comes, and the alert is gone when it returns,
    // so `alert` must not be used afterwards. "alert deleted" therefore comes before "answer N" in
    // the journal.
    journal().note("answer " + std::to_string(alert->Go()));
  }

 private:
  // The struct is copied but its strings are not; the tests pass literals, which last as long as
  // the program.
  AlertCase alert_;
};

// The open alert's id and the rest of its line, once Describe lists one.
std::optional<std::pair<int, std::string>> open_alert() {
  std::string text = hooks().Describe();
  // Takes the first match in the whole text, so a test should have one alert open at a time and no
  // window title containing "alert ".
  size_t at = text.find("alert ");
  if (at == std::string::npos) return std::nullopt;
  size_t end = text.find('\n', at);
  // Skips the six characters of "alert ". For "alert 7 window 0 title null" the line becomes "7
  // window 0 title null" and the result is 7 with "window 0 title null". Without a final newline
  // `end` is npos, and substr stops at the end of the text.
  std::string line = text.substr(at + 6, end - at - 6);
  size_t space = line.find(' ');
  return std::make_pair(std::stoi(line.substr(0, space)), line.substr(space + 1));
}

class AlertTest : public DisplayTest {};
ON_EVERY_DISPLAY(AlertTest);

TEST_P(AlertTest, GoReturnsTheIndexOfThePressedButtonAndDeletesTheAlert) {
  // The alert's text holds real newlines and quotes, while the raw strings expect them escaped,
  // which keeps each alert on the single line that open_alert cuts out.
  const AlertCase cases[] = {
      {nullptr, {"Oki", nullptr, nullptr},
       R"(window 0 title null text "Error\n\n\"quoted\"" buttons "Oki")"},
      {"", {"Skip", "Convert", nullptr},
       R"(window 0 title "" text "Error\n\n\"quoted\"" buttons "Skip" "Convert")"},
      {"Three", {"A", "B", "C"},
       R"(window 0 title "Three" text "Error\n\n\"quoted\"" buttons "A" "B" "C")"},
  };
  for (const AlertCase& c : cases) {
    SCOPED_TRACE(c.listed);
    auto journal = std::make_shared<Journal>();
    auto* window = new AskingWindow(journal, c);
    window->Show();
    window->PostMessage('ask ');
    std::optional<std::pair<int, std::string>> alert;
    ASSERT_TRUE(wait_until([&] { return (alert = open_alert()).has_value(); }));
    EXPECT_EQ(alert->second, c.listed);

    // Finds the last button's index: {"Skip", "Convert", nullptr} gives 1, and three labels give
    // 2, where the bound stops the loop before it reads past the array.
    int last = 0;
    while (last + 1 < 3 && c.buttons[last + 1] != nullptr) last++;
    // Both refused presses must leave the alert open, or the valid press after them could not
    // succeed.
    EXPECT_EQ(hooks().PressAlertButton(alert->first, last + 1), B_BAD_INDEX);
    EXPECT_EQ(hooks().PressAlertButton(alert->first + 1000, 0), B_BAD_VALUE);
    EXPECT_EQ(hooks().PressAlertButton(alert->first, last), B_OK);
    ASSERT_TRUE(wait_until([&] { return journal->saw("answer " + std::to_string(last)); }));
    // Needs no wait of its own, since the answer is noted only after Go has deleted the alert.
    EXPECT_TRUE(journal->saw("alert deleted"));
    EXPECT_FALSE(open_alert().has_value());
    window->PostMessage('quit');
    ASSERT_TRUE(wait_until([&] { return journal->saw("destructor"); }));
  }
}

TEST_P(AlertTest, WaitingForAnAnswerBlocksOnlyTheAskingWindow) {
  AlertCase question{"", {"Skip", "Convert", nullptr}, ""};
  auto asking_journal = std::make_shared<Journal>();
  auto other_journal = std::make_shared<Journal>();
  auto* asking = new AskingWindow(asking_journal, question);
  auto* other = new RecordingWindow(other_journal, "Other");
  asking->Show();
  other->Show();
  asking->PostMessage('ask ');
  std::optional<std::pair<int, std::string>> alert;
  ASSERT_TRUE(wait_until([&] { return (alert = open_alert()).has_value(); }));

  // Posted before 'ping', so once the other window has handled its message, the absence of 'wait'
  // shows the asking thread is held inside Go.
  asking->PostMessage('wait');
  other->PostMessage('ping');
  ASSERT_TRUE(wait_until([&] { return other_journal->saw("message ping"); }));
  EXPECT_FALSE(asking_journal->saw("message wait"));

  if (gtk()) {
    // Escape, or a close request, neither answers nor takes the alert away.
    bool refused = false;
    on_gtk_thread([&] {
      GList* all = gtk_window_list_toplevels();
      for (GList* item = all; item != nullptr; item = item->next) {
        if (!GTK_IS_MESSAGE_DIALOG(item->data)) continue;
        gtk_window_close(GTK_WINDOW(item->data));
        // Records only that a dialog was found and asked to close; the expectations after this
        // block check that it stayed.
        refused = true;
      }
      g_list_free(all);
    });
    ASSERT_TRUE(refused);
    EXPECT_TRUE(open_alert().has_value());
    EXPECT_FALSE(asking_journal->saw("message wait"));

    // Destroyed on the server by another client, the dialog is shown again.
    unsigned long dialog = 0;
    on_gtk_thread([&] {
      GList* all = gtk_window_list_toplevels();
      for (GList* item = all; item != nullptr; item = item->next)
        if (GTK_IS_MESSAGE_DIALOG(item->data))
          dialog = gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(item->data)));
      g_list_free(all);
    });
    ASSERT_NE(dialog, 0u);
    auto destroyed = test_support::run({"xdotool", "windowclose", std::to_string(dialog)});
    ASSERT_EQ(destroyed.exit_code, 0) << destroyed.err;
    // A new X window has a new id, so a mapped dialog whose id differs from the destroyed one is
    // the alert shown again.
    EXPECT_TRUE(wait_until([&] {
      bool again = false;
      on_gtk_thread([&] {
        GList* all = gtk_window_list_toplevels();
        for (GList* item = all; item != nullptr; item = item->next) {
          if (!GTK_IS_MESSAGE_DIALOG(item->data) || !gtk_widget_get_mapped(GTK_WIDGET(item->data)))
            continue;
          GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(item->data));
          again = again || (shown != nullptr && gdk_x11_window_get_xid(shown) != dialog);
        }
        g_list_free(all);
      });
      return again;
    }));

    // A click on the dialog's own button answers it.
    bool clicked = false;
    on_gtk_thread([&] {
      GList* all = gtk_window_list_toplevels();
      // Stops after the click: the list holds no references to its widgets, and answering may
      // destroy the dialog.
      for (GList* item = all; item != nullptr && !clicked; item = item->next) {
        if (!GTK_IS_MESSAGE_DIALOG(item->data)) continue;
        EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(item->data)));
        GtkWidget* button = gtk_find(GTK_WIDGET(item->data), button_labelled("Convert"));
        if (button != nullptr) {
          gtk_button_clicked(GTK_BUTTON(button));
          clicked = true;
        }
      }
      g_list_free(all);
    });
    ASSERT_TRUE(clicked);
  } else {
    // Index 1 is "Convert", the same button the GTK branch clicks, so both displays must produce
    // "answer 1".
    ASSERT_EQ(hooks().PressAlertButton(alert->first, 1), B_OK);
  }
  ASSERT_TRUE(wait_until([&] { return asking_journal->saw("message wait"); }));
  EXPECT_EQ(asking_journal->snapshot(),
            (std::vector<std::string>{"message ask ", "alert deleted", "answer 1", "message wait"}));
  if (gtk()) {
    // Starts as true so that the check fails if the work never runs on GTK's thread.
    bool dialog_left = true;
    on_gtk_thread([&] {
      dialog_left = false;
      GList* all = gtk_window_list_toplevels();
      for (GList* item = all; item != nullptr; item = item->next)
        if (GTK_IS_MESSAGE_DIALOG(item->data)) dialog_left = true;
      g_list_free(all);
    });
    EXPECT_FALSE(dialog_left);
  }
  asking->PostMessage('quit');
  other->PostMessage('quit');
  ASSERT_TRUE(wait_until([&] { return asking_journal->saw("destructor"); }));
  ASSERT_TRUE(wait_until([&] { return other_journal->saw("destructor"); }));
}

TEST_P(AlertTest, AnAlertWithoutButtonsIsNotShownAndGivesNoIndex) {
  Journal journal;
  // Go is called on the test's own thread and must return unaided, as nobody presses anything. The
  // journal can live on the stack because the alert is deleted before Go returns.
  auto* alert = new NotedAlert(&journal, nullptr, "nobody could answer", nullptr, nullptr, nullptr);
  EXPECT_EQ(alert->Go(), -1);
  EXPECT_TRUE(journal.saw("alert deleted"));
}

}  // namespace
}  // namespace kit_test
