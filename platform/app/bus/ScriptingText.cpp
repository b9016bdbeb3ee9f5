/*
 * Turns window, string, control and alert records into single lines of text and reads such lines
 * back. Each kind has a `write` and a `read` that must mirror each other word for word, down to
 * the leading blanks. Writing goes from `line_text` through the matching `write`, with `quoted`
 * and `command_text` for the parts that need care. Reading goes from `parse_line` through
 * `read_any`, which runs a fresh `Reader` over the line for each kind until one consumes it whole.
 */
#include "app/bus/ScriptingText.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace platform::scripting {

namespace {

// Length of the well-formed UTF-8 sequence at `at`, or 0 when the byte there starts none.
size_t utf8_length(const std::string& text, size_t at) {
  // Past the end this yields 0, which is below every permitted range, so a sequence cut off by the
  // end of the text fails the checks below without a length test.
  auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0; };
  unsigned char lead = byte(at);
  size_t length = 0;
  // Only the second byte's range depends on the lead: E0 80 80 is refused because 80 is below A0,
  // while C3 A9 passes as two bytes.
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; i++)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  return length;
}

// Control characters and bytes that are no UTF-8 (a file name may hold any) become \xNN:
// the text travels as a D-Bus string, which must be valid UTF-8.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); i++) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '\n': out += "\\n"; continue;
      // Escaping the quote and the backslash is what lets `Reader::Quoted` find the closing quote,
      // and tell a literal \x in the text (written \\x) from a byte written as \xNN.
      case '\t': out += "\\t"; continue;
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      default: break;
    }
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else if (size_t length = c >= 0x80 ? utf8_length(text, i) : 0; length > 0) {
      out.append(text, i, length);
      // The loop's own increment adds the last step, so a three-byte sequence moves `i` by 2 here
      // and by 1 there.
      i += length - 1;
    } else {
      // Backslash, x, two digits and the terminator: exactly five.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out + "\"";
}

// A command's four bytes, first the highest, as the platform's 'abcd' constants hold them.
void command_chars(uint32 what, char chars[4]) {
  // 0x61626364 gives 'a', 'b', 'c', 'd' on any byte order, since it shifts the value and does not
  // look at memory. The result has no terminator.
  for (int i = 0; i < 4; ++i) chars[i] = static_cast<char>(what >> (24 - 8 * i));
}

// The inverse of `command_chars`. It expects four characters: with more, the earliest would be
// shifted out.
uint32 command_of(std::string_view chars) {
  uint32 code = 0;
  for (char c : chars) code = (code << 8) | static_cast<unsigned char>(c);
  return code;
}

bool hex_digit(char c) { return isxdigit(static_cast<unsigned char>(c)) != 0; }

// Reads a line from the front; every step fails, leaving the rest unread, on what the
// writer never writes.
class Reader {
 public:
  explicit Reader(std::string_view text) : rest_(text) {}

  bool Word(std::string_view word) {
    if (rest_.substr(0, word.size()) != word) return false;
    rest_.remove_prefix(word.size());
    return true;
  }

  // Takes an optional minus and the digits after it, so "-12 7" gives -12 and leaves " 7". A lone
  // minus, no digits or a number outside 32 bits fails.
  bool Int(int32* value) {
    if (rest_.empty()) return false;
    size_t end = rest_[0] == '-' ? 1 : 0;
    while (end < rest_.size() && isdigit(static_cast<unsigned char>(rest_[end]))) ++end;
    if (end == 0 || (end == 1 && rest_[0] == '-')) return false;
    const std::string digits(rest_.substr(0, end));
    errno = 0;
    long parsed = strtol(digits.c_str(), nullptr, 10);
    // Where long has 64 bits, errno stays 0 for a value such as 3000000000, so the range is
    // checked as well.
    if (errno != 0 || parsed < INT32_MIN || parsed > INT32_MAX) return false;
    *value = static_cast<int32>(parsed);
    rest_.remove_prefix(end);
    return true;
  }

  // A quoted text, with the escapes `quoted` writes.
  bool Quoted(std::string* out) {
    if (rest_.empty() || rest_[0] != '"') return false;
    out->clear();
    for (size_t i = 1; i < rest_.size(); ++i) {
      char c = rest_[i];
      if (c == '"') {
        // The text is consumed only once its closing quote is found. On failure `out` may already
        // hold part of it.
        rest_.remove_prefix(i + 1);
        return true;
      }
      if (c != '\\' || i + 1 >= rest_.size()) {
        *out += c;
        continue;
      }
      char e = rest_[++i];
      if (e == 'n') {
        *out += '\n';
      } else if (e == 't') {
        *out += '\t';
      } else if (e == 'x' && i + 2 < rest_.size() && hex_digit(rest_[i + 1]) &&
                 hex_digit(rest_[i + 2])) {
        *out += static_cast<char>(strtol(std::string(rest_.substr(i + 1, 2)).c_str(), nullptr, 16));
        i += 2;
      } else {
        *out += e;
      }
    }
    return false;
  }

  // 'abcd', 0x%08x or none, as command_text writes them.
  bool Command(uint32* command) {
    if (Word("none")) {
      *command = 0;
      return true;
    }
    // The closing quote is looked for at a fixed place, so a command that itself contains an
    // apostrophe still reads.
    if (rest_.size() >= 6 && rest_[0] == '\'' && rest_[5] == '\'') {
      *command = command_of(rest_.substr(1, 4));
      rest_.remove_prefix(6);
      return true;
    }
    if (rest_.size() >= 10 && rest_.substr(0, 2) == "0x") {
      std::optional<uint32> code = parse_command(rest_.substr(0, 10));
      if (!code) return false;
      *command = *code;
      rest_.remove_prefix(10);
      return true;
    }
    return false;
  }

  bool AtEnd() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

std::string write(const WindowLine& window) {
  // Four numbers of up to 11 characters, their blanks and the word come to 54 characters, so 64 is
  // enough.
  char frame[64];
  std::snprintf(frame, sizeof frame, " frame %d %d %d %d", int(window.left), int(window.top),
                int(window.right), int(window.bottom));
  return "window " + std::to_string(window.index) + " " + quoted(window.title) + frame;
}

std::string write(const StringLine& string) {
  return "  string " + std::to_string(string.index) + " " + quoted(string.text);
}

std::string write(const ControlLine& control) {
  return "  control " + std::to_string(control.index) + " " + quoted(control.label) + " " +
         command_text(control.command);
}

// A missing title is a bare null, while a title that reads "null" is in quotes, so the two stay
// distinct.
std::string write(const AlertLine& alert) {
  std::string out = "alert " + std::to_string(alert.id) + " window " +
                    std::to_string(alert.window) + " title " +
                    (alert.title ? quoted(*alert.title) : std::string("null")) + " text " +
                    quoted(alert.text) + " buttons";
  for (const std::string& label : alert.buttons) out += " " + quoted(label);
  return out;
}

bool read(Reader& in, WindowLine* window) {
  return in.Word("window ") && in.Int(&window->index) && in.Word(" ") &&
         in.Quoted(&window->title) && in.Word(" frame ") && in.Int(&window->left) &&
         in.Word(" ") && in.Int(&window->top) && in.Word(" ") && in.Int(&window->right) &&
         in.Word(" ") && in.Int(&window->bottom);
}

bool read(Reader& in, StringLine* string) {
  return in.Word("  string ") && in.Int(&string->index) && in.Word(" ") &&
         in.Quoted(&string->text);
}

bool read(Reader& in, ControlLine* control) {
  return in.Word("  control ") && in.Int(&control->index) && in.Word(" ") &&
         in.Quoted(&control->label) && in.Word(" ") && in.Command(&control->command);
}

bool read(Reader& in, AlertLine* alert) {
  if (!(in.Word("alert ") && in.Int(&alert->id) && in.Word(" window ") &&
        in.Int(&alert->window) && in.Word(" title ")))
    return false;
  // Leaves `title` untouched for null, so the caller must pass a fresh `AlertLine`.
  if (!in.Word("null")) {
    std::string title;
    if (!in.Quoted(&title)) return false;
    alert->title = std::move(title);
  }
  if (!(in.Word(" text ") && in.Quoted(&alert->text) && in.Word(" buttons"))) return false;
  // No buttons is valid: the line then ends right after the word.
  while (in.Word(" ")) {
    std::string label;
    if (!in.Quoted(&label)) return false;
    alert->buttons.push_back(std::move(label));
  }
  return true;
}

// Tries each kind in turn: the first word tells them apart, so at most one reads.
template <size_t kind = 0>
std::optional<Line> read_any(std::string_view text) {
  if constexpr (kind == std::variant_size_v<Line>) {
    return std::nullopt;
  } else {
    // A new line and reader for each kind, so nothing a failed attempt filled in leaks into the
    // next.
    std::variant_alternative_t<kind, Line> line;
    Reader in(text);
    // Trailing text after a complete record makes the whole line fail.
    if (read(in, &line) && in.AtEnd()) return Line(std::move(line));
    return read_any<kind + 1>(text);
  }
}

}  // namespace

std::string line_text(const Line& line) {
  return std::visit([](const auto& kind) { return write(kind); }, line);
}

std::optional<Line> parse_line(std::string_view text) { return read_any(text); }

// Picks the alert lines out of a longer text, without their newlines. Splitting at newlines works
// because `quoted` writes those inside a title or label as \n, and a last line without one still
// counts.
std::vector<std::string> alert_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (text.compare(start, 6, "alert ") == 0) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string command_text(uint32 what) {
  if (what == 0) return "none";
  char chars[4];
  command_chars(what, chars);
  // Bytes from 0x80 up fail this test whether char is signed or not, and go out as hexadecimal.
  bool printable = std::all_of(chars, chars + 4, [](char c) { return c >= 0x20 && c < 0x7f; });
  char out[16];
  if (printable)
    std::snprintf(out, sizeof out, "'%.4s'", chars);
  else
    std::snprintf(out, sizeof out, "0x%08x", what);
  return out;
}

std::optional<uint32> parse_command(std::string_view text) {
  // The prefix is tested before the length, so "0x12" is the number 18 and not four characters.
  // "none" has no special meaning here and is packed like any other four characters; only
  // `Reader::Command` reads it as 0.
  if (text.substr(0, 2) == "0x" && text.size() > 2) {
    const std::string digits(text.substr(2));
    char* end = nullptr;
    errno = 0;
    unsigned long value = strtoul(digits.c_str(), &end, 16);
    // Refuses stray characters after the digits, and values above 32 bits where unsigned long is
    // wider.
    if (errno != 0 || *end != '\0' || value > 0xffffffffUL) return std::nullopt;
    return static_cast<uint32>(value);
  }
  if (text.size() != 4) return std::nullopt;
  return command_of(text);
}

}  // namespace platform::scripting
