// The application's presence on the session bus, started by the BApplication constructor:
// its name claimed, its object served (bus/AppObject), a second start handed to the first.
#pragma once

#include <string>
#include <vector>

#include "app/bus/Notifications.h"

#include "SupportDefs.h"

class BApplication;
class BMessage;

namespace platform {

// Registers `app` under its signature. When the application is single-launch and an
// instance already runs, hands it what this process was started with (`argv`, as one
// B_ARGV_RECEIVED message when argc > 1, and its first message) and ends this process
// with exit code 0. Without a session bus it says so once on standard error and returns
// B_OK.
status_t app_session_start(BApplication* app, const char* signature, int argc, char** argv);

// The B_ARGV_RECEIVED message of a command line: its words, "argc" and the working folder.
BMessage argv_message(int argc, char** argv);

// Tells the desktop, in a notification under the application's name and icon, what some
// piece of work did; returns at once. Nothing happens before the application has started.
// Its actions are offered where the desktop's server has them.
void app_session_notify(const std::string& summary, const std::string& body,
                        std::vector<bus::NotificationAction> actions = {});

// Leaves the bus; called when the application's loop has ended, and again (doing nothing
// then) when the application object goes.
void app_session_stop();

}  // namespace platform
