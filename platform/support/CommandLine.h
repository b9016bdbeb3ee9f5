// The options every program of the project answers the same way: --help and --version.
#pragma once

#include <cstdio>

namespace platform {

// The project's version, as its application resources give it ("0.0.7").
const char* project_version();

// Writes "PROGRAM VERSION" on standard output, as every program answers --version.
void write_version(const char* program, const char* version = project_version());

// Flushes standard output: true when all written to it so far has gone out, else says on
// standard error that `what` could not be written (a full device, a closed pipe).
bool standard_output_written(const char* what);

// When the only argument is "--help" or "--version", writes the usage (through `usage`) or
// "PROGRAM VERSION" on standard output and returns true: the caller then exits, having
// started nothing, with `*status` 0, or 1 when the answer could not be written. Any other
// command line is the caller's.
bool answer_standard_option(int argc, const char* const* argv, const char* program,
                            void (*usage)(FILE*), const char* version = project_version(),
                            int* status = nullptr);

}  // namespace platform
