// The word on a drop: what its walk did, in plain sentences for a desktop notification.
#pragma once

#include <string>

namespace platform {

class DropTally;

struct DropWord {
  std::string summary;  // "Converted 3 favorites"
  std::string body;     // the rest, and for failures the reasons; may be empty
};

DropWord drop_word(const DropTally& tally);

}  // namespace platform
