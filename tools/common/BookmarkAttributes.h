// What makes a file a bookmark for the tools: its type, and the attributes of its address
// and title, as the converter writes them (strings ending in a NUL).
#pragma once

#include "support/Browser.h"

namespace nubrak_tools {

using platform::kBookmarkType;
inline constexpr char kUrlAttribute[] = "META:url";
inline constexpr char kTitleAttribute[] = "META:title";

}  // namespace nubrak_tools
