// BMessage: named fields of typed items, and a dump for people. The flattened form, for
// files and the bus, is MessageCodec's.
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

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "DataIO.h"
#include "app/MessageCodec.h"

// Reads a message's private fields for the dump.
class MessageDump {
 public:
  static void print(std::string& out, const BMessage& message, int depth);
};

namespace {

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
      MessageCodec::DecodedRef ref;
      MessageCodec::decode_ref(item.data(), item.size(), &ref);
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
      MessageDump::print(out, nested, depth + 1);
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

void MessageDump::print(std::string& out, const BMessage& message, int depth) {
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
  if (!MessageCodec::valid_name(name) || type == B_ANY_TYPE || numBytes < 0 ||
      (data == nullptr && numBytes > 0)) {
    return B_BAD_VALUE;
  }
  if (!MessageCodec::known_type(type)) return B_BAD_TYPE;
  const auto* bytes = static_cast<const uint8*>(data);
  const size_t size = static_cast<size_t>(numBytes);
  std::vector<uint8> item(bytes, bytes + size);
  // Checked on the wire form, so what Add accepts Unflatten accepts back.
  MessageCodec::swap_to_or_from_wire(type, item.data(), item.size());
  if (!MessageCodec::valid_item(type, item.data(), item.size(), 0)) return B_BAD_VALUE;
  MessageCodec::swap_to_or_from_wire(type, item.data(), item.size());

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
  const std::vector<uint8> item = MessageCodec::encode_ref(*ref);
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
  MessageCodec::DecodedRef decoded;
  MessageCodec::decode_ref(static_cast<const uint8*>(data), static_cast<size_t>(size), &decoded);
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
  MessageDump::print(out, *this, 0);
  out += "\n";
  // One write, so the other thread's trace lines do not land inside the dump.
  std::fwrite(out.data(), 1, out.size(), stdout);
}

ssize_t BMessage::FlattenedSize() const {
  return static_cast<ssize_t>(MessageCodec::flattened_size(*this));
}

std::vector<uint8> BMessage::Flatten() const { return MessageCodec::flatten(*this); }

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
  return MessageCodec::unflatten(reinterpret_cast<const uint8*>(buffer), static_cast<size_t>(size),
                                 this);
}

status_t BMessage::Unflatten(BDataIO* stream) {
  what = 0;
  fields_.clear();
  if (stream == nullptr) return B_BAD_VALUE;
  return MessageCodec::unflatten(stream, this);
}
