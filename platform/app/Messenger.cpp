#include "Messenger.h"

#include <gio/gio.h>

#include "Application.h"
#include "Errors.h"
#include "Looper.h"
#include "support/BusName.h"
#include "app/bus/SessionBus.h"

BMessenger::BMessenger() = default;

BMessenger::BMessenger(const char* signature, team_id, status_t* result) {
  std::string name;
  status_t status = B_OK;
  if (signature == nullptr || platform::bus::bus_name_for_signature(signature, &name) != B_OK) {
    status = B_BAD_TYPE;
  } else {
    auto& bus = platform::bus::SessionBus::Get();
    std::string owner = bus.NameOwner(name);
    GDBusConnection* connection = bus.Connection();
    if (owner.empty()) {
      status = B_BAD_VALUE;  // not running, or no bus to find it on
    } else if (be_app != nullptr && connection != nullptr &&
               owner == g_dbus_connection_get_unique_name(connection)) {
      own_app_ = true;  // our own application: no trip over the bus
    } else {
      unique_name_ = owner;
      path_ = platform::bus::object_path_for_bus_name(name);
    }
  }
  if (result != nullptr) *result = status;
}

BMessenger::BMessenger(const BHandler* handler, const BLooper* looper, status_t* result) {
  if (looper == nullptr && handler != nullptr) looper = handler->Looper();
  looper_ = const_cast<BLooper*>(looper);
  if (result != nullptr) *result = looper_ != nullptr ? B_OK : B_BAD_VALUE;
}

BMessenger::BMessenger(const BMessenger& other) = default;
BMessenger& BMessenger::operator=(const BMessenger& other) = default;
BMessenger::~BMessenger() = default;

bool BMessenger::IsValid() const {
  if (own_app_) return be_app != nullptr;
  if (looper_ != nullptr) return true;
  // The unique name is the instance's own: it has no owner once that instance has ended.
  return !unique_name_.empty() && platform::bus::SessionBus::Get().HasOwner(unique_name_);
}

bool BMessenger::IsTargetLocal() const { return own_app_ || looper_ != nullptr; }

status_t BMessenger::SendMessage(uint32 command, BHandler* replyTo) const {
  BMessage message(command);
  return SendMessage(&message, replyTo);
}

status_t BMessenger::SendMessage(BMessage* message, BHandler*, bigtime_t timeout) const {
  if (message == nullptr) return B_BAD_VALUE;
  // The application object may have been deleted since: be_app says whether it still is.
  if (own_app_) return be_app != nullptr ? be_app->PostMessage(message) : B_BAD_HANDLER;
  if (looper_ != nullptr) return looper_->PostMessage(message);
  if (unique_name_.empty()) return B_BAD_HANDLER;
  // The reply comes once the message is queued in the target's loop.
  return platform::bus::deliver_message(unique_name_, path_, *message,
                                        G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                        platform::bus::timeout_ms(timeout));
}
