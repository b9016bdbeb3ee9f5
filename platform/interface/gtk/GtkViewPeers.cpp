// The view peers on GTK: boxes, frames, labels, buttons and check boxes inside a window.
#include "View.h"
#include "interface/gtk/GtkBackend.h"

namespace platform {

GtkViewPeer::GtkViewPeer(DisplayThread* thread, GtkWindowPeer* window, GtkViewPeer* parent,
                         const ViewSpec& desc, BView* owner)
    : thread_(thread), kind_(desc.kind), owner_(owner), changed_(window->changed()) {
  changed_->store(true);
  thread_->Call([&] {
    Build(desc);
    GtkWidget* into = parent ? parent->container_ : window->content();
    // Into a window already shown, it maps as it is added.
    give_accessibles(widget_);
    gtk_container_add(GTK_CONTAINER(into), widget_);
    if (kind_ == ViewSpec::Kind::kBorder) window->input().OfferDropArea(widget_);
    if (kind_ == ViewSpec::Kind::kLabel) LabelledBy(into);
  });
}

GtkViewPeer::~GtkViewPeer() {
  thread_->Call([&] {
    // The handlers hold a bare `this`, so they go first. Our own reference from Build keeps
    // widget_ a valid pointer even if destroying the parent has already destroyed it, and is given
    // up last.
    g_signal_handlers_disconnect_by_data(widget_, this);
    gtk_widget_destroy(widget_);
    g_object_unref(widget_);
  });
}

void GtkViewPeer::SetText(const std::string& text) {
  changed_->store(true);
  thread_->Call([&] {
    switch (kind_) {
      case ViewSpec::Kind::kLabel:
        gtk_label_set_text(GTK_LABEL(widget_), Shown(text).c_str());
        // The role follows the text: a label that is emptied is passed by, and one that is filled
        // is read again.
        Describe(text);
        break;
      case ViewSpec::Kind::kBorder:
        gtk_frame_set_label(GTK_FRAME(widget_), Shown(text).c_str());
        break;
      case ViewSpec::Kind::kButton:
      case ViewSpec::Kind::kCheckBox:
        gtk_button_set_label(GTK_BUTTON(widget_), Shown(text).c_str());
        break;
      default:
        break;
    }
  });
}

void GtkViewPeer::SetValue(int32 value) {
  // Keeps the toggle button cast below from meeting another kind of widget.
  if (kind_ != ViewSpec::Kind::kCheckBox) return;
  changed_->store(true);
  thread_->Call([&] {
    // A change made by the program is no input: it sends no message.
    g_signal_handlers_block_by_func(widget_, reinterpret_cast<gpointer>(OnToggled), this);
    // GTK emits "toggled" inside this call when the state changes, so the block has to surround
    // it. Any value but 0 checks the box, 2 as well as 1.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget_), value != 0);
    g_signal_handlers_unblock_by_func(widget_, reinterpret_cast<gpointer>(OnToggled), this);
  });
}

void GtkViewPeer::Build(const ViewSpec& desc) {
  switch (desc.kind) {
    case ViewSpec::Kind::kGroup:
      widget_ = gtk_box_new(desc.direction == B_HORIZONTAL ? GTK_ORIENTATION_HORIZONTAL
                                                           : GTK_ORIENTATION_VERTICAL,
                            4);
      break;
    case ViewSpec::Kind::kBorder: {
      widget_ = gtk_frame_new(Shown(desc.text).c_str());
      // The label sits in the frame's top edge, a little in from its corner.
      gtk_frame_set_label_align(GTK_FRAME(widget_), 0.06f, 0.5f);
      // A GtkFrame holds a single child, so an inner box takes the view's children, with the
      // spacing as its border.
      container_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
      gtk_container_set_border_width(GTK_CONTAINER(container_), desc.spacing);
      gtk_container_add(GTK_CONTAINER(widget_), container_);
      gtk_widget_show(container_);
      break;
    }
    case ViewSpec::Kind::kLabel: {
      widget_ = gtk_label_new(Shown(desc.text).c_str());
      // The x alignment places the text as a whole within the widget; the justification below
      // lines up the lines of a multi-line text with each other. Right-aligned text needs both 1.0
      // and GTK_JUSTIFY_RIGHT.
      float x = desc.align == B_ALIGN_CENTER ? 0.5f : desc.align == B_ALIGN_RIGHT ? 1.0f : 0.0f;
      gtk_label_set_xalign(GTK_LABEL(widget_), x);
      gtk_label_set_justify(GTK_LABEL(widget_), desc.align == B_ALIGN_CENTER  ? GTK_JUSTIFY_CENTER
                                                : desc.align == B_ALIGN_RIGHT ? GTK_JUSTIFY_RIGHT
                                                                              : GTK_JUSTIFY_LEFT);
      Describe(desc.text);
      break;
    }
    case ViewSpec::Kind::kButton:
      widget_ = gtk_button_new_with_label(Shown(desc.text).c_str());
      g_signal_connect(widget_, "clicked", G_CALLBACK(OnClicked), this);
      break;
    case ViewSpec::Kind::kCheckBox:
      widget_ = gtk_check_button_new_with_label(Shown(desc.text).c_str());
      // Set before the handler is connected, so the initial state is not reported as input.
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget_), desc.state);
      g_signal_connect(widget_, "toggled", G_CALLBACK(OnToggled), this);
      break;
    case ViewSpec::Kind::kPlain:
      widget_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
      break;
  }
  // A new widget's reference is floating; sinking it makes it ours, and the parent then adds its
  // own.
  g_object_ref_sink(widget_);
  if (container_ == nullptr) container_ = widget_;
  gtk_widget_set_size_request(widget_, desc.min_width, desc.min_height);
  // With kInherit nothing is set, and GTK derives the expansion from the children; even setting
  // FALSE would override that.
  if (desc.grow_h != ViewSpec::Grow::kInherit)
    gtk_widget_set_hexpand(widget_, desc.grow_h == ViewSpec::Grow::kYes);
  if (desc.grow_v != ViewSpec::Grow::kInherit)
    gtk_widget_set_vexpand(widget_, desc.grow_v == ViewSpec::Grow::kYes);
  gtk_widget_show(widget_);
}

namespace {

// True for an empty text too. Only ASCII white space counts, so a no-break space makes a text
// non-blank.
bool blank(const char* text) {
  for (; *text != '\0'; text++)
    if (!g_ascii_isspace(*text)) return false;
  return true;
}

}  // namespace

// A label that shows nothing says nothing either: a screen reader is to pass it by until it
// has a text. A status line stays one, so that the screen reader's command finds it.
void GtkViewPeer::Describe(const std::string& text) {
  AtkObject* accessible = gtk_widget_get_accessible(widget_);
  const bool silent = !status_ && blank(text.c_str());
  atk_object_set_role(accessible, status_  ? ATK_ROLE_STATUSBAR
                                  : silent ? ATK_ROLE_REDUNDANT_OBJECT
                                           : ATK_ROLE_LABEL);
  // Its name would be its blanks, which flat review reads out.
  atk_object_set_name(accessible, silent ? "" : Shown(text).c_str());
}

// A blank label right after a captioning one in the same group is the caption's value, as
// "Status:" above the status line: the line the program writes its state to, whose name
// a screen reader takes from the caption.
void GtkViewPeer::LabelledBy(GtkWidget* group) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(group));
  GList* self = g_list_find(children, widget_);
  GtkWidget* before = self != nullptr && self->prev != nullptr ? GTK_WIDGET(self->prev->data)
                                                               : nullptr;
  g_list_free(children);
  if (before == nullptr || !GTK_IS_LABEL(before) || !blank(gtk_label_get_text(GTK_LABEL(widget_))) ||
      blank(gtk_label_get_text(GTK_LABEL(before))))
    return;
  AtkObject* value = gtk_widget_get_accessible(widget_);
  AtkObject* caption = gtk_widget_get_accessible(before);
  atk_object_add_relationship(value, ATK_RELATION_LABELLED_BY, caption);
  atk_object_add_relationship(caption, ATK_RELATION_LABEL_FOR, value);
  status_ = true;
  Describe(gtk_label_get_text(GTK_LABEL(widget_)));
}

void GtkViewPeer::OnClicked(GtkButton*, gpointer self) {
  static_cast<GtkViewPeer*>(self)->owner_->InputReceived(0);
}

void GtkViewPeer::OnToggled(GtkToggleButton* button, gpointer self) {
  // The owner gets the state after the change: 1 for checked, 0 for unchecked.
  static_cast<GtkViewPeer*>(self)->owner_->InputReceived(gtk_toggle_button_get_active(button));
}

}  // namespace platform
