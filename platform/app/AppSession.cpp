#include "app/AppSession.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <optional>

#include "AppResources.h"
#include "Application.h"
#include "Message.h"
#include "Roster.h"
#include "app/FirstMessage.h"
#include "app/bus/AppObject.h"
#include "app/bus/Interfaces.h"
#include "app/bus/Notifications.h"
#include "app/bus/Registration.h"
#include "app/bus/SessionBus.h"
#include "support/BusName.h"
#include "support/Diagnostics.h"

namespace platform {

namespace {

// What the application is known by on the bus; the served object keeps the rest.
struct Session {
  std::mutex mutex;
  std::string bus_name;
  std::string app_name;  // what the desktop shows it as, from the resources the start read
  bool owner = false;
};

Session& session() {
  static Session* s = new Session();
  return *s;
}

BApplication* current_app() { return bus::AppObject::Get().App(); }

// DBUS_NAME_FLAG_DO_NOT_QUEUE, as G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE: a start that loses
// the race knows at once, and the winner stays the owner until it ends.
enum class Claim { kOwner, kTaken, kFailed };

Claim claim_name(const std::string& name) {
  GError* error = nullptr;
  GVariant* reply = bus::SessionBus::Get().CallDaemon(
      bus::kRequestNameMethod, g_variant_new("(su)", name.c_str(), bus::kNameDoNotQueue),
      G_VARIANT_TYPE("(u)"), &error);
  if (reply == nullptr) {
    diag("cannot own %s: %s", name.c_str(), error->message);
    g_error_free(error);
    return Claim::kFailed;
  }
  guint32 result = 0;
  g_variant_get(reply, "(u)", &result);
  g_variant_unref(reply);
  return result == bus::kNamePrimaryOwner || result == bus::kNameAlreadyOwner ? Claim::kOwner
                                                                              : Claim::kTaken;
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
    return call_owner(connection, owner, path, bus::kApplicationInterface, bus::kActivateMethod,
                      g_variant_new("(@a{sv})",
                                    g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)));
  auto deliver = [&](const BMessage& message) {
    return call_owner(connection, owner, path, bus::kPlatformInterface, bus::kDeliverMethod,
                      g_variant_new("(@ay)", bus::message_bytes(message)));
  };
  if (argc > 1 && !deliver(argv_message(argc, argv))) return false;
  return first == nullptr || deliver(*first);
}

// The resources when they are this application's, else null (said on stderr when they
// name another signature).
const AppResources* resources_of(const char* signature) {
  const AppResources* resources = app_resources();
  if (resources != nullptr && g_ascii_strcasecmp(resources->signature.c_str(), signature) != 0) {
    diag("the signature \"%s\" differs from the resources' \"%s\"", signature,
         resources->signature.c_str());
    return nullptr;
  }
  return resources;
}

// The session bus ends with the session: so does the application, as if asked to quit,
// rather than live on where nobody can reach it.
void quit_when_bus_closes(GDBusConnection* connection) {
  static const gulong closed_handler = g_signal_connect(
      connection, "closed", G_CALLBACK(+[](GDBusConnection*, gboolean, GError*, gpointer) {
        BApplication* running = current_app();
        if (running == nullptr) return;
        diag("the session bus has gone: quitting");
        running->PostMessage(B_QUIT_REQUESTED);
      }),
      nullptr);
  (void)closed_handler;
}

// How a start ends up beside the others: owning the name, running as one of several,
// having handed what it came with to the owner, or on its own when neither worked.
enum class Start { kOwner, kBeside, kHandedOver, kAlone };

// Among simultaneous starts one owns the name; the others hand over to it, or, when the
// application is not single-launch, run beside it. An owner that ends in between lets the
// next attempt win.
Start own_or_hand_over(GDBusConnection* connection, const std::string& name, bool single,
                       int argc, char** argv, const BMessage* first) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (attempt > 0) g_usleep(10000 * attempt);
    Claim claim = claim_name(name);
    if (claim == Claim::kFailed) break;
    if (claim == Claim::kOwner) {
      std::lock_guard<std::mutex> lock(session().mutex);
      session().owner = true;
      return Start::kOwner;
    }
    if (!single) return Start::kBeside;
    if (forward_to_owner(connection, name, argc, argv, first)) return Start::kHandedOver;
  }
  return Start::kAlone;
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
  const AppResources* resources = resources_of(signature);
  const uint32 flags = resources != nullptr && resources->has_flags ? resources->flags
                                                                    : B_MULTIPLE_LAUNCH;
  // Taken before the bus thread starts: it changes the environment.
  std::optional<BMessage> first = take_first_message();
  // Queued now, it waits behind what Run puts first, as a message over the bus would.
  auto keep_first = [&](status_t status) {
    if (first) app->PostMessage(&*first);
    return status;
  };

  bus::AppObject::Get().Attach(app, flags);
  {
    std::lock_guard<std::mutex> lock(session().mutex);
    session().bus_name = name;
    session().app_name = bus::application_name(signature, resources);
  }
  GDBusConnection* connection = bus::SessionBus::Get().Connection();
  if (connection == nullptr) {
    // The record of which program serves the signature is still what launches use.
    bus::register_application(name, signature, resources);
    return keep_first(B_OK);
  }
  quit_when_bus_closes(connection);
  if (!bus::AppObject::Get().Export(connection, bus::object_path_for_bus_name(name)))
    return keep_first(B_ERROR);

  switch (own_or_hand_over(connection, name, (flags & B_LAUNCH_MASK) != B_MULTIPLE_LAUNCH,
                           argc, argv, first ? &*first : nullptr)) {
    case Start::kOwner:
      bus::register_application(name, signature, resources);
      return keep_first(B_OK);
    case Start::kBeside:
      return keep_first(B_OK);  // another instance answers to the signature
    case Start::kHandedOver:
      fflush(stdout);
      fflush(stderr);
      _exit(0);
    case Start::kAlone:
      break;
  }
  // Running without the name beats losing what this start was asked to do.
  diag("neither owns nor reaches the instance of %s; running on its own", signature);
  return keep_first(B_ERROR);
}

void app_session_notify(const std::string& summary, const std::string& body,
                        std::vector<bus::NotificationAction> actions) {
  if (current_app() == nullptr) return;
  std::string name;
  std::string app_name;
  {
    std::lock_guard<std::mutex> lock(session().mutex);
    name = session().bus_name;
    app_name = session().app_name;
  }
  // The icon and the desktop entry are named after the bus name, as registration wrote them.
  bus::notify({app_name, name, name, summary, body, std::move(actions)});
}

void app_session_stop() {
  if (!bus::AppObject::Get().Withdraw()) return;  // never started, or stopped already
  std::string name;
  bool owner = false;
  {
    std::lock_guard<std::mutex> lock(session().mutex);
    name = session().bus_name;
    owner = session().owner;
    session().owner = false;
  }
  if (owner) {
    GVariant* reply = bus::SessionBus::Get().CallDaemon(
        bus::kReleaseNameMethod, g_variant_new("(s)", name.c_str()), nullptr);
    if (reply != nullptr) g_variant_unref(reply);
  }
}

}  // namespace platform
