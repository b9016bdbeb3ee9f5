// A listing's descriptor of the file it last listed, taken by at most two nodes in turn.
#include "storage/ListedFile.h"

#include <unistd.h>

namespace storage_path {

// Lends one open descriptor to at most two users, with a mutex over all its state. hold stores it
// with no user and offer with the caller as the first; take adds a user, and the release that
// brings the count to zero closes it. The methods ending in _locked need the mutex held already.
ListedFile::~ListedFile() {
  if (fd_ >= 0) close(fd_);
}

void ListedFile::close_locked() {
  close(fd_);
  fd_ = -1;
  users_ = 0;
  takeable_ = shared_ = false;
}

bool ListedFile::free_locked() {
  if (fd_ < 0) return true;
  if (users_ > 0) return false;
  close_locked();
  return true;
}

bool ListedFile::hold(int fd, const struct stat& st, bool writable) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!free_locked()) return false;
  fd_ = fd;
  st_ = st;
  takeable_ = true;
  writable_ = writable;
  return true;
}

void ListedFile::withdraw() {
  std::lock_guard<std::mutex> lock(mutex_);
  free_locked();  // unless someone took it
}

bool ListedFile::offer(int fd, const struct stat& st) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!free_locked()) return false;
  fd_ = fd;
  st_ = st;
  users_ = 1;
  takeable_ = writable_ = true;
  return true;
}

bool ListedFile::take(const struct stat& expected, bool write, bool one_more, int* fd,
                      struct stat* st) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Also false while nothing is held, so the stat left from a closed descriptor is never matched.
  if (!takeable_ || st_.st_dev != expected.st_dev || st_.st_ino != expected.st_ino ||
      (write && !writable_))
    return false;
  if (++users_ > 1) shared_ = true;
  // After hold, a take with one_more makes one user and leaves room; the next makes two and ends
  // it.
  if (!one_more || users_ > 1) takeable_ = false;  // two users at most
  *fd = fd_;
  *st = st_;
  return true;
}

bool ListedFile::seal() {
  std::lock_guard<std::mutex> lock(mutex_);
  takeable_ = false;
  return shared_;
}

void ListedFile::release() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (users_ > 0 && --users_ == 0) close_locked();
}

}  // namespace storage_path
