// roster-client: the other side of the roster tests, as a process of its own (the layer
// keeps one session bus connection per process, and each test has a bus of its own).
//   valid SIG                 prints "valid" or "invalid"
//   send SIG N                sends N 'TEST' messages, "text" = "1".."N", one at a time
//   quit SIG                  sends B_QUIT_REQUESTED
//   launch SIG argv ARG...    be_roster->Launch with B_ARGV_RECEIVED: argv = ARG...
//   launch SIG test TEXT      be_roster->Launch with a 'TEST' message
//   watch FIFO SIG            keeps one messenger; for each line read from FIFO prints
//                             "held=<valid|invalid> fresh=<valid|invalid>"
// A status other than B_OK is printed by name; the exit code is 0 when all went well.
#include <cstdio>
#include <cstring>
#include <string>

#include "AppDefs.h"
#include "Errors.h"
#include "Messenger.h"
#include "Roster.h"

namespace {

const char* name_of(status_t status) {
  const char* name = status_name(status);
  return name != nullptr ? name : "?";
}

const char* validity(const BMessenger& messenger) {
  return messenger.IsValid() ? "valid" : "invalid";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string command = argv[1];
  if (command == "valid") {
    printf("%s\n", validity(BMessenger(argv[2], -1)));
    return 0;
  }
  if (command == "send" && argc == 4) {
    BMessenger messenger(argv[2], -1);
    int failures = 0;
    for (int i = 1; i <= atoi(argv[3]); ++i) {
      BMessage message('TEST');
      message.AddString("text", std::to_string(i).c_str());
      status_t status = messenger.SendMessage(&message, nullptr, B_INFINITE_TIMEOUT);
      if (status != B_OK) {
        printf("send %d: %s\n", i, name_of(status));
        ++failures;
      }
    }
    return failures == 0 ? 0 : 1;
  }
  if (command == "quit") {
    BMessage message(B_QUIT_REQUESTED);
    status_t status = BMessenger(argv[2], -1).SendMessage(&message, nullptr, B_INFINITE_TIMEOUT);
    if (status != B_OK) printf("quit: %s\n", name_of(status));
    return status == B_OK ? 0 : 1;
  }
  if (command == "launch" && argc >= 4) {
    BMessage message;
    if (strcmp(argv[3], "argv") == 0) {
      message.what = B_ARGV_RECEIVED;
      for (int i = 4; i < argc; ++i) message.AddString("argv", argv[i]);
      message.AddInt32("argc", argc - 4);
    } else if (strcmp(argv[3], "test") == 0 && argc == 5) {
      message.what = 'TEST';
      message.AddString("text", argv[4]);
    } else {
      return 2;
    }
    status_t status = be_roster->Launch(argv[2], &message);
    printf("launch: %s\n", status == B_OK ? "B_OK" : name_of(status));
    return 0;
  }
  if (command == "watch" && argc == 4) {
    FILE* commands = fopen(argv[2], "r");
    if (commands == nullptr) return 1;
    BMessenger held(argv[3], -1);
    char line[64];
    while (fgets(line, sizeof line, commands) != nullptr) {
      printf("held=%s fresh=%s\n", validity(held), validity(BMessenger(argv[3], -1)));
      fflush(stdout);
    }
    fclose(commands);
    return 0;
  }
  return 2;
}
