/*
 * Repairs the encoding first and replaces control characters second, so the byte loop meets only
 * valid UTF-8, where bytes below 0x80 are whole characters.
 */
#include "common/Displayable.h"

#include <glib.h>

namespace nubrak_tools {

std::string displayable(const std::string& text) {
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(valid); *p; ++p) {
    if (*p < 0x20 || *p == 0x7f)
      out += "\xEF\xBF\xBD";
    else
      out += static_cast<char>(*p);
  }
  g_free(valid);
  return out;
}

}  // namespace nubrak_tools
