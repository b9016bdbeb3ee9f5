// Nubrak_text: a favorite's data as the text its writer meant, in UTF-8.
//
// Windows tools save favorites as UTF-16 or UTF-8 with a byte-order mark, and Internet
// Explorer spells an address its code page cannot hold in UTF-7. These belong to the
// favorite's format, not to the platform, so they stand beside the record.
#pragma once

#include <String.h>
#include <SupportDefs.h>

#include <cstddef>
#include <string>
#include <string_view>

class Nubrak_text {
 public:
  // `data` up to its first zero character, as UTF-8. UTF-16 is known by its byte-order
  // mark, or without one by its first character, the '[' every favorite begins with.
  // Other data without a mark is taken byte for byte. B_BAD_VALUE when the data breaks
  // the encoding it is known to be in. The text is a view of `data` itself where it is
  // already UTF-8 (no copy for the common favorite), of `buffer` where it was UTF-16.
  static status_t decode(const char* data, size_t length, std::string* buffer, std::string_view* text);
  // RFC 2152 UTF-7 as UTF-8. B_BAD_VALUE when it is not UTF-7, or when it spells a line
  // break or a zero, which no address can hold.
  static status_t from_utf7(const char* text, BString* out);
  // `text` as UTF-7 that spells `plain`, the same address in a code page, with a '?' for
  // each character the code page has not: a '+' is a shift where what it spells agrees
  // with `plain`, and otherwise a '+' of its own where `plain` has one there. B_BAD_VALUE
  // when it spells anything else.
  static status_t from_utf7_as(const char* text, const char* plain, BString* out);
  // Whether `text` holds a control character (a line break among them), which no address
  // holds.
  static bool has_control(const char* text);
  // Where the first control character of the `length` bytes at `text` stands, or `length`.
  static size_t first_control(const char* text, size_t length);
};
