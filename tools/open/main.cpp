// nubrak-open: opens files the way the desktop does, and returns at once.
//
// Each file goes to its type's preferred application as an open request over the session
// bus (the bus starts the application when it does not run yet). With --app the files go
// to that application whatever their type: this is what an application's desktop entry
// runs, so that a desktop which runs Exec and waits for it is not held up.
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "Errors.h"
#include "Roster.h"
#include "app/bus/ActionRequest.h"
#include "app/bus/Opener.h"
#include "common/Options.h"
#include "storage/EntryPath.h"

using namespace nubrak_tools;

int main(int argc, char** argv) {
  const char* signature = nullptr;
  const char* action = nullptr;
  std::vector<const char*> arguments;
  Options options(
      "nubrak-open", {"[--help | --version | [--app SIGNATURE] [--] FILE...]",
                    "--app SIGNATURE --action NAME"},
      "Hands each FILE to the preferred application of its type (its BEOS:TYPE attribute,\n"
      "else the file-type database's answer), or with --app to the application of\n"
      "SIGNATURE, and returns without waiting for it. With --app too, a file whose\n"
      "BEOS:TYPE attribute names a type of another application goes to that one;\n"
      "without FILEs, the application of SIGNATURE is started. With --action, the\n"
      "application of SIGNATURE is asked to do NAME, one of its desktop entry's actions,\n"
      "and started first when it does not run.\n",
      {{kOk, "when every file was handed over"},
       {kFailed, "otherwise (each failure is named on standard error)"},
       {kUsage, "for wrong arguments"}});
  options.add_value("--app", "SIGNATURE", &signature);
  options.add_value("--action", "NAME", &action);
  options.add_positionals(&arguments, "FILE");
  if (std::optional<Exit> exit = options.parse(argc, argv)) return *exit;
  std::vector<std::string> files;
  for (const char* argument : arguments) files.push_back(storage_path::absolute_path(argument));

  if (action != nullptr) {
    if (signature == nullptr || !files.empty()) return options.refuse("--action takes --app and no FILE");
    std::string why;
    if (platform::bus::request_action(signature, action, &why) != B_OK) {
      fprintf(stderr, "nubrak-open: cannot ask %s to %s: %s\n", signature, action, why.c_str());
      return kFailed;
    }
    return kOk;
  }
  if (files.empty() && signature != nullptr) {
    // Started from the desktop's menu: the application starts, or the running one is
    // told so, as a launch without files.
    status_t status = be_roster->Launch(signature);
    if (status != B_OK && status != B_ALREADY_RUNNING) {
      fprintf(stderr, "nubrak-open: cannot start %s: %s\n", signature,
              status_text(status).c_str());
      return kFailed;
    }
    return kOk;
  }
  if (files.empty()) return options.refuse("");
  Exit result = kOk;
  std::string why;
  if (signature != nullptr) {
    std::vector<std::string> present;
    for (const std::string& file : files) {
      if (access(file.c_str(), F_OK) == 0) {
        present.push_back(file);
      } else {
        fprintf(stderr, "nubrak-open: cannot open %s: no such file\n", file.c_str());
        result = kFailed;
      }
    }
    if (!present.empty() && platform::bus::open_with_signature(signature, present, &why) != B_OK) {
      fprintf(stderr, "nubrak-open: cannot hand the files to %s: %s\n", signature, why.c_str());
      result = kFailed;
    }
    return result;
  }
  for (const std::string& file : files) {
    if (platform::bus::open_with_preferred_app(file, &why) != B_OK) {
      fprintf(stderr, "nubrak-open: cannot open %s: %s\n", file.c_str(), why.c_str());
      result = kFailed;
    }
  }
  return result;
}
