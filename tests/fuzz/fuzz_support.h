// What every fuzz target of the project shares.
#pragma once

#include <fcntl.h>
#include <unistd.h>

namespace fuzz_support {

// The code under test writes its trace to standard output; the fuzzer's report, on
// standard error, must stay readable.
inline void silence_standard_output() {
  const int null = ::open("/dev/null", O_WRONLY);
  if (null >= 0) {
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
  }
}

}  // namespace fuzz_support
