// The layer's own diagnostics: one line on standard error, named after the program.
#pragma once

namespace platform {

// Writes "PROGRAM: " and the formatted text as one line on standard error; standard
// output carries the program's trace and nothing of the layer's.
[[gnu::format(printf, 1, 2)]] void diag(const char* format, ...);

}  // namespace platform
