/*
 * Carries one message from a launching process to the started one through a temporary file. The
 * writer creates and fills the file and reports its name; the reader takes that name from its
 * environment, then removes the variable and the file before decoding, so a message is taken at
 * most once.
 */
#include "app/FirstMessage.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "Errors.h"
#include "support/Diagnostics.h"
#include "support/UserFolders.h"

namespace platform {

status_t write_first_message(const BMessage& message, std::string* path) {
  std::string folder = runtime_folder();
  if (folder.empty()) folder = g_get_tmp_dir();
  std::string name = folder + "/nubrak-first-message-XXXXXX";
  // Replaces the XXXXXX inside `name` itself, which from here on is the real path.
  int fd = g_mkstemp_full(name.data(), O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return status_from_errno(errno);
  std::vector<uint8> flat = message.Flatten();
  size_t written = 0;
  status_t status = B_OK;
  // A write may take only part: after 4096 of 10000 bytes, the next starts at 4096 with 5904 left.
  while (written < flat.size()) {
    ssize_t n = write(fd, flat.data() + written, flat.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      status = n < 0 ? status_from_errno(errno) : B_IO_ERROR;
      break;
    }
    written += static_cast<size_t>(n);
  }
  close(fd);
  if (status != B_OK) {
    unlink(name.c_str());
    return status;
  }
  *path = name;
  return B_OK;
}

std::optional<BMessage> take_first_message() {
  const char* variable = getenv(kFirstMessageVariable);
  if (variable == nullptr || variable[0] == '\0') return std::nullopt;
  // Copied first, as unsetenv may invalidate the pointer from getenv.
  const std::string path = variable;
  unsetenv(kFirstMessageVariable);
  gchar* data = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  const bool read = g_file_get_contents(path.c_str(), &data, &size, &error);
  unlink(path.c_str());
  std::optional<BMessage> message;
  if (!read) {
    diag("the first message is lost: %s", error->message);
    g_error_free(error);
    return message;
  }
  message.emplace();
  if (message->Unflatten(data, static_cast<ssize_t>(size)) != B_OK) {
    diag("the first message in %s is damaged; ignored", path.c_str());
    message.reset();
  }
  g_free(data);
  return message;
}

}  // namespace platform
