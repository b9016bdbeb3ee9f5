// What the built program prints as it starts, and how its main window is listed: the same
// for every suite that runs the program.
#pragma once

#include <string>

namespace test_support {

// Every start registers the favorites' file type before anything else.
inline const std::string kInstallTrace =
    "install_mime()\n"
    "Installing IE Favorite filetype...\n"
    "SetShortDescription() B_OK \n"
    "SetLongDescription() B_OK \n"
    "SetPreferredApp() B_OK \n"
    "SetFileExtensions() B_OK \n"
    "mime.Install() B_OK \n";

inline const std::string kStartTrace = kInstallTrace +
                                       "Window constructor()\n"
                                       "window created.\n"
                                       "window shown.\n";

// The main window's views, as Describe lists them below the window's line.
inline const std::string kWindowViews =
    "  string 0 \" \"\n"
    "  string 1 \"Status:\"\n"
    "  string 2 \" \"\n"
    "  control 0 \"timeout\" 'tout'\n"
    "  control 1 \"About\" 'abou'\n"
    "  control 2 \"Quit\" 'quit'\n";

}  // namespace test_support
