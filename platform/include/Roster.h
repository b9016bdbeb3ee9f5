// BRoster: which applications run, and starting them with a first message.
#pragma once

#include "Message.h"
#include "SupportDefs.h"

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
