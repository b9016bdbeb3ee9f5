/*
 * Serves the running application on the session bus: a call has its sender checked, then the
 * matching row of kMethods passes it to a handler that answers it. Attach gives calls an
 * application to reach, Export registers the interfaces on the bus thread, and Withdraw undoes
 * both. Handlers turn the arguments into messages posted to the application or into calls on the
 * scripting hooks. The application pointer, flags and registration ids share one mutex, which is
 * not held while the bus thread is being waited for.
 */
#include "app/bus/AppObject.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "Application.h"
#include "Errors.h"
#include "Message.h"
#include "app/AppActions.h"
#include "app/ScriptingHooks.h"
#include "app/bus/Interfaces.h"
#include "app/bus/SessionBus.h"
#include "storage/LocalEntries.h"
#include "support/Diagnostics.h"

namespace platform::bus {

namespace {

// The array data is borrowed from `bytes`, so callers release the variant only after this returns.
// An element size of 1 makes `size` a byte count.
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
    // A URI that gives no reference is skipped and its reason dropped, so one bad name does not
    // stop the others from opening.
    if (storage_path::ref_for_uri(uri, &ref, &why) == B_OK) message->AddRef("refs", &ref);
  }
}

// One call to the application's object, as the method's handler gets it.
struct Call {
  // All four pointers are borrowed for the length of the call. A handler must answer `invocation`
  // exactly once and leave it alone afterwards, as GDBus takes it back with the answer.
  BApplication* app;
  const char* method;
  GVariant* parameters;
  GDBusMethodInvocation* invocation;
};

void return_nothing(const Call& call) {
  g_dbus_method_invocation_return_value(call.invocation, nullptr);
}

void launch_flags(const Call& call) {
  const guint32 flags = AppObject::Get().Flags();
  g_dbus_method_invocation_return_value(call.invocation, g_variant_new("(u)", flags));
}

void deliver(const Call& call) {
  GVariant* bytes = g_variant_get_child_value(call.parameters, 0);
  BMessage message;
  status_t status = unflatten(bytes, &message);
  g_variant_unref(bytes);
  // Posting only queues the message, so the reply tells the sender that it was accepted, not that
  // it was handled.
  if (status == B_OK) status = call.app->PostMessage(&message);
  if (status != B_OK)
    return_status(call.invocation, status, "message not delivered");
  else
    g_dbus_method_invocation_return_value(call.invocation, nullptr);
}

// The scripting hooks, or null once the call has been answered that there are none.
ScriptingHooks* hooks_for(const Call& call) {
  // On null the error reply has already gone out, so a handler must simply return; answering again
  // would use a finished invocation.
  ScriptingHooks* hooks = scripting_hooks();
  if (hooks == nullptr) return_status(call.invocation, B_NO_INIT, "no windows");
  return hooks;
}

void answer_status(const Call& call, status_t status) {
  if (status != B_OK)
    return_status(call.invocation, status, call.method);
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
  // "@ay" hands over a new reference to the byte array, which is why it is released below once the
  // message has been read from it.
  g_variant_get(call.parameters, "(i@ay)", &index, &bytes);
  BMessage message;
  status_t status = unflatten(bytes, &message);
  g_variant_unref(bytes);
  if (status == B_OK) status = hooks->PostToWindow(index, message);
  answer_status(call, status);
}

void drop_on_window(const Call& call) {
  ScriptingHooks* hooks = hooks_for(call);
  if (hooks == nullptr) return;
  gint32 index = 0;
  gchar** list = nullptr;
  // File names are bytes, not text: a name that is no UTF-8 must reach the window too.
  g_variant_get(call.parameters, "(i^aay)", &index, &list);
  std::vector<std::string> paths;
  // An empty array leaves `paths` empty and is still passed on; the hook's status decides the
  // answer.
  for (gchar** path = list; path != nullptr && *path != nullptr; ++path) paths.emplace_back(*path);
  g_strfreev(list);
  answer_status(call, hooks->DropOnWindow(index, paths));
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
  // Order matters: the references are built while `uris` still owns the strings they are read
  // from.
  refs_for_uris(uris, &message);
  g_variant_unref(uris);
  // Nothing to open is nothing to deliver: RefsReceived only ever sees references.
  status_t status = message.HasField("refs") ? call.app->PostMessage(&message) : B_OK;
  if (status != B_OK) {
    return_status(call.invocation, status, "open request not delivered");
    return;
  }
  g_dbus_method_invocation_return_value(call.invocation, nullptr);
}

// A desktop entry's action: carried out by the part of the layer that offers it.
void activate_action(const Call& call) {
  const char* name = nullptr;
  // "&s" borrows the name from the parameters, so it is not freed here. The action's own
  // parameters and the platform data are not read.
  g_variant_get_child(call.parameters, 0, "&s", &name);
  activate_app_action(name);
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
  // Runs with arguments GDBus has already checked against `takes`, so handlers unpack them without
  // testing their types.
  void (*serve)(const Call& call);
};

// A new row is both announced and served. Its `gives` must match the tuple the handler returns, as
// "u flags" matches "(u)", and its `takes` the format the handler unpacks.
constexpr Method kMethods[] = {
    {kPlatformInterface, kDeliverMethod, "ay message", "", deliver},
    {kPlatformInterface, kLaunchFlagsMethod, "", "u flags", launch_flags},
    {kPlatformInterface, kDescribeMethod, "", "s text", describe},
    {kPlatformInterface, kPostToWindowMethod, "i index, ay message", "", post_to_window},
    {kPlatformInterface, kDropOnWindowMethod, "i index, aay paths", "", drop_on_window},
    {kPlatformInterface, kPressAlertButtonMethod, "i alert, i button", "", press_alert_button},
    // Activate has nothing to do here.
    {kApplicationInterface, kActivateMethod, "a{sv} platform_data", "", return_nothing},
    {kApplicationInterface, kOpenMethod, "as uris, a{sv} platform_data", "", open_files},
    {kApplicationInterface, kActivateActionMethod,
     "s action_name, av parameter, a{sv} platform_data", "", activate_action},
};

// "i index, ay message" is cut at 7 into type "i" and name "index"; removing 9 characters leaves
// "ay message". No separator is found there, so the end is clamped to its size, 10, and the prefix
// to remove from 12 to 10, which ends the loop.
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
    // Comparing as string views matches the text rather than the pointer, so rows naming the same
    // interface share one element.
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
  // Comes before anything else, so a refused caller learns nothing about the application's state.
  if (!SessionBus::Get().CallerAllowed(sender)) {
    g_dbus_method_invocation_return_dbus_error(invocation, kAccessDeniedError,
                                               "caller runs as another user");
    return;
  }
  // Null between Withdraw's detaching and its unregistering, when a call can still arrive; it then
  // gets an error instead of an application that is going away.
  BApplication* app = AppObject::Get().App();
  if (app == nullptr) {
    return_status(invocation, B_NO_INIT, "the application has ended");
    return;
  }
  for (const Method& served : kMethods) {
    if (strcmp(interface, served.interface) == 0 && strcmp(method, served.name) == 0) {
      served.serve(Call{app, method, parameters, invocation});
      return;
    }
  }
  // The bus refuses methods the introspection data does not name; none gets here.
  return_status(invocation, B_BAD_VALUE, method);
}

// Only method calls are handled: the introspection data declares no properties, so the getter and
// setter stay null.
const GDBusInterfaceVTable kVTable = {handle_call, nullptr, nullptr, {}};

}  // namespace

AppObject& AppObject::Get() {
  // Never destroyed: the bus thread may still look at it while the process exits.
  static AppObject* object = new AppObject();
  return *object;
}

void AppObject::Attach(BApplication* app, uint32 flags) {
  // Both values change under one lock, so neither can be read half-written.
  std::lock_guard<std::mutex> lock(mutex_);
  app_ = app;
  flags_ = flags;
}

BApplication* AppObject::App() {
  std::lock_guard<std::mutex> lock(mutex_);
  return app_;
}

uint32 AppObject::Flags() {
  std::lock_guard<std::mutex> lock(mutex_);
  return flags_;
}

bool AppObject::Export(GDBusConnection* connection, const std::string& path) {
  // Built once and kept for the life of the process, since the method table is constant.
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection().c_str(), nullptr);
  std::vector<guint> ids;
  bool ok = true;
  // GDBus delivers calls to the context of the thread that registers the object, so registering
  // here puts the handlers on the bus thread. The lambda writes to locals by reference and they
  // are read right after, so it must have finished by then.
  SessionBus::Get().RunOnBusThread([&] {
    for (GDBusInterfaceInfo** info = node->interfaces; *info != nullptr; ++info) {
      GError* error = nullptr;
      guint id = g_dbus_connection_register_object(connection, path.c_str(), *info, &kVTable,
                                                   nullptr, nullptr, &error);
      // Zero is GDBus's mark of failure. The loop goes on, so the remaining interfaces are still
      // served and their ids kept for Withdraw.
      if (id == 0) {
        diag("cannot serve %s: %s", path.c_str(), error->message);
        g_error_free(error);
        ok = false;
      } else {
        ids.push_back(id);
      }
    }
  });
  // Locked only after the bus thread's work: a handler running there takes the same mutex through
  // App(), and waiting for it with the lock held could deadlock.
  std::lock_guard<std::mutex> lock(mutex_);
  registrations_ = ids;
  return ok;
}

bool AppObject::Withdraw() {
  std::vector<guint> ids;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Clearing the pointer and taking the ids in one locked step lets only one of two competing
    // callers unregister them; the other gets false.
    if (app_ == nullptr) return false;
    app_ = nullptr;
    ids.swap(registrations_);
  }
  GDBusConnection* connection = SessionBus::Get().Connection();
  if (connection == nullptr) return true;
  // The lock is already released, so a call in progress can finish reading the state before the
  // bus thread gets to this.
  SessionBus::Get().RunOnBusThread([&] {
    for (guint id : ids) g_dbus_connection_unregister_object(connection, id);
  });
  return true;
}

}  // namespace platform::bus
