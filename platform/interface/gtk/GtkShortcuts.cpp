// The window's keys as GTK lists them (its shortcuts window), for those who look for them
// rather than hear them.
#include <string>

#include "interface/gtk/GtkBackend.h"

namespace platform {
namespace {

// Turns a fixed table of key groups into GtkBuilder XML and shows the window built from it.
// ShowShortcuts stores the open window in the main window's object data under this key, so a
// repeated request brings it forward; its destroy signal clears the entry.
constexpr char kShortcutsKey[] = "nubrak-shortcuts-window";

struct Key {
  // Alternatives for one action: "Tab <Shift>Tab" stands for two keys.
  const char* accelerators;  // GTK's accelerator names, several apart by blanks
  const char* title;
};

// An initializer_list refers to its array without owning it. That holds here because kGroups is
// static and initialized in place; a Group filled from a temporary list would be left dangling.
struct Group {
  const char* title;
  std::initializer_list<Key> keys;
};

// Every key of the window, of its alerts and of its export dialog.
const Group kGroups[] = {
    {"Converting",
     {{"<Primary>o", "Choose favorites to convert"},
      {"Return space", "Choose favorites, on the drop box"},
      {"<Primary><Shift>o", "Choose folders to convert"},
      {"<Primary>v <Shift>Insert", "Paste files copied in a file manager"},
      {"<Primary>z", "Undo the last drop"}}},
    {"Bookmarks", {{"<Primary>e", "Export bookmarks for a web browser"}}},
    {"Window",
     {{"Tab <Shift>Tab", "Move to the next or the previous control"},
      {"<Primary>q <Primary>w", "Close the window"},
      {"F1 <Primary>question", "Show the keyboard shortcuts"}}},
    {"Alerts",
     {{"Escape", "Answer with the first button (Skip, or Oki)"},
      {"Return", "Answer with the default button"}}},
    {"Export dialog",
     {{"Return", "Export"},
      {"Escape", "Cancel"},
      {"Delete", "Take the selected file or folder off the list"}}},
};

// GtkBuilder's description of the window: the only way GTK 3 fills one.
std::string shortcuts_ui(const std::string& title) {
  // Accelerator names contain angle brackets, which the XML parser would otherwise take for
  // elements. GLib allocates the escaped text, so it is copied and freed.
  auto escaped = [](const char* text) {
    gchar* e = g_markup_escape_text(text, -1);
    std::string result = e;
    g_free(e);
    return result;
  };
  // The id here must match the one ShowShortcuts looks up. Objects are invisible unless told
  // otherwise, so the section, groups and shortcuts each set visible.
  std::string ui =
      "<interface><object class=\"GtkShortcutsWindow\" id=\"shortcuts\">"
      "<property name=\"modal\">True</property><property name=\"title\">" +
      escaped(title.c_str()) +
      "</property><child><object class=\"GtkShortcutsSection\">"
      "<property name=\"visible\">True</property>"
      "<property name=\"section-name\">shortcuts</property>"
      "<property name=\"max-height\">12</property>";
  for (const Group& group : kGroups) {
    ui += "<child><object class=\"GtkShortcutsGroup\"><property name=\"visible\">True</property>"
          "<property name=\"title\">" + escaped(group.title) + "</property>";
    for (const Key& key : group.keys)
      ui += "<child><object class=\"GtkShortcutsShortcut\">"
            "<property name=\"visible\">True</property><property name=\"accelerator\">" +
            escaped(key.accelerators) + "</property><property name=\"title\">" +
            escaped(key.title) + "</property></object></child>";
    ui += "</object></child>";
  }
  // Closes the section, its child element, the window and the interface, in that order; each group
  // has closed itself in the loop.
  return ui + "</object></child></object></interface>";
}

}  // namespace

void GtkWindowInput::ShowShortcuts() {
  if (auto* open = static_cast<GtkWindow*>(g_object_get_data(G_OBJECT(window_), kShortcutsKey))) {
    gtk_window_present(open);
    return;
  }
  const std::string ui = shortcuts_ui(std::string("Keyboard shortcuts — ") +
                                      gtk_window_get_title(window_));
  GtkBuilder* builder = gtk_builder_new_from_string(ui.c_str(), -1);
  GtkWindow* shortcuts = GTK_WINDOW(gtk_builder_get_object(builder, "shortcuts"));
  // The builder drops its references when it is freed, so this one keeps the window alive through
  // the setup below.
  g_object_ref(shortcuts);
  g_object_unref(builder);
  gtk_window_set_transient_for(shortcuts, window_);
  gtk_window_set_destroy_with_parent(shortcuts, TRUE);
  // Stored without a reference, so the entry must be cleared when the window is destroyed, or the
  // next request would present a dead pointer.
  g_object_set_data(G_OBJECT(window_), kShortcutsKey, shortcuts);
  // Closed (Escape, or its close control), it is destroyed: the next request builds anew.
  g_signal_connect(shortcuts, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer window) {
                     g_object_set_data(G_OBJECT(window), kShortcutsKey, nullptr);
                   }),
                   window_);
  gtk_widget_show(GTK_WIDGET(shortcuts));
  // GTK itself holds a toplevel window until it is destroyed, so the reference taken above is no
  // longer needed.
  g_object_unref(shortcuts);
}

}  // namespace platform
