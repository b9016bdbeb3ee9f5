// Text from a file or a command line made fit for a terminal or the bookmark file.
#pragma once

#include <string>

namespace nubrak_tools {

// `text` as valid UTF-8: invalid bytes and control characters become U+FFFD, so a name
// can neither break the bookmark file nor a terminal's line.
std::string displayable(const std::string& text);

}  // namespace nubrak_tools
