// A byte string with the platform's editing operations and results.
#pragma once

#include <string>

#include "ReusedMemory.h"
#include "SupportDefs.h"

class BString {
 public:
  // The ones a walk makes, moves and drops for every file inline, with no call around them.
  BString() = default;
  BString(const char* text);
  BString(const char* text, int32 maxLength);
  BString(const BString& other);
  BString(BString&& other) noexcept = default;
  ~BString() = default;

  BString& operator=(const BString& other);
  BString& operator=(BString&& other) noexcept = default;
  BString& operator=(const char* text);
  BString& operator=(char c);
  BString& SetTo(const char* text, int32 maxLength);

  BString& operator+=(const BString& other);
  BString& operator+=(const char* text);  // nullptr appends nothing
  BString& operator+=(char c);
  BString& Append(const char* text, int32 length);

  bool operator==(const BString& other) const;
  bool operator==(const char* text) const;
  bool operator!=(const BString& other) const;
  bool operator!=(const char* text) const;
  bool operator<(const BString& other) const;

  // Position of the first/last occurrence, or B_ERROR when absent.
  int32 FindFirst(const char* text) const;
  int32 FindFirst(const BString& text) const;
  int32 FindFirst(char c) const;
  int32 FindFirst(const char* text, int32 fromOffset) const;
  int32 FindLast(const char* text) const;
  int32 FindLast(const BString& text) const;
  int32 FindLast(char c) const;

  // Out-of-range arguments are clamped or ignored, never fatal.
  BString& Remove(int32 from, int32 length);
  BString& RemoveFirst(const char* text);
  BString& RemoveLast(const char* text);
  BString& RemoveAll(const char* text);
  BString& Truncate(int32 newLength, bool lazy = true);
  BString& ToLower();
  BString& ToUpper();
  BString& Prepend(const char* text);
  BString& Insert(const char* text, int32 position);

  // Inline: the trace and the attribute writes ask for these of every string they take.
  int32 Length() const {
    return text_.size() < static_cast<size_t>(kMaxLength) ? static_cast<int32>(text_.size()) : kMaxLength;
  }
  int32 CountChars() const;
  bool IsEmpty() const { return text_.empty(); }
  const char* String() const { return text_.c_str(); }  // "" when empty, never nullptr
  char operator[](int32 index) const;
  char ByteAt(int32 index) const;

  bool StartsWith(const char* text) const;
  bool EndsWith(const char* text) const;

  BString& SetToFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  static constexpr int32 kMaxLength = 0x7FFFFFFF;
  // A walk makes and drops several strings a file: their memory is reused.
  using Text = reused_memory::String;
  Text text_;
};

BString operator+(const BString& a, const char* b);
BString operator+(const BString& a, const BString& b);
