// The application resources built into an executable: signature, launch flags, version, icons.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "SupportDefs.h"

namespace platform {

// A file named by the resources definition, embedded as it is.
struct AppResourceFile {
  const char* name;
  const unsigned char* data;
  size_t size;
};

struct AppResources {
  std::string signature;                // "BEOS:APP_SIG"
  bool has_flags = false;
  uint32 flags = 0;                     // "BEOS:APP_FLAGS": B_SINGLE_LAUNCH, ...
  std::vector<std::string> file_types;  // "BEOS:FILE_TYPES" "types"
  uint32 version_major = 0, version_middle = 0, version_minor = 0;
  uint32 version_variety = 0, version_internal = 0;
  std::string short_info, long_info;    // "BEOS:APP_VERSION"
  std::string type;                     // "BEOS:TYPE"
  std::map<std::string, std::string> data;  // every embedded value by resource name (icons)
};

// Parses a resources definition (one "NAME TYPE ID VALUE" a line); `files` ends with a
// null name. B_BAD_DATA, with the line on standard error, for a line it cannot read.
status_t parse_app_resources(const std::string& definition, const AppResourceFile* files,
                             AppResources* resources);

// Called by an executable's generated resource object before main; a program without one
// may call it itself before constructing its BApplication. Returns true when parsed.
bool register_app_resources(const char* definition, size_t size, const AppResourceFile* files);

// The resources of this executable, or nullptr when it carries none.
const AppResources* app_resources();

}  // namespace platform
