// The alert peer on GTK: a modal message dialog, transient for its window, answered by its
// buttons only.
#include "interface/gtk/GtkBackend.h"

namespace platform {
namespace {

GtkMessageType message_type(alert_type type) {
  switch (type) {
    case B_EMPTY_ALERT: return GTK_MESSAGE_OTHER;
    case B_WARNING_ALERT: return GTK_MESSAGE_WARNING;
    case B_STOP_ALERT: return GTK_MESSAGE_ERROR;
    case B_INFO_ALERT:
    case B_IDEA_ALERT:
    default: return GTK_MESSAGE_INFO;
  }
}

}  // namespace

GtkAlertPeer::GtkAlertPeer(DisplayThread* thread, GtkWindowPeer* window, const AlertSpec& desc,
                           AlertEvents* events)
    : thread_(thread), events_(events), spec_(desc), parent_(window ? window->window() : nullptr) {
  thread_->Call([&] { Build(); });
}

GtkAlertPeer::~GtkAlertPeer() {
  thread_->Call([&] {
    if (rebuild_ != 0) g_source_remove(rebuild_);
    Destroy();
  });
}

void GtkAlertPeer::Build() {
  dialog_ = gtk_message_dialog_new(parent_, GTK_DIALOG_MODAL, message_type(spec_.type),
                                   GTK_BUTTONS_NONE, "%s", Shown(spec_.text).c_str());
  g_object_ref_sink(dialog_);
  gtk_window_set_title(GTK_WINDOW(dialog_), spec_.title ? Shown(*spec_.title).c_str() : "");
  // An alert is answered only by one of its buttons, never by closing it.
  gtk_window_set_deletable(GTK_WINDOW(dialog_), FALSE);
  for (size_t i = 0; i < spec_.buttons.size(); i++) {
    // Labels are shown as given: no mnemonics.
    GtkWidget* button = gtk_button_new_with_label(Shown(spec_.buttons[i]).c_str());
    gtk_widget_set_can_default(button, TRUE);
    gtk_dialog_add_action_widget(GTK_DIALOG(dialog_), button, int(i));
    gtk_widget_show(button);
  }
  gtk_dialog_set_default_response(GTK_DIALOG(dialog_), int(spec_.buttons.size()) - 1);
  g_signal_connect(dialog_, "response", G_CALLBACK(OnResponse), this);
  // Escape answers with the cancelling button; a close request would destroy the dialog,
  // leaving its caller waiting for an answer nobody can give.
  g_signal_connect(dialog_, "close", G_CALLBACK(OnClose), this);
  g_signal_connect(dialog_, "delete-event", G_CALLBACK(gtk_true), nullptr);
  // The keys that end the program end it with an alert up too, which answers as cancelled.
  g_signal_connect(dialog_, "key-press-event", G_CALLBACK(OnKey), this);
  // Announced by what it says, not by its kind ("Information"): its first line as its
  // name, what follows as its description, so that each sentence is said once.
  AtkObject* accessible = gtk_widget_get_accessible(dialog_);
  const std::string shown = Shown(spec_.text);
  const size_t end = shown.find('\n');
  const size_t rest = end == std::string::npos ? shown.size() : shown.find_first_not_of('\n', end);
  atk_object_set_name(accessible, shown.substr(0, end).c_str());
  atk_object_set_description(accessible, rest == std::string::npos ? "" : shown.substr(rest).c_str());
  // The text shown is what describes the alert, not a label of its own beside it, which a
  // screen reader would read after the name and description.
  GList* shown_parts = gtk_container_get_children(
      GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog_))));
  for (GList* part = shown_parts; part != nullptr; part = part->next) {
    if (!GTK_IS_LABEL(part->data)) continue;
    AtkObject* label = gtk_widget_get_accessible(GTK_WIDGET(part->data));
    atk_object_add_relationship(accessible, ATK_RELATION_DESCRIBED_BY, label);
    atk_object_add_relationship(label, ATK_RELATION_DESCRIPTION_FOR, accessible);
  }
  g_list_free(shown_parts);
  g_signal_connect(dialog_, "destroy-event", G_CALLBACK(OnDestroyedOutside), this);
  gtk_window_set_position(GTK_WINDOW(dialog_), GTK_WIN_POS_CENTER_ON_PARENT);
  give_accessibles(dialog_);
  gtk_widget_show(dialog_);
}

void GtkAlertPeer::Destroy() {
  g_signal_handlers_disconnect_by_data(dialog_, this);
  gtk_widget_destroy(dialog_);
  g_object_unref(dialog_);
  dialog_ = nullptr;
}

void GtkAlertPeer::OnResponse(GtkDialog*, gint response, gpointer self) {
  // Escape and the like give negative responses: no button was pressed.
  if (response >= 0) static_cast<GtkAlertPeer*>(self)->events_->Answered(response);
}

void GtkAlertPeer::OnClose(GtkDialog* dialog, gpointer data) {
  auto* self = static_cast<GtkAlertPeer*>(data);
  g_signal_stop_emission_by_name(dialog, "close");
  if (size_t(kCancelButton) < self->spec_.buttons.size()) self->events_->Answered(kCancelButton);
}

gboolean GtkAlertPeer::OnKey(GtkWidget*, GdkEventKey* event, gpointer self) {
  if (!GtkWindowInput::Quits(event)) return FALSE;
  static_cast<GtkAlertPeer*>(self)->events_->QuitRequested();
  return TRUE;
}

// Destroyed on the server by another client, the question still waits for its answer:
// it is asked again, once GTK is done with the old dialog.
gboolean GtkAlertPeer::OnDestroyedOutside(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkAlertPeer*>(data);
  if (self->rebuild_ == 0) self->rebuild_ = g_idle_add(Rebuild, self);
  return TRUE;
}

gboolean GtkAlertPeer::Rebuild(gpointer data) {
  auto* self = static_cast<GtkAlertPeer*>(data);
  self->rebuild_ = 0;
  self->Destroy();
  self->Build();
  return G_SOURCE_REMOVE;
}

}  // namespace platform
