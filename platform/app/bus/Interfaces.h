// The names an application's object answers to on the session bus, and those of the bus
// daemon that the name claim reads: each spelled here only, for the server and its callers.
#pragma once

#include <cstdint>

namespace platform::bus {

// Our interface on every application's object, and the error carrying a status code.
constexpr char kPlatformInterface[] = "org.nubrak.Platform1";
constexpr char kStatusError[] = "org.nubrak.Platform1.Error.Status";
// The desktop's: how it opens files with an application and raises it.
constexpr char kApplicationInterface[] = "org.freedesktop.Application";

// The methods of kPlatformInterface.
constexpr char kDeliverMethod[] = "Deliver";
constexpr char kLaunchFlagsMethod[] = "LaunchFlags";
constexpr char kDescribeMethod[] = "Describe";
constexpr char kPostToWindowMethod[] = "PostToWindow";
constexpr char kDropOnWindowMethod[] = "DropOnWindow";
constexpr char kPressAlertButtonMethod[] = "PressAlertButton";
// The methods of kApplicationInterface.
constexpr char kActivateMethod[] = "Activate";
constexpr char kOpenMethod[] = "Open";
constexpr char kActivateActionMethod[] = "ActivateAction";

// The daemon's errors for a caller of another user, and for a destination that has gone
// or ended before it answered.
constexpr char kAccessDeniedError[] = "org.freedesktop.DBus.Error.AccessDenied";
constexpr char kServiceUnknownError[] = "org.freedesktop.DBus.Error.ServiceUnknown";
constexpr char kNoReplyError[] = "org.freedesktop.DBus.Error.NoReply";

// RequestName with DBUS_NAME_FLAG_DO_NOT_QUEUE, and the replies that leave us the owner
// (DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER, _ALREADY_OWNER).
constexpr char kRequestNameMethod[] = "RequestName";
constexpr char kReleaseNameMethod[] = "ReleaseName";
constexpr uint32_t kNameDoNotQueue = 0x4;
constexpr uint32_t kNamePrimaryOwner = 1;
constexpr uint32_t kNameAlreadyOwner = 4;

}  // namespace platform::bus
