// BRoster: which applications run, and starting them with a first message.
#pragma once

#include "Message.h"
#include "SupportDefs.h"

// Launch flags of an application's "BEOS:APP_FLAGS" resource.
enum : uint32 {
  B_SINGLE_LAUNCH = 0x0,
  B_MULTIPLE_LAUNCH = 0x1,
  B_EXCLUSIVE_LAUNCH = 0x2,
  B_LAUNCH_MASK = 0x3,
  B_BACKGROUND_APP = 0x4,
  B_ARGV_ONLY = 0x8,
};

class BRoster {
 public:
  BRoster();
  ~BRoster();

  bool IsRunning(const char* signature) const;
  // Hands `message` to a running single-launch instance, or starts the application
  // registered for `signature` with it; an B_ARGV_RECEIVED message becomes its arguments.
  status_t Launch(const char* signature, BMessage* initialMessage = nullptr,
                  team_id* appTeam = nullptr) const;
  status_t Launch(const char* signature, int argc, const char* const* args,
                  team_id* appTeam = nullptr) const;
  // Opens `ref` with its type's preferred application, as the desktop does.
  status_t Launch(const entry_ref* ref, const BMessage* initialMessage = nullptr,
                  team_id* appTeam = nullptr) const;
};

extern const BRoster* be_roster;
