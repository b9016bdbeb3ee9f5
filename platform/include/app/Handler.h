// BHandler: an object that receives messages, from the looper it belongs to.
#pragma once

#include <string>

#include "Message.h"
#include "SupportDefs.h"

class BLooper;

class BHandler {
 public:
  explicit BHandler(const char* name = nullptr);
  virtual ~BHandler();

  virtual void MessageReceived(BMessage* message);
  BLooper* Looper() const { return looper_; }
  const char* Name() const { return name_.c_str(); }

 private:
  friend class BLooper;
  BLooper* looper_ = nullptr;
  std::string name_;
};
