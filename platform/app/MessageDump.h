// MessageDump: a message as text for people (BMessage::PrintToStream).
#pragma once

#include <string>

#include "Message.h"

class MessageDump {
 public:
  // Appends `message`, nested `depth` levels deep, without a line end after its last line.
  static void print(std::string& out, const BMessage& message, int depth);
};
