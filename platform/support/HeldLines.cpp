// Held lines: a buffer for each thread that writes, kept for the process's life and taken
// over by a later thread once its own has ended.
#include "HeldLines.h"

#include <cstdio>
#include <mutex>

namespace {

struct List {
  std::mutex mutex;
  HeldLines* first = nullptr;
};

// Never destroyed: a thread may still write while exit handlers run.
List& list() {
  static List* const all = new List;
  return *all;
}

}  // namespace

// Gives the thread's buffer back when the thread ends, written out first.
struct HeldLinesOwner {
  bool holds = false;
  ~HeldLinesOwner() {
    if (holds) HeldLines::Detach();
  }
};

namespace {
thread_local HeldLinesOwner owner;
}

constinit thread_local HeldLines* HeldLines::here_ = nullptr;

HeldLines* HeldLines::Attach() {
  owner.holds = true;  // so that the thread's end gives the buffer back
  List& all = list();
  std::lock_guard lock(all.mutex);
  HeldLines* lines = all.first;
  while (lines != nullptr && lines->in_use_) lines = lines->next_;
  if (lines == nullptr) {
    lines = new HeldLines;
    lines->next_ = all.first;
    all.first = lines;
  }
  lines->in_use_ = true;
  return lines;
}

void HeldLines::Detach() {
  HeldLines* lines = here_;
  if (lines == nullptr) return;
  lines->Write();
  here_ = nullptr;
  std::lock_guard lock(list().mutex);
  lines->in_use_ = false;
}

void HeldLines::Write() {
  const size_t held = length_.load(std::memory_order_relaxed);
  if (held == 0) return;
  fwrite(text_, 1, held, stdout);
  length_.store(0, std::memory_order_relaxed);
}

// More than the room left: what is held goes first, and a text longer than the whole room
// (an address of some kilobytes) after it, on its own.
void HeldLines::AddLong(const char* text, size_t length) {
  Write();
  if (length > sizeof text_) {
    fwrite(text, 1, length, stdout);
    return;
  }
  std::memcpy(text_, text, length);
  length_.store(length, std::memory_order_release);
}

void HeldLines::WriteAll() {
  List& all = list();
  std::lock_guard lock(all.mutex);
  for (HeldLines* lines = all.first; lines != nullptr; lines = lines->next_) {
    const size_t held = lines->length_.load(std::memory_order_acquire);
    if (lines->in_use_ && held > 0) fwrite(lines->text_, 1, held, stdout);
  }
}
