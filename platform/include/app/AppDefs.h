// Command codes of the system messages.
#pragma once

#include "SupportDefs.h"

// Packs four characters into each code to fit the uint32 `what` of BMessage; the literals' numeric
// values are implementation-defined.
enum : uint32 {
  B_ABOUT_REQUESTED = '_ABR',
  B_ARGV_RECEIVED = '_ARG',
  B_QUIT_REQUESTED = '_QRQ',
  B_READY_TO_RUN = '_RTR',
  B_REFS_RECEIVED = '_RRC',
  B_SIMPLE_DATA = 'DATA',
  B_NO_REPLY = '_NRP',
  B_REPLY = 'RPLY',
  B_MESSAGE_NOT_UNDERSTOOD = '_MNU',
  B_WINDOW_ACTIVATED = '_ACT',
  B_CONTROL_INVOKED = '_CIV',
};
