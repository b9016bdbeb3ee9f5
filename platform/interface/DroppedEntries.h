// What was dropped on the windows of this run, for the export to offer by default.
#pragma once

#include <string>
#include <vector>

class BMessage;

namespace platform {

// Notes the paths of the references under "refs" in `drop`.
void remember_dropped(const BMessage& drop);

// Every path dropped so far, each once, in the order first dropped.
std::vector<std::string> dropped_paths();

}  // namespace platform
