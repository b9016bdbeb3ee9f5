// A file descriptor owned by one object, closed when it goes.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <string>

namespace platform {

// Descriptors that what holds descriptors for long (a walk holds a folder a level) leaves
// free for the rest of the process: GLib ends the process when it cannot make the wakeup
// of a main context, which every synchronous bus call makes, and the display, the alerts
// and the position file need a few of their own.
constexpr int kDescriptorReserve = 64;

// Whether `fd`, just opened and so the lowest free descriptor, leaves the reserve free.
// The limit is read each time: it can be lowered from outside while the program runs.
inline bool leaves_descriptor_reserve(int fd) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
  return static_cast<rlim_t>(fd) + kDescriptorReserve < limit.rlim_cur;
}

// A path that reaches what `fd` is open on, whatever its name is now, or if it has none.
inline std::string descriptor_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Hands the descriptor to the caller, who closes it.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now, so that a failing close (a full disk over NFS) is seen.
  int release_and_close() {
    const int fd = fd_;
    fd_ = -1;
    return close(fd);
  }

 private:
  int fd_;
};

}  // namespace platform
