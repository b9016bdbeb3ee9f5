// e2e-notifier: a notification server on the session bus that turns every notification
// down with an error, as a server does that is paused or over its limit. It prints
// "ready" once it owns the name, then "Notify SUMMARY" for each notification it refuses.
#include <gio/gio.h>

#include <cstdio>

namespace {

// The main loop drives everything: main asks for the bus name, bus_acquired puts the object on the
// connection, and call then answers its methods. GDBus runs bus_acquired before it requests the
// name, so the methods are in place by the time "ready" is printed. Losing the name, or not
// getting it at all, quits the loop, and the program still returns 0.
constexpr char kInterface[] =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "<method name='Notify'>"
    "<arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='as' direction='in'/>"
    "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "</interface></node>";

void call(GDBusConnection*, const char*, const char*, const char*, const char* method,
          GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  if (g_strcmp0(method, "GetCapabilities") == 0) {
    const char* capabilities[] = {"body", "body-markup"};
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@as)", g_variant_new_strv(capabilities, 2)));
    return;
  }
  // Only Notify gets this far, since GDBus itself turns down methods the XML does not declare.
  // Index 3 is the fourth argument, and "&s" borrows its text from the parameters, so it is
  // printed before the answer below gives up the invocation.
  const char* summary = nullptr;
  g_variant_get_child(parameters, 3, "&s", &summary);
  std::printf("Notify %s\n", summary);
  // Into a pipe or file stdout is fully buffered; the flush makes the line readable before the
  // caller gets its error.
  std::fflush(stdout);
  g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.Notifications.Error.Paused",
                                             "notifications are paused");
}

void acquired(GDBusConnection*, const char*, gpointer) {
  std::printf("ready\n");
  std::fflush(stdout);
}

void lost(GDBusConnection*, const char*, gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); }

void bus_acquired(GDBusConnection* connection, const char*, gpointer) {
  static const GDBusInterfaceVTable vtable = {call, nullptr, nullptr, {}};
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
  g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications",
                                    node->interfaces[0], &vtable, nullptr, nullptr, nullptr);
  // The registration holds its own reference to the interface description, so the node can go.
  g_dbus_node_info_unref(node);
}

}  // namespace

int main() {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
                 bus_acquired, acquired, lost, loop, nullptr);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  return 0;
}
