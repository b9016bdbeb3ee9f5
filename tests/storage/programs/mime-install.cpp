// mime-install: registers the favorite type with the calls and the values the application
// makes at start, tracing each status the same way, without a window or a bus.
#include "Message.h"
#include "MimeType.h"
#include "Nubrak_bookmark.h"

int main() {
  BMimeType mime;
  BMessage extensions;
  mime.SetType("application/x-vnd.Microsoft-InternetExplorerShortcut");
  Nubrak_bookmark::error_check("SetShortDescription() ", mime.SetShortDescription("IE Favorite"));
  Nubrak_bookmark::error_check("SetLongDescription() ",
                               mime.SetLongDescription("Microsoft Internet Explorer Favorite."));
  Nubrak_bookmark::error_check("SetPreferredApp() ",
                               mime.SetPreferredApp("application/x-vnd.Tessmoor-Nubrak", B_OPEN));
  extensions.AddString("extensions", "url");
  extensions.AddString("extensions", "URL");
  Nubrak_bookmark::error_check("SetFileExtensions() ", mime.SetFileExtensions(&extensions));
  Nubrak_bookmark::error_check("mime.Install() ", mime.Install());
  return 0;
}
