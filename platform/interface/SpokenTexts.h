// What a screen reader says of a window beside what the program shows in it: the ways in
// without a mouse that the interface kit gives every window (its keys, its drop area).
#pragma once

namespace platform {

inline constexpr char kWindowDescription[] =
    "Takes files dropped on it. Ctrl+O chooses files, Ctrl+Shift+O folders, Ctrl+V pastes "
    "files copied in a file manager; Ctrl+Q or Ctrl+W closes the window. Ctrl+E exports "
    "bookmarks; F1 lists every key.";
inline constexpr char kDropAreaDescription[] =
    "Drop files or folders here, or press Return to choose files (Ctrl+O), Ctrl+Shift+O to "
    "choose folders, or Ctrl+V to paste files copied in a file manager.";

}  // namespace platform
