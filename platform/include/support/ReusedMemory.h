// Memory for short-lived small objects, kept by each thread for its next ones.
//
// A walk makes and drops the same few strings and records for every file it meets; the
// blocks they let go of wait on their thread for the next ones of the same size class, so
// that the walk's common path asks the heap for nothing. Blocks are plain operator new
// memory: one freed on another thread is simply kept there. What a thread keeps goes back
// to the heap when it ends.
#pragma once

#include <cstddef>
#include <cstring>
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

// A file's name as entries and paths keep it, copied whole: most are short and stay in
// the object itself, the others in reused memory.
class Name {
 public:
  Name() { short_[0] = '\0'; }
  Name(const Name& other) : Name() { *this = other; }
  Name& operator=(const Name& other) {
    if (this == &other) return *this;
    if (other.text_ == other.short_) {
      assign_short(other.short_, other.size_);
    } else {
      assign(other.text_, other.size_);
    }
    return *this;
  }
  ~Name() { release(); }

  // `size` bytes of `text`, which holds no zero byte among them.
  void assign(const char* text, std::size_t size) {
    if (size >= room_) {
      char* larger = static_cast<char*>(take(size + 1));
      std::memcpy(larger, text, size);
      release();
      text_ = larger;
      room_ = size + 1;
    } else {
      std::memmove(text_, text, size);
    }
    text_[size] = '\0';
    size_ = size;
  }
  // `size` bytes of `text`, a short name in a buffer of kShort bytes: copied with the
  // whole buffer, which costs less than a copy of its measure.
  void assign_short(const char* text, std::size_t size) {
    release();
    std::memcpy(short_, text, kShort);
    short_[size] = '\0';
    size_ = size;
  }
  static constexpr std::size_t kShort = 64;

  void clear() {
    release();
    short_[0] = '\0';
    size_ = 0;
  }

  const char* c_str() const { return text_; }
  const char* data() const { return text_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool operator==(const Name& other) const {
    return size_ == other.size_ && std::memcmp(text_, other.text_, size_) == 0;
  }
  bool operator==(const char* text) const { return std::strcmp(text_, text) == 0; }
  bool equals(const char* text, std::size_t size) const {
    return size_ == size && std::memcmp(text_, text, size) == 0;
  }
  bool operator!=(const char* text) const { return !(*this == text); }

 private:
  void release() {
    if (text_ == short_) return;
    give(text_, room_);
    text_ = short_;
    room_ = kShort;
  }

  char* text_ = short_;
  std::size_t size_ = 0;
  std::size_t room_ = kShort;
  char short_[kShort];
};

}  // namespace reused_memory
