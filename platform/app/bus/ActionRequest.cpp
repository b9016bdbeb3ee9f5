#include "app/bus/ActionRequest.h"

#include <chrono>

#include "Errors.h"
#include "Roster.h"
#include "app/bus/SessionBus.h"
#include "support/BusName.h"

namespace platform::bus {

namespace {

// How long a start may take to claim its name: a cold start of the whole desktop session
// can be slow, and nothing else is waiting on this.
constexpr auto kStartLimit = std::chrono::seconds(30);

}  // namespace

status_t request_action(const char* signature, const std::string& action, std::string* why) {
  std::string name;
  if (signature == nullptr || bus_name_for_signature(signature, &name) != B_OK) {
    *why = "no application signature";
    return B_BAD_VALUE;
  }
  GDBusConnection* connection = SessionBus::Get().Connection();
  if (connection == nullptr) {
    *why = "there is no session bus to reach the application on";
    return B_ERROR;
  }
  std::string owner = SessionBus::Get().NameOwner(name);
  if (owner.empty()) {
    status_t status = be_roster->Launch(signature);
    if (status != B_OK && status != B_ALREADY_RUNNING) {
      *why = "it cannot be started: " + status_text(status);
      return status;
    }
    // A start by hand claims the name once its application object is built.
    const auto limit = std::chrono::steady_clock::now() + kStartLimit;
    while ((owner = SessionBus::Get().NameOwner(name)).empty()) {
      if (std::chrono::steady_clock::now() > limit) {
        *why = "it was started but did not come onto the session bus";
        return B_TIMED_OUT;
      }
      g_usleep(20000);
    }
  }
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      connection, owner.c_str(), object_path_for_bus_name(name).c_str(), kApplicationInterface,
      kActivateActionMethod,
      g_variant_new("(s@av@a{sv})", action.c_str(), g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0),
                    g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
      nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, &error);
  return call_status(reply, error, why);
}

}  // namespace platform::bus
