// roster-app: an application for the roster tests. It logs what its loop receives, one
// line each, to LOGDIR/<pid>.log, where LOGDIR is $ROSTER_APP_LOG, else $HOME/roster-log.
// Its signature and launch flags come from $ROSTER_APP_SIGNATURE and $ROSTER_APP_FLAGS
// (default "application/x-vnd.Test-RosterApp", single launch), as resources would.
// With $ROSTER_APP_GATE it waits for that file to exist before it starts, so that many
// starts can be let go at the same moment. With $ROSTER_APP_UNRUN it deletes its
// application without running it, logs "deleted" and lives on until it is killed.
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "AppDefs.h"
#include "Application.h"
#include "Messenger.h"
#include "TestProgram.h"

namespace {

using test_program::env_or;
using test_program::log_line;

class TestApp : public BApplication {
 public:
  explicit TestApp(const char* signature) : BApplication(signature) {}

  void ReadyToRun() override { log_line("ready"); }

  void ArgvReceived(int32 argc, char** argv) override {
    std::string line = "argv";
    for (int32 i = 0; i < argc; ++i) line += std::string(i == 0 ? " " : "|") + argv[i];
    log_line(line);
  }

  void RefsReceived(BMessage* message) override { log_line(test_program::refs_line(message)); }

  void MessageReceived(BMessage* message) override {
    if (message->what == 'TEST') {
      const char* text = "";
      message->FindString("text", &text);
      log_line(std::string("test ") + text);
      if (strcmp(text, "self") == 0) {
        // Its own signature names this very application, without a trip over the bus.
        BMessenger messenger(Signature(), -1);
        BMessage again('TEST');
        again.AddString("text", messenger.IsTargetLocal() ? "local" : "remote");
        messenger.SendMessage(&again);
      }
      return;
    }
    BApplication::MessageReceived(message);
  }

  bool QuitRequested() override {
    log_line("quit");
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const std::string signature = env_or("ROSTER_APP_SIGNATURE", "application/x-vnd.Test-RosterApp");
  if (!test_program::register_resources(signature, env_or("ROSTER_APP_FLAGS", "0"))) return 3;

  const std::string gate = env_or("ROSTER_APP_GATE", "");
  for (int i = 0; !gate.empty() && access(gate.c_str(), F_OK) != 0; ++i) {
    if (i == 30000) return 4;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  auto app = std::make_unique<TestApp>(signature.c_str());
  // Only an instance that stays gets here: a second start of a single-launch application
  // has handed its arguments over and ended inside the constructor.
  if (!env_or("ROSTER_APP_UNRUN", "").empty()) app.reset();
  test_program::open_log(env_or("ROSTER_APP_LOG", env_or("HOME", ".") + "/roster-log"));
  std::string start = "start";
  for (int i = 1; i < argc; ++i) start += std::string(i == 1 ? " " : "|") + argv[i];
  log_line(start);
  if (app == nullptr) {
    log_line("deleted");
    for (;;) pause();
  }
  app->Run();
  log_line("end");
  return 0;
}
