// The browser's stand-in: where an address or a bookmark goes when no application runs
// under the browser's signature and none can be started for it.
#pragma once

#include "Message.h"
#include "SupportDefs.h"

namespace platform {

// The user's browser opens argv[1]; a program of its own checks the address first. The
// hand-over ends once the browser has been started (nothing waits for the browser itself),
// and is waited for: addresses handed over one after another reach the browser in order.
// Bookmark files (an open request) go to it the same way: it reads their addresses.
status_t hand_to_browser(const BMessage* message);

}  // namespace platform
