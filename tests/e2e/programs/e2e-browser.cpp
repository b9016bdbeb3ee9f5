// e2e-browser: stands in for the web browser under its signature while a test runs, so
// that nothing real opens. Each argument message it gets becomes one line of
// $E2E_BROWSER_LOG: the "argv" strings joined by '|', then "argc=" and its value.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "AppDefs.h"
#include "Application.h"
#include "Message.h"

namespace {

class RecordingBrowser : public BApplication {
 public:
  RecordingBrowser() : BApplication("application/x-vnd.Be-NPOS") {}

  // The raw message, not ArgvReceived: the test checks the fields exactly as sent.
  void DispatchMessage(BMessage* message, BHandler* target) override {
    if (message->what != B_ARGV_RECEIVED) return BApplication::DispatchMessage(message, target);
    std::string line;
    const char* arg = nullptr;
    for (int32 i = 0; message->FindString("argv", i, &arg) == B_OK; ++i)
      line += (i == 0 ? "" : "|") + std::string(arg);
    int32 argc = -1;
    message->FindInt32("argc", &argc);
    line += " argc=" + std::to_string(argc);
    const char* log = getenv("E2E_BROWSER_LOG");
    if (FILE* out = log != nullptr ? fopen(log, "a") : nullptr) {
      fprintf(out, "%s\n", line.c_str());
      fclose(out);
    }
  }
};

}  // namespace

int main() {
  new RecordingBrowser;
  be_app->Run();
  return 0;
}
