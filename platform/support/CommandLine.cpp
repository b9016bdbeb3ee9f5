/*
 * Answers --help and --version: answer_standard_option() picks the answer and has it written, then
 * standard_output_written() flushes it and reports whether it went out, which becomes the exit
 * status.
 */
#include "support/CommandLine.h"

#include <cerrno>
#include <cstring>

#include "support/Diagnostics.h"

namespace platform {

const char* project_version() { return NUBRAK_VERSION; }

void write_version(const char* program, const char* version) {
  std::printf("%s %s\n", program, version);
  std::fflush(stdout);
}

bool standard_output_written(const char* what) {
  // A failed write sets the stream's error before the flush, which may have nothing left.
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  // errno may be 0 by now, whose text would tell of no error, so EIO stands in.
  diag("cannot write %s: %s", what, std::strerror(errno != 0 ? errno : EIO));
  return false;
}

bool answer_standard_option(int argc, const char* const* argv, const char* program,
                            void (*usage)(FILE*), const char* version, int* status) {
  // argv[0] counts too, so 2 means exactly one argument.
  if (argc != 2) return false;
  const char* what = nullptr;
  if (std::strcmp(argv[1], "--help") == 0) {
    usage(stdout);
    what = "the help";
  } else if (std::strcmp(argv[1], "--version") == 0) {
    write_version(program, version);
    what = "the version";
  } else {
    return false;
  }
  const bool written = standard_output_written(what);
  if (status != nullptr) *status = written ? 0 : 1;
  return true;
}

}  // namespace platform
