// nubrak-open: opens files the way the desktop does, and returns at once.
//
// Each file goes to its type's preferred application as an open request over the session
// bus (the bus starts the application when it does not run yet). With --app the files go
// to that application whatever their type: this is what an application's desktop entry
// runs, so that a desktop which runs Exec and waits for it is not held up.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Errors.h"
#include "Roster.h"
#include "app/bus/Opener.h"
#include "storage/EntryPath.h"
#include "support/CommandLine.h"

namespace {

void usage(FILE* out) {
  fprintf(out,
          "Usage: nubrak-open [--help | --version | [--app SIGNATURE] [--] FILE...]\n"
          "Hands each FILE to the preferred application of its type (its BEOS:TYPE attribute,\n"
          "else the file-type database's answer), or with --app to the application of\n"
          "SIGNATURE, and returns without waiting for it. With --app too, a file whose\n"
          "BEOS:TYPE attribute names a type of another application goes to that one;\n"
          "without FILEs, the application of SIGNATURE is started.\n"
          "Exit status: 0 when every file was handed over, 1 otherwise (each failure is\n"
          "named on standard error), 2 for wrong arguments.\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (platform::answer_standard_option(argc, argv, "nubrak-open", usage)) return 0;
  const char* signature = nullptr;
  std::vector<std::string> files;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    if (options && strcmp(argv[i], "--") == 0) {
      options = false;
    } else if (options && strcmp(argv[i], "--help") == 0) {
      usage(stdout);
      return 0;
    } else if (options && strcmp(argv[i], "--app") == 0 && i + 1 < argc) {
      signature = argv[++i];
    } else if (options && argv[i][0] == '-' && argv[i][1] != '\0') {
      fprintf(stderr, "nubrak-open: unknown option %s\n", argv[i]);
      usage(stderr);
      return 2;
    } else {
      files.push_back(storage_path::absolute_path(argv[i]));
    }
  }
  if (files.empty() && signature != nullptr) {
    // Started from the desktop's menu: the application starts, or the running one is
    // told so, as a launch without files.
    status_t status = be_roster->Launch(signature);
    if (status != B_OK && status != B_ALREADY_RUNNING) {
      fprintf(stderr, "nubrak-open: cannot start %s: %s\n", signature,
              status_text(status).c_str());
      return 1;
    }
    return 0;
  }
  if (files.empty()) {
    usage(stderr);
    return 2;
  }
  int result = 0;
  std::string why;
  if (signature != nullptr) {
    std::vector<std::string> present;
    for (const std::string& file : files) {
      if (access(file.c_str(), F_OK) == 0) {
        present.push_back(file);
      } else {
        fprintf(stderr, "nubrak-open: cannot open %s: no such file\n", file.c_str());
        result = 1;
      }
    }
    if (!present.empty() && platform::bus::open_with_signature(signature, present, &why) != B_OK) {
      fprintf(stderr, "nubrak-open: cannot hand the files to %s: %s\n", signature, why.c_str());
      result = 1;
    }
    return result;
  }
  for (const std::string& file : files) {
    if (platform::bus::open_with_preferred_app(file, &why) != B_OK) {
      fprintf(stderr, "nubrak-open: cannot open %s: %s\n", file.c_str(), why.c_str());
      result = 1;
    }
  }
  return result;
}
