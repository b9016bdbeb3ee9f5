// The encodings favorites are met in, decoded by hand: the program links nothing but the
// platform layer.
#include "Nubrak_text.h"

#include <Errors.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

void append_utf8(std::string* out, uint32_t c) {
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | (c >> 6));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += static_cast<char>(0xE0 | (c >> 12));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (c >> 18));
    *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// UTF-16 code units into code points: a high surrogate waits for its low one.
class Utf16 {
 public:
  explicit Utf16(std::string* out) : out_(out) {}
  // False when the unit breaks a surrogate pair.
  bool add(uint16_t unit) {
    const bool high = unit >= 0xD800 && unit < 0xDC00;
    const bool low = unit >= 0xDC00 && unit < 0xE000;
    if (high_ != 0) {
      if (!low) return false;
      append_utf8(out_, 0x10000 + ((uint32_t{high_} - 0xD800) << 10) + (unit - 0xDC00));
      high_ = 0;
      return true;
    }
    if (low) return false;
    if (high)
      high_ = unit;
    else
      append_utf8(out_, unit);
    return true;
  }
  bool complete() const { return high_ == 0; }

 private:
  std::string* out_;
  uint16_t high_ = 0;
};

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

status_t Nubrak_text::decode(const char* data, size_t length, BString* text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  if (length >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) {
    *text = BString(data + 3, static_cast<int32>(strnlen(data + 3, length - 3)));
    return B_OK;
  }
  const bool little = length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
  const bool big = length >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF;
  if (!little && !big) {
    *text = BString(data, static_cast<int32>(strnlen(data, length)));
    return B_OK;
  }
  std::string out;
  Utf16 units(&out);
  size_t at = 2;
  for (; at + 1 < length; at += 2) {
    const uint16_t unit = little ? bytes[at] | bytes[at + 1] << 8 : bytes[at] << 8 | bytes[at + 1];
    if (unit == 0) break;
    if (!units.add(unit)) return B_BAD_VALUE;
  }
  // Half a unit at the end is a file cut short, not text.
  if (!units.complete() || at + 1 == length) return B_BAD_VALUE;
  *text = out.c_str();
  return B_OK;
}

status_t Nubrak_text::from_utf7(const char* text, BString* out) {
  std::string decoded;
  Utf16 units(&decoded);
  for (const char* p = text; *p != '\0';) {
    const char c = *p++;
    if (static_cast<unsigned char>(c) >= 0x80) return B_BAD_VALUE;
    if (c != '+') {
      decoded += c;
      continue;
    }
    if (*p == '-') {
      decoded += '+';
      ++p;
      continue;
    }
    // A shifted run: base64 of UTF-16BE units, ended by the first other character, a
    // '-' ending it being absorbed.
    uint32_t bits = 0;
    int count = 0;
    bool any = false;
    for (int value; (value = base64_value(*p)) >= 0; ++p) {
      any = true;
      bits = (bits << 6) | static_cast<uint32_t>(value);
      count += 6;
      if (count >= 16) {
        count -= 16;
        const auto unit = static_cast<uint16_t>(bits >> count);
        bits &= (1u << count) - 1;
        if (unit == 0 || unit == '\r' || unit == '\n' || !units.add(unit)) return B_BAD_VALUE;
      }
    }
    if (!any || count >= 6 || bits != 0 || !units.complete()) return B_BAD_VALUE;
    if (*p == '-') ++p;
  }
  *out = decoded.c_str();
  return B_OK;
}
