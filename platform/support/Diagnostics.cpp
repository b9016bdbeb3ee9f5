/*
 * Builds the whole line in memory, behind the program's name, and hands it to standard error in a
 * single fwrite.
 */
#include "support/Diagnostics.h"

#include <errno.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace platform {

void diag(const char* format, ...) {
  // One write, so lines of two threads never interleave.
  std::string line = program_invocation_short_name;
  line += ": ";
  va_list args;
  va_start(args, format);
  va_list again;
  // Measuring uses up args, so the real formatting needs its own copy.
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (length > 0) {
    const size_t start = line.size();
    // vsnprintf also writes a zero byte; the second resize drops it.
    line.resize(start + static_cast<size_t>(length) + 1);
    std::vsnprintf(line.data() + start, static_cast<size_t>(length) + 1, format, again);
    line.resize(start + static_cast<size_t>(length));
  }
  va_end(again);
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace platform
