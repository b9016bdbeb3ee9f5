// The encodings favorites are met in, decoded by hand: the program links nothing but the
// platform layer.
#include "Nubrak_text.h"

#include <Errors.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The length of the well-formed UTF-8 sequence at `p` (of `left` bytes), or 0: no overlong
// form, no surrogate, nothing past U+10FFFF.
size_t utf8_sequence(const unsigned char* p, size_t left) {
  if (left == 0) return 0;
  const unsigned char lead = p[0];
  if (lead < 0x80) return 1;
  size_t length;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (left < length || p[1] < low || p[1] > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  }
  return length;
}

bool valid_utf8(const char* text, size_t length) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  for (size_t at = 0; at < length;) {
    const size_t sequence = utf8_sequence(p + at, length - at);
    if (sequence == 0) return false;
    at += sequence;
  }
  return true;
}

// A shifted run after its '+': base64 of UTF-16BE units, ended by the first other
// character, a '-' ending it being absorbed. False when it is no such run, or when it
// spells a line break or a zero, which no address can hold.
bool shifted_run(const char** at, std::string* out) {
  Utf16 units(out);
  const char* p = *at;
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
      if (unit == 0 || unit == '\r' || unit == '\n' || !units.add(unit)) return false;
    }
  }
  if (!any || count >= 6 || bits != 0 || !units.complete()) return false;
  if (*p == '-') ++p;
  *at = p;
  return true;
}

// `plain` with each character that is not ASCII as one '?': a well-formed UTF-8
// sequence, or else one byte of a code page.
std::string ascii_outline(const char* plain) {
  std::string outline;
  const auto* p = reinterpret_cast<const unsigned char*>(plain);
  const size_t length = std::strlen(plain);
  for (size_t at = 0; at < length;) {
    const size_t sequence = utf8_sequence(p + at, length - at);
    outline += p[at] < 0x80 ? static_cast<char>(p[at]) : '?';
    at += sequence > 0 ? sequence : 1;
  }
  return outline;
}

// Whether the UTF-8 `spelled` stands at `*at` of `outline`, moving past it. A character
// beyond the 16-bit plane is one '?' or two (one per UTF-16 unit), as its writer had it.
bool spells(const std::string& spelled, const std::string& outline, size_t* at) {
  size_t j = *at;
  const auto* p = reinterpret_cast<const unsigned char*>(spelled.data());
  for (size_t i = 0; i < spelled.size();) {
    const size_t sequence = utf8_sequence(p + i, spelled.size() - i);
    const char expected = p[i] < 0x80 ? static_cast<char>(p[i]) : '?';
    if (j >= outline.size() || outline[j] != expected) return false;
    ++j;
    if (sequence == 4 && j < outline.size() && outline[j] == '?') ++j;
    i += sequence;
  }
  *at = j;
  return true;
}

// Where the first control character among the sixteen bytes at `p` stands, or 16.
size_t first_control_of_16(const char* p) {
#if defined(__SSE2__)
  // In one compare each: the bytes that are their own minimum with 0x1F, and 0x7F.
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes);
  const __m128i deleted = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7F));
  const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(low, deleted)));
  return found != 0 ? static_cast<size_t>(std::countr_zero(found)) : 16;
#else
  for (size_t i = 0; i < 16; ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (c < 0x20 || c == 0x7F) return i;
  }
  return 16;
#endif
}

}  // namespace

status_t Nubrak_text::decode(const char* data, size_t length, std::string* buffer, std::string_view* text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  if (length >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) {
    const size_t end = strnlen(data + 3, length - 3);
    if (!valid_utf8(data + 3, end)) return B_BAD_VALUE;
    *text = std::string_view(data + 3, end);
    return B_OK;
  }
  const bool marked_little = length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
  const bool marked_big = length >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF;
  // Windows tools write UTF-16 without a mark too; its first unit is then the '['.
  const bool little = marked_little || (length >= 2 && bytes[0] == '[' && bytes[1] == 0);
  const bool big = marked_big || (length >= 2 && bytes[0] == 0 && bytes[1] == '[');
  if (!little && !big) {
    *text = std::string_view(data, strnlen(data, length));
    return B_OK;
  }
  // No unit but zero is written as a zero byte, and a zero unit ends the text: the text
  // holds no zero.
  std::string& out = *buffer;
  out.clear();
  Utf16 units(&out);
  size_t at = marked_little || marked_big ? 2 : 0;
  for (; at + 1 < length; at += 2) {
    const uint16_t unit = little ? bytes[at] | bytes[at + 1] << 8 : bytes[at] << 8 | bytes[at + 1];
    if (unit == 0) break;
    if (!units.add(unit)) return B_BAD_VALUE;
  }
  // Half a unit at the end is a file cut short, not text.
  if (!units.complete() || at + 1 == length) return B_BAD_VALUE;
  *text = out;
  return B_OK;
}

status_t Nubrak_text::from_utf7(const char* text, BString* out) {
  std::string decoded;
  for (const char* p = text; *p != '\0';) {
    const char c = *p++;
    if (static_cast<unsigned char>(c) >= 0x80) return B_BAD_VALUE;
    if (c != '+') {
      decoded += c;
    } else if (*p == '-') {
      decoded += '+';
      ++p;
    } else if (!shifted_run(&p, &decoded)) {
      return B_BAD_VALUE;
    }
  }
  *out = decoded.c_str();
  return B_OK;
}

status_t Nubrak_text::from_utf7_as(const char* text, const char* plain, BString* out) {
  const std::string outline = ascii_outline(plain);
  std::string decoded;
  size_t at = 0;  // in the outline
  for (const char* p = text; *p != '\0';) {
    const char c = *p++;
    if (static_cast<unsigned char>(c) >= 0x80) return B_BAD_VALUE;
    std::string spelled(1, c);
    if (c == '+' && *p == '-') {
      ++p;
    } else if (c == '+') {
      // Taken for a shift only where the code page's line agrees; a writer that left a
      // '+' of the address as it is meant that one.
      std::string run;
      const char* after = p;
      size_t past = at;
      if (shifted_run(&after, &run) && spells(run, outline, &past)) {
        decoded += run;
        p = after;
        at = past;
        continue;
      }
    }
    if (!spells(spelled, outline, &at)) return B_BAD_VALUE;
    decoded += spelled;
  }
  if (at != outline.size()) return B_BAD_VALUE;
  *out = decoded.c_str();
  return B_OK;
}

bool Nubrak_text::has_control(const char* text) {
  const size_t length = std::strlen(text);
  return first_control(text, length) < length;
}

size_t Nubrak_text::first_control(const char* text, size_t length) {
  if (length < 16) {
    // A short text in a block of blanks, which are no control characters.
    char block[16];
    std::memset(block, ' ', sizeof block);
    if (length > 0) std::memcpy(block, text, length);
    return std::min(first_control_of_16(block), length);
  }
  for (size_t at = 0; length - at > 16; at += 16) {
    if (const size_t found = first_control_of_16(text + at); found < 16) return at + found;
  }
  // The last sixteen, overlapping bytes found clean: they hold none.
  const size_t found = first_control_of_16(text + length - 16);
  return found < 16 ? length - 16 + found : length;
}
