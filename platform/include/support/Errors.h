// Status codes, with the platform's values, and the one errno translation.
#pragma once

#include <string>

#include "SupportDefs.h"

// Builds the negative numbers that calls return as status_t, so that one return value can carry
// either a failure or a useful result: BString::FindFirst gives a position or B_ERROR,
// BDataIO::Read a byte count or a status. Four bases split the range into blocks, and a code is
// its block's base plus a small offset. The two functions at the end turn a code into text, and
// status_from_errno brings errno values into the same numbering.
constexpr status_t B_GENERAL_ERROR_BASE = INT32_MIN;
// The general base is the lowest int32, so offsets must be added: subtracting one would overflow
// and, in a constexpr, not compile. Here 0x80000000 + 0x3000 gives 0x80003000, still negative.
constexpr status_t B_APP_ERROR_BASE = B_GENERAL_ERROR_BASE + 0x3000;
constexpr status_t B_STORAGE_ERROR_BASE = B_GENERAL_ERROR_BASE + 0x6000;
constexpr status_t B_POSIX_ERROR_BASE = B_GENERAL_ERROR_BASE + 0x7000;

// Stands outside the blocks, so a test for a range of codes based on B_GENERAL_ERROR_BASE doesn't
// catch it; a test for a value below zero does.
constexpr status_t B_ERROR = -1;

constexpr status_t B_NO_MEMORY = B_GENERAL_ERROR_BASE + 0;
constexpr status_t B_IO_ERROR = B_GENERAL_ERROR_BASE + 1;
constexpr status_t B_PERMISSION_DENIED = B_GENERAL_ERROR_BASE + 2;
constexpr status_t B_BAD_INDEX = B_GENERAL_ERROR_BASE + 3;
constexpr status_t B_BAD_TYPE = B_GENERAL_ERROR_BASE + 4;
constexpr status_t B_BAD_VALUE = B_GENERAL_ERROR_BASE + 5;
constexpr status_t B_MISMATCHED_VALUES = B_GENERAL_ERROR_BASE + 6;
constexpr status_t B_NAME_NOT_FOUND = B_GENERAL_ERROR_BASE + 7;
constexpr status_t B_NAME_IN_USE = B_GENERAL_ERROR_BASE + 8;
constexpr status_t B_TIMED_OUT = B_GENERAL_ERROR_BASE + 9;
constexpr status_t B_INTERRUPTED = B_GENERAL_ERROR_BASE + 10;
constexpr status_t B_WOULD_BLOCK = B_GENERAL_ERROR_BASE + 11;
constexpr status_t B_CANCELED = B_GENERAL_ERROR_BASE + 12;
// The state of a BPath that was never set; Unset() returns to it, which keeps "not set yet" apart
// from a failed SetTo.
constexpr status_t B_NO_INIT = B_GENERAL_ERROR_BASE + 13;
constexpr status_t B_BUSY = B_GENERAL_ERROR_BASE + 14;
constexpr status_t B_NOT_ALLOWED = B_GENERAL_ERROR_BASE + 15;
constexpr status_t B_BAD_DATA = B_GENERAL_ERROR_BASE + 16;
constexpr status_t B_DONT_DO_THAT = B_GENERAL_ERROR_BASE + 17;
// Comes to 0x8000100E, past the run of general codes above but still below the application block
// at 0x80003000, so it collides with neither.
constexpr status_t B_UNSUPPORTED = B_GENERAL_ERROR_BASE + 0x100e;  // kept apart, as on the platform

constexpr status_t B_BAD_REPLY = B_APP_ERROR_BASE + 1;
// Offset 2 is skipped, so the offsets can't be derived by counting lines. BControl::Invoke returns
// this code when it finds no looper to post to, and B_BAD_VALUE when it has no message.
constexpr status_t B_BAD_HANDLER = B_APP_ERROR_BASE + 3;
constexpr status_t B_DUPLICATE_REPLY = B_APP_ERROR_BASE + 4;
constexpr status_t B_MESSAGE_TO_SELF = B_APP_ERROR_BASE + 5;
constexpr status_t B_ALREADY_RUNNING = B_APP_ERROR_BASE + 6;
constexpr status_t B_LAUNCH_FAILED = B_APP_ERROR_BASE + 7;
constexpr status_t B_AMBIGUOUS_APP_LAUNCH = B_APP_ERROR_BASE + 8;
constexpr status_t B_UNKNOWN_MIME_TYPE = B_APP_ERROR_BASE + 9;
constexpr status_t B_BAD_SCRIPT_SYNTAX = B_APP_ERROR_BASE + 10;
constexpr status_t B_LAUNCH_FAILED_NO_RESOLVE_LINK = B_APP_ERROR_BASE + 11;
constexpr status_t B_LAUNCH_FAILED_EXECUTABLE = B_APP_ERROR_BASE + 12;
constexpr status_t B_LAUNCH_FAILED_APP_NOT_FOUND = B_APP_ERROR_BASE + 13;
constexpr status_t B_LAUNCH_FAILED_APP_IN_TRASH = B_APP_ERROR_BASE + 14;
constexpr status_t B_LAUNCH_FAILED_NO_PREFERRED_APP = B_APP_ERROR_BASE + 15;
constexpr status_t B_LAUNCH_FAILED_FILES_APP_NOT_FOUND = B_APP_ERROR_BASE + 16;
constexpr status_t B_BAD_MIME_SNIFFER_RULE = B_APP_ERROR_BASE + 17;
constexpr status_t B_NOT_A_MESSAGE = B_APP_ERROR_BASE + 18;
constexpr status_t B_SHUTDOWN_CANCELLED = B_APP_ERROR_BASE + 19;
constexpr status_t B_SHUTTING_DOWN = B_APP_ERROR_BASE + 20;

constexpr status_t B_FILE_ERROR = B_STORAGE_ERROR_BASE + 0;
constexpr status_t B_FILE_NOT_FOUND = B_STORAGE_ERROR_BASE + 1;  // deprecated on the platform too
constexpr status_t B_FILE_EXISTS = B_STORAGE_ERROR_BASE + 2;
// A different number from B_FILE_NOT_FOUND (0x80006003 against 0x80006001), so a comparison with
// one never matches the other.
constexpr status_t B_ENTRY_NOT_FOUND = B_STORAGE_ERROR_BASE + 3;
constexpr status_t B_NAME_TOO_LONG = B_STORAGE_ERROR_BASE + 4;
constexpr status_t B_NOT_A_DIRECTORY = B_STORAGE_ERROR_BASE + 5;
constexpr status_t B_DIRECTORY_NOT_EMPTY = B_STORAGE_ERROR_BASE + 6;
constexpr status_t B_DEVICE_FULL = B_STORAGE_ERROR_BASE + 7;
constexpr status_t B_READ_ONLY_DEVICE = B_STORAGE_ERROR_BASE + 8;
constexpr status_t B_IS_A_DIRECTORY = B_STORAGE_ERROR_BASE + 9;
constexpr status_t B_NO_MORE_FDS = B_STORAGE_ERROR_BASE + 10;
constexpr status_t B_CROSS_DEVICE_LINK = B_STORAGE_ERROR_BASE + 11;
constexpr status_t B_LINK_LIMIT = B_STORAGE_ERROR_BASE + 12;
constexpr status_t B_BUSTED_PIPE = B_STORAGE_ERROR_BASE + 13;
constexpr status_t B_UNSUPPORTED_OPERATION = B_STORAGE_ERROR_BASE + 14;  // unused alias slot
constexpr status_t B_PARTITION_TOO_SMALL = B_STORAGE_ERROR_BASE + 15;

// 0x80007000 + 4, the only code here built on the POSIX base.
constexpr status_t B_FILE_TOO_LARGE = B_POSIX_ERROR_BASE + 4;  // the platform's EFBIG

// The one place errno becomes a status code; every kit calls this.
status_t status_from_errno(int error);

// The platform name of a code ("B_ENTRY_NOT_FOUND"), or nullptr for a code it has none for.
const char* status_name(status_t status);
// A code as diagnostics show it: its name, or "status N" for a code without one.
std::string status_text(status_t status);
