#include "Roster.h"

#include <gio/gio.h>
#include <unistd.h>

#include <optional>

#include "AppDefs.h"
#include "Errors.h"
#include "Path.h"
#include "app/BrowserStandIn.h"
#include "app/ChildProcess.h"
#include "app/FirstMessage.h"
#include "support/BusName.h"
#include "app/bus/Opener.h"
#include "app/bus/Registration.h"
#include "app/bus/ServiceTrust.h"
#include "app/bus/SessionBus.h"
#include "support/Browser.h"
#include "support/Diagnostics.h"

namespace {

using platform::bus::SessionBus;

// Deliver on `destination`; auto-start lets the daemon start a registered application.
status_t deliver(const std::string& destination, const std::string& path, const BMessage& message,
                 bool auto_start) {
  return platform::bus::deliver_message(
      destination, path, message,
      auto_start ? G_DBUS_CALL_FLAGS_NONE : G_DBUS_CALL_FLAGS_NO_AUTO_START, -1);
}

// True unless the instance `owner` says it is one of several: a launch then starts another.
bool takes_launches(const std::string& owner, const std::string& path) {
  GVariant* reply = g_dbus_connection_call_sync(
      SessionBus::Get().Connection(), owner.c_str(), path.c_str(),
      platform::bus::kPlatformInterface, platform::bus::kLaunchFlagsMethod, nullptr,
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr);
  if (reply == nullptr) return true;
  guint32 flags = 0;
  g_variant_get(reply, "(u)", &flags);
  g_variant_unref(reply);
  return (flags & B_LAUNCH_MASK) != B_MULTIPLE_LAUNCH;
}

// Starts `argv` without a shell, its standard output to our standard error, with the
// first message (when there is one) named in its environment.
status_t start_program(const std::vector<std::string>& argv, const std::string& first_message,
                       team_id* team, std::string* why) {
  std::vector<std::pair<std::string, std::string>> environment;
  if (!first_message.empty()) environment.emplace_back(platform::kFirstMessageVariable, first_message);
  return platform::spawn_detached(argv, team, why, environment);
}

// argv[1..] of an argument message: what a started process gets on its command line.
std::vector<std::string> arguments_of(const BMessage* message) {
  std::vector<std::string> args;
  if (message == nullptr || message->what != B_ARGV_RECEIVED) return args;
  const char* arg = nullptr;
  for (int32 i = 1; message->FindString("argv", i, &arg) == B_OK; ++i) args.emplace_back(arg);
  return args;
}

}  // namespace

const BRoster* be_roster = [] {
  static BRoster roster;
  return &roster;
}();

BRoster::BRoster() = default;
BRoster::~BRoster() = default;

bool BRoster::IsRunning(const char* signature) const {
  std::string name;
  if (signature == nullptr || platform::bus::bus_name_for_signature(signature, &name) != B_OK)
    return false;
  return SessionBus::Get().HasOwner(name);
}

status_t BRoster::Launch(const char* signature, BMessage* initialMessage, team_id* appTeam) const {
  std::string name;
  if (signature == nullptr || platform::bus::bus_name_for_signature(signature, &name) != B_OK)
    return B_BAD_VALUE;
  if (appTeam != nullptr) *appTeam = -1;
  const std::string path = platform::bus::object_path_for_bus_name(name);
  const BMessage empty(B_ARGV_RECEIVED);
  const BMessage& message = initialMessage != nullptr ? *initialMessage : empty;
  const bool is_browser = g_ascii_strcasecmp(signature, platform::kBrowserSignature) == 0;
  // Asked once: a service file that another user could have planted starts nothing.
  using platform::bus::ServiceStart;
  std::optional<ServiceStart> trust;
  std::string unknown;
  auto service_start = [&] {
    if (!trust) trust = platform::bus::service_start(name, &unknown);
    return *trust;
  };
  // Not for the bus to start: what it would run from is not known.
  bool directly = false;

  if (SessionBus::Get().Connection() != nullptr) {
    std::string owner = SessionBus::Get().NameOwner(name);
    if (!owner.empty() && takes_launches(owner, path)) {
      status_t status = deliver(owner, path, message, false);
      return status == B_OK ? B_ALREADY_RUNNING : status;
    }
    if (owner.empty()) directly = service_start() == ServiceStart::kDirectly;
    if (owner.empty() && service_start() == ServiceStart::kByBus) {
      // D-Bus activation: the daemon starts the registered program and holds the call
      // until it owns the name, so the message is its first.
      status_t status = deliver(name, path, message, true);
      if (status == B_OK) return B_OK;
      // A registered browser that cannot start must not swallow the address.
      if (status != B_BAD_HANDLER && !is_browser) return status;
      if (status != B_BAD_HANDLER) {
        platform::diag("the registered browser did not start (%s): using the default one",
                       status_text(status).c_str());
      }
    }
  }

  // Started by hand: no bus, nothing the daemon can start, one more instance of an
  // application that runs several, or a registered one the daemon is not trusted to start
  // (the browser too then). An argument message becomes the command line; any other waits
  // in a file for the new process.
  std::vector<std::string> argv;
  if ((!is_browser || directly) && service_start() != ServiceStart::kNever)
    argv = platform::bus::service_command(name);
  if (argv.empty() && !is_browser && service_start() == ServiceStart::kNever)
    return B_NOT_ALLOWED;  // the check has said why
  if (argv.empty())
    return is_browser ? platform::hand_to_browser(initialMessage) : B_LAUNCH_FAILED_APP_NOT_FOUND;
  if (directly)
    platform::diag(
        "cannot tell which service files the session bus reads (%s): starting %s directly",
        unknown.c_str(), name.c_str());
  for (std::string& arg : arguments_of(initialMessage)) argv.push_back(std::move(arg));
  std::string first_message;
  if (initialMessage != nullptr && initialMessage->what != B_ARGV_RECEIVED) {
    status_t status = platform::write_first_message(*initialMessage, &first_message);
    if (status != B_OK) {
      platform::diag("cannot keep the first message of %s: %s", signature,
                     status_text(status).c_str());
      return status;
    }
  }
  std::string why;
  status_t status = start_program(argv, first_message, appTeam, &why);
  if (status != B_OK) {
    platform::diag("cannot start %s: %s", argv[0].c_str(), why.c_str());
    if (!first_message.empty()) unlink(first_message.c_str());
    // A registered browser that cannot start must not swallow the address.
    if (is_browser) return platform::hand_to_browser(initialMessage);
  }
  return status;
}

status_t BRoster::Launch(const char* signature, int argc, const char* const* args,
                         team_id* appTeam) const {
  BMessage message(B_ARGV_RECEIVED);
  message.AddString("argv", signature != nullptr ? signature : "");
  for (int i = 0; i < argc; ++i) message.AddString("argv", args[i]);
  message.AddInt32("argc", argc + 1);
  return Launch(signature, &message, appTeam);
}

status_t BRoster::Launch(const entry_ref* ref, const BMessage*, team_id* appTeam) const {
  if (ref == nullptr) return B_BAD_VALUE;
  if (appTeam != nullptr) *appTeam = -1;
  BPath path;
  if (path.SetTo(ref) != B_OK) return B_ENTRY_NOT_FOUND;
  std::string why;
  status_t status = platform::bus::open_with_preferred_app(path.Path(), &why);
  if (status != B_OK) platform::diag("cannot open %s: %s", path.Path(), why.c_str());
  return status;
}
