// A listing's descriptor of the file it last listed, taken by at most two nodes in turn.
#include "storage/ListedFile.h"

#include <unistd.h>

namespace storage_path {

ListedFile::ListedFile() : owner_(&thread_mark_) {}

ListedFile::~ListedFile() {
  if ((state_.load(std::memory_order_acquire) & kReferences) != 0) close(fd_);
}

void ListedFile::claim() {
  // Nothing is held before a listing starts: no descriptor changes hands.
  owner_.store(&thread_mark_, std::memory_order_relaxed);
}

bool ListedFile::offer(int fd, const Seen& st) {
  if (!here() || !make_room()) return false;
  fd_ = fd;
  st_ = st;
  state_.store(kTakeable | kWritable | 1, std::memory_order_release);
  return true;
}


}  // namespace storage_path
