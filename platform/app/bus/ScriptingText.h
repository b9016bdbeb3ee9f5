// The text in which an application describes its windows and alerts to the scripting tool
// (the answer of Describe): one line per window, view and alert, written and read here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "SupportDefs.h"

namespace platform::scripting {

// "window INDEX TITLE frame LEFT TOP RIGHT BOTTOM"
struct WindowLine {
  int32 index = 0;
  std::string title;
  int32 left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const WindowLine&) const = default;
};

// "  string INDEX TEXT": a string view of the window above, counted within it.
struct StringLine {
  int32 index = 0;
  std::string text;
  bool operator==(const StringLine&) const = default;
};

// "  control INDEX LABEL COMMAND": a control of the window above, counted within it.
struct ControlLine {
  int32 index = 0;
  std::string label;
  uint32 command = 0;
  bool operator==(const ControlLine&) const = default;
};

// "alert ID window INDEX title TITLE|null text TEXT buttons LABEL..."; INDEX is -1 for an
// alert of no listed window.
struct AlertLine {
  int32 id = 0;
  int32 window = -1;
  std::optional<std::string> title;
  std::string text;
  std::vector<std::string> buttons;
  bool operator==(const AlertLine&) const = default;
};

using Line = std::variant<WindowLine, StringLine, ControlLine, AlertLine>;

// The line without its newline. Texts are quoted: control characters and bytes that are
// no UTF-8 escaped, so the whole travels as a D-Bus string.
std::string line_text(const Line& line);
// The inverse, or nothing for a line that is none of the kinds above.
std::optional<Line> parse_line(std::string_view text);

// The lines of `text` that are alerts, as they stand, in order.
std::vector<std::string> alert_lines(const std::string& text);

// A message command as a line shows it: 'abcd' when its four bytes are printable, else
// 0x%08x; "none" for 0.
std::string command_text(uint32 what);
// A command as the tool's command line takes it: four characters ("quit") or 0x and a
// hexadecimal number.
std::optional<uint32> parse_command(std::string_view text);

}  // namespace platform::scripting
