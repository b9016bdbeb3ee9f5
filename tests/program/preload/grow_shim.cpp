// Preloaded into a reader of favorites: at the first read of the file $NUBRAK_TEST_GROW_PATH
// it changes that file, as another writer would between the reader's look at its size and
// its read. It appends the bytes of $NUBRAK_TEST_GROW_FROM, as a writer still saving it
// does; or, with $NUBRAK_TEST_CONVERTED_TO set, it converts the favorite to a bookmark of
// that address, as another converter does: the three attributes, then the data emptied.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::atomic<bool> changed{false};

using Read = ssize_t (*)(int, void*, size_t);

bool is_watched(int fd) {
  const char* watched = std::getenv("NUBRAK_TEST_GROW_PATH");
  if (watched == nullptr || changed.load()) return false;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[PATH_MAX];
  const ssize_t length = readlink(link, target, sizeof target - 1);
  return length > 0 && std::string(target, static_cast<size_t>(length)) == watched;
}

void grow(Read real_read) {
  const int from = open(std::getenv("NUBRAK_TEST_GROW_FROM"), O_RDONLY | O_CLOEXEC);
  const int to = open(std::getenv("NUBRAK_TEST_GROW_PATH"), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (from < 0 || to < 0) std::perror("grow shim: open");
  char buffer[65536];
  for (ssize_t n; (n = real_read(from, buffer, sizeof buffer)) > 0;)
    if (write(to, buffer, static_cast<size_t>(n)) != n) std::perror("grow shim: write");
  close(from);
  close(to);
}

// An attribute as the platform stores it: the type code little-endian, then the text and
// its zero byte.
void set(int fd, const char* name, const char* code, const std::string& text) {
  const std::string value = code + text + std::string(1, '\0');
  if (fsetxattr(fd, name, value.data(), value.size(), 0) != 0) std::perror("grow shim: fsetxattr");
}

void convert(const char* address) {
  const int fd = open(std::getenv("NUBRAK_TEST_GROW_PATH"), O_RDWR | O_CLOEXEC);
  if (fd < 0) std::perror("grow shim: open");
  set(fd, "user.haiku.META:url", "RTSC", address);
  set(fd, "user.haiku.META:title", "RTSC", "by the other");
  set(fd, "user.haiku.BEOS:TYPE", "EMIM", "application/x-vnd.Be-bookmark");
  if (ftruncate(fd, 0) != 0) std::perror("grow shim: ftruncate");
  close(fd);
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  static Read real_read = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
  if (is_watched(fd) && !changed.exchange(true)) {
    if (const char* address = std::getenv("NUBRAK_TEST_CONVERTED_TO"))
      convert(address);
    else
      grow(real_read);
  }
  return real_read(fd, buffer, size);
}
