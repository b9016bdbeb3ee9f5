#include "app/AppSession.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "AppResources.h"
#include "Application.h"
#include "Errors.h"
#include "Message.h"
#include "Roster.h"
#include "app/ScriptingHooks.h"
#include "support/BusName.h"
#include "app/bus/Notifications.h"
#include "app/bus/Registration.h"
#include "app/bus/SessionBus.h"
#include "support/Diagnostics.h"
#include "storage/LocalEntries.h"

namespace platform {

namespace {

struct Session {
  std::mutex mutex;
  BApplication* app = nullptr;
  std::string bus_name;
  std::string signature;
  std::vector<guint> registrations;
  bool owner = false;
  uint32 flags = B_MULTIPLE_LAUNCH;
};

Session& session() {
  static Session* s = new Session();
  return *s;
}

BApplication* current_app() {
  std::lock_guard<std::mutex> lock(session().mutex);
  return session().app;
}

status_t unflatten(GVariant* bytes, BMessage* message) {
  gsize size = 0;
  const void* data = g_variant_get_fixed_array(bytes, &size, 1);
  return message->Unflatten(static_cast<const char*>(data), static_cast<ssize_t>(size));
}

// One B_REFS_RECEIVED with a reference per local file that exists, in the given order.
void refs_for_uris(GVariant* uris, BMessage* message) {
  GVariantIter iter;
  const char* uri = nullptr;
  g_variant_iter_init(&iter, uris);
  while (g_variant_iter_next(&iter, "&s", &uri)) {
    entry_ref ref;
    std::string why;
    if (storage_path::ref_for_uri(uri, &ref, &why) == B_OK) message->AddRef("refs", &ref);
  }
}

// One call to the application's object, as the method's handler gets it.
struct Call {
  BApplication* app;
  const char* method;
  GVariant* parameters;
  GDBusMethodInvocation* invocation;
};

void return_nothing(const Call& call) {
  g_dbus_method_invocation_return_value(call.invocation, nullptr);
}

void launch_flags(const Call& call) {
  guint32 flags;
  {
    std::lock_guard<std::mutex> lock(session().mutex);
    flags = session().flags;
  }
  g_dbus_method_invocation_return_value(call.invocation, g_variant_new("(u)", flags));
}

void deliver(const Call& call) {
  GVariant* bytes = g_variant_get_child_value(call.parameters, 0);
  BMessage message;
  status_t status = unflatten(bytes, &message);
  g_variant_unref(bytes);
  if (status == B_OK) status = call.app->PostMessage(&message);
  if (status != B_OK)
    bus::return_status(call.invocation, status, "message not delivered");
  else
    g_dbus_method_invocation_return_value(call.invocation, nullptr);
}

// The scripting hooks, or null once the call has been answered that there are none.
ScriptingHooks* hooks_for(const Call& call) {
  ScriptingHooks* hooks = scripting_hooks();
  if (hooks == nullptr) bus::return_status(call.invocation, B_NO_INIT, "no windows");
  return hooks;
}

void answer_status(const Call& call, status_t status) {
  if (status != B_OK)
    bus::return_status(call.invocation, status, call.method);
  else
    g_dbus_method_invocation_return_value(call.invocation, nullptr);
}

void describe(const Call& call) {
  ScriptingHooks* hooks = hooks_for(call);
  if (hooks == nullptr) return;
  std::string text = hooks->Describe();
  g_dbus_method_invocation_return_value(call.invocation, g_variant_new("(s)", text.c_str()));
}

void post_to_window(const Call& call) {
  ScriptingHooks* hooks = hooks_for(call);
  if (hooks == nullptr) return;
  gint32 index = 0;
  GVariant* bytes = nullptr;
  g_variant_get(call.parameters, "(i@ay)", &index, &bytes);
  BMessage message;
  status_t status = unflatten(bytes, &message);
  g_variant_unref(bytes);
  if (status == B_OK) status = hooks->PostToWindow(index, message);
  answer_status(call, status);
}

void press_alert_button(const Call& call) {
  ScriptingHooks* hooks = hooks_for(call);
  if (hooks == nullptr) return;
  gint32 alert = 0, button = 0;
  g_variant_get(call.parameters, "(ii)", &alert, &button);
  answer_status(call, hooks->PressAlertButton(alert, button));
}

void open_files(const Call& call) {
  GVariant* uris = g_variant_get_child_value(call.parameters, 0);
  BMessage message(B_REFS_RECEIVED);
  refs_for_uris(uris, &message);
  g_variant_unref(uris);
  // Nothing to open is nothing to deliver: RefsReceived only ever sees references.
  status_t status = message.HasField("refs") ? call.app->PostMessage(&message) : B_OK;
  if (status != B_OK) {
    bus::return_status(call.invocation, status, "open request not delivered");
    return;
  }
  g_dbus_method_invocation_return_value(call.invocation, nullptr);
}

// What an application serves on its object: each method with the arguments it takes and
// gives ("TYPE NAME, ..."), and its handler. The introspection data is made from this table,
// so what the bus is told and what is served are one list.
struct Method {
  const char* interface;
  const char* name;
  const char* takes;
  const char* gives;
  void (*serve)(const Call& call);
};

constexpr Method kMethods[] = {
    {bus::kPlatformInterface, "Deliver", "ay message", "", deliver},
    {bus::kPlatformInterface, "LaunchFlags", "", "u flags", launch_flags},
    {bus::kPlatformInterface, "Describe", "", "s text", describe},
    {bus::kPlatformInterface, "PostToWindow", "i index, ay message", "", post_to_window},
    {bus::kPlatformInterface, "PressAlertButton", "i alert, i button", "", press_alert_button},
    // Activate and actions have nothing to do here.
    {bus::kApplicationInterface, "Activate", "a{sv} platform_data", "", return_nothing},
    {bus::kApplicationInterface, "Open", "as uris, a{sv} platform_data", "", open_files},
    {bus::kApplicationInterface, "ActivateAction",
     "s action_name, av parameter, a{sv} platform_data", "", return_nothing},
};

void append_args(std::string& xml, std::string_view args, const char* direction) {
  while (!args.empty()) {
    const size_t end = std::min(args.find(", "), args.size());
    const std::string_view arg = args.substr(0, end);
    const size_t blank = arg.find(' ');
    xml += "<arg type=\"";
    xml += arg.substr(0, blank);
    xml += "\" name=\"";
    xml += arg.substr(blank + 1);
    xml += "\" direction=\"";
    xml += direction;
    xml += "\"/>";
    args.remove_prefix(std::min(end + 2, args.size()));
  }
}

// The introspection data of kMethods, each interface once, in the order of the table.
std::string introspection() {
  std::vector<std::string_view> interfaces;
  for (const Method& method : kMethods) {
    if (std::find(interfaces.begin(), interfaces.end(), method.interface) == interfaces.end())
      interfaces.push_back(method.interface);
  }
  std::string xml = "<node>";
  for (const std::string_view interface : interfaces) {
    xml += "<interface name=\"";
    xml += interface;
    xml += "\">";
    for (const Method& method : kMethods) {
      if (method.interface != interface) continue;
      xml += "<method name=\"";
      xml += method.name;
      xml += "\">";
      append_args(xml, method.takes, "in");
      append_args(xml, method.gives, "out");
      xml += "</method>";
    }
    xml += "</interface>";
  }
  xml += "</node>";
  return xml;
}

void handle_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar* interface,
                 const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                 gpointer) {
  if (!bus::SessionBus::Get().CallerAllowed(sender)) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied",
                                               "caller runs as another user");
    return;
  }
  BApplication* app = current_app();
  if (app == nullptr) {
    bus::return_status(invocation, B_NO_INIT, "the application has ended");
    return;
  }
  for (const Method& served : kMethods) {
    if (strcmp(interface, served.interface) == 0 && strcmp(method, served.name) == 0) {
      served.serve(Call{app, method, parameters, invocation});
      return;
    }
  }
  // The bus refuses methods the introspection data does not name; none gets here.
  bus::return_status(invocation, B_BAD_VALUE, method);
}

const GDBusInterfaceVTable kVTable = {handle_call, nullptr, nullptr, {}};

bool export_objects(GDBusConnection* connection, const std::string& path,
                    std::vector<guint>* ids) {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection().c_str(), nullptr);
  bool ok = true;
  bus::SessionBus::Get().RunOnBusThread([&] {
    for (GDBusInterfaceInfo** info = node->interfaces; *info != nullptr; ++info) {
      GError* error = nullptr;
      guint id = g_dbus_connection_register_object(connection, path.c_str(), *info, &kVTable,
                                                   nullptr, nullptr, &error);
      if (id == 0) {
        diag("cannot serve %s: %s", path.c_str(), error->message);
        g_error_free(error);
        ok = false;
      } else {
        ids->push_back(id);
      }
    }
  });
  return ok;
}

// DBUS_NAME_FLAG_DO_NOT_QUEUE, as G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE: a start that loses
// the race knows at once, and the winner stays the owner until it ends.
enum class Claim { kOwner, kTaken, kFailed };

Claim claim_name(const std::string& name) {
  GError* error = nullptr;
  GVariant* reply = bus::SessionBus::Get().CallDaemon(
      "RequestName", g_variant_new("(su)", name.c_str(), 0x4u), G_VARIANT_TYPE("(u)"), &error);
  if (reply == nullptr) {
    diag("cannot own %s: %s", name.c_str(), error->message);
    g_error_free(error);
    return Claim::kFailed;
  }
  guint32 result = 0;
  g_variant_get(reply, "(u)", &result);
  g_variant_unref(reply);
  return result == 1 || result == 4 ? Claim::kOwner : Claim::kTaken;
}

// Calls `method` on the instance `owner`; false, said on stderr unless it has gone, when
// the call did not get through.
bool call_owner(GDBusConnection* connection, const std::string& owner, const std::string& path,
                const char* interface, const char* method, GVariant* parameters) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(connection, owner.c_str(), path.c_str(),
                                                interface, method, parameters, nullptr,
                                                G_DBUS_CALL_FLAGS_NO_AUTO_START, G_MAXINT,
                                                nullptr, &error);
  if (reply != nullptr) {
    g_variant_unref(reply);
    return true;
  }
  if (bus::status_from_gerror(error) != B_BAD_HANDLER)
    diag("the running instance did not take the start: %s", error->message);
  g_error_free(error);
  return false;
}

// Hands what this start came with (its arguments, its first message) to the instance
// owning `name`; false unless it took them. Gone, ending, or refusing: never report a
// hand-over that did not happen. An instance that is ending releases the name, and the
// next claim wins it.
bool forward_to_owner(GDBusConnection* connection, const std::string& name, int argc,
                      char** argv, const BMessage* first) {
  std::string owner = bus::SessionBus::Get().NameOwner(name);
  if (owner.empty()) return false;
  std::string path = bus::object_path_for_bus_name(name);
  if (argc <= 1 && first == nullptr)
    return call_owner(connection, owner, path, bus::kApplicationInterface, "Activate",
                      g_variant_new("(@a{sv})",
                                    g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)));
  auto deliver = [&](const BMessage& message) {
    return call_owner(connection, owner, path, bus::kPlatformInterface, "Deliver",
                      g_variant_new("(@ay)", bus::message_bytes(message)));
  };
  if (argc > 1 && !deliver(argv_message(argc, argv))) return false;
  return first == nullptr || deliver(*first);
}

// The first message a launch left for this process, if it did; the file goes either way.
std::optional<BMessage> take_first_message() {
  const char* variable = getenv(kFirstMessageVariable);
  if (variable == nullptr || variable[0] == '\0') return std::nullopt;
  const std::string path = variable;
  // Not for this process's own children.
  unsetenv(kFirstMessageVariable);
  gchar* data = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  const bool read = g_file_get_contents(path.c_str(), &data, &size, &error);
  unlink(path.c_str());
  std::optional<BMessage> message;
  if (!read) {
    diag("the first message is lost: %s", error->message);
    g_error_free(error);
    return message;
  }
  message.emplace();
  if (message->Unflatten(data, static_cast<ssize_t>(size)) != B_OK) {
    diag("the first message in %s is damaged; ignored", path.c_str());
    message.reset();
  }
  g_free(data);
  return message;
}

}  // namespace

BMessage argv_message(int argc, char** argv) {
  BMessage message(B_ARGV_RECEIVED);
  for (int i = 0; i < argc; ++i) message.AddString("argv", argv[i]);
  message.AddInt32("argc", argc);
  char* cwd = getcwd(nullptr, 0);
  if (cwd != nullptr) message.AddString("cwd", cwd);
  free(cwd);
  return message;
}

status_t app_session_start(BApplication* app, const char* signature, int argc, char** argv) {
  std::string name;
  if (signature == nullptr || bus::bus_name_for_signature(signature, &name) != B_OK)
    return B_BAD_VALUE;

  const AppResources* resources = app_resources();
  uint32 flags = B_MULTIPLE_LAUNCH;
  if (resources != nullptr) {
    if (g_ascii_strcasecmp(resources->signature.c_str(), signature) != 0) {
      diag("the signature \"%s\" differs from the resources' \"%s\"", signature,
           resources->signature.c_str());
      resources = nullptr;
    } else if (resources->has_flags) {
      flags = resources->flags;
    }
  }
  const bool single = (flags & B_LAUNCH_MASK) != B_MULTIPLE_LAUNCH;
  // Taken before the bus thread starts: it changes the environment.
  std::optional<BMessage> first = take_first_message();
  // Queued now, it waits behind what Run puts first, as a message over the bus would.
  auto keep_first = [&] {
    if (first) app->PostMessage(&*first);
  };

  {
    std::lock_guard<std::mutex> lock(session().mutex);
    session().app = app;
    session().bus_name = name;
    session().signature = signature;
    session().flags = flags;
  }
  GDBusConnection* connection = bus::SessionBus::Get().Connection();
  if (connection == nullptr) {
    // The record of which program serves the signature is still what launches use.
    bus::register_application(name, signature, resources);
    keep_first();
    return B_OK;
  }
  // The session bus ends with the session: so does the application, as if asked to quit,
  // rather than live on where nobody can reach it.
  static const gulong closed_handler = g_signal_connect(
      connection, "closed", G_CALLBACK(+[](GDBusConnection*, gboolean, GError*, gpointer) {
        BApplication* running = current_app();
        if (running == nullptr) return;
        diag("the session bus has gone: quitting");
        running->PostMessage(B_QUIT_REQUESTED);
      }),
      nullptr);
  (void)closed_handler;

  std::vector<guint> ids;
  const bool exported = export_objects(connection, bus::object_path_for_bus_name(name), &ids);
  {
    // Even a half-done export is taken back when the application stops.
    std::lock_guard<std::mutex> lock(session().mutex);
    session().registrations = ids;
  }
  if (!exported) {
    keep_first();
    return B_ERROR;
  }

  // Among simultaneous starts one owns the name; the others hand over to it. An owner
  // that ends in between lets the next attempt win.
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (attempt > 0) g_usleep(10000 * attempt);
    Claim claim = claim_name(name);
    if (claim == Claim::kFailed) break;
    if (claim == Claim::kOwner) {
      {
        std::lock_guard<std::mutex> lock(session().mutex);
        session().owner = true;
      }
      bus::register_application(name, signature, resources);
      keep_first();
      return B_OK;
    }
    if (!single) {
      keep_first();
      return B_OK;  // another instance answers to the signature
    }
    if (forward_to_owner(connection, name, argc, argv, first ? &*first : nullptr)) {
      fflush(stdout);
      fflush(stderr);
      _exit(0);
    }
  }
  // Running without the name beats losing what this start was asked to do.
  diag("neither owns nor reaches the instance of %s; running on its own", signature);
  keep_first();
  return B_ERROR;
}

void app_session_notify(const std::string& summary, const std::string& body) {
  std::string name;
  std::string signature;
  {
    std::lock_guard<std::mutex> lock(session().mutex);
    if (session().app == nullptr) return;
    name = session().bus_name;
    signature = session().signature;
  }
  const AppResources* resources = app_resources();
  if (resources != nullptr && g_ascii_strcasecmp(resources->signature.c_str(), signature.c_str()) != 0)
    resources = nullptr;
  // The icon and the desktop entry are named after the bus name, as registration wrote them.
  bus::notify({bus::application_name(signature.c_str(), resources), name, name, summary, body});
}

void app_session_stop() {
  std::vector<guint> ids;
  std::string name;
  bool owner = false;
  {
    std::lock_guard<std::mutex> lock(session().mutex);
    if (session().app == nullptr) return;  // never started, or stopped already
    session().app = nullptr;
    ids.swap(session().registrations);
    name = session().bus_name;
    owner = session().owner;
    session().owner = false;
  }
  GDBusConnection* connection = bus::SessionBus::Get().Connection();
  if (connection == nullptr) return;
  // On the bus thread, so no call is being served once this returns.
  bus::SessionBus::Get().RunOnBusThread([&] {
    for (guint id : ids) g_dbus_connection_unregister_object(connection, id);
  });
  if (owner) {
    GVariant* reply = bus::SessionBus::Get().CallDaemon(
        "ReleaseName", g_variant_new("(s)", name.c_str()), nullptr);
    if (reply != nullptr) g_variant_unref(reply);
  }
}

}  // namespace platform
