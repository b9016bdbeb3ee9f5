/*
 * Answers --help and --version on standard output, flushed at once, for a caller that is about to
 * exit.
 */
#include "support/CommandLine.h"

#include <cstring>

namespace platform {

const char* project_version() { return NUBRAK_VERSION; }

void write_version(const char* program, const char* version) {
  std::printf("%s %s\n", program, version);
  std::fflush(stdout);
}

bool answer_standard_option(int argc, const char* const* argv, const char* program,
                            void (*usage)(FILE*), const char* version) {
  // argc counts the program's name, so 2 means exactly one argument.
  if (argc != 2) return false;
  if (std::strcmp(argv[1], "--help") == 0) {
    usage(stdout);
  } else if (std::strcmp(argv[1], "--version") == 0) {
    write_version(program, version);
  } else {
    return false;
  }
  std::fflush(stdout);
  return true;
}

}  // namespace platform
