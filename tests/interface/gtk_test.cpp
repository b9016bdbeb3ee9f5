// What only the GTK display has: pixels, a place on the screen, a layout, and drops that
// come as a text/uri-list.
#include <gtest/gtest.h>

#include "MStringView.h"
#include "AppDefs.h"
#include "EntryRef.h"
#include "StringView.h"
#include "VGroup.h"
#include "interface/Display.h"
#include "kit_fixture.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <gdk/gdkx.h>

namespace kit_test {
namespace {

using test_support::wait_until;


// The window's X id, once GTK has it on screen.
unsigned long xid_of(const std::string& title) {
  unsigned long xid = 0;
  on_gtk_thread([&] {
    if (GtkWindow* top = gtk_toplevel(title))
      if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(top))) xid = gdk_x11_window_get_xid(gdk);
  });
  return xid;
}

// Where the X server has the window, as xwininfo reads it.
BPoint x_position(unsigned long xid) {
  const test_support::WindowGeometry where =
      test_support::window_geometry({"-id", std::to_string(xid)});
  return BPoint(where.left, where.top);
}

// On 'upd ', shows the message's status text and forces the redraw, noting the paints
// around it; on 'rmap' the same right after hiding the window and showing it again.
class RepaintingWindow : public RecordingWindow {
 public:
  RepaintingWindow(std::shared_ptr<Journal> journal, BStringView* status)
      : RecordingWindow(std::move(journal), "Repaint"), status_(status) {}

  uint64 before = 0;
  uint64 after = 0;
  uint64 again = 0;
  bool shown_on_return = false;

 protected:
  void Handle(BMessage* message) override {
    if (message->what != 'upd ' && message->what != 'rmap') return;
    if (message->what == 'rmap') {
      Hide();
      Show();
    }
    const char* text = "";
    message->FindString("text", &text);
    status_->SetText(text);
    before = Peer()->Paints();
    UpdateIfNeeded();
    after = Peer()->Paints();
    UpdateIfNeeded();  // nothing changed since: nothing to paint
    again = Peer()->Paints();
    on_gtk_thread([&] {
      GtkWidget* label = gtk_find(GTK_WIDGET(gtk_toplevel("Repaint")), label_reading(text));
      shown_on_return = label != nullptr && gtk_widget_get_mapped(label);
    });
    journal().note(std::string("updated ") + text);
  }

 private:
  BStringView* status_;
};

TEST_F(GtkTest, UpdateIfNeededRepaintsBeforeItReturns) {
  auto journal = std::make_shared<Journal>();
  auto* status = new MStringView(" ", B_ALIGN_CENTER, minimax(10, 10, 65536, 65536, 1.0));
  auto* window = new RepaintingWindow(journal, status);
  window->AddChild(new VGroup(status, nullptr));
  window->Show();
  ASSERT_TRUE(wait_until([&] { return window->Peer()->Paints() > 0; }));

  // Right after the window's first paint, and as the server maps it again: GDK holds the
  // updates of a window it has seen unmapped until the server reports the map.
  const struct {
    uint32 what;
    const char* text;
  } updates[] = {{'upd ', "Working.."}, {'rmap', "Idle."}};
  for (const auto& update : updates) {
    SCOPED_TRACE(code(update.what));
    BMessage message(update.what);
    message.AddString("text", update.text);
    window->PostMessage(&message);
    ASSERT_TRUE(wait_until([&] { return journal->saw(std::string("updated ") + update.text); }));
    EXPECT_GT(window->after, window->before);
    EXPECT_EQ(window->again, window->after);
    EXPECT_TRUE(window->shown_on_return);
  }
  window->PostMessage('quit');
  ASSERT_TRUE(wait_until([&] { return journal->saw("destructor"); }));
}

TEST_F(GtkTest, TheFrameFollowsTheWindowWhereverItIsMoved) {
  auto journal = std::make_shared<Journal>();
  auto* window = new RecordingWindow(journal, "Placed");
  // Placed before it is first shown, as a remembered position is.
  window->MoveTo(BPoint(40, 30));
  window->Show();
  unsigned long xid = 0;
  ASSERT_TRUE(wait_until([&] { return (xid = xid_of("Placed")) != 0; }));
  ASSERT_TRUE(wait_until([&] { return x_position(xid) == BPoint(40, 30); }));
  EXPECT_EQ(window->Frame().LeftTop(), BPoint(40, 30));

  window->MoveTo(300, 200);
  EXPECT_EQ(window->Frame().LeftTop(), BPoint(300, 200));
  EXPECT_TRUE(wait_until([&] { return x_position(xid) == BPoint(300, 200); }));

  // Moved by someone else: the frame reads where the window really is.
  auto moved = test_support::run({"xdotool", "windowmove", std::to_string(xid), "420", "310"});
  ASSERT_EQ(moved.exit_code, 0) << moved.err;
  EXPECT_TRUE(wait_until([&] { return window->Frame().LeftTop() == BPoint(420, 310); }))
      << window->Frame().left << "," << window->Frame().top;

  // Hidden, the window keeps where it was.
  window->Hide();
  EXPECT_EQ(window->Frame().LeftTop(), BPoint(420, 310));
  window->Show();
  EXPECT_TRUE(wait_until([&] { return x_position(xid) == BPoint(420, 310); }));
  window->PostMessage('quit');
  ASSERT_TRUE(wait_until([&] { return journal->saw("destructor"); }));
  EXPECT_EQ(journal->last_left_top, BPoint(420, 310));
}

TEST_F(GtkTest, AWindowDestroyedFromOutsideEndsAsIfClosed) {
  auto journal = std::make_shared<Journal>();
  auto* window = new RecordingWindow(journal, "Doomed");
  window->Show();
  unsigned long xid = 0;
  ASSERT_TRUE(wait_until([&] { return (xid = xid_of("Doomed")) != 0; }));
  auto destroyed = test_support::run({"xdotool", "windowclose", std::to_string(xid)});
  ASSERT_EQ(destroyed.exit_code, 0) << destroyed.err;
  EXPECT_TRUE(wait_until([&] { return journal->saw("destructor"); }));
  EXPECT_EQ(journal->snapshot(), std::vector<std::string>{"destructor"});
}

// A window of another program that files are dragged from, as from a file manager.
struct DragSource {
  GtkWidget* window = nullptr;
  std::vector<std::string> uris;

  static void OnDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint,
                        gpointer self) {
    std::vector<gchar*> list;
    for (auto& uri : static_cast<DragSource*>(self)->uris) list.push_back(uri.data());
    list.push_back(nullptr);
    gtk_selection_data_set_uris(data, list.data());
  }
};

TEST_F(GtkTest, FilesDraggedOntoTheWindowArriveAsOneDropInTheirOrder) {
  test_support::TempDir dir;
  test_support::write_file(dir / "b c.url", "");
  test_support::write_file(dir / "a.url", "");
  auto journal = std::make_shared<Journal>();
  auto* window = new RecordingWindow(journal, "Target", BRect(100, 100, 299, 199));
  window->Show();

  DragSource source;
  for (const char* name : {"b c.url", "a.url"}) {
    gchar* uri = g_filename_to_uri((dir / name).c_str(), nullptr, nullptr);
    source.uris.emplace_back(uri);
    g_free(uri);
  }
  on_gtk_thread([&] {
    source.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(source.window), "Source");
    gtk_window_set_default_size(GTK_WINDOW(source.window), 100, 100);
    gtk_window_move(GTK_WINDOW(source.window), 600, 100);
    static const GtkTargetEntry uri_list[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
    gtk_drag_source_set(source.window, GDK_BUTTON1_MASK, uri_list, 1, GDK_ACTION_COPY);
    g_signal_connect(source.window, "drag-data-get", G_CALLBACK(DragSource::OnDataGet), &source);
    gtk_widget_show(source.window);
  });
  ASSERT_TRUE(wait_until([&] { return xid_of("Source") != 0 && xid_of("Target") != 0; }));
  window->UpdateIfNeeded();

  // Press in the source, move across in steps as a hand would, let go over the window.
  auto dragged = test_support::run({"xdotool", "mousemove", "650", "150", "sleep", "0.1",
                                    "mousedown", "1", "sleep", "0.1", "mousemove", "640", "150",
                                    "sleep", "0.1", "mousemove", "500", "150", "sleep", "0.1",
                                    "mousemove", "200", "150", "sleep", "0.1", "mousemove",
                                    "190", "150", "sleep", "0.2", "mouseup", "1"});
  ASSERT_EQ(dragged.exit_code, 0) << dragged.err;
  EXPECT_TRUE(wait_until([&] { return journal->saw("message DATA"); }));
  on_gtk_thread([&] { gtk_widget_destroy(source.window); });
  window->PostMessage('quit');
  ASSERT_TRUE(wait_until([&] { return journal->saw("destructor"); }));

  std::lock_guard lock(journal->mutex);
  ASSERT_FALSE(journal->messages.empty());
  const BMessage& drop = journal->messages[0];
  std::vector<std::string> names;
  entry_ref ref;
  for (int32 i = 0; drop.FindRef("refs", i, &ref) == B_OK; i++) names.push_back(ref.name);
  EXPECT_EQ(names, (std::vector<std::string>{"b c.url", "a.url"}));
}

}  // namespace
}  // namespace kit_test
