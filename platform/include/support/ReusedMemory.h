// Memory for short-lived small objects, kept by each thread for its next ones.
//
// A walk makes and drops the same few strings and records for every file it meets; the
// blocks they let go of wait on their thread for the next ones of the same size class, so
// that the walk's common path asks the heap for nothing. Blocks are plain operator new
// memory: one freed on another thread is simply kept there. What a thread keeps goes back
// to the heap when it ends.
#pragma once

#include <cstddef>
#include <new>
#include <string>

namespace reused_memory {

// A block of at least `size` bytes, and its return; the same size both times.
void* take(std::size_t size);
void give(void* block, std::size_t size) noexcept;

// For std::basic_string and the like.
template <typename T>
struct Allocator {
  using value_type = T;
  Allocator() = default;
  template <typename U>
  Allocator(const Allocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(take(n * sizeof(T))); }
  void deallocate(T* block, std::size_t n) noexcept { give(block, n * sizeof(T)); }
  template <typename U>
  bool operator==(const Allocator<U>&) const {
    return true;
  }
};

// A string that a walk makes and drops for every file (a name, a text).
using String = std::basic_string<char, std::char_traits<char>, Allocator<char>>;

}  // namespace reused_memory
