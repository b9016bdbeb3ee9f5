// What a screen reader learns of the GTK peers beside what GTK itself tells it: accessibles
// that exist before their widgets show, so that each showing reaches it as an event, and
// announcements of what a piece of work came to.
#include "interface/gtk/GtkBackend.h"

namespace platform {
namespace {

void give_accessible(GtkWidget* widget, gpointer) {
  gtk_widget_get_accessible(widget);
  // Internal children too: a dialog's labels, a frame's label.
  if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), give_accessible, nullptr);
}

}  // namespace

// GTK makes a widget's accessible on first demand and sends the state changes of the
// accessibles there are. A widget whose accessible comes after it is mapped never says it
// is showing, and a screen reader that follows events (Orca keeps what they told it) then
// takes it for hidden: made first, every map sends its event.
void give_accessibles(GtkWidget* top) { give_accessible(top, nullptr); }

GtkAnnouncer::GtkAnnouncer(GtkWidget* window, GtkBox* into) : window_(window) {
#if !ATK_CHECK_VERSION(2, 50, 0)
  // Before ATK had announcements (2.50), screen readers (Orca 43 among them) say, unprompted, a
  // notification that becomes showing: its name, then its description. An empty box takes
  // no room in the window.
  object_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_no_show_all(object_, TRUE);
  gtk_box_pack_end(into, object_, FALSE, FALSE, 0);
  atk_object_set_role(gtk_widget_get_accessible(object_), ATK_ROLE_NOTIFICATION);
#else
  (void)into;
#endif
}

void GtkAnnouncer::Announce(const std::string& summary, const std::string& body) {
  const std::string said = Shown(summary), more = Shown(body);
#if ATK_CHECK_VERSION(2, 50, 0)
  // ATK's own announcement: said once, after what is being said now.
  g_signal_emit_by_name(gtk_widget_get_accessible(window_), "notification",
                        (more.empty() ? said : said + ". " + more).c_str(), ATK_LIVE_POLITE);
#else
  (void)window_;
  // Shown again, it is news again, even with the same words.
  gtk_widget_hide(object_);
  AtkObject* accessible = gtk_widget_get_accessible(object_);
  atk_object_set_name(accessible, said.c_str());
  atk_object_set_description(accessible, more.c_str());
  gtk_widget_show(object_);
#endif
}

}  // namespace platform
