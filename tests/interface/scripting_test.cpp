// The scripting side of the interface kit on both displays: Describe's lines, posting to a
// window, and drops, which reach the window as the user's would.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "AppDefs.h"
#include "EntryRef.h"
#include "MStringView.h"
#include "VGroup.h"
#include "kit_fixture.h"

namespace kit_test {
namespace {

using test_support::wait_until;

// Puts windows on a display, acts on them through hooks(), and reads the outcome from Describe's
// text or from the journal a RecordingWindow fills. The test holds its own reference to the
// journal, so the record outlives the window, and reads it under the mutex or through snapshot()
// and saw(), since the window writes from its own thread. Windows are ended with 'quit' and waited
// for until "destructor" shows up, so none is left to shift the indexes of the next test.
class ScriptingTest : public DisplayTest {};
ON_EVERY_DISPLAY(ScriptingTest);

TEST_P(ScriptingTest, DescribeListsEveryWindowWithItsStringsAndControls) {
  auto journal = std::make_shared<Journal>();
  auto* main = new RecordingWindow(journal, "Kit");
  MStringView* status = add_sample_tree(main);
  auto* second = new RecordingWindow(journal, "Second \"one\"", BRect(5, 6, 7, 8));
  main->Show();
  second->Show();
  // Set after Show, with a line feed and a backslash: the listing must hold the current text, and
  // must escape both so that a string stays on one line.
  status->SetText("Working..\n\\");

  std::string text = hooks().Describe();
  size_t frame_end = text.find('\n');
  std::string first = text.substr(0, frame_end);
  // The size is the display's; headless keeps the frame it was given.
  EXPECT_EQ(first.rfind("window 0 \"Kit\" frame 100 100 ", 0), 0u) << first;
  if (!gtk()) {
    EXPECT_EQ(first, "window 0 \"Kit\" frame 100 100 101 101");
  }
  std::string rest = text.substr(frame_end + 1);
  std::string second_line = "window 1 \"Second \\\"one\\\"\" frame 5 6 ";
  // Whatever stands before the second window's line belongs to the first. Were that line absent,
  // find would give npos, rest would be compared whole and the test would fail here as well as
  // below.
  EXPECT_EQ(rest.substr(0, rest.find(second_line)),
            "  string 0 \"-\"\n"
            "  string 1 \"State:\"\n"
            "  string 2 \"Working..\\n\\\\\"\n"
            "  control 0 \"verbose\" 'verb'\n"
            "  control 1 \"Help\" 'help'\n"
            "  control 2 \"Close\" 'clos'\n");
  EXPECT_NE(rest.find(second_line), std::string::npos) << text;
  EXPECT_EQ(count_lines_starting(text, "alert "), 0);

  main->PostMessage('quit');
  second->PostMessage('quit');
  // Both windows write to one journal, so saw("destructor") would already hold after the first;
  // the count waits for both.
  ASSERT_TRUE(wait_until([&] {
    auto events = journal->snapshot();
    return std::count(events.begin(), events.end(), "destructor") == 2;
  }));
}

TEST_P(ScriptingTest, DescribeEscapesWhatIsNoUtf8SoItCanTravelTheBus) {
  struct Case {
    const char* text;
    const char* listed;
  };
  // Well-formed UTF-8 is listed as it is, while a control character or a byte of a malformed
  // sequence becomes \x and two upper-case digits. Bytes are escaped one at a time: the surrogate
  // ED A0 80 gives three escapes.
  const Case cases[] = {
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      {"bad \xff name", "\"bad \\xFF name\""},
      {"cut \xc3", "\"cut \\xC3\""},
      {"surrogate \xed\xa0\x80", "\"surrogate \\xED\\xA0\\x80\""},
      {"overlong \xc0\xaf", "\"overlong \\xC0\\xAF\""},
      {"del \x7f bell \x07", "\"del \\x7F bell \\x07\""},
  };
  auto journal = std::make_shared<Journal>();
  auto* window = new RecordingWindow(journal, "Texts");
  auto* view = new MStringView(" ", B_ALIGN_CENTER, minimax(10, 10, 65536, 65536, 1.0));
  window->AddChild(new VGroup(view, nullptr));
  window->Show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listed);
    view->SetText(c.text);
    std::string text = hooks().Describe();
    EXPECT_NE(text.find(std::string("  string 0 ") + c.listed + "\n"), std::string::npos) << text;
    EXPECT_TRUE(g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr));
  }
  if (gtk()) {
    // On screen the stray byte shows as the replacement character, the rest as it is.
    view->SetText("bad \xff name");
    bool shown = false;
    on_gtk_thread([&] {
      shown = gtk_find(GTK_WIDGET(gtk_toplevel("Texts")), label_reading("bad \xef\xbf\xbd name"));
    });
    EXPECT_TRUE(shown);
  }
  window->PostMessage('quit');
  ASSERT_TRUE(wait_until([&] { return journal->saw("destructor"); }));
}

TEST_P(ScriptingTest, PostToWindowDeliversACopyByDescribeIndex) {
  auto journal = std::make_shared<Journal>();
  auto* window = new RecordingWindow(journal, "Target");
  window->Show();
  BMessage message('clea');
  message.AddString("note", "kept");
  EXPECT_EQ(hooks().PostToWindow(0, message), B_OK);
  EXPECT_EQ(hooks().PostToWindow(1, message), B_BAD_INDEX);
  EXPECT_EQ(hooks().PostToWindow(-1, message), B_BAD_INDEX);
  ASSERT_TRUE(wait_until([&] { return journal->saw("message clea"); }));
  {
    // snapshot() gives the events; the messages need the lock. It is released before 'quit' is
    // posted, as the window still has to write its end to this journal.
    std::lock_guard lock(journal->mutex);
    const char* note = nullptr;
    EXPECT_EQ(journal->messages[0].FindString("note", &note), B_OK);
    EXPECT_STREQ(note, "kept");
  }
  EXPECT_EQ(hooks().PostToWindow(0, BMessage('quit')), B_OK);
  ASSERT_TRUE(wait_until([&] { return journal->saw("destructor"); }));
}

// A drop the display reports, and one the scripting side asks of the display: the window
// cannot tell them apart.
TEST_P(ScriptingTest, ADropArrivesAsSimpleDataWithOneRefPerItemInOrder) {
  using Paths = std::vector<std::string>;
  struct Way {
    const char* name;
    std::function<void(BWindow*, const Paths&)> drop;
  };
  // The scripted way expects B_OK for the drop of a missing path too: leaving items out is not
  // reported as an error.
  const Way ways[] = {
      {"from the display",
       [](BWindow* window, const Paths& paths) { window->Events()->Dropped(paths); }},
      {"scripted",
       [](BWindow*, const Paths& paths) { EXPECT_EQ(hooks().DropOnWindow(0, paths), B_OK); }},
  };
  test_support::TempDir dir;
  test_support::write_file(dir / "b.url", "");
  test_support::write_file(dir / "a.url", "");
  ASSERT_EQ(mkdir((dir / "folder with space").c_str(), 0755), 0);
  // The link leads to a.url in the same folder; its ref must still be named link, not a.url.
  ASSERT_EQ(symlink("a.url", (dir / "link").c_str()), 0);

  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    auto journal = std::make_shared<Journal>();
    auto* window = new RecordingWindow(journal, "Drops");
    window->Show();
    // What cannot be reached is left out; a drop of nothing reachable is no message at all.
    way.drop(window, {dir / "missing"});
    way.drop(window,
             {dir / "b.url", dir / "folder with space", dir / "missing", dir / "link", dir / "a.url"});
    window->PostMessage('quit');
    ASSERT_TRUE(wait_until([&] { return journal->saw("destructor"); }));

    std::lock_guard lock(journal->mutex);
    // The second message is 'quit', posted after both drops, so a message from the drop of the
    // missing path would make three.
    ASSERT_EQ(journal->messages.size(), 2u);
    const BMessage& drop = journal->messages[0];
    EXPECT_EQ(drop.what, B_SIMPLE_DATA);
    std::vector<std::string> names;
    entry_ref ref;
    for (int32 i = 0; drop.FindRef("refs", i, &ref) == B_OK; i++) names.push_back(ref.name);
    EXPECT_EQ(names, (std::vector<std::string>{"b.url", "folder with space", "link", "a.url"}));
  }
  // Both windows are gone, so index 0 names none.
  EXPECT_EQ(hooks().DropOnWindow(0, {dir / "a.url"}), B_BAD_INDEX);
}

}  // namespace
}  // namespace kit_test
