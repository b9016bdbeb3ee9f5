// MessageDump: a message as text for people, what BMessage::PrintToStream writes.
//
// It writes, for BMessage('tout') with a few fields:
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

#include "app/MessageDump.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string_view>
#include <type_traits>
#include <utility>

#include "app/MessageCodec.h"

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

// The bytes written as a C string literal writes them; other control bytes in hex.
constexpr std::pair<char, const char*> kEscapes[] = {
    {'"', "\\\""}, {'\\', "\\\\"}, {'\n', "\\n"}, {'\r', "\\r"}, {'\t', "\\t"},
};

void append_escaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    const auto* escape = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                      [c](const auto& entry) { return entry.first == c; });
    if (escape != std::end(kEscapes)) {
      out += escape->second;
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
      out += hex;
    } else {
      out += c;
    }
  }
}

// The program never sets a locale (the display thread keeps GTK from setting the user's,
// see GtkDisplayThread.cpp), so printf would print "1.5" too; but whoever embeds the layer
// may set one, and to_chars reads none: the dump is the same whatever the locale is.
template <typename F>
void append_float(std::string& out, F value, bool one_decimal) {
  char text[64];
  const auto result = one_decimal
                          ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1)
                          : std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

// "int32(-5 or 0xfffffffb)": the value, then its bits in hex.
template <typename T>
void append_integer(std::string& out, const char* type, T value) {
  char text[64];
  std::snprintf(text, sizeof text, "%s(%lld or 0x%llx)", type, static_cast<long long>(value),
                static_cast<unsigned long long>(static_cast<std::make_unsigned_t<T>>(value)));
  out += text;
}

// "float(1.5)": the shortest form that reads back exactly.
template <typename F>
void append_number(std::string& out, const char* type, F value) {
  out += type;
  out += "(";
  append_float(out, value, false);
  out += ")";
}

// "BPoint(x:100.0, y:100.0)": each coordinate labelled, with one decimal.
void append_coordinates(std::string& out, const char* type,
                        std::initializer_list<std::pair<const char*, float>> coordinates) {
  out += type;
  const char* separator = "(";
  for (const auto& [label, value] : coordinates) {
    out += separator;
    out += label;
    out += ":";
    append_float(out, value, true);
    separator = ", ";
  }
  out += ")";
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
    case B_INT8_TYPE: return append_integer(out, "int8", load<int8>(item));
    case B_INT16_TYPE: return append_integer(out, "int16", load<int16>(item));
    case B_INT32_TYPE: return append_integer(out, "int32", load<int32>(item));
    case B_UINT32_TYPE: return append_integer(out, "uint32", load<uint32>(item));
    case B_INT64_TYPE: return append_integer(out, "int64", load<int64>(item));
    case B_BOOL_TYPE:
      out += item[0] != 0 ? "bool(true)" : "bool(false)";
      return;
    case B_FLOAT_TYPE: return append_number(out, "float", load<float>(item));
    case B_DOUBLE_TYPE: return append_number(out, "double", load<double>(item));
    case B_POINT_TYPE: {
      const auto p = load<BPoint>(item);
      append_coordinates(out, "BPoint", {{"x", p.x}, {"y", p.y}});
      return;
    }
    case B_RECT_TYPE: {
      const auto r = load<BRect>(item);
      append_coordinates(out, "BRect", {{"l", r.left}, {"t", r.top}, {"r", r.right}, {"b", r.bottom}});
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
