// Reused memory: for each thread, a few freed blocks of each size class, from 32 bytes up
// to 4 KiB by powers of two; larger blocks go straight to the heap.
#include "ReusedMemory.h"

#include <bit>
#include <cstdint>

namespace reused_memory {

namespace {

constexpr std::size_t kSmallest = 32;
constexpr int kClasses = 8;  // 32 ... 4096
constexpr int kKept = 8;     // a walk keeps several strings of one size alive at once

struct Kept {
  void* blocks[kClasses][kKept];
  uint8_t count[kClasses];
  bool armed;  // the thread's end will give them back
  bool ended;  // the thread's end has given them back: free at once from then on
};
constinit thread_local Kept kept = {};

// Gives the kept blocks back when the thread ends; made on the first block kept.
struct Ender {
  bool armed = false;
  ~Ender() {
    for (int c = 0; c < kClasses; ++c) {
      for (int i = 0; i < kept.count[c]; ++i) ::operator delete(kept.blocks[c][i]);
      kept.count[c] = 0;
    }
    kept.ended = true;
  }
};
thread_local Ender ender;

// The class of a block of `size` bytes, or kClasses for one too large to keep.
int size_class(std::size_t size) {
  if (size <= kSmallest) return 0;
  const int c = std::bit_width(size - 1) - std::bit_width(kSmallest - 1);
  return c < kClasses ? c : kClasses;
}

}  // namespace

void* take(std::size_t size) {
  const int c = size_class(size);
  if (c == kClasses) return ::operator new(size);
  if (kept.count[c] > 0) return kept.blocks[c][--kept.count[c]];
  return ::operator new(kSmallest << c);
}

void give(void* block, std::size_t size) noexcept {
  if (block == nullptr) return;
  const int c = size_class(size);
  if (c == kClasses || kept.ended || kept.count[c] == kKept) {
    ::operator delete(block);
    return;
  }
  if (!kept.armed) kept.armed = ender.armed = true;
  kept.blocks[c][kept.count[c]++] = block;
}

}  // namespace reused_memory
