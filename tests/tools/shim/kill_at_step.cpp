// Preloaded into a restore: the process kills itself just before the Nth call that
// changes a file (NUBRAK_KILL_AT_STEP=N), or before the first call of one name
// (NUBRAK_KILL_BEFORE=renameat), as a power cut or a kill -9 would end it there;
// or, with NUBRAK_RETITLE_AT_SYNC=PATH, gives the bookmark PATH a new title at the first
// sync, as another program could while the restore runs; or, with NUBRAK_TAKE_NAME_FROM
// and NUBRAK_TAKE_NAME_TO, moves the one file onto the other's name just before the first
// rename, as someone could between the restore's last look and its rename (and with
// NUBRAK_PUT_BACK_FAILS set, fails the rename after, as a drive gone could).
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Before the kill, the call it came before goes to standard error: "killed before NAME".
void step(const char* call) {
  static long count = 0;
  static const long kill_at = [] {
    const char* value = getenv("NUBRAK_KILL_AT_STEP");
    return value != nullptr ? strtol(value, nullptr, 10) : 0L;
  }();
  static const char* const kill_before = getenv("NUBRAK_KILL_BEFORE");
  const bool named = kill_before != nullptr && strcmp(kill_before, call) == 0;
  if (!named && (kill_at <= 0 || ++count != kill_at)) return;
  const std::string line = std::string("killed before ") + call + "\n";
  next<ssize_t (*)(int, const void*, size_t)>("write")(2, line.data(), line.size());
  raise(SIGKILL);
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buffer, size_t size) {
  step("write");
  return next<ssize_t (*)(int, const void*, size_t)>("write")(fd, buffer, size);
}

int fsync(int fd) {
  step("fsync");
  static bool retitled = false;
  if (const char* path = getenv("NUBRAK_RETITLE_AT_SYNC"); path != nullptr && !retitled) {
    retitled = true;
    static const char kTitle[] = "RTSCRenamed";  // the type code, then the text and its NUL
    setxattr(path, "user.haiku.META:title", kTitle, sizeof kTitle, 0);
  }
  return next<int (*)(int)>("fsync")(fd);
}

int fchmod(int fd, mode_t mode) {
  step("fchmod");
  return next<int (*)(int, mode_t)>("fchmod")(fd, mode);
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
  step("fsetxattr");
  return next<int (*)(int, const char*, const void*, size_t, int)>("fsetxattr")(fd, name, value, size, flags);
}

int fremovexattr(int fd, const char* name) {
  step("fremovexattr");
  return next<int (*)(int, const char*)>("fremovexattr")(fd, name);
}

// Before the first rename: someone else's file takes the bookmark's name. True for the
// rename after, which fails where asked.
bool take_name() {
  static int renames = 0;
  const char* from = getenv("NUBRAK_TAKE_NAME_FROM");
  const char* to = getenv("NUBRAK_TAKE_NAME_TO");
  if (from == nullptr || to == nullptr) return false;
  if (++renames == 1) next<int (*)(const char*, const char*)>("rename")(from, to);
  return renames == 2 && getenv("NUBRAK_PUT_BACK_FAILS") != nullptr;
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  step("renameat");
  take_name();
  return next<int (*)(int, const char*, int, const char*)>("renameat")(from_dir, from, to_dir, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  step("renameat2");
  if (take_name()) {
    errno = EIO;
    return -1;
  }
  return next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(from_dir, from, to_dir, to, flags);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  step("linkat");
  return next<int (*)(int, const char*, int, const char*, int)>("linkat")(from_dir, from, to_dir, to, flags);
}

int unlinkat(int dir, const char* path, int flags) {
  step("unlinkat");
  return next<int (*)(int, const char*, int)>("unlinkat")(dir, path, flags);
}

int unlink(const char* path) {
  step("unlink");
  return next<int (*)(const char*)>("unlink")(path);
}

}
