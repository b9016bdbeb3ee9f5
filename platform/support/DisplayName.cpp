/*
 * Copies GLib's display form of a name and frees GLib's own string.
 */
#include "support/DisplayName.h"

#include <glib.h>

namespace platform {

std::string display_name(const std::string& name) {
  gchar* shown = g_filename_display_name(name.c_str());
  std::string result = shown;
  g_free(shown);
  return result;
}

}  // namespace platform
