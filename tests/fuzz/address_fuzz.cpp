// Arbitrary text into the browser hand-over's address check. What it accepts must be what
// a browser may get: printable ASCII without blanks, an absolute address of an allowed
// scheme, accepted again as it stands; a mailto: address never asks for an attachment.
#include <glib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/WebAddress.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& address) {
  std::fprintf(stderr, "address_fuzz: %s: \"%s\"\n", what, address.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An argument reaches the tool as a C string: up to its first zero byte.
  const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  platform::WebAddress address;
  std::string detail;
  if (platform::web_address_refusal(text.c_str(), &address, &detail) != nullptr) return 0;

  for (unsigned char c : address.encoded)
    if (c <= 0x20 || c >= 0x7f) fail("a byte a browser must not get", address.encoded);
  GUri* uri = g_uri_parse(address.encoded.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) fail("accepted, yet no absolute address", address.encoded);
  gchar* lower = g_ascii_strdown(address.encoded.c_str(), -1);
  const std::string folded = lower;
  g_free(lower);
  const std::string scheme = folded.substr(0, folded.find(':'));
  g_uri_unref(uri);
  if (scheme != "http" && scheme != "https" && scheme != "ftp" && scheme != "file" &&
      scheme != "mailto")
    fail("accepted a scheme not allowed", address.encoded);
  if (address.is_file != (scheme == "file")) fail("a file address not told as such", address.encoded);

  if (scheme == "mailto") {
    const size_t query = folded.find('?');
    for (const char* name : {"attach=", "attachment="}) {
      for (size_t at = folded.find(name); at != std::string::npos; at = folded.find(name, at + 1)) {
        if (query != std::string::npos && at > query &&
            (folded[at - 1] == '?' || folded[at - 1] == '&'))
          fail("a mail address that attaches a file", address.encoded);
      }
    }
  }

  platform::WebAddress again;
  if (platform::web_address_refusal(address.encoded.c_str(), &again, nullptr) != nullptr ||
      again.encoded != address.encoded)
    fail("the encoded address did not pass as it stands", address.encoded);
  return 0;
}
