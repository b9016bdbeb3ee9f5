// The window's input beside clicks on GTK: keys, the file chooser, the clipboard and drags.
// Whatever way files come, the window gets them as one drop.
#include <string>
#include <vector>

#include "interface/gtk/GtkBackend.h"
#include "storage/LocalEntries.h"
#include "support/Diagnostics.h"

namespace platform {
namespace {

constexpr char kUriList[] = "text/uri-list";
// What GNOME's, Xfce's and other file managers put on the clipboard for copied files:
// "copy" or "cut", then one URI a line.
constexpr char kCopiedFiles[] = "x-special/gnome-copied-files";
constexpr char kDropAreaClass[] = "drop-area";

// How the drop area looks while a drag hovers and while it has the focus, over any theme.
constexpr char kDropAreaStyle[] =
    "frame.drop-area:drop(active) { background-color: alpha(@theme_selected_bg_color, 0.25); }"
    "frame.drop-area:drop(active) > border { border: 2px solid @theme_selected_bg_color; }"
    "frame.drop-area:focus > border { border: 1px dashed @theme_fg_color; }";

void install_style() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, kDropAreaStyle, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

}  // namespace

struct GtkWindowInput::Shortcut {
  guint key;  // lower case
  guint modifiers;
  bool on_drop_area;  // only while the drop area has the focus
  void (GtkWindowInput::*action)();

  bool Matches(const GdkEventKey* event) const;
};

// The desktop's usual keys. Return and Space do on the drop area what a click does on a button.
const GtkWindowInput::Shortcut GtkWindowInput::kShortcuts[] = {
    {GDK_KEY_q, GDK_CONTROL_MASK, false, &GtkWindowInput::Quit},
    {GDK_KEY_w, GDK_CONTROL_MASK, false, &GtkWindowInput::Quit},
    {GDK_KEY_o, GDK_CONTROL_MASK, false, &GtkWindowInput::ChooseFiles},
    {GDK_KEY_o, GDK_CONTROL_MASK | GDK_SHIFT_MASK, false, &GtkWindowInput::ChooseFolders},
    {GDK_KEY_v, GDK_CONTROL_MASK, false, &GtkWindowInput::Paste},
    {GDK_KEY_Insert, GDK_SHIFT_MASK, false, &GtkWindowInput::Paste},
    {GDK_KEY_z, GDK_CONTROL_MASK, false, &GtkWindowInput::Undo},
    {GDK_KEY_e, GDK_CONTROL_MASK, false, &GtkWindowInput::Export},
    {GDK_KEY_F1, 0, false, &GtkWindowInput::ShowShortcuts},
    {GDK_KEY_question, GDK_CONTROL_MASK | GDK_SHIFT_MASK, false, &GtkWindowInput::ShowShortcuts},
    {GDK_KEY_question, GDK_CONTROL_MASK, false, &GtkWindowInput::ShowShortcuts},
    {GDK_KEY_Return, 0, true, &GtkWindowInput::ChooseFiles},
    {GDK_KEY_KP_Enter, 0, true, &GtkWindowInput::ChooseFiles},
    {GDK_KEY_space, 0, true, &GtkWindowInput::ChooseFiles},
    {GDK_KEY_KP_Space, 0, true, &GtkWindowInput::ChooseFiles},
};

GtkWindowInput::GtkWindowInput(GtkWindow* window, WindowEvents* events,
                               const ApplicationSpec& application)
    : window_(window),
      events_(events),
      file_types_(application.file_types),
      drop_area_description_(application.drop_area_description) {
  install_style();
  // Copy and move are both taken, and every drop is answered as a copy: a source that was
  // asked to move would delete what it dragged.
  static const GtkTargetEntry uri_list[] = {{const_cast<gchar*>(kUriList), 0, 0}};
  gtk_drag_dest_set(GTK_WIDGET(window_), GTK_DEST_DEFAULT_DROP, uri_list, 1,
                    GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE));
  g_signal_connect(window_, "drag-motion", G_CALLBACK(OnMotion), this);
  g_signal_connect(window_, "drag-leave", G_CALLBACK(OnLeave), this);
  g_signal_connect(window_, "drag-data-received", G_CALLBACK(OnDrop), this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(OnKey), this);
  atk_object_set_description(gtk_widget_get_accessible(GTK_WIDGET(window_)),
                             application.window_description.c_str());
  // Where the focus is must show from the start and stay shown: keys are a way in here.
  gtk_window_set_focus_visible(window_, TRUE);
  g_signal_connect(window_, "notify::focus-visible", G_CALLBACK(OnFocusVisible), nullptr);
  OfferExport();
}

GtkWindowInput::~GtkWindowInput() {
  *alive_ = nullptr;
  g_signal_handlers_disconnect_by_data(window_, this);
  if (chooser_ != nullptr) {
    g_signal_handlers_disconnect_by_data(chooser_, this);
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(chooser_));
    g_object_unref(chooser_);
  }
}

void GtkWindowInput::OfferDropArea(GtkWidget* area) {
  if (area_ != nullptr) return;
  area_ = area;
  gtk_style_context_add_class(gtk_widget_get_style_context(area_), kDropAreaClass);
  gtk_widget_set_can_focus(area_, TRUE);
  atk_object_set_description(gtk_widget_get_accessible(area_), drop_area_description_.c_str());
  // Shown to the eye in the words given to the ear.
  gtk_widget_set_tooltip_text(area_, atk_object_get_description(gtk_widget_get_accessible(area_)));
  // Where the keyboard starts: the window's first way in. GTK sets the focus, but not
  // which child of each box above the area holds it; the first Tab would then find no way
  // on from the area and start the window's chain over, at the area again.
  gtk_window_set_focus(window_, area_);
  for (GtkWidget* child = area_; GtkWidget* parent = gtk_widget_get_parent(child); child = parent)
    gtk_container_set_focus_child(GTK_CONTAINER(parent), child);
}

void GtkWindowInput::OnFocusVisible(GtkWindow* window, GParamSpec*, gpointer) {
  if (!gtk_window_get_focus_visible(window)) gtk_window_set_focus_visible(window, TRUE);
}

void GtkWindowInput::Quit() { events_->CloseRequested(); }
void GtkWindowInput::Undo() { events_->UndoRequested(); }
void GtkWindowInput::ChooseFiles() { Choose(GTK_FILE_CHOOSER_ACTION_OPEN); }
void GtkWindowInput::ChooseFolders() { Choose(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER); }

void GtkWindowInput::Choose(GtkFileChooserAction action) {
  if (chooser_ != nullptr) return;  // one at a time, as with any dialog of a window
  const bool folders = action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
  std::string title = std::string(folders ? "Choose folders" : "Choose files") + " — " +
                      gtk_window_get_title(window_);
  // Through the desktop portal where one runs, GTK's own dialog otherwise.
  chooser_ = gtk_file_chooser_native_new(title.c_str(), window_, action, "_Open", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(chooser_);
  gtk_file_chooser_set_select_multiple(chooser, TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (!folders && !file_types_.empty()) {
    GtkFileFilter* supported = gtk_file_filter_new();
    gtk_file_filter_set_name(supported, "Supported files");
    for (const std::string& type : file_types_) {
      gchar* lower = g_ascii_strdown(type.c_str(), -1);
      gtk_file_filter_add_mime_type(supported, lower);
      g_free(lower);
    }
    gtk_file_chooser_add_filter(chooser, supported);
    GtkFileFilter* all = gtk_file_filter_new();
    gtk_file_filter_set_name(all, "All files");
    gtk_file_filter_add_pattern(all, "*");
    gtk_file_chooser_add_filter(chooser, all);
  }
  g_signal_connect(chooser_, "response", G_CALLBACK(OnChosen), this);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser_), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser_));
}

void GtkWindowInput::OnChosen(GtkNativeDialog* chooser, gint response, gpointer data) {
  auto* self = static_cast<GtkWindowInput*>(data);
  std::vector<std::string> paths;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(chooser));
    for (GSList* name = names; name != nullptr; name = name->next)
      paths.emplace_back(static_cast<char*>(name->data));
    g_slist_free_full(names, g_free);
  }
  g_signal_handlers_disconnect_by_data(chooser, self);
  self->chooser_ = nullptr;
  g_object_unref(chooser);
  if (!paths.empty()) self->events_->Dropped(paths);
}

void GtkWindowInput::Paste() {
  GtkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(window_), GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_request_targets(clipboard, OnTargets, new std::shared_ptr(alive_));
}

void GtkWindowInput::OnTargets(GtkClipboard* clipboard, GdkAtom* targets, gint count,
                               gpointer data) {
  // File managers offer both; the copied-files form is the one that holds nothing but files.
  GdkAtom chosen = GDK_NONE;
  for (const char* wanted : {kCopiedFiles, kUriList}) {
    GdkAtom atom = gdk_atom_intern_static_string(wanted);
    for (gint i = 0; i < count && chosen == GDK_NONE; i++)
      if (targets[i] == atom) chosen = atom;
    if (chosen != GDK_NONE) break;
  }
  if (chosen == GDK_NONE) {
    auto* alive = static_cast<std::shared_ptr<GtkWindowInput*>*>(data);
    GtkWindowInput* self = **alive;
    delete alive;
    diag("BWindow: nothing to paste: the clipboard holds no files");
    if (self != nullptr) self->events_->Pasted({});
    return;
  }
  gtk_clipboard_request_contents(clipboard, chosen, OnPasted, data);
}

void GtkWindowInput::OnPasted(GtkClipboard*, GtkSelectionData* selection, gpointer data) {
  auto* alive = static_cast<std::shared_ptr<GtkWindowInput*>*>(data);
  GtkWindowInput* self = **alive;
  delete alive;
  if (self == nullptr) return;
  const guchar* raw = gtk_selection_data_get_data(selection);
  gint length = gtk_selection_data_get_length(selection);
  std::vector<std::string> paths;
  if (raw != nullptr && length > 0) {
    std::string text(reinterpret_cast<const char*>(raw), length);
    paths = gtk_selection_data_get_target(selection) == gdk_atom_intern_static_string(kCopiedFiles)
                ? storage_path::paths_from_copied_files(text)
                : storage_path::paths_from_uri_list(text);
  }
  self->events_->Pasted(paths);
}

bool GtkWindowInput::Shortcut::Matches(const GdkEventKey* event) const {
  return key == gdk_keyval_to_lower(event->keyval) &&
         modifiers == (event->state & gtk_accelerator_get_default_mod_mask());
}

bool GtkWindowInput::Quits(const GdkEventKey* event) {
  for (const Shortcut& shortcut : kShortcuts)
    if (shortcut.action == &GtkWindowInput::Quit && shortcut.Matches(event)) return true;
  return false;
}

gboolean GtkWindowInput::OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<GtkWindowInput*>(data);
  const bool on_area = self->area_ != nullptr && gtk_widget_has_focus(self->area_);
  for (const Shortcut& shortcut : kShortcuts) {
    if (!shortcut.Matches(event)) continue;
    if (shortcut.on_drop_area && !on_area) continue;
    (self->*shortcut.action)();
    return TRUE;
  }
  return FALSE;
}

void GtkWindowInput::Highlight(bool on) {
  if (area_ == nullptr || highlighted_ == on) return;
  highlighted_ = on;
  if (on)
    gtk_drag_highlight(area_);
  else
    gtk_drag_unhighlight(area_);
}

gboolean GtkWindowInput::OnMotion(GtkWidget* widget, GdkDragContext* context, gint, gint,
                                  guint time, gpointer self) {
  const bool wanted = gtk_drag_dest_find_target(widget, context, nullptr) != GDK_NONE;
  // A copy whatever the source offers or the user's modifier asks for.
  gdk_drag_status(context, wanted ? GDK_ACTION_COPY : GdkDragAction(0), time);
  static_cast<GtkWindowInput*>(self)->Highlight(wanted);
  return TRUE;
}

void GtkWindowInput::OnLeave(GtkWidget*, GdkDragContext*, guint, gpointer self) {
  static_cast<GtkWindowInput*>(self)->Highlight(false);
}

void GtkWindowInput::OnDrop(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data,
                            guint, guint, gpointer self) {
  const guchar* raw = gtk_selection_data_get_data(data);
  gint length = gtk_selection_data_get_length(data);
  if (raw == nullptr || length <= 0) return;
  std::vector<std::string> paths =
      storage_path::paths_from_uri_list(std::string(reinterpret_cast<const char*>(raw), length));
  if (!paths.empty()) static_cast<GtkWindowInput*>(self)->events_->Dropped(paths);
}

}  // namespace platform
