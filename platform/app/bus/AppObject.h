// The object a running application serves at its bus name's path: the layer's interface
// and the desktop's org.freedesktop.Application, answered from one table of methods.
#pragma once

#include <gio/gio.h>

#include <mutex>
#include <string>
#include <vector>

#include "Roster.h"
#include "SupportDefs.h"

class BApplication;

namespace platform::bus {

class AppObject {
 public:
  static AppObject& Get();

  // The application that calls reach, and the launch flags LaunchFlags reports.
  void Attach(BApplication* app, uint32 flags);
  // The attached application, or null before Attach and after Withdraw.
  BApplication* App();
  uint32 Flags();

  // Registers the object's interfaces at `path`, on the bus thread; false, said on
  // stderr, when one of them could not be. Even a half-done export is withdrawn later.
  bool Export(GDBusConnection* connection, const std::string& path);
  // Detaches the application and takes back what Export registered, on the bus thread,
  // so no call is being served once this returns. False when nothing was attached: never
  // started, or withdrawn already.
  bool Withdraw();

 private:
  AppObject() = default;

  std::mutex mutex_;
  BApplication* app_ = nullptr;
  uint32 flags_ = B_MULTIPLE_LAUNCH;
  std::vector<guint> registrations_;
};

}  // namespace platform::bus
