/*
 * Starts child processes through GLib's subprocess launcher. Both entry points refuse an empty
 * argv and share one helper for the spawn; after that one takes the process id and lets go, while
 * the other blocks and sorts the outcome. Callers can tell the cases apart:
 * B_LAUNCH_FAILED_EXECUTABLE means nothing was started, B_LAUNCH_FAILED that the child ran without
 * success.
 */
#include "app/ChildProcess.h"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>

#include "Errors.h"

namespace platform {

namespace {

// Starts `argv` without a shell, its standard output to our standard error.
GSubprocess* spawn(const std::vector<std::string>& argv, std::string* why,
                   const std::vector<std::pair<std::string, std::string>>& environment) {
  // Borrows the strings of `argv`; the null pushed last ends the array for GLib.
  std::vector<const char*> args;
  for (const std::string& a : argv) args.push_back(a.c_str());
  args.push_back(nullptr);
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
  for (const auto& [name, value] : environment)
    g_subprocess_launcher_setenv(launcher, name.c_str(), value.c_str(), TRUE);
  // The launcher owns and closes the descriptor it takes, so it gets a duplicate and our standard
  // error stays open.
  int out = dup(STDERR_FILENO);
  if (out >= 0) g_subprocess_launcher_take_stdout_fd(launcher, out);
  GError* error = nullptr;
  GSubprocess* child = g_subprocess_launcher_spawnv(launcher, args.data(), &error);
  g_object_unref(launcher);
  if (child == nullptr) {
    if (why != nullptr) *why = error->message;
    g_error_free(error);
  }
  return child;
}

}  // namespace

status_t spawn_detached(const std::vector<std::string>& argv, team_id* team, std::string* why,
                        const std::vector<std::pair<std::string, std::string>>& environment) {
  if (argv.empty()) return B_BAD_VALUE;
  // GLib reaps the child when it ends; nobody waits for it here.
  GSubprocess* child = spawn(argv, why, environment);
  if (child == nullptr) return B_LAUNCH_FAILED_EXECUTABLE;
  if (team != nullptr) {
    // GLib gives null once the child has already ended; the team is then -1, still with B_OK.
    const char* id = g_subprocess_get_identifier(child);
    *team = id != nullptr ? atoi(id) : -1;
  }
  g_object_unref(child);
  return B_OK;
}

status_t spawn_and_wait(const std::vector<std::string>& argv, std::string* why) {
  if (argv.empty()) return B_BAD_VALUE;
  GSubprocess* child = spawn(argv, why, {});
  if (child == nullptr) return B_LAUNCH_FAILED_EXECUTABLE;
  GError* error = nullptr;
  status_t status = B_OK;
  if (!g_subprocess_wait(child, nullptr, &error)) {
    if (why != nullptr) *why = error->message;
    g_error_free(error);
    // The wait itself failed, so nothing is known of the child's result.
    status = B_ERROR;
  } else if (!g_subprocess_get_successful(child)) {
    if (why != nullptr) *why = "it did not succeed";
    status = B_LAUNCH_FAILED;
  }
  g_object_unref(child);
  return status;
}

}  // namespace platform
