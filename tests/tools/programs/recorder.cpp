// tools-recorder: an application that records what its loop receives, one line each, to
// $HOME/recorder-log/<pid>.log. Its signature comes from $RECORDER_SIGNATURE. With
// $RECORDER_GATE, each open request waits in RefsReceived until that file exists, so a
// test can tell "handed over" from "handled".
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "AppResources.h"
#include "Application.h"
#include "Entry.h"
#include "Path.h"

namespace {

// Writes a log line at each stage of an application's life. main() registers the resources, builds
// the Recorder, opens the log and runs the loop, whose hooks log through the shared log_file.
// "end" is written only after Run() returns, so a killed process leaves a log without it.
std::string env_or(const char* name, const std::string& fallback) {
  const char* value = getenv(name);
  // A variable set to the empty string counts as unset.
  return value != nullptr && value[0] != '\0' ? value : fallback;
}

FILE* log_file = nullptr;

void log_line(const std::string& line) {
  // If the log could not be opened, lines are dropped and the application still runs.
  if (log_file == nullptr) return;
  fprintf(log_file, "%s\n", line.c_str());
  // Flushed line by line so that a test can read the log while the process runs or after it was
  // killed.
  fflush(log_file);
}

class Recorder : public BApplication {
 public:
  explicit Recorder(const char* signature) : BApplication(signature) {}

  void ReadyToRun() override { log_line("ready"); }

  void ArgvReceived(int32 argc, char** argv) override {
    std::string line = "argv " + std::to_string(argc);
    for (int32 i = 0; i < argc; ++i) line += std::string(i == 0 ? " " : "|") + argv[i];
    log_line(line);
  }

  void RefsReceived(BMessage* message) override {
    std::string line = "refs";
    entry_ref ref;
    for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; ++i) {
      BPath path(&ref);
      line += std::string(i == 0 ? " " : "|") + (path.InitCheck() == B_OK ? path.Path() : "?");
    }
    log_line(line);
    const std::string gate = env_or("RECORDER_GATE", "");
    // Polls up to 30000 times, 1 ms or more apart, so a gate that never appears holds the loop for
    // about half a minute or longer, and "handled" is logged even then.
    for (int i = 0; !gate.empty() && access(gate.c_str(), F_OK) != 0 && i < 30000; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!gate.empty()) log_line("handled");
  }
};

}  // namespace

int main() {
  const std::string signature = env_or("RECORDER_SIGNATURE", "application/x-vnd.Test-Recorder");
  const std::string definition = "\"BEOS:APP_SIG\" MIMS 1 \"" + signature +
                                 "\"\n\"BEOS:APP_FLAGS\" APPF 1 0\n";
  platform::AppResourceFile none[] = {{nullptr, nullptr, 0}};
  if (!platform::register_app_resources(definition.data(), definition.size(), none)) return 3;

  Recorder app(signature.c_str());
  const std::string dir = env_or("HOME", ".") + "/recorder-log";
  mkdir(dir.c_str(), 0700);
  // One file per pid keeps processes apart; appending keeps earlier lines if a pid comes round
  // again.
  log_file = fopen((dir + "/" + std::to_string(getpid()) + ".log").c_str(), "a");
  log_line("start");
  app.Run();
  log_line("end");
  return 0;
}
