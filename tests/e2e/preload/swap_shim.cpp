// Preloaded into the program: at the first open for reading and writing of the entry named
// $NUBRAK_TEST_SWAP_NAME (of it as a folder, with $NUBRAK_TEST_SWAP_FOLDER set; for reading
// only, with $NUBRAK_TEST_SWAP_READ set; the Nth such open, with $NUBRAK_TEST_SWAP_AT=N), it
// puts something else in that entry's place, a link to $NUBRAK_TEST_SWAP_LINK or the file
// $NUBRAK_TEST_SWAP_FILE, as someone who can write into a dropped folder could between the
// walk's look at an entry and its open: before that open, or with $NUBRAK_TEST_SWAP_AFTER
// set, right after it. With $NUBRAK_TEST_SWAP_URL set, the entry stays and its bookmark
// address becomes that text instead. With $NUBRAK_TEST_KIND_UNLISTED set, folder listings
// do not give that entry's kind, as some file systems give none. An open of the entry
// named $NUBRAK_TEST_HOLD_NAME never returns, as on a network mount that has stopped
// answering; it makes the file $NUBRAK_TEST_HOLD_MARK first.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<bool> swapped{false};

void swap_entry(int dirfd, const char* name) {
  if (const char* target = std::getenv("NUBRAK_TEST_SWAP_LINK")) {
    // A folder is moved aside (it need not be empty), a file removed.
    const std::string aside = std::string(name) + ".aside";
    const bool gone = std::getenv("NUBRAK_TEST_SWAP_FOLDER") != nullptr
                          ? renameat(dirfd, name, dirfd, aside.c_str()) == 0
                          : unlinkat(dirfd, name, 0) == 0;
    if (!gone || symlinkat(target, dirfd, name) != 0) std::perror("swap shim: link");
  } else if (const char* url = std::getenv("NUBRAK_TEST_SWAP_URL")) {
    const std::string value = std::string("RTSC") + url + '\0';  // the type code, then the text
    const std::string path =
        dirfd == AT_FDCWD ? std::string(name) : "/proc/self/fd/" + std::to_string(dirfd) + "/" + name;
    if (setxattr(path.c_str(), "user.haiku.META:url", value.data(), value.size(), 0) != 0)
      std::perror("swap shim: address");
  } else if (const char* file = std::getenv("NUBRAK_TEST_SWAP_FILE")) {
    if (renameat(AT_FDCWD, file, dirfd, name) != 0) std::perror("swap shim: rename");
  }
}

int open_through(int dirfd, const char* path, int flags, mode_t mode) {
  using Open = int (*)(int, const char*, int, ...);
  static Open real_openat = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "openat"));
  if (const char* held = std::getenv("NUBRAK_TEST_HOLD_NAME"); held != nullptr) {
    const char* slash = std::strrchr(path, '/');
    if (std::strcmp(slash != nullptr ? slash + 1 : path, held) == 0) {
      if (const char* mark = std::getenv("NUBRAK_TEST_HOLD_MARK")) close(creat(mark, 0600));
      for (;;) pause();
    }
  }
  const char* name = std::getenv("NUBRAK_TEST_SWAP_NAME");
  const bool chosen = std::getenv("NUBRAK_TEST_SWAP_FOLDER") != nullptr ? (flags & O_DIRECTORY) != 0
                     : std::getenv("NUBRAK_TEST_SWAP_READ") != nullptr
                         ? (flags & O_ACCMODE) == O_RDONLY && (flags & O_DIRECTORY) == 0
                         : (flags & O_ACCMODE) == O_RDWR;
  static std::atomic<long> met{0};
  static const long at = std::getenv("NUBRAK_TEST_SWAP_AT") != nullptr ? std::atol(std::getenv("NUBRAK_TEST_SWAP_AT")) : 1;
  const bool now = name != nullptr && chosen && std::strcmp(path, name) == 0 && ++met >= at &&
                   !swapped.exchange(true);
  const bool after = std::getenv("NUBRAK_TEST_SWAP_AFTER") != nullptr;
  if (now && !after) swap_entry(dirfd, path);
  const int fd = real_openat(dirfd, path, flags, mode);
  if (now && after) swap_entry(dirfd, path);
  return fd;
}

mode_t mode_of(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" int openat(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = mode_of(flags, args);
  va_end(args);
  return open_through(dirfd, path, flags, mode);
}

extern "C" int openat64(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = mode_of(flags, args);
  va_end(args);
  return open_through(dirfd, path, flags, mode);
}

// A fortified build (_FORTIFY_SOURCE) calls these where the flags are not known when it
// is compiled; they never create, so take no mode.
extern "C" int __openat_2(int dirfd, const char* path, int flags) {
  return open_through(dirfd, path, flags, 0);
}

extern "C" int __openat64_2(int dirfd, const char* path, int flags) {
  return open_through(dirfd, path, flags, 0);
}

extern "C" ssize_t getdents64(int fd, void* buffer, size_t length) {
  using List = ssize_t (*)(int, void*, size_t);
  static List real_getdents64 = reinterpret_cast<List>(dlsym(RTLD_NEXT, "getdents64"));
  const ssize_t got = real_getdents64(fd, buffer, length);
  const char* name = std::getenv("NUBRAK_TEST_SWAP_NAME");
  if (got <= 0 || name == nullptr || std::getenv("NUBRAK_TEST_KIND_UNLISTED") == nullptr) return got;
  for (ssize_t at = 0; at < got;) {
    auto* entry = reinterpret_cast<struct dirent64*>(static_cast<char*>(buffer) + at);
    if (std::strcmp(entry->d_name, name) == 0) entry->d_type = DT_UNKNOWN;
    at += entry->d_reclen;
  }
  return got;
}
