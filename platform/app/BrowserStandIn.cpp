#include "app/BrowserStandIn.h"

#include <string>
#include <vector>

#include "AppDefs.h"
#include "Errors.h"
#include "Path.h"
#include "app/ChildProcess.h"
#include "app/bus/Registration.h"
#include "support/Diagnostics.h"

namespace platform {

status_t hand_to_browser(const BMessage* message) {
  const char* url = nullptr;
  std::vector<std::string> args{"--"};
  if (message != nullptr && message->what == B_REFS_RECEIVED) {
    args = {"--bookmark", "--"};
    entry_ref ref;
    for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; ++i)
      if (BPath path; path.SetTo(&ref) == B_OK) args.emplace_back(path.Path());
    if (args.size() == 2) return B_BAD_VALUE;
  } else if (message == nullptr || message->what != B_ARGV_RECEIVED ||
             message->FindString("argv", 1, &url) != B_OK) {
    return B_BAD_VALUE;
  } else {
    args.emplace_back(url);
  }
  std::string tool = bus::find_tool("nubrak-browser");
  if (tool.empty()) {
    diag("nubrak-browser not found: cannot open the address");
    return B_LAUNCH_FAILED_APP_NOT_FOUND;
  }
  std::string why;
  args.insert(args.begin(), tool);
  status_t status = spawn_and_wait(args, &why);
  // The stand-in ran: what it refused, or a browser that failed, it has said itself, and
  // the launch of the browser's signature has been made.
  if (status == B_LAUNCH_FAILED) return B_OK;
  if (status != B_OK) diag("cannot start %s: %s", tool.c_str(), why.c_str());
  return status;
}

}  // namespace platform
