// The message codec (MessageCodec) on arbitrary bytes, read through BMessage::Unflatten
// from memory and from a stream. Refused data must leave the message empty; accepted data
// must flatten back to exactly the bytes it came from, read the same through every
// accessor, and print.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "DataIO.h"
#include "Message.h"
#include "fuzz_support.h"

namespace {

// Hands out the input in pieces of changing length, as pipes and sockets do.
class PiecewiseStream : public BDataIO {
 public:
  PiecewiseStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  ssize_t Read(void* buffer, size_t size) override {
    const size_t count = std::min({size, size_ - at_, 1 + reads_++ % 13});
    std::memcpy(buffer, data_ + at_, count);
    at_ += count;
    return static_cast<ssize_t>(count);
  }
  ssize_t Write(const void*, size_t) override { return B_NOT_ALLOWED; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  size_t reads_ = 0;
};

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "message_fuzz: %s\n", what);
  std::abort();
}

// Reads every item back through the accessor a program would use for its type.
void read_every_item(const BMessage& message) {
  char* name = nullptr;
  type_code type = 0;
  int32 count = 0;
  for (int32 f = 0; message.GetInfo(B_ANY_TYPE, f, &name, &type, &count) == B_OK; ++f) {
    if (count < 1) fail("a field without items");
    for (int32 i = 0; i < count; ++i) {
      const void* data = nullptr;
      ssize_t size = 0;
      if (message.FindData(name, type, i, &data, &size) != B_OK) fail("an item went missing");
      if (type == B_REF_TYPE) {
        entry_ref ref;
        if (message.FindRef(name, i, &ref) != B_OK) fail("an accepted reference did not read");
      } else if (type == B_MESSAGE_TYPE) {
        BMessage nested;
        if (message.FindMessage(name, i, &nested) != B_OK) fail("a nested message did not read");
        const std::vector<uint8> flat = nested.Flatten();
        if (flat.size() != static_cast<size_t>(size) || std::memcmp(flat.data(), data, size) != 0) {
          fail("a nested message changed on the way");
        }
        read_every_item(nested);
      } else if (type == B_STRING_TYPE) {
        const char* text = nullptr;
        if (message.FindString(name, i, &text) != B_OK) fail("a string did not read");
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::silence_standard_output();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Start from a message that holds something: refusal must clear it.
  BMessage from_memory('old ');
  from_memory.AddInt32("old", 1);
  BMessage from_stream = from_memory;
  const status_t memory_status = from_memory.Unflatten(reinterpret_cast<const char*>(data),
                                                       static_cast<ssize_t>(size));
  PiecewiseStream stream(data, size);
  const status_t stream_status = from_stream.Unflatten(&stream);
  if (memory_status != stream_status) fail("memory and stream disagree");

  if (memory_status != B_OK) {
    if (memory_status != B_BAD_DATA) fail("refused with a code other than B_BAD_DATA");
    if (from_memory.what != 0 || !from_memory.IsEmpty() || from_stream.what != 0 ||
        !from_stream.IsEmpty()) {
      fail("refused data left something behind");
    }
    return 0;
  }

  // The buffer may go on past the message; what was read is a prefix of it.
  const std::vector<uint8> flat = from_memory.Flatten();
  if (flat.empty() || flat.size() > size || std::memcmp(flat.data(), data, flat.size()) != 0) {
    fail("accepted data did not flatten back to itself");
  }
  if (static_cast<size_t>(from_memory.FlattenedSize()) != flat.size()) {
    fail("FlattenedSize disagrees with Flatten");
  }
  if (from_stream.Flatten() != flat) fail("the stream read another message");
  BMessage again;
  if (again.Unflatten(reinterpret_cast<const char*>(flat.data()),
                      static_cast<ssize_t>(flat.size())) != B_OK ||
      again.Flatten() != flat) {
    fail("a flattened message did not read back the same");
  }
  read_every_item(from_memory);
  from_memory.PrintToStream();
  return 0;
}
