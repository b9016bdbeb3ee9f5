// Bus names for application signatures: a reversible encoding under our own prefix. They
// also name the application on the desktop (its entry, its window class), so they sit below
// the kits that need them.
#pragma once

#include <string>

#include "SupportDefs.h"

namespace platform::bus {

// "org.nubrak.app." followed by the lower-cased signature, element by element (split at
// '.'): [a-z0-9] kept, '-' becomes '_', any other byte or a leading digit becomes '_' and
// two letters A-P for its hex nibbles. B_BAD_VALUE for an empty element or a name too long.
status_t bus_name_for_signature(const char* signature, std::string* name);
// The inverse: the lower-cased signature, or B_BAD_VALUE when `name` is not one of ours.
status_t signature_for_bus_name(const std::string& name, std::string* signature);
// The object path of an application's bus name, by GLib's rule for application ids: '.'
// becomes '/', '-' becomes '_' (ours hold no '-', so "/org/nubrak/app/...").
std::string object_path_for_bus_name(const std::string& name);

}  // namespace platform::bus
