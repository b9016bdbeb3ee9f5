#include "app/WebAddress.h"

#include <glib.h>

#include <cstring>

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

// True when a mailto: address asks for a file to be attached: several mail programs
// attach it unasked, and the address comes from a document. Mail programs read the
// header fields from everything after the first "?", a "#" included; a later "?" is
// taken for a separator as "&" is, since not every reader agrees it is not one.
bool asks_for_attachment(const std::string& address) {
  const size_t query = address.find('?');
  if (query == std::string::npos) return false;
  bool asks = false;
  gchar** fields = g_strsplit_set(address.c_str() + query + 1, "&?", -1);
  for (gchar** field = fields; *field != nullptr && !asks; ++field) {
    std::string name(*field, strcspn(*field, "="));
    // Names are matched without case and may be percent-encoded ("att%61ch").
    gchar* decoded = g_uri_unescape_string(name.c_str(), nullptr);
    if (decoded == nullptr) {
      asks = true;  // an encoding no reader agrees on: it may name anything
      continue;
    }
    asks = g_ascii_strcasecmp(decoded, "attach") == 0 ||
           g_ascii_strcasecmp(decoded, "attachment") == 0;
    g_free(decoded);
  }
  g_strfreev(fields);
  return asks;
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
  const bool attaches =
      g_ascii_strcasecmp(g_uri_get_scheme(uri), "mailto") == 0 && asks_for_attachment(out->encoded);
  g_uri_unref(uri);
  if (!allowed) return "its scheme is not one a browser opens";
  return attaches ? "it asks the mail program to attach a file" : nullptr;
}

}  // namespace platform
