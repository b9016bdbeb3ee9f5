// One slot, for the whole process: nodes may go on another thread than the one that
// opened them.
#include "storage/SharedOpen.h"

#include <mutex>

namespace storage_path::shared_open {
namespace {

struct Slot {
  int fd = -1;
  struct stat st {};
  int users = 0;
  bool takeable = false;
  bool taken = false;
};

std::mutex mutex;
Slot slot;

}  // namespace

bool offer(int fd, const struct stat& st) {
  std::lock_guard<std::mutex> lock(mutex);
  if (slot.users > 0) return false;
  slot = Slot{fd, st, 1, true, false};
  return true;
}

bool take(const struct stat& expected, int* fd, struct stat* st) {
  std::lock_guard<std::mutex> lock(mutex);
  if (!slot.takeable || slot.st.st_dev != expected.st_dev || slot.st.st_ino != expected.st_ino)
    return false;
  ++slot.users;
  slot.takeable = false;  // two users at most
  slot.taken = true;
  *fd = slot.fd;
  *st = slot.st;
  return true;
}

bool seal(int fd) {
  std::lock_guard<std::mutex> lock(mutex);
  if (slot.users == 0 || slot.fd != fd) return false;
  slot.takeable = false;
  return slot.taken;
}

bool release(int fd) {
  std::lock_guard<std::mutex> lock(mutex);
  if (slot.users == 0 || slot.fd != fd) return true;
  if (--slot.users > 0) return false;
  slot = Slot{};
  return true;
}

}  // namespace storage_path::shared_open
