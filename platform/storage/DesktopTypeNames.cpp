/*
 * Scans the whole kStockNames table for exact matches, so one type can yield several names or
 * none.
 */
#include "storage/DesktopTypeNames.h"

#include "storage/StockNames.h"

namespace platform {

std::vector<std::string> desktop_names_of(const std::string& type) {
  std::vector<std::string> names;
  for (const StockName& name : kStockNames)
    if (type == name.type) names.emplace_back(name.desktop);
  return names;
}

}  // namespace platform
