#include "app/bus/Notifications.h"

#include <gio/gio.h>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "app/bus/SessionBus.h"
#include "support/Diagnostics.h"

namespace platform::bus {

namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr int32_t kDaemonDecides = -1;  // expire_timeout: the daemon's own default

// What the server said it can do (GetCapabilities).
struct NotificationServer {
  bool actions = false;
  bool body_markup = false;
};

// Everything below lives on the bus thread, where every call, reply and signal is served.
struct Shown {
  std::vector<NotificationAction> actions;
};
std::map<uint32_t, Shown>& shown() {
  static std::map<uint32_t, Shown> notifications;
  return notifications;
}
// The server's answer to GetCapabilities, once a server has given one: a daemon that
// replaces another drops the cache through the name's owner changing.
std::optional<NotificationServer>& server() {
  static std::optional<NotificationServer> known;
  return known;
}

// True when the error came from no daemon at all: the bus found none to start or to
// reach, or no answer came.
bool nobody_answered(const GError* error) {
  if (!g_dbus_error_is_remote_error(error)) return true;  // a time-out, a lost connection
  gchar* name = g_dbus_error_get_remote_error(error);
  const std::string_view error_name = name != nullptr ? name : "";
  const bool none = error_name == "org.freedesktop.DBus.Error.ServiceUnknown" ||
                    error_name == "org.freedesktop.DBus.Error.NameHasNoOwner" ||
                    error_name == "org.freedesktop.DBus.Error.NoReply" ||
                    error_name == "org.freedesktop.DBus.Error.TimedOut" ||
                    error_name == "org.freedesktop.DBus.Error.Timeout" ||
                    error_name.starts_with("org.freedesktop.DBus.Error.Spawn.");
  g_free(name);
  return none;
}

void say_unanswered(const GError* error) {
  static std::atomic<bool> said_none{false};
  static std::atomic<bool> said_refused{false};
  if (nobody_answered(error)) {
    if (!said_none.exchange(true))
      diag("no notification daemon answers on the session bus (%s): drops are not announced",
           error->message);
    return;
  }
  if (said_refused.exchange(true)) return;
  gchar* name = g_dbus_error_get_remote_error(error);
  GError* copy = g_error_copy(error);
  g_dbus_error_strip_remote_error(copy);
  diag("the notification daemon answered with the error %s (%s): drops are not announced",
       name, copy->message);
  g_error_free(copy);
  g_free(name);
}

// `text` as the bus carries it: valid UTF-8, else GLib would refuse the whole call.
std::string valid(const std::string& text) {
  gchar* made = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string result = made;
  g_free(made);
  return result;
}

// A plain-text body for a server that reads bodies as markup: its markup characters
// escaped, so that a name such as "<b>x & y" shows as written. Quotes need no escape
// outside a tag, and not every server knows "&apos;".
std::string as_markup(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

void action_invoked(GDBusConnection*, const char*, const char*, const char*, const char*,
                    GVariant* parameters, gpointer) {
  uint32_t id = 0;
  const char* key = nullptr;
  g_variant_get(parameters, "(u&s)", &id, &key);
  auto found = shown().find(id);
  if (found == shown().end()) return;
  for (const NotificationAction& action : found->second.actions)
    if (action.key == key && action.chosen) action.chosen();
}

void closed(GDBusConnection*, const char*, const char*, const char*, const char*,
            GVariant* parameters, gpointer) {
  uint32_t id = 0;
  uint32_t reason = 0;
  g_variant_get(parameters, "(uu)", &id, &reason);
  shown().erase(id);
}

void owner_changed(GDBusConnection*, const char*, const char*, const char*, const char*,
                   GVariant*, gpointer) {
  server().reset();
  shown().clear();  // a new daemon never sends the old one's ids back
}

// Subscribed once; the signals come to the bus thread, whose context is the default there.
void watch(GDBusConnection* connection) {
  static bool watching = false;
  if (watching) return;
  watching = true;
  g_dbus_connection_signal_subscribe(connection, kService, kService, "ActionInvoked", kPath,
                                     nullptr, G_DBUS_SIGNAL_FLAGS_NONE, action_invoked, nullptr,
                                     nullptr);
  g_dbus_connection_signal_subscribe(connection, kService, kService, "NotificationClosed",
                                     kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, closed, nullptr,
                                     nullptr);
  g_dbus_connection_signal_subscribe(connection, "org.freedesktop.DBus",
                                     "org.freedesktop.DBus", "NameOwnerChanged",
                                     "/org/freedesktop/DBus", kService,
                                     G_DBUS_SIGNAL_FLAGS_MATCH_ARG0_NAMESPACE, owner_changed,
                                     nullptr, nullptr);
}

struct Pending {
  GDBusConnection* connection;
  Notification notification;
};

void answered(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply == nullptr) {
    say_unanswered(error);
    g_error_free(error);
    return;
  }
  uint32_t id = 0;
  g_variant_get(reply, "(u)", &id);
  g_variant_unref(reply);
  if (!pending->notification.actions.empty())
    shown()[id] = Shown{std::move(pending->notification.actions)};
}

void send(std::unique_ptr<Pending> pending) {
  const NotificationServer can = server().value_or(NotificationServer{});
  const Notification& n = pending->notification;
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  if (can.actions)
    for (const NotificationAction& action : n.actions) {
      g_variant_builder_add(&actions, "s", valid(action.key).c_str());
      g_variant_builder_add(&actions, "s", valid(action.label).c_str());
    }
  else
    pending->notification.actions.clear();  // nothing to choose, nothing to keep
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  if (!n.desktop_entry.empty())
    g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                          g_variant_new_string(valid(n.desktop_entry).c_str()));
  GDBusConnection* connection = pending->connection;
  const std::string body = can.body_markup ? as_markup(valid(n.body)) : valid(n.body);
  GVariant* parameters = g_variant_new("(susssasa{sv}i)", valid(n.app_name).c_str(), 0u,
                                       valid(n.icon).c_str(), valid(n.summary).c_str(),
                                       body.c_str(), &actions, &hints, kDaemonDecides);
  g_dbus_connection_call(connection, kService, kPath, kService, "Notify", parameters,
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, answered,
                         pending.release());
}

void capabilities_answered(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply == nullptr) {
    // A server that cannot say what it has may still show plain text: ask it that much.
    g_error_free(error);
    send(std::move(pending));
    return;
  }
  NotificationServer can;
  GVariantIter* iter = nullptr;
  const char* capability = nullptr;
  g_variant_get(reply, "(as)", &iter);
  while (g_variant_iter_next(iter, "&s", &capability)) {
    const std::string_view name = capability;
    if (name == "actions") can.actions = true;
    if (name == "body-markup") can.body_markup = true;
  }
  g_variant_iter_free(iter);
  g_variant_unref(reply);
  server() = can;
  send(std::move(pending));
}

}  // namespace

void notify(Notification notification) {
  GDBusConnection* connection = SessionBus::Get().Connection();
  if (connection == nullptr) return;  // said once already, when the bus was first sought
  // Started on the bus thread, whose loop always runs, so that the reply finds it there;
  // the caller never waits on the daemon.
  SessionBus::Get().PostToBusThread(
      [pending = std::make_shared<Pending>(Pending{connection, std::move(notification)})] {
        watch(pending->connection);
        auto own = std::make_unique<Pending>(std::move(*pending));
        if (server().has_value()) {
          send(std::move(own));
          return;
        }
        GDBusConnection* connection = own->connection;
        g_dbus_connection_call(connection, kService, kPath, kService, "GetCapabilities",
                               nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1,
                               nullptr, capabilities_answered, own.release());
      });
}

}  // namespace platform::bus
