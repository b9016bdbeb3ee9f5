// The layout kit on GTK: groups become boxes, a border a labelled frame, minimax sizes
// the smallest a view may be.
#include <gtest/gtest.h>

#include "kit_fixture.h"

namespace kit_test {
namespace {

using test_support::wait_until;

TEST_F(GtkTest, TheLayoutPutsTheLabelledDropAreaLeftOfTheControls) {
  auto journal = std::make_shared<Journal>();
  auto* window = new RecordingWindow(journal, "Look");
  add_sample_tree(window);
  window->Show();
  window->UpdateIfNeeded();

  GtkAllocation frame{}, inside{}, status{}, help_button{}, close_button{};
  std::string frame_label;
  bool takes_files = false;
  on_gtk_thread([&] {
    GtkWidget* top = GTK_WIDGET(gtk_toplevel("Look"));
    GtkTargetList* targets = gtk_drag_dest_get_target_list(top);
    takes_files = targets != nullptr &&
                  gtk_target_list_find(targets, gdk_atom_intern_static_string("text/uri-list"),
                                       nullptr);
    GtkWidget* border = gtk_find(top, [](GtkWidget* w) { return GTK_IS_FRAME(w); });
    ASSERT_NE(border, nullptr);
    frame_label = gtk_frame_get_label(GTK_FRAME(border));
    gtk_widget_get_allocation(border, &frame);
    // The drop area's group, known by its smallest size.
    GtkWidget* area = gtk_find(border, [](GtkWidget* w) {
      int width = 0;
      gtk_widget_get_size_request(w, &width, nullptr);
      return GTK_IS_BOX(w) && width == 120;
    });
    ASSERT_NE(area, nullptr);
    gtk_widget_get_allocation(area, &inside);
    gtk_widget_get_allocation(gtk_find(top, label_reading("State:")), &status);
    gtk_widget_get_allocation(gtk_find(top, button_labelled("Help")), &help_button);
    gtk_widget_get_allocation(gtk_find(top, button_labelled("Close")), &close_button);
  });
  EXPECT_EQ(frame_label, "Put files here");
  EXPECT_TRUE(takes_files);  // files and folders dragged from a file manager
  EXPECT_GE(inside.width, 120);
  EXPECT_GE(inside.height, 80);
  EXPECT_LT(frame.x + frame.width, status.x);  // the drop area on the left
  EXPECT_LT(status.y, help_button.y);  // the column top to bottom
  EXPECT_LT(help_button.y, close_button.y);
  EXPECT_EQ(help_button.width, close_button.width);  // buttons fill the column's width
  window->PostMessage('quit');
  ASSERT_TRUE(wait_until([&] { return journal->saw("destructor"); }));
}

// The keyboard starts on the drop area, shown as focused before any key, and every box above
// it knows which child holds the focus, so that the first Tab goes on from there.
TEST_F(GtkTest, TheFocusStartsShownOnTheDropAreaWithTheBoxesAboveItKnowingSo) {
  auto journal = std::make_shared<Journal>();
  auto* window = new RecordingWindow(journal, "Keys");
  add_sample_tree(window);
  window->Show();
  window->UpdateIfNeeded();
  bool on_area = false, shown = false, chain = true;
  on_gtk_thread([&] {
    GtkWindow* top = gtk_toplevel("Keys");
    GtkWidget* focus = gtk_window_get_focus(top);
    on_area = focus != nullptr && GTK_IS_FRAME(focus);
    shown = gtk_window_get_focus_visible(top);
    for (GtkWidget* child = focus; child != nullptr && gtk_widget_get_parent(child) != nullptr;
         child = gtk_widget_get_parent(child))
      chain = chain && gtk_container_get_focus_child(
                           GTK_CONTAINER(gtk_widget_get_parent(child))) == child;
  });
  EXPECT_TRUE(on_area);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(chain);
  window->PostMessage('quit');
  ASSERT_TRUE(wait_until([&] { return journal->saw("destructor"); }));
}

}  // namespace
}  // namespace kit_test
