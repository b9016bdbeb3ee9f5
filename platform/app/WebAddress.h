// The check every address passes before a web browser sees it.
#pragma once

#include <string>

namespace platform {

// What a web browser may be handed.
struct WebAddress {
  std::string encoded;   // as the browser gets it: blanks and non-ASCII bytes percent-encoded
  bool is_file = false;  // a local file's address
};

// Returns nullptr when `address` may go to a browser, filling `out`; else why not, with
// the parser's own words in `detail` where it gave any. Addresses come from documents, so
// only absolute URIs of the schemes a browser is meant for pass.
const char* web_address_refusal(const char* address, WebAddress* out, std::string* detail);

}  // namespace platform
