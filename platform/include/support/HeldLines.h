// Lines for standard output held on the calling thread and written in one piece: the
// layer's cheap writer for a program's trace, whose many short lines would each cost a
// locked standard-output call.
//
// What a thread holds goes out through standard output, buffered as it is, when the thread
// writes it; and, should the process be told twice to end while that thread is stuck, before
// it ends at once (the trace so far is never lost).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstring>

class HeldLines {
 public:
  // The calling thread's lines.
  static HeldLines& Here() {
    if (here_ == nullptr) here_ = Attach();
    return *here_;
  }

  void Add(const char* text, size_t length) {
    const size_t held = length_.load(std::memory_order_relaxed);
    if (length > sizeof text_ - held) return AddLong(text, length);
    std::memcpy(text_ + held, text, length);
    length_.store(held + length, std::memory_order_release);
  }
  void Add(const char* text) {
    if (text != nullptr) Add(text, std::strlen(text));
  }
  // Writes what is held to standard output.
  void Write();

  // Every thread's lines, for an end at once: a thread that is not stuck may be writing its
  // own at the same time, and then what it holds is left out or written twice.
  static void WriteAll();

 private:
  HeldLines() = default;
  static HeldLines* Attach();
  static void Detach();
  void AddLong(const char* text, size_t length);

  static constinit thread_local HeldLines* here_;
  char text_[4096];
  std::atomic<size_t> length_{0};
  bool in_use_ = false;        // a living thread's
  HeldLines* next_ = nullptr;  // every buffer made, never freed
  friend struct HeldLinesOwner;
};
