// BMessage: named fields of typed items, a dump for people, and a flattened form for files
// and the bus.
//
// Flattened form (all integers little-endian, fixed width):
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
//
// PrintToStream writes, for BMessage('tout') with a few fields:
//
//   BMessage('tout') {
//           text = string("a \"quoted\" line\n")
//           argv[0] = string("NetPositive")
//           argv[1] = string("http://x/")
//           argc = int32(2 or 0x2)
//           big = int64(-1 or 0xffffffffffffffff)
//           flag = bool(true)
//           winloc = BPoint(x:100.0, y:100.0)
//           frame = BRect(l:0.0, t:0.0, r:99.0, b:49.0)
//           scale = float(1.5)
//           refs = entry_ref(device=2049, directory=1234, name="News.url", path="/home/u/News.url")
//           sub = BMessage(0x0) {
//                   x = int32(1 or 0x1)
//           }
//           blob = 'RAWT'(3 bytes)
//   }
//
// One line per item, indented by eight blanks per level of nesting; a field with several
// items names each one with its index. `what` and type codes print as four characters in
// single quotes when all four are printable ASCII, otherwise in hex. Strings print up to
// their first NUL with '"', '\\' and control bytes escaped (\n, \r, \t, else \xHH). Floats
// are written independently of the locale: BPoint and BRect with one decimal, float and
// double in their shortest exact form. Int8 and int16 print as int8(...)/int16(...), uint32
// as uint32(...), double as double(...).

#include "Message.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "DataIO.h"

// Reads and writes a message's private fields for the flattened form and the dump.
class MessageCodec {
 public:
  // Parses one whole flattened message of exactly `size` bytes; with `out` null it only checks.
  static bool parse(const uint8* data, size_t size, int depth, BMessage* out);
  static void print(std::string& out, const BMessage& message, int depth);
};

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

// The type codes the flattened form carries; anything else cannot be checked, so it is refused.
bool known_type(type_code type) {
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

// Items are kept in host order; the wire is little-endian.
void swap_to_or_from_wire(type_code type, uint8* bytes, size_t size) {
  if constexpr (std::endian::native == std::endian::little) return;
  const size_t width = number_width(type);
  for (size_t i = 0; width > 1 && i + width <= size; i += width) {
    for (size_t a = i, b = i + width - 1; a < b; ++a, --b) std::swap(bytes[a], bytes[b]);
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

std::vector<uint8> encode_ref(const entry_ref& ref) {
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

struct DecodedRef {
  uint64 device = 0;
  uint64 directory = 0;
  std::string_view name;
  std::string_view path;
};

// A leaf name that could climb out of its folder, or a relative folder path, would let
// outside data name files the reference never meant: such items are not references.
bool decode_ref(const uint8* data, size_t size, DecodedRef* ref) {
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
bool valid_item(type_code type, const uint8* data, size_t size, int depth) {
  if (const size_t fixed = fixed_size(type); fixed != 0) return size == fixed;
  switch (type) {
    case B_STRING_TYPE:
      return size >= 1 && data[size - 1] == '\0';
    case B_REF_TYPE: {
      DecodedRef ref;
      return decode_ref(data, size, &ref);
    }
    case B_MESSAGE_TYPE:
      return depth < kMaxNesting && MessageCodec::parse(data, size, depth + 1, nullptr);
    default:
      return true;
  }
}

bool valid_name(const char* name) {
  if (name == nullptr) return false;
  const size_t length = std::strlen(name);
  return length >= 1 && length <= kMaxNameLength;
}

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

void append_code(std::string& out, uint32 code) {
  char chars[4];
  bool printable = true;
  for (int i = 0; i < 4; ++i) {
    chars[i] = static_cast<char>(code >> (8 * (3 - i)));
    printable = printable && chars[i] >= 0x20 && chars[i] < 0x7f;
  }
  char text[16];
  if (printable) {
    std::snprintf(text, sizeof text, "'%.4s'", chars);
  } else {
    std::snprintf(text, sizeof text, "0x%x", code);
  }
  out += text;
}

void append_escaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
          out += hex;
        } else {
          out += c;
        }
    }
  }
}

// Locale-independent: GTK sets the user's locale, and the dump must not change with it.
template <typename F>
void append_float(std::string& out, F value, bool one_decimal) {
  char text[64];
  const auto result = one_decimal
                          ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1)
                          : std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

template <typename T>
T load(const std::vector<uint8>& item) {
  T value;
  std::memcpy(&value, item.data(), sizeof value);
  return value;
}

void append_item(std::string& out, type_code type, const std::vector<uint8>& item, int depth) {
  char text[96];
  switch (type) {
    case B_STRING_TYPE:
      out += "string(\"";
      append_escaped(out, std::string_view(reinterpret_cast<const char*>(item.data())));
      out += "\")";
      return;
    case B_INT8_TYPE: {
      const auto v = load<int8>(item);
      std::snprintf(text, sizeof text, "int8(%d or 0x%x)", v, static_cast<uint8>(v));
      break;
    }
    case B_INT16_TYPE: {
      const auto v = load<int16>(item);
      std::snprintf(text, sizeof text, "int16(%d or 0x%x)", v, static_cast<uint16>(v));
      break;
    }
    case B_INT32_TYPE: {
      const auto v = load<int32>(item);
      std::snprintf(text, sizeof text, "int32(%d or 0x%x)", v, static_cast<uint32>(v));
      break;
    }
    case B_UINT32_TYPE: {
      const auto v = load<uint32>(item);
      std::snprintf(text, sizeof text, "uint32(%u or 0x%x)", v, v);
      break;
    }
    case B_INT64_TYPE: {
      const auto v = load<int64>(item);
      std::snprintf(text, sizeof text, "int64(%lld or 0x%llx)", static_cast<long long>(v),
                    static_cast<unsigned long long>(v));
      break;
    }
    case B_BOOL_TYPE:
      out += item[0] != 0 ? "bool(true)" : "bool(false)";
      return;
    case B_FLOAT_TYPE:
      out += "float(";
      append_float(out, load<float>(item), false);
      out += ")";
      return;
    case B_DOUBLE_TYPE:
      out += "double(";
      append_float(out, load<double>(item), false);
      out += ")";
      return;
    case B_POINT_TYPE: {
      const auto p = load<BPoint>(item);
      out += "BPoint(x:";
      append_float(out, p.x, true);
      out += ", y:";
      append_float(out, p.y, true);
      out += ")";
      return;
    }
    case B_RECT_TYPE: {
      const auto r = load<BRect>(item);
      out += "BRect(l:";
      append_float(out, r.left, true);
      out += ", t:";
      append_float(out, r.top, true);
      out += ", r:";
      append_float(out, r.right, true);
      out += ", b:";
      append_float(out, r.bottom, true);
      out += ")";
      return;
    }
    case B_REF_TYPE: {
      DecodedRef ref;
      decode_ref(item.data(), item.size(), &ref);
      // Signed, as the platform's own ids: an unset reference shows -1.
      std::snprintf(text, sizeof text, "entry_ref(device=%lld, directory=%lld, name=\"",
                    static_cast<long long>(ref.device), static_cast<long long>(ref.directory));
      out += text;
      append_escaped(out, ref.name);
      out += "\", path=\"";
      std::string path(ref.path);
      if (!ref.name.empty()) {
        if (path.empty() || path.back() != '/') path += '/';
        path += ref.name;
      }
      append_escaped(out, path);
      out += "\")";
      return;
    }
    case B_MESSAGE_TYPE: {
      BMessage nested;
      nested.Unflatten(reinterpret_cast<const char*>(item.data()),
                       static_cast<ssize_t>(item.size()));
      MessageCodec::print(out, nested, depth + 1);
      return;
    }
    default:
      append_code(out, type);
      std::snprintf(text, sizeof text, "(%zu bytes)", item.size());
      break;
  }
  out += text;
}

}  // namespace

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

void MessageCodec::print(std::string& out, const BMessage& message, int depth) {
  const std::string indent(8 * (depth + 1), ' ');
  out += "BMessage(";
  append_code(out, message.what);
  out += ") {\n";
  for (const BMessage::Field& field : message.fields_) {
    for (size_t i = 0; i < field.items.size(); ++i) {
      out += indent;
      out += field.name;
      if (field.items.size() > 1) out += "[" + std::to_string(i) + "]";
      out += " = ";
      append_item(out, field.type, field.items[i], depth);
      out += "\n";
    }
  }
  out.append(indent, 0, indent.size() - 8);
  out += "}";
}

BMessage::BMessage() : what(0) {}

BMessage::BMessage(uint32 what_) : what(what_) {}

BMessage::BMessage(const BMessage& other) = default;

BMessage& BMessage::operator=(const BMessage& other) = default;

BMessage::~BMessage() = default;

const BMessage::Field* BMessage::find_field(const char* name) const {
  if (name == nullptr) return nullptr;
  for (const Field& field : fields_) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

BMessage::Field* BMessage::find_field(const char* name) {
  return const_cast<Field*>(std::as_const(*this).find_field(name));
}

status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
                           bool /*isFixedSize*/, int32 /*count*/) {
  if (!valid_name(name) || type == B_ANY_TYPE || numBytes < 0 ||
      (data == nullptr && numBytes > 0)) {
    return B_BAD_VALUE;
  }
  if (!known_type(type)) return B_BAD_TYPE;
  const auto* bytes = static_cast<const uint8*>(data);
  const size_t size = static_cast<size_t>(numBytes);
  std::vector<uint8> item(bytes, bytes + size);
  // Checked on the wire form, so what Add accepts Unflatten accepts back.
  swap_to_or_from_wire(type, item.data(), item.size());
  if (!valid_item(type, item.data(), item.size(), 0)) return B_BAD_VALUE;
  swap_to_or_from_wire(type, item.data(), item.size());

  Field* field = find_field(name);
  if (field == nullptr) {
    fields_.push_back(Field{name, type, {}});
    field = &fields_.back();
  } else if (field->type != type) {
    return B_BAD_TYPE;
  }
  field->items.push_back(std::move(item));
  return B_OK;
}

status_t BMessage::AddString(const char* name, const char* text) {
  if (text == nullptr) return B_BAD_VALUE;
  return AddData(name, B_STRING_TYPE, text, static_cast<ssize_t>(std::strlen(text) + 1));
}

status_t BMessage::AddString(const char* name, const BString& text) {
  return AddString(name, text.String());
}

status_t BMessage::AddInt32(const char* name, int32 value) {
  return AddData(name, B_INT32_TYPE, &value, sizeof value);
}

status_t BMessage::AddInt64(const char* name, int64 value) {
  return AddData(name, B_INT64_TYPE, &value, sizeof value);
}

status_t BMessage::AddBool(const char* name, bool value) {
  const uint8 byte = value ? 1 : 0;
  return AddData(name, B_BOOL_TYPE, &byte, sizeof byte);
}

status_t BMessage::AddPoint(const char* name, BPoint point) {
  const float xy[2] = {point.x, point.y};
  return AddData(name, B_POINT_TYPE, xy, sizeof xy);
}

status_t BMessage::AddRect(const char* name, BRect rect) {
  const float edges[4] = {rect.left, rect.top, rect.right, rect.bottom};
  return AddData(name, B_RECT_TYPE, edges, sizeof edges);
}

status_t BMessage::AddRef(const char* name, const entry_ref* ref) {
  if (ref == nullptr) return B_BAD_VALUE;
  const std::vector<uint8> item = encode_ref(*ref);
  return AddData(name, B_REF_TYPE, item.data(), static_cast<ssize_t>(item.size()));
}

status_t BMessage::AddMessage(const char* name, const BMessage* message) {
  if (message == nullptr) return B_BAD_VALUE;
  const std::vector<uint8> item = message->Flatten();
  if (item.empty()) return B_BAD_VALUE;
  return AddData(name, B_MESSAGE_TYPE, item.data(), static_cast<ssize_t>(item.size()));
}

status_t BMessage::FindData(const char* name, type_code type, int32 index, const void** data,
                            ssize_t* numBytes) const {
  if (data == nullptr) return B_BAD_VALUE;
  const Field* field = find_field(name);
  if (field == nullptr) return B_NAME_NOT_FOUND;
  if (type != B_ANY_TYPE && field->type != type) return B_BAD_TYPE;
  if (index < 0 || static_cast<size_t>(index) >= field->items.size()) return B_BAD_INDEX;
  const std::vector<uint8>& item = field->items[static_cast<size_t>(index)];
  *data = item.data();
  if (numBytes != nullptr) *numBytes = static_cast<ssize_t>(item.size());
  return B_OK;
}

status_t BMessage::FindData(const char* name, type_code type, const void** data,
                            ssize_t* numBytes) const {
  return FindData(name, type, 0, data, numBytes);
}

namespace {

// Copies the index-th item of a fixed-size type out of `message`.
template <typename T>
status_t find_fixed(const BMessage& message, const char* name, type_code type, int32 index,
                    T* value) {
  if (value == nullptr) return B_BAD_VALUE;
  const void* data = nullptr;
  const status_t status = message.FindData(name, type, index, &data, nullptr);
  if (status == B_OK) std::memcpy(value, data, sizeof *value);
  return status;
}

}  // namespace

status_t BMessage::FindString(const char* name, const char** text) const {
  return FindString(name, 0, text);
}

status_t BMessage::FindString(const char* name, int32 index, const char** text) const {
  if (text == nullptr) return B_BAD_VALUE;
  const void* data = nullptr;
  const status_t status = FindData(name, B_STRING_TYPE, index, &data, nullptr);
  if (status == B_OK) *text = static_cast<const char*>(data);
  return status;
}

status_t BMessage::FindString(const char* name, BString* text) const {
  return FindString(name, 0, text);
}

status_t BMessage::FindString(const char* name, int32 index, BString* text) const {
  if (text == nullptr) return B_BAD_VALUE;
  const char* found = nullptr;
  const status_t status = FindString(name, index, &found);
  if (status == B_OK) *text = found;
  return status;
}

status_t BMessage::FindInt32(const char* name, int32* value) const {
  return FindInt32(name, 0, value);
}

status_t BMessage::FindInt32(const char* name, int32 index, int32* value) const {
  return find_fixed(*this, name, B_INT32_TYPE, index, value);
}

status_t BMessage::FindInt64(const char* name, int64* value) const {
  return FindInt64(name, 0, value);
}

status_t BMessage::FindInt64(const char* name, int32 index, int64* value) const {
  return find_fixed(*this, name, B_INT64_TYPE, index, value);
}

status_t BMessage::FindBool(const char* name, bool* value) const {
  return FindBool(name, 0, value);
}

status_t BMessage::FindBool(const char* name, int32 index, bool* value) const {
  // Read as a byte: outside data may hold any value there, and only 0 means false.
  uint8 byte = 0;
  if (value == nullptr) return B_BAD_VALUE;
  const status_t status = find_fixed(*this, name, B_BOOL_TYPE, index, &byte);
  if (status == B_OK) *value = byte != 0;
  return status;
}

status_t BMessage::FindPoint(const char* name, BPoint* point) const {
  return FindPoint(name, 0, point);
}

status_t BMessage::FindPoint(const char* name, int32 index, BPoint* point) const {
  float xy[2];
  if (point == nullptr) return B_BAD_VALUE;
  const status_t status = find_fixed(*this, name, B_POINT_TYPE, index, &xy);
  if (status == B_OK) *point = BPoint(xy[0], xy[1]);
  return status;
}

status_t BMessage::FindRect(const char* name, BRect* rect) const {
  return FindRect(name, 0, rect);
}

status_t BMessage::FindRect(const char* name, int32 index, BRect* rect) const {
  float edges[4];
  if (rect == nullptr) return B_BAD_VALUE;
  const status_t status = find_fixed(*this, name, B_RECT_TYPE, index, &edges);
  if (status == B_OK) *rect = BRect(edges[0], edges[1], edges[2], edges[3]);
  return status;
}

status_t BMessage::FindRef(const char* name, entry_ref* ref) const {
  return FindRef(name, 0, ref);
}

status_t BMessage::FindRef(const char* name, int32 index, entry_ref* ref) const {
  if (ref == nullptr) return B_BAD_VALUE;
  const void* data = nullptr;
  ssize_t size = 0;
  const status_t status = FindData(name, B_REF_TYPE, index, &data, &size);
  if (status != B_OK) return status;
  DecodedRef decoded;
  decode_ref(static_cast<const uint8*>(data), static_cast<size_t>(size), &decoded);
  entry_ref found;
  found.device = static_cast<dev_t>(decoded.device);
  found.directory = static_cast<ino_t>(decoded.directory);
  if (!decoded.name.empty()) {
    const status_t named = found.set_name(std::string(decoded.name).c_str());
    if (named != B_OK) return named;
  }
  found.set_directory_path(std::string(decoded.path));
  *ref = found;
  return B_OK;
}

status_t BMessage::FindMessage(const char* name, BMessage* message) const {
  return FindMessage(name, 0, message);
}

status_t BMessage::FindMessage(const char* name, int32 index, BMessage* message) const {
  if (message == nullptr) return B_BAD_VALUE;
  const void* data = nullptr;
  ssize_t size = 0;
  const status_t status = FindData(name, B_MESSAGE_TYPE, index, &data, &size);
  if (status != B_OK) return status;
  return message->Unflatten(static_cast<const char*>(data), size);
}

status_t BMessage::GetInfo(const char* name, type_code* typeFound, int32* countFound) const {
  const Field* field = find_field(name);
  if (field == nullptr) {
    if (typeFound != nullptr) *typeFound = 0;
    if (countFound != nullptr) *countFound = 0;
    return B_NAME_NOT_FOUND;
  }
  if (typeFound != nullptr) *typeFound = field->type;
  if (countFound != nullptr) *countFound = static_cast<int32>(field->items.size());
  return B_OK;
}

status_t BMessage::GetInfo(type_code type, int32 index, char** nameFound, type_code* typeFound,
                           int32* countFound) const {
  if (index < 0) return B_BAD_INDEX;
  int32 seen = 0;
  for (const Field& field : fields_) {
    if (type != B_ANY_TYPE && field.type != type) continue;
    if (seen++ != index) continue;
    if (nameFound != nullptr) *nameFound = const_cast<char*>(field.name.c_str());
    if (typeFound != nullptr) *typeFound = field.type;
    if (countFound != nullptr) *countFound = static_cast<int32>(field.items.size());
    return B_OK;
  }
  return seen == 0 ? B_BAD_TYPE : B_BAD_INDEX;
}

int32 BMessage::CountNames(type_code type) const {
  int32 count = 0;
  for (const Field& field : fields_) {
    if (type == B_ANY_TYPE || field.type == type) ++count;
  }
  return count;
}

bool BMessage::HasField(const char* name) const { return find_field(name) != nullptr; }

bool BMessage::IsEmpty() const { return fields_.empty(); }

status_t BMessage::RemoveData(const char* name, int32 index) {
  Field* field = find_field(name);
  if (field == nullptr) return B_NAME_NOT_FOUND;
  if (index < 0 || static_cast<size_t>(index) >= field->items.size()) return B_BAD_INDEX;
  field->items.erase(field->items.begin() + index);
  if (field->items.empty()) fields_.erase(fields_.begin() + (field - fields_.data()));
  return B_OK;
}

status_t BMessage::RemoveName(const char* name) {
  const Field* field = find_field(name);
  if (field == nullptr) return B_NAME_NOT_FOUND;
  fields_.erase(fields_.begin() + (field - fields_.data()));
  return B_OK;
}

status_t BMessage::MakeEmpty() {
  fields_.clear();
  return B_OK;
}

void BMessage::PrintToStream() const {
  std::string out;
  MessageCodec::print(out, *this, 0);
  out += "\n";
  // One write, so the other thread's trace lines do not land inside the dump.
  std::fwrite(out.data(), 1, out.size(), stdout);
}

ssize_t BMessage::FlattenedSize() const {
  size_t size = kHeaderSize;
  for (const Field& field : fields_) {
    size += 4 + field.name.size() + 4 + 4;
    for (const auto& item : field.items) size += 4 + item.size();
  }
  return static_cast<ssize_t>(size);
}

std::vector<uint8> BMessage::Flatten() const {
  const size_t size = static_cast<size_t>(FlattenedSize());
  // Nothing is written that Unflatten would refuse to read back.
  if (size > kMaxFlattenedSize) return {};
  std::vector<uint8> out;
  out.reserve(size);
  out.insert(out.end(), kMagic, kMagic + sizeof kMagic);
  put_u32(out, kVersion);
  put_u32(out, static_cast<uint32>(size));
  put_u32(out, what);
  put_u32(out, static_cast<uint32>(fields_.size()));
  for (const Field& field : fields_) {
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

status_t BMessage::Flatten(char* buffer, ssize_t size) const {
  if (buffer == nullptr || size < FlattenedSize()) return B_BAD_VALUE;
  const std::vector<uint8> flat = Flatten();
  if (flat.empty()) return B_BAD_VALUE;
  std::memcpy(buffer, flat.data(), flat.size());
  return B_OK;
}

status_t BMessage::Flatten(BDataIO* stream, ssize_t* size) const {
  if (stream == nullptr) return B_BAD_VALUE;
  const std::vector<uint8> flat = Flatten();
  if (flat.empty()) return B_BAD_VALUE;
  size_t done = 0;
  while (done < flat.size()) {
    const ssize_t wrote = stream->Write(flat.data() + done, flat.size() - done);
    if (wrote < 0) return static_cast<status_t>(wrote);
    if (wrote == 0) return B_IO_ERROR;
    done += static_cast<size_t>(wrote);
  }
  if (size != nullptr) *size = static_cast<ssize_t>(done);
  return B_OK;
}

status_t BMessage::Unflatten(const char* buffer, ssize_t size) {
  what = 0;
  fields_.clear();
  if (buffer == nullptr || size < 0) return B_BAD_VALUE;
  const auto* data = reinterpret_cast<const uint8*>(buffer);
  // The buffer may go on past the message; the header says where the message ends.
  uint32 total = 0;
  if (static_cast<size_t>(size) < kHeaderSize) return B_BAD_DATA;
  Reader header(data + 8, 4);
  header.u32(&total);
  if (total > static_cast<size_t>(size) || total > kMaxFlattenedSize) return B_BAD_DATA;
  BMessage parsed;
  if (!MessageCodec::parse(data, total, 0, &parsed)) return B_BAD_DATA;
  what = parsed.what;
  fields_.swap(parsed.fields_);
  return B_OK;
}

status_t BMessage::Unflatten(BDataIO* stream) {
  what = 0;
  fields_.clear();
  if (stream == nullptr) return B_BAD_VALUE;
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
  return Unflatten(reinterpret_cast<const char*>(flat.data()), static_cast<ssize_t>(total));
}
