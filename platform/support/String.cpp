// BString on a standard string, with the platform's results for absent text and bad ranges.
#include "String.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "Errors.h"

namespace {

// Bytes of `text` up to its zero byte, but at most `maxLength`; negative means none.
size_t bounded_length(const char* text, int32 maxLength) {
  // Null or a count of zero or less gives 0 here, so the casts below never turn a negative count
  // into a huge size.
  if (text == nullptr || maxLength <= 0) return 0;
  // The search stops at the limit, so text without a zero byte is fine as long as it holds
  // maxLength bytes: "abcdef" with 4 gives 4, "ab" with 4 gives 2.
  const void* zero = std::memchr(text, '\0', static_cast<size_t>(maxLength));
  return zero != nullptr ? static_cast<const char*>(zero) - text : static_cast<size_t>(maxLength);
}

// `length` bytes of `text` as the whole of `string`.
void assign(reused_memory::String* string, const char* text, size_t length) {
  // Length 0 always fits, so the null text that callers pass with length 0 ends in this branch and
  // just empties the string.
  if (length <= string->capacity()) {
    string->assign(text, length);  // in place
  } else {
    // Made at its size: cheaper than growing the old one, whose memory is reused.
    *string = reused_memory::String(text, length);
  }
}

int32 position_or_error(size_t position) {
  if (position == std::string::npos) return B_ERROR;
  return static_cast<int32>(position);
}

// The searches a favorite's reading makes a few of per file, on texts of a few hundred
// bytes: each candidate is tested by its first two bytes before it is compared whole.
size_t find_first(std::string_view text, std::string_view part, size_t from) {
  // An empty part is found at `from` itself, the end of the text included.
  if (part.empty()) return from <= text.size() ? from : std::string::npos;
  // Must come before `last` is worked out, as the unsigned subtraction would wrap for a part
  // longer than the text.
  if (part.size() > text.size()) return std::string::npos;
  const char* const begin = text.data();
  const char* const last = begin + (text.size() - part.size());  // the last start possible
  for (const char* at = begin + from; at <= last; ++at) {
    // Only bytes that can start a whole match are scanned, hence the + 1 to include `last`.
    // Looking for "ab" in "abcab" from 1, `last` is 3, so bytes 1 to 3 are scanned and the match
    // at 3 is found.
    at = static_cast<const char*>(std::memchr(at, part[0], static_cast<size_t>(last - at) + 1));
    if (at == nullptr) break;
    // A one-byte part is already matched by memchr. Testing for it first keeps part[1] from being
    // read and size - 2 from wrapping.
    if (part.size() == 1 ||
        (at[1] == part[1] && std::memcmp(at + 2, part.data() + 2, part.size() - 2) == 0))
      return static_cast<size_t>(at - begin);
  }
  return std::string::npos;
}

size_t find_last(std::string_view text, std::string_view part) {
  if (part.size() > text.size()) return std::string::npos;
  if (part.empty()) return text.size();
  // The counter starts one past the last possible start and drops inside the test, so the body
  // sees that start down to 0 and the unsigned value never wraps there. With 5 bytes of text and a
  // part of 2, it starts at 4 and tests 3 first.
  for (size_t at = text.size() - part.size() + 1; at-- > 0;) {
    if (text[at] == part[0] && std::memcmp(text.data() + at + 1, part.data() + 1, part.size() - 1) == 0)
      return at;
  }
  return std::string::npos;
}

}  // namespace

BString::BString(const char* text) : text_(text != nullptr ? text : "") {}
BString::BString(const char* text, int32 maxLength) : text_(text, bounded_length(text, maxLength)) {}
BString::BString(const BString& other) = default;

BString& BString::operator=(const BString& other) = default;

BString& BString::operator=(const char* text) {
  assign(&text_, text, text != nullptr ? std::strlen(text) : 0);
  return *this;
}

BString& BString::operator=(char c) {
  text_.assign(1, c);
  return *this;
}

BString& BString::SetTo(const char* text, int32 maxLength) {
  // Copies up to the first zero byte or maxLength, whichever comes first, so a slice of a larger
  // buffer can be passed without a terminator.
  assign(&text_, text, bounded_length(text, maxLength));
  return *this;
}

BString& BString::operator+=(const BString& other) {
  text_ += other.text_;
  return *this;
}

BString& BString::operator+=(const char* text) {
  if (text != nullptr) text_ += text;
  return *this;
}

BString& BString::operator+=(char c) {
  text_ += c;
  return *this;
}

BString& BString::Append(const char* text, int32 length) {
  // A negative length appends nothing; it does not mean the whole text.
  text_.append(text, bounded_length(text, length));
  return *this;
}

bool BString::operator==(const BString& other) const { return text_ == other.text_; }
bool BString::operator==(const char* text) const {
  // Null equals an empty string. Sizes are compared first, which keeps memcmp inside both texts,
  // and a string with a zero byte inside equals no C text.
  const std::string_view other(text != nullptr ? text : "");
  return other.size() == text_.size() && std::memcmp(other.data(), text_.data(), other.size()) == 0;
}
bool BString::operator!=(const BString& other) const { return !(*this == other); }
bool BString::operator!=(const char* text) const { return !(*this == text); }
bool BString::operator<(const BString& other) const { return text_ < other.text_; }

int32 BString::FindFirst(const char* text) const { return FindFirst(text, 0); }
int32 BString::FindFirst(const BString& text) const { return position_or_error(text_.find(text.text_)); }
int32 BString::FindFirst(char c) const { return position_or_error(text_.find(c)); }

int32 BString::FindFirst(const char* text, int32 fromOffset) const {
  // Null is the caller's mistake and has its own code, apart from the B_ERROR of a search that
  // finds nothing.
  if (text == nullptr) return B_BAD_VALUE;
  if (fromOffset < 0) fromOffset = 0;
  // find_first relies on an offset no greater than the size. One equal to the size passes, and
  // only an empty text is found there.
  if (static_cast<size_t>(fromOffset) > text_.size()) return B_ERROR;
  return position_or_error(find_first(text_, text, static_cast<size_t>(fromOffset)));
}

int32 BString::FindLast(const char* text) const {
  if (text == nullptr) return B_BAD_VALUE;
  return position_or_error(find_last(text_, text));
}

int32 BString::FindLast(const BString& text) const { return position_or_error(text_.rfind(text.text_)); }
int32 BString::FindLast(char c) const { return position_or_error(text_.rfind(c)); }

BString& BString::Remove(int32 from, int32 length) {
  // Only the part of [from, from + length) that lies inside the string goes.
  int64 begin = std::max<int64>(from, 0);
  // The sum is made in 64 bits, so a large offset plus a large length cannot overflow. Remove(-2,
  // 5) on "abcdef" gives begin 0 and end 3 and leaves "def"; a negative length puts the end before
  // the beginning and removes nothing.
  int64 end = std::min<int64>(static_cast<int64>(from) + length, static_cast<int64>(text_.size()));
  if (end > begin) text_.erase(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
  return *this;
}

BString& BString::RemoveFirst(const char* text) {
  if (text == nullptr || *text == '\0') return *this;
  size_t position = text_.find(text);
  if (position != Text::npos) text_.erase(position, std::strlen(text));
  return *this;
}

BString& BString::RemoveLast(const char* text) {
  if (text == nullptr || *text == '\0') return *this;
  const std::string_view part(text);
  size_t position = find_last(text_, part);
  if (position != Text::npos) text_.erase(position, part.size());
  return *this;
}

BString& BString::RemoveAll(const char* text) {
  // An empty text has to leave here: find would match it again and again with nothing erased, and
  // the loop would not end.
  if (text == nullptr || *text == '\0') return *this;
  size_t length = std::strlen(text);
  // The search goes on from the cut, not before it, so a match formed across the cut stays: "aabb"
  // without "ab" leaves "ab".
  for (size_t position = text_.find(text); position != Text::npos;
       position = text_.find(text, position)) {
    text_.erase(position, length);
  }
  return *this;
}

BString& BString::Truncate(int32 newLength, bool lazy) {
  // A negative length empties the string; one at or beyond the end leaves it as is.
  if (newLength < 0) newLength = 0;
  // Resizes only to shorten, since resize to a greater length would pad the string with zero
  // bytes.
  if (static_cast<size_t>(newLength) < text_.size()) text_.resize(static_cast<size_t>(newLength));
  // A lazy cut keeps the memory for later growth; otherwise the string is asked to give back what
  // it no longer needs.
  if (!lazy) text_.shrink_to_fit();
  return *this;
}

BString& BString::ToLower() {
  // The cast matters where char is signed: bytes from 0x80 up would be negative, which tolower
  // does not accept. Bytes are mapped one by one, so a UTF-8 character of several bytes is not
  // treated as one letter.
  for (char& c : text_) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return *this;
}

BString& BString::ToUpper() {
  for (char& c : text_) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return *this;
}

BString& BString::Prepend(const char* text) {
  if (text != nullptr) text_.insert(0, text);
  return *this;
}

BString& BString::Insert(const char* text, int32 position) {
  if (text == nullptr) return *this;
  // A position before the start inserts at the start and one past the end appends, so insert is
  // not given a position it would throw on.
  position = std::clamp<int32>(position, 0, Length());
  text_.insert(static_cast<size_t>(position), text);
  return *this;
}


int32 BString::CountChars() const {
  // UTF-8: every byte that does not continue a character starts one.
  int32 count = 0;
  for (unsigned char c : text_) {
    // The bytes 0xC3 0xA9 count as one character: the first masks to 0xC0, the second to 0x80.
    // Malformed text is counted by the same rule, not reported.
    if ((c & 0xC0) != 0x80) ++count;
  }
  return count;
}


char BString::operator[](int32 index) const { return ByteAt(index); }

char BString::ByteAt(int32 index) const {
  // Any index outside the string reads as a zero byte, so callers may look at the position just
  // past the end without testing the length.
  if (index < 0 || static_cast<size_t>(index) >= text_.size()) return '\0';
  return text_[static_cast<size_t>(index)];
}

bool BString::StartsWith(const char* text) const {
  if (text == nullptr) return false;
  const size_t length = std::strlen(text);
  return length <= text_.size() && std::memcmp(text_.data(), text, length) == 0;
}

bool BString::EndsWith(const char* text) const {
  if (text == nullptr) return false;
  const size_t length = std::strlen(text);
  // The length test guards the subtraction below from wrapping. An empty text ends every string.
  return length <= text_.size() &&
         std::memcmp(text_.data() + text_.size() - length, text, length) == 0;
}

BString& BString::SetToFormat(const char* format, ...) {
  if (format == nullptr) {
    text_.clear();
    return *this;
  }
  va_list args;
  va_start(args, format);
  // vsnprintf uses up the argument list it is given, so the measuring pass gets a copy and `args`
  // is still fresh for the writing pass.
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length < 0) {
    text_.clear();
  } else {
    // One byte more than the text, for the zero byte vsnprintf writes; the resize takes it off
    // again. "%d" with 42 measures 2, writes into 3 and keeps 2.
    Text formatted(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(formatted.data(), formatted.size(), format, args);
    formatted.resize(static_cast<size_t>(length));
    // The old text stays untouched until this move, so an argument may point into this same
    // string.
    text_ = std::move(formatted);
  }
  va_end(args);
  return *this;
}

BString operator+(const BString& a, const char* b) {
  BString result(a);
  // A null `b` adds nothing, so the result is then a plain copy of `a`.
  result += b;
  return result;
}

BString operator+(const BString& a, const BString& b) {
  BString result(a);
  result += b;
  return result;
}
