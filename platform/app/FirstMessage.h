// The first message of a program that a launch started by hand: kept in a file that only
// its reader can open, named in the new process's environment, read and removed there.
// (The bus daemon's starts get theirs over the bus.)
#pragma once

#include <optional>
#include <string>

#include "Message.h"
#include "SupportDefs.h"

namespace platform {

// Names the file holding the first message in the started program's environment.
constexpr char kFirstMessageVariable[] = "NUBRAK_FIRST_MESSAGE";

// Writes `message` flattened into a new file of the user's runtime folder; its name in `path`.
status_t write_first_message(const BMessage& message, std::string* path);

// The first message a launch left for this process, if it did; the file goes either way,
// and the variable too, so this process's own children do not see it.
std::optional<BMessage> take_first_message();

}  // namespace platform
