#include "app/bus/Notifications.h"

#include <gio/gio.h>

#include <atomic>

#include "app/bus/SessionBus.h"
#include "support/Diagnostics.h"

namespace platform::bus {

namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr int32_t kDaemonDecides = -1;  // expire_timeout: the daemon's own default

void answered(GObject* source, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply != nullptr) {
    g_variant_unref(reply);
    return;
  }
  static std::atomic<bool> said{false};
  if (!said.exchange(true))
    diag("no notification daemon answers on the session bus (%s): drops are not announced",
         error->message);
  g_error_free(error);
}

}  // namespace

void notify(Notification notification) {
  GDBusConnection* connection = SessionBus::Get().Connection();
  if (connection == nullptr) return;  // said once already, when the bus was first sought
  // Started on the bus thread, whose loop always runs, so that the reply finds it there;
  // the caller never waits on the daemon.
  SessionBus::Get().PostToBusThread([connection, n = std::move(notification)] {
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    if (!n.desktop_entry.empty())
      g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                            g_variant_new_string(n.desktop_entry.c_str()));
    g_dbus_connection_call(
        connection, kService, kPath, kService, "Notify",
        g_variant_new("(susssasa{sv}i)", n.app_name.c_str(), 0u, n.icon.c_str(),
                      n.summary.c_str(), n.body.c_str(), nullptr, &hints, kDaemonDecides),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, answered, nullptr);
  });
}

}  // namespace platform::bus
