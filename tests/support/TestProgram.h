// What the small applications the tests start have in common: settings from the
// environment, a log of one line per event, the files of an open request, and the
// resources that name the application.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "AppResources.h"
#include "Entry.h"
#include "Message.h"
#include "Path.h"

namespace test_program {

// $NAME, or `fallback` when it is unset or empty.
inline std::string env_or(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0' ? value : fallback;
}

inline FILE*& log_file() {
  static FILE* file = nullptr;
  return file;
}

// From now on log_line appends to DIR/<pid>.log, which a test reads by pid.
inline void open_log(const std::string& dir) {
  mkdir(dir.c_str(), 0700);
  log_file() = std::fopen((dir + "/" + std::to_string(getpid()) + ".log").c_str(), "a");
}

// Flushed at once: the test reads the log while the program runs, and may kill it.
inline void log_line(const std::string& line) {
  if (log_file() == nullptr) return;
  std::fprintf(log_file(), "%s\n", line.c_str());
  std::fflush(log_file());
}

// "refs" and the message's files as paths, joined by '|'.
inline std::string refs_line(const BMessage* message) {
  std::string line = "refs";
  entry_ref ref;
  for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; ++i) {
    BPath path(&ref);
    line += std::string(i == 0 ? " " : "|") + (path.InitCheck() == B_OK ? path.Path() : "?");
  }
  return line;
}

// The signature and launch flags an application's resources would give it.
inline bool register_resources(const std::string& signature, const std::string& flags) {
  const std::string definition = "\"BEOS:APP_SIG\" MIMS 1 \"" + signature +
                                 "\"\n\"BEOS:APP_FLAGS\" APPF 1 " + flags + "\n";
  platform::AppResourceFile none[] = {{nullptr, nullptr, 0}};
  return platform::register_app_resources(definition.data(), definition.size(), none);
}

}  // namespace test_program
