// nubrak-bench-bare_window: the yardstick of the start benchmark, a bare GTK 3 window with a
// label and two buttons; prints "window shown." once it is shown, as the program does, and
// runs until it is killed.
#include <gtk/gtk.h>

#include <cstdio>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare");
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new("Drop here to convert"));
  gtk_container_add(GTK_CONTAINER(box), gtk_button_new_with_label("About"));
  gtk_container_add(GTK_CONTAINER(box), gtk_button_new_with_label("Quit"));
  gtk_container_add(GTK_CONTAINER(window), box);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  std::printf("window shown.\n");
  std::fflush(stdout);
  gtk_main();
  return 0;
}
