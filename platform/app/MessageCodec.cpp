// MessageCodec: a BMessage's flattened form, for files and the bus.
//
// Layout (all integers little-endian, fixed width):
//
//   "NbMg"        magic, 4 bytes
//   uint32        version, 1
//   uint32        total size in bytes, this header included (at most 16 MiB)
//   uint32        what
//   uint32        field count
//   per field:    uint32 name length (1..255), the name's bytes (no NUL, unique in the message),
//                 uint32 type code, uint32 item count (at least 1),
//                 per item: uint32 size, then that many bytes
//
// Items of the fixed-size types hold exactly their size: bool and int8 1, int16 2,
// int32, uint32 and float 4, int64, double and BPoint 8 (x, y), BRect 16 (left, top, right,
// bottom); numbers are little-endian. A string item is its bytes and a terminating NUL. An
// entry_ref item is uint64 device, uint64 directory, uint32 name length (0..255, 0 for no
// name), the leaf name (no '/' and no NUL), uint32 folder path length (0..4095), the folder's
// absolute path (no NUL). A message item is a whole flattened message, nested at most 64 deep.
// Raw, MIME and MIME-string items are bytes of any size. No other type code exists in this
// form: AddData refuses one with B_BAD_TYPE. Unflatten accepts nothing else: data that breaks
// any of these rules is refused as a whole with B_BAD_DATA.

#include "app/MessageCodec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "DataIO.h"

namespace {

constexpr char kMagic[4] = {'N', 'b', 'M', 'g'};
constexpr uint32 kVersion = 1;
constexpr size_t kHeaderSize = 20;
constexpr size_t kMaxFlattenedSize = 16 * 1024 * 1024;
constexpr size_t kMaxNameLength = 255;
constexpr size_t kMaxRefPathLength = 4095;
constexpr int kMaxNesting = 64;

// Exact size of an item of `type`, or 0 for types of variable size.
size_t fixed_size(type_code type) {
  switch (type) {
    case B_BOOL_TYPE:
    case B_INT8_TYPE:
      return 1;
    case B_INT16_TYPE:
      return 2;
    case B_INT32_TYPE:
    case B_UINT32_TYPE:
    case B_FLOAT_TYPE:
      return 4;
    case B_INT64_TYPE:
    case B_DOUBLE_TYPE:
    case B_POINT_TYPE:
      return 8;
    case B_RECT_TYPE:
      return 16;
    default:
      return 0;
  }
}

// Width of the numbers an item of `type` is made of, for byte-order conversion.
size_t number_width(type_code type) {
  switch (type) {
    case B_POINT_TYPE:
    case B_RECT_TYPE:
      return 4;
    default:
      return fixed_size(type);
  }
}

void put_u32(std::vector<uint8>& out, uint32 value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8>(value >> (8 * i)));
}

void put_u64(std::vector<uint8>& out, uint64 value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8>(value >> (8 * i)));
}

// Bounds-checked little-endian reading; every read fails once the data runs out.
class Reader {
 public:
  Reader(const uint8* data, size_t size) : data_(data), left_(size) {}

  size_t left() const { return left_; }

  bool u32(uint32* value) {
    if (left_ < 4) return false;
    *value = 0;
    for (int i = 0; i < 4; ++i) *value |= static_cast<uint32>(data_[i]) << (8 * i);
    skip(4);
    return true;
  }

  bool u64(uint64* value) {
    if (left_ < 8) return false;
    *value = 0;
    for (int i = 0; i < 8; ++i) *value |= static_cast<uint64>(data_[i]) << (8 * i);
    skip(8);
    return true;
  }

  bool bytes(size_t count, const uint8** start) {
    if (count > left_) return false;
    *start = data_;
    skip(count);
    return true;
  }

 private:
  void skip(size_t count) {
    data_ += count;
    left_ -= count;
  }

  const uint8* data_;
  size_t left_;
};

// Reads exactly `size` bytes unless the stream ends or fails first.
ssize_t read_fully(BDataIO* stream, uint8* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t got = stream->Read(buffer + done, size - done);
    if (got < 0) return got;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

// The type codes the flattened form carries; anything else cannot be checked, so it is refused.
bool MessageCodec::known_type(type_code type) {
  switch (type) {
    case B_STRING_TYPE:
    case B_REF_TYPE:
    case B_MESSAGE_TYPE:
    case B_RAW_TYPE:
    case B_MIME_TYPE:
    case B_MIME_STRING_TYPE:
      return true;
    default:
      return fixed_size(type) != 0;
  }
}

// Items are kept in host order; the wire is little-endian.
void MessageCodec::swap_to_or_from_wire(type_code type, uint8* bytes, size_t size) {
  if constexpr (std::endian::native == std::endian::little) return;
  const size_t width = number_width(type);
  for (size_t i = 0; width > 1 && i + width <= size; i += width) {
    for (size_t a = i, b = i + width - 1; a < b; ++a, --b) std::swap(bytes[a], bytes[b]);
  }
}

std::vector<uint8> MessageCodec::encode_ref(const entry_ref& ref) {
  std::vector<uint8> out;
  const std::string_view name = ref.name != nullptr ? ref.name : "";
  const std::string& path = ref.directory_path();
  put_u64(out, static_cast<uint64>(ref.device));
  put_u64(out, static_cast<uint64>(ref.directory));
  put_u32(out, static_cast<uint32>(name.size()));
  out.insert(out.end(), name.begin(), name.end());
  put_u32(out, static_cast<uint32>(path.size()));
  out.insert(out.end(), path.begin(), path.end());
  return out;
}

// A leaf name that could climb out of its folder, or a relative folder path, would let
// outside data name files the reference never meant: such items are not references.
bool MessageCodec::decode_ref(const uint8* data, size_t size, DecodedRef* ref) {
  Reader in(data, size);
  uint32 name_length = 0;
  uint32 path_length = 0;
  const uint8* name = nullptr;
  const uint8* path = nullptr;
  if (!in.u64(&ref->device) || !in.u64(&ref->directory) || !in.u32(&name_length) ||
      name_length > kMaxNameLength || !in.bytes(name_length, &name) || !in.u32(&path_length) ||
      path_length > kMaxRefPathLength || !in.bytes(path_length, &path) || in.left() != 0) {
    return false;
  }
  ref->name = std::string_view(reinterpret_cast<const char*>(name), name_length);
  ref->path = std::string_view(reinterpret_cast<const char*>(path), path_length);
  if (ref->name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos ||
      ref->name == "." || ref->name == "..") {
    return false;
  }
  if (ref->path.find('\0') != std::string_view::npos ||
      (!ref->path.empty() && ref->path.front() != '/')) {
    return false;
  }
  return true;
}

// Whether `data` is a well-formed item of `type`, the same rule for AddData and Unflatten.
bool MessageCodec::valid_item(type_code type, const uint8* data, size_t size, int depth) {
  if (const size_t fixed = fixed_size(type); fixed != 0) return size == fixed;
  switch (type) {
    case B_STRING_TYPE:
      return size >= 1 && data[size - 1] == '\0';
    case B_REF_TYPE: {
      DecodedRef ref;
      return decode_ref(data, size, &ref);
    }
    case B_MESSAGE_TYPE:
      return depth < kMaxNesting && parse(data, size, depth + 1, nullptr);
    default:
      return true;
  }
}

bool MessageCodec::valid_name(const char* name) {
  if (name == nullptr) return false;
  const size_t length = std::strlen(name);
  return length >= 1 && length <= kMaxNameLength;
}

bool MessageCodec::parse(const uint8* data, size_t size, int depth, BMessage* out) {
  Reader in(data, size);
  const uint8* magic = nullptr;
  uint32 version = 0;
  uint32 total = 0;
  uint32 what = 0;
  uint32 field_count = 0;
  if (!in.bytes(sizeof kMagic, &magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0 ||
      !in.u32(&version) || version != kVersion || !in.u32(&total) || total != size ||
      !in.u32(&what) || !in.u32(&field_count)) {
    return false;
  }
  // The smallest field: a one-byte name, a type, a count and one empty item.
  constexpr size_t kMinFieldSize = 4 + 1 + 4 + 4 + 4;
  if (field_count > in.left() / kMinFieldSize) return false;

  std::unordered_set<std::string_view> names;
  names.reserve(field_count);
  if (out != nullptr) out->what = what;
  for (uint32 f = 0; f < field_count; ++f) {
    uint32 name_length = 0;
    const uint8* name_bytes = nullptr;
    uint32 type = 0;
    uint32 item_count = 0;
    if (!in.u32(&name_length) || name_length == 0 || name_length > kMaxNameLength ||
        !in.bytes(name_length, &name_bytes) || !in.u32(&type) || !known_type(type) ||
        !in.u32(&item_count) || item_count == 0 || item_count > in.left() / 4) {
      return false;
    }
    const std::string_view name(reinterpret_cast<const char*>(name_bytes), name_length);
    if (name.find('\0') != std::string_view::npos || !names.insert(name).second) return false;
    BMessage::Field* field = nullptr;
    if (out != nullptr) {
      out->fields_.push_back(BMessage::Field{std::string(name), type, {}});
      field = &out->fields_.back();
      field->items.reserve(item_count);
    }
    for (uint32 i = 0; i < item_count; ++i) {
      uint32 item_size = 0;
      const uint8* item = nullptr;
      if (!in.u32(&item_size) || !in.bytes(item_size, &item) ||
          !valid_item(type, item, item_size, depth)) {
        return false;
      }
      if (field != nullptr) {
        field->items.emplace_back(item, item + item_size);
        swap_to_or_from_wire(type, field->items.back().data(), item_size);
      }
    }
  }
  return in.left() == 0;
}

size_t MessageCodec::flattened_size(const BMessage& message) {
  size_t size = kHeaderSize;
  for (const BMessage::Field& field : message.fields_) {
    size += 4 + field.name.size() + 4 + 4;
    for (const auto& item : field.items) size += 4 + item.size();
  }
  return size;
}

std::vector<uint8> MessageCodec::flatten(const BMessage& message) {
  const size_t size = flattened_size(message);
  // Nothing is written that Unflatten would refuse to read back.
  if (size > kMaxFlattenedSize) return {};
  std::vector<uint8> out;
  out.reserve(size);
  out.insert(out.end(), kMagic, kMagic + sizeof kMagic);
  put_u32(out, kVersion);
  put_u32(out, static_cast<uint32>(size));
  put_u32(out, message.what);
  put_u32(out, static_cast<uint32>(message.fields_.size()));
  for (const BMessage::Field& field : message.fields_) {
    put_u32(out, static_cast<uint32>(field.name.size()));
    out.insert(out.end(), field.name.begin(), field.name.end());
    put_u32(out, field.type);
    put_u32(out, static_cast<uint32>(field.items.size()));
    for (const auto& item : field.items) {
      put_u32(out, static_cast<uint32>(item.size()));
      const size_t start = out.size();
      out.insert(out.end(), item.begin(), item.end());
      swap_to_or_from_wire(field.type, out.data() + start, item.size());
    }
  }
  return out;
}

status_t MessageCodec::unflatten(const uint8* data, size_t size, BMessage* out) {
  // The buffer may go on past the message; the header says where the message ends.
  uint32 total = 0;
  if (size < kHeaderSize) return B_BAD_DATA;
  Reader header(data + 8, 4);
  header.u32(&total);
  if (total > size || total > kMaxFlattenedSize) return B_BAD_DATA;
  BMessage parsed;
  if (!parse(data, total, 0, &parsed)) return B_BAD_DATA;
  out->what = parsed.what;
  out->fields_.swap(parsed.fields_);
  return B_OK;
}

status_t MessageCodec::unflatten(BDataIO* stream, BMessage* out) {
  uint8 start[12];
  const ssize_t got = read_fully(stream, start, sizeof start);
  if (got < 0) return static_cast<status_t>(got);
  if (static_cast<size_t>(got) < sizeof start || std::memcmp(start, kMagic, sizeof kMagic) != 0) {
    return B_BAD_DATA;
  }
  Reader header(start + 4, 8);
  uint32 version = 0;
  uint32 total = 0;
  header.u32(&version);
  header.u32(&total);
  // Checked before allocating: the header is outside data too.
  if (version != kVersion || total < kHeaderSize || total > kMaxFlattenedSize) return B_BAD_DATA;
  // Grown as the data arrives: a header that claims far more than the stream holds costs
  // no more memory than the stream really gave.
  constexpr size_t kChunk = 64 * 1024;
  std::vector<uint8> flat(start, start + sizeof start);
  while (flat.size() < total) {
    const size_t at = flat.size();
    const size_t want = std::min(kChunk, total - at);
    flat.resize(at + want);
    const ssize_t got = read_fully(stream, flat.data() + at, want);
    if (got < 0) return static_cast<status_t>(got);
    if (static_cast<size_t>(got) != want) return B_BAD_DATA;
  }
  return unflatten(flat.data(), total, out);
}
