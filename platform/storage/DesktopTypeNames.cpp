/*
 * Looks a type up in a small fixed table and returns the names paired with it, or an empty list
 * when none match.
 */
#include "storage/DesktopTypeNames.h"

namespace platform {

namespace {

struct DesktopName {
  const char* type;
  const char* desktop;
};
constexpr DesktopName kDesktopNames[] = {
    {"application/x-vnd.microsoft-internetexplorershortcut", "application/x-mswinurl"},
};

}  // namespace

std::vector<std::string> desktop_names_of(const std::string& type) {
  std::vector<std::string> names;
  // The comparison is case-sensitive.
  for (const DesktopName& name : kDesktopNames)
    if (type == name.type) names.emplace_back(name.desktop);
  return names;
}

}  // namespace platform
