// The flattened form of a BMessage, for files and the bus: its reader, its writer and the
// rules every item keeps (the layout is described in MessageCodec.cpp).
#pragma once

#include <string_view>
#include <vector>

#include "Message.h"

class BDataIO;

class MessageCodec {
 public:
  // The writer. Nothing is written that the reader would refuse to read back: a message
  // larger than the form allows flattens to nothing.
  static size_t flattened_size(const BMessage& message);
  static std::vector<uint8> flatten(const BMessage& message);

  // The reader: the message at the start of `data`, which may go on past it, or the next
  // one from `stream`. Anything that breaks the rules is B_BAD_DATA (a failing stream gives
  // its own code), and `out` is left as it was.
  static status_t unflatten(const uint8* data, size_t size, BMessage* out);
  static status_t unflatten(BDataIO* stream, BMessage* out);

  // The rules, the same for the container's Add and for the reader, so that what Add
  // accepts Unflatten accepts back. Items are checked in their wire form.
  static bool known_type(type_code type);
  static bool valid_name(const char* name);
  static bool valid_item(type_code type, const uint8* data, size_t size, int depth);
  static void swap_to_or_from_wire(type_code type, uint8* bytes, size_t size);

  // An entry_ref item as the container keeps it, which is its wire form.
  struct DecodedRef {
    uint64 device = 0;
    uint64 directory = 0;
    std::string_view name;
    std::string_view path;
  };
  static std::vector<uint8> encode_ref(const entry_ref& ref);
  static bool decode_ref(const uint8* data, size_t size, DecodedRef* ref);

 private:
  // Parses one whole flattened message of exactly `size` bytes; with `out` null it only checks.
  static bool parse(const uint8* data, size_t size, int depth, BMessage* out);
};
