#include "app/WebAddress.h"

#include <glib.h>

namespace platform {

namespace {

constexpr const char* kSchemes[] = {"http", "https", "ftp", "file", "mailto"};

// False for control characters, which no address holds.
bool encode(const char* address, std::string* out) {
  static const char kHex[] = "0123456789ABCDEF";
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(address); *p; ++p) {
    if (*p < 0x20 || *p == 0x7f) return false;
    if (*p == ' ' || *p >= 0x80) {
      out->push_back('%');
      out->push_back(kHex[*p >> 4]);
      out->push_back(kHex[*p & 0xf]);
    } else {
      out->push_back(static_cast<char>(*p));
    }
  }
  return true;
}

}  // namespace

const char* web_address_refusal(const char* address, WebAddress* out, std::string* detail) {
  out->encoded.clear();
  out->is_file = false;
  if (!encode(address, &out->encoded)) return "it holds control characters";
  if (out->encoded.empty()) return "the address is empty";
  GError* error = nullptr;
  GUri* uri = g_uri_parse(out->encoded.c_str(), G_URI_FLAGS_NONE, &error);
  if (uri == nullptr) {
    if (detail != nullptr) *detail = error->message;
    g_error_free(error);
    return "it is not an absolute address";
  }
  bool allowed = false;
  for (const char* scheme : kSchemes)
    if (g_ascii_strcasecmp(g_uri_get_scheme(uri), scheme) == 0) allowed = true;
  out->is_file = g_ascii_strcasecmp(g_uri_get_scheme(uri), "file") == 0;
  g_uri_unref(uri);
  return allowed ? nullptr : "its scheme is not one a browser opens";
}

}  // namespace platform
