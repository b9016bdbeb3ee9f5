/*
 * Keeps one connection to the user's session bus, with a detached thread running the GLib context
 * that serves it, and translates bus errors into status_t codes. The first Connection call picks
 * an address and connects on that thread; later calls return the stored result. CallDaemon builds
 * on Connection, and the owner, caller and config queries build on CallDaemon, while
 * deliver_message uses the connection directly. return_status puts the numeric code at the front
 * of the error text, where status_from_gerror reads it back on the calling side.
 */
#include "app/bus/SessionBus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "Errors.h"
#include "Message.h"
#include "support/Diagnostics.h"

namespace platform::bus {

namespace {

// Only an address we were given, or the standard per-user socket: GLib's own lookup would
// autolaunch a private daemon, which is not the user's session.
std::string session_address() {
  // A program the daemon started answers on the bus that started it.
  const char* starter = getenv("DBUS_STARTER_ADDRESS");
  const char* starter_type = getenv("DBUS_STARTER_BUS_TYPE");
  // The type is checked because a program started by the system bus also gets a starter address.
  if (starter != nullptr && starter[0] != '\0' && g_strcmp0(starter_type, "session") == 0)
    return starter;
  const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && address[0] != '\0') return address;
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] != '\0') {
    std::string socket = std::string(runtime) + "/bus";
    struct stat st;
    // Without a socket there the result is empty, and Connection then reports no bus instead of
    // trying to connect.
    if (stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return "unix:path=" + socket;
  }
  return {};
}

}  // namespace

SessionBus& SessionBus::Get() {
  // Lives until the process ends: the bus thread may be serving a call at exit.
  static SessionBus* bus = new SessionBus();
  return *bus;
}

SessionBus::SessionBus() {
  context_ = g_main_context_new();
  GMainContext* context = context_;
  // The thread takes the context pointer by value, so it never touches the object still being
  // constructed. Work attached before the loop starts waits in the context.
  std::thread([context] {
    g_main_context_push_thread_default(context);
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    g_main_loop_run(loop);
  }).detach();
}

GDBusConnection* SessionBus::Connection() {
  static std::once_flag once;
  // A failed attempt counts as well: connection_ stays null for the rest of the process, even if a
  // bus appears later.
  std::call_once(once, [this] {
    std::string address = session_address();
    GError* error = nullptr;
    if (!address.empty()) {
      // Made on the bus thread: the connection's own signals ("closed") come in the
      // context current at its creation, and that one always runs.
      RunOnBusThread([&] {
        // The message bus flag makes GLib say Hello to the daemon, which gives the connection its
        // unique name.
        connection_ = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
      });
    }
    if (connection_ == nullptr) {
      diag("no session bus (%s): messengers by signature are invalid, launches start "
           "programs directly, single launch is not enforced",
           error != nullptr ? error->message : "DBUS_SESSION_BUS_ADDRESS is not set");
      if (error != nullptr) g_error_free(error);
      return;
    }
    // With exit-on-close set, GLib would end the process when the bus goes away.
    g_dbus_connection_set_exit_on_close(connection_, FALSE);
  });
  return connection_;
}

void SessionBus::RunOnBusThread(const std::function<void()>& work) {
  // Waiting on the bus thread would block the very loop that has to run the job, so the work runs
  // in place.
  if (g_main_context_is_owner(context_)) {
    work();
    return;
  }
  // The job sits in this stack frame and the source holds only its address, so this function must
  // not return before `done` is set.
  struct Job {
    const std::function<void()>* work;
    std::promise<void> done;
  } job{&work, {}};
  std::future<void> done = job.done.get_future();
  GSource* source = g_idle_source_new();
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        auto* job = static_cast<Job*>(data);
        (*job->work)();
        job->done.set_value();
        return G_SOURCE_REMOVE;
      },
      &job, nullptr);
  g_source_attach(source, context_);
  // The context holds its own reference from the attach until the callback returns
  // G_SOURCE_REMOVE.
  g_source_unref(source);
  done.wait();
}

void SessionBus::PostToBusThread(std::function<void()> work) {
  // The caller does not wait, so the work is moved to the heap; the source's destroy notify
  // deletes it. Even on the bus thread it is queued, not run in place.
  auto* job = new std::function<void()>(std::move(work));
  GSource* source = g_idle_source_new();
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, context_);
  g_source_unref(source);
}

GVariant* SessionBus::CallDaemon(const char* method, GVariant* parameters,
                                 const GVariantType* reply_type, GError** error) {
  GDBusConnection* connection = Connection();
  if (connection == nullptr) {
    // A call would have consumed the floating parameters; here they are sunk and released instead,
    // so callers need no cleanup on either path.
    if (parameters != nullptr) g_variant_unref(g_variant_ref_sink(parameters));
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_CONNECTED, "no session bus");
    return nullptr;
  }
  return g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", method, parameters, reply_type,
                                     G_DBUS_CALL_FLAGS_NONE, -1, nullptr, error);
}

std::string SessionBus::NameOwner(const std::string& name) {
  GVariant* reply =
      CallDaemon("GetNameOwner", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(s)"));
  if (reply == nullptr) return {};
  const char* owner = nullptr;
  g_variant_get(reply, "(&s)", &owner);
  // "&s" borrows the text from the reply, so it is copied before the reply is released.
  std::string result = owner;
  g_variant_unref(reply);
  return result;
}

bool SessionBus::CallerAllowed(const char* sender) {
  // Unique names are never reused on a bus, so one answer per caller is enough.
  static std::mutex mutex;
  static std::set<std::string> allowed;
  if (sender == nullptr) return false;
  {
    // The lock is dropped before the bus call so that a slow daemon does not hold up other
    // callers. Two threads may then ask about the same sender; the set keeps one entry.
    std::lock_guard<std::mutex> lock(mutex);
    if (allowed.count(sender) != 0) return true;
  }
  GVariant* reply = CallDaemon("GetConnectionCredentials", g_variant_new("(s)", sender),
                               G_VARIANT_TYPE("(a{sv})"));
  if (reply == nullptr) return false;
  GVariant* credentials = g_variant_get_child_value(reply, 0);
  guint32 uid = 0;
  bool known = g_variant_lookup(credentials, "UnixUserID", "u", &uid);
  g_variant_unref(credentials);
  g_variant_unref(reply);
  // Refusals and failed queries are not remembered, so such a sender is asked about again next
  // time.
  if (!known || uid != getuid()) return false;
  std::lock_guard<std::mutex> lock(mutex);
  allowed.insert(sender);
  return true;
}

void SessionBus::ReloadConfig() {
  GVariant* reply = CallDaemon("ReloadConfig", nullptr, nullptr);
  if (reply != nullptr) g_variant_unref(reply);
}

status_t status_from_gerror(const GError* error) {
  if (error == nullptr) return B_OK;
  if (g_dbus_error_is_remote_error(error)) {
    gchar* name = g_dbus_error_get_remote_error(error);
    bool ours = g_strcmp0(name, kStatusError) == 0;
    g_free(name);
    if (ours) {
      // The message starts with the code: "GDBus.Error:NAME: <code> <text>".
      const char* text = strstr(error->message, kStatusError);
      if (text != nullptr) {
        // For "GDBus.Error:NAME: -5 text" this skips NAME and its colon; strtol skips the space
        // and gives -5.
        text += strlen(kStatusError);
        if (*text == ':') ++text;
        char* end = nullptr;
        long code = strtol(text, &end, 10);
        // Only negative codes that fit int32 are taken. A remote 0 ends as B_ERROR, so a failed
        // call is not mistaken for B_OK.
        if (end != text && code < 0 && code >= INT32_MIN) return static_cast<status_t>(code);
      }
      return B_ERROR;
    }
  }
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMED_OUT) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY))
    return B_TIMED_OUT;
  if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED))
    return B_BAD_HANDLER;
  if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED))
    return B_PERMISSION_DENIED;
  if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE))
    return B_BAD_HANDLER;
  return B_ERROR;
}

void return_status(GDBusMethodInvocation* invocation, status_t status, const char* what) {
  g_dbus_method_invocation_return_dbus_error(
      invocation, kStatusError,
      (std::to_string(status) + " " + status_text(status) + ": " + what).c_str());
}

int timeout_ms(bigtime_t timeout) {
  if (timeout == B_INFINITE_TIMEOUT || timeout < 0) return G_MAXINT;
  // Rounds up so that a short wait does not become 0: 1 gives 1 ms, 1000 gives 1 and 1001 gives 2.
  bigtime_t ms = (timeout + 999) / 1000;
  return ms >= G_MAXINT ? G_MAXINT : static_cast<int>(ms);
}

GVariant* message_bytes(const BMessage& message) {
  std::vector<uint8> flat = message.Flatten();
  // The bytes are copied into the variant, so `flat` may go out of scope.
  return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, flat.data(), flat.size(), 1);
}

status_t deliver_message(const std::string& destination, const std::string& path,
                         const BMessage& message, GDBusCallFlags flags, int timeout_ms) {
  GDBusConnection* connection = SessionBus::Get().Connection();
  if (connection == nullptr) return B_BAD_HANDLER;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      connection, destination.c_str(), path.c_str(), kPlatformInterface, kDeliverMethod,
      g_variant_new("(@ay)", message_bytes(message)), nullptr, flags, timeout_ms, nullptr,
      &error);
  return call_status(reply, error);
}

status_t call_status(GVariant* reply, GError* error, std::string* why) {
  if (reply != nullptr) {
    g_variant_unref(reply);
    return B_OK;
  }
  // Without a reply, `error` must be set. The status and text are taken from it before it is
  // freed.
  status_t status = status_from_gerror(error);
  if (why != nullptr) *why = error->message;
  g_error_free(error);
  return status;
}

}  // namespace platform::bus
