// Preloaded into a reader of favorites: at the first read of the file $NUBRAK_TEST_GROW_PATH
// it appends to that file the bytes of $NUBRAK_TEST_GROW_FROM, as a writer still saving it
// would between the reader's look at its size and its read.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::atomic<bool> grown{false};

using Read = ssize_t (*)(int, void*, size_t);

bool is_watched(int fd) {
  const char* watched = std::getenv("NUBRAK_TEST_GROW_PATH");
  if (watched == nullptr || grown.load()) return false;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[PATH_MAX];
  const ssize_t length = readlink(link, target, sizeof target - 1);
  return length > 0 && std::string(target, static_cast<size_t>(length)) == watched;
}

void grow(Read real_read) {
  if (grown.exchange(true)) return;
  const int from = open(std::getenv("NUBRAK_TEST_GROW_FROM"), O_RDONLY | O_CLOEXEC);
  const int to = open(std::getenv("NUBRAK_TEST_GROW_PATH"), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (from < 0 || to < 0) std::perror("grow shim: open");
  char buffer[65536];
  for (ssize_t n; (n = real_read(from, buffer, sizeof buffer)) > 0;)
    if (write(to, buffer, static_cast<size_t>(n)) != n) std::perror("grow shim: write");
  close(from);
  close(to);
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  static Read real_read = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
  if (is_watched(fd)) grow(real_read);
  return real_read(fd, buffer, size);
}
