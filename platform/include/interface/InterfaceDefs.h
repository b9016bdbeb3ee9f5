// Window kinds and flags, alignments and orientations shared by the interface kit.
#pragma once

#include "SupportDefs.h"

// Defines shared constants: window kinds, alignments and orientations are single choices, not bits
// to combine.
enum window_type {
  B_UNTYPED_WINDOW = 0,
  B_TITLED_WINDOW = 1,
  B_MODAL_WINDOW = 3,
  B_DOCUMENT_WINDOW = 11,
  B_BORDERED_WINDOW = 20,
  B_FLOATING_WINDOW = 21,
};

// One distinct bit each, combined with |: B_NOT_H_RESIZABLE | B_NOT_V_RESIZABLE gives 0xC, which
// does not contain B_NOT_RESIZABLE (0x2).
enum {
  B_NOT_MOVABLE = 0x00000001,
  B_NOT_RESIZABLE = 0x00000002,
  B_NOT_H_RESIZABLE = 0x00000004,
  B_NOT_V_RESIZABLE = 0x00000008,
  B_WILL_ACCEPT_FIRST_CLICK = 0x00000010,
  B_NOT_CLOSABLE = 0x00000020,
  B_NOT_ZOOMABLE = 0x00000040,
  B_AVOID_FRONT = 0x00000080,
  B_AVOID_FOCUS = 0x00002000,
  B_NOT_MINIMIZABLE = 0x00004000,
  B_ASYNCHRONOUS_CONTROLS = 0x00080000,
};

// Zero has no bits, so test for it with ==, never &.
constexpr uint32 B_CURRENT_WORKSPACE = 0;
constexpr uint32 B_ALL_WORKSPACES = 0xffffffff;

enum alignment {
  B_ALIGN_LEFT = 0,
  B_ALIGN_RIGHT = 1,
  B_ALIGN_CENTER = 2,
};

enum orientation {
  B_HORIZONTAL = 0,
  B_VERTICAL = 1,
};
