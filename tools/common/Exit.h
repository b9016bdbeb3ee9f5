// The exit statuses of every tool of the layer, which each tool's help explains.
#pragma once

namespace nubrak_tools {

enum Exit : int {
  kOk = 0,      // everything asked for was done
  kFailed = 1,  // something could not be done; each such thing is named on standard error
  kUsage = 2,   // the arguments are refused (nubrak-browser: also what an address or file holds)
};

}  // namespace nubrak_tools
