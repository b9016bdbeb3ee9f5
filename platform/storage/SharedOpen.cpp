// One slot, for the whole process: nodes may go on another thread than the one that
// opened them.
#include "storage/SharedOpen.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace storage_path::shared_open {
namespace {

struct Slot {
  int fd = -1;
  struct stat st {};
  int users = 0;
  bool takeable = false;
  bool shared = false;  // a second user has it
  uint64_t ticket = 0;  // of a listing's hold
  bool writable = true;
};

std::atomic<int> access{O_RDWR};

std::mutex mutex;
Slot slot;
uint64_t last_ticket = 0;

// A held descriptor nobody took gives way to the one in hand.
bool free_locked() {
  if (slot.fd < 0) return true;
  if (slot.users > 0) return false;
  close(slot.fd);
  slot = Slot{};
  return true;
}

}  // namespace

void set_listing_access(int flags) { access = flags == O_RDONLY ? O_RDONLY : O_RDWR; }

int listing_access() { return access; }

uint64_t hold(int fd, const struct stat& st, bool writable) {
  std::lock_guard<std::mutex> lock(mutex);
  if (!free_locked()) return 0;
  slot = Slot{fd, st, 0, true, false, ++last_ticket, writable};
  return slot.ticket;
}

void withdraw(uint64_t ticket) {
  std::lock_guard<std::mutex> lock(mutex);
  if (ticket != 0 && slot.ticket == ticket) free_locked();  // unless someone took it
}

bool offer(int fd, const struct stat& st) {
  std::lock_guard<std::mutex> lock(mutex);
  if (!free_locked()) return false;
  slot = Slot{fd, st, 1, true, false, 0, true};
  return true;
}

bool take(const struct stat& expected, bool last, bool write, int* fd, struct stat* st) {
  std::lock_guard<std::mutex> lock(mutex);
  if (!slot.takeable || slot.st.st_dev != expected.st_dev || slot.st.st_ino != expected.st_ino ||
      (write && !slot.writable))
    return false;
  if (++slot.users > 1) slot.shared = true;
  if (last || slot.users > 1) slot.takeable = false;  // two users at most
  *fd = slot.fd;
  *st = slot.st;
  return true;
}

bool seal(int fd) {
  std::lock_guard<std::mutex> lock(mutex);
  if (slot.users == 0 || slot.fd != fd) return false;
  slot.takeable = false;
  return slot.shared;
}

bool release(int fd) {
  std::lock_guard<std::mutex> lock(mutex);
  if (slot.users == 0 || slot.fd != fd) return true;
  if (--slot.users > 0) return false;
  slot = Slot{};
  return true;
}

}  // namespace storage_path::shared_open
