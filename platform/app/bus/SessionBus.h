// The layer's one connection to the session bus, served by a thread of its own.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

#include "SupportDefs.h"
#include "app/bus/Interfaces.h"

class BMessage;

namespace platform::bus {

class SessionBus {
 public:
  static SessionBus& Get();

  // The connection, or nullptr without a reachable session bus (said once on stderr).
  GDBusConnection* Connection();
  // The bus thread's context: objects registered while it is the thread default are
  // served there, never on the application's or the display's thread.
  GMainContext* Context() const { return context_; }
  // Runs `work` on the bus thread and waits for it: registrations must happen there.
  void RunOnBusThread(const std::function<void()>& work);
  // Runs `work` on the bus thread later and returns at once; replies to the calls it
  // starts come there too.
  void PostToBusThread(std::function<void()> work);

  // Calls `method` of the bus daemon itself: the reply, or nullptr with `error` set.
  GVariant* CallDaemon(const char* method, GVariant* parameters, const GVariantType* reply_type,
                       GError** error = nullptr);
  // The unique name owning `name`, or "" when nobody does (never starts a service).
  std::string NameOwner(const std::string& name);
  bool HasOwner(const std::string& name) { return !NameOwner(name).empty(); }
  // True when `sender` runs as our own user, by the bus's word (never by PID).
  bool CallerAllowed(const char* sender);
  // Makes the daemon read service files written since it started.
  void ReloadConfig();

 private:
  SessionBus();
  GMainContext* context_ = nullptr;
  GDBusConnection* connection_ = nullptr;
};

// A status for a failed call: our own status errors give their code back.
status_t status_from_gerror(const GError* error);
// The status of a call that gave `reply` or `error`; both are released, and on failure
// `why`, when given, gets the error's text.
status_t call_status(GVariant* reply, GError* error, std::string* why = nullptr);
// Answers `invocation` with our status error.
void return_status(GDBusMethodInvocation* invocation, status_t status, const char* what);
// `message` flattened, as the "ay" that Deliver and PostToWindow take (floating).
GVariant* message_bytes(const BMessage& message);
// Hands `message`, flattened, to the loop of the application at `destination`; the reply
// comes once it is queued there.
status_t deliver_message(const std::string& destination, const std::string& path,
                         const BMessage& message, GDBusCallFlags flags, int timeout_ms);
// G_MAXINT for B_INFINITE_TIMEOUT, else microseconds rounded up to milliseconds.
int timeout_ms(bigtime_t timeout);

}  // namespace platform::bus
