// tools-recorder: an application that records what its loop receives, one line each, to
// $HOME/recorder-log/<pid>.log. Its signature comes from $RECORDER_SIGNATURE. With
// $RECORDER_GATE, each open request waits in RefsReceived until that file exists, so a
// test can tell "handed over" from "handled".
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "Application.h"
#include "TestProgram.h"

namespace {

using test_program::env_or;
using test_program::log_line;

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
    log_line(test_program::refs_line(message));
    const std::string gate = env_or("RECORDER_GATE", "");
    for (int i = 0; !gate.empty() && access(gate.c_str(), F_OK) != 0 && i < 30000; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!gate.empty()) log_line("handled");
  }
};

}  // namespace

int main() {
  const std::string signature = env_or("RECORDER_SIGNATURE", "application/x-vnd.Test-Recorder");
  if (!test_program::register_resources(signature, "0")) return 3;

  Recorder app(signature.c_str());
  test_program::open_log(env_or("HOME", ".") + "/recorder-log");
  log_line("start");
  app.Run();
  log_line("end");
  return 0;
}
