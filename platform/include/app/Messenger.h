// BMessenger: a target for messages, a local looper or a running application on the bus.
#pragma once

#include <string>

#include "Message.h"
#include "SupportDefs.h"

class BHandler;
class BLooper;

class BMessenger {
 public:
  BMessenger();
  // The running instance of `signature`, if there is one (team -1: any instance).
  BMessenger(const char* signature, team_id team = -1, status_t* result = nullptr);
  BMessenger(const BHandler* handler, const BLooper* looper = nullptr, status_t* result = nullptr);
  BMessenger(const BMessenger& other);
  BMessenger& operator=(const BMessenger& other);
  ~BMessenger();

  // True while the target exists; a remote one goes invalid when its instance exits.
  bool IsValid() const;
  bool IsTargetLocal() const;

  status_t SendMessage(uint32 command, BHandler* replyTo = nullptr) const;
  // With B_INFINITE_TIMEOUT it returns once the message is queued in the target's loop.
  status_t SendMessage(BMessage* message, BHandler* replyTo = nullptr,
                       bigtime_t timeout = B_INFINITE_TIMEOUT) const;

 private:
  bool own_app_ = false;         // this process's application, by signature
  BLooper* looper_ = nullptr;    // local target
  std::string unique_name_;      // remote target: the instance's unique bus name
  std::string path_;             // and the object serving it
};
