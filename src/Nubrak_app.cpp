/*
 * Registers the favorite type and opens the window at start, then opens the favorites that arrive
 * as refs. Each ref gets a bookmark record of its own, which is launched only when SetTo() accepts
 * it. A failed registration step is only traced, so the window still comes up.
 */
#include "Nubrak_app.h"

#include <MimeType.h>

#include <cstdio>

#include "Nubrak_bookmark.h"
#include "Nubrak_win.h"

my_app::my_app() : BApplication("application/x-vnd.Tessmoor-Nubrak") {
  install_mime();

  c_win* window = new c_win();
  printf("window created.\n");
  window->Show();
  printf("window shown.\n");
}

my_app::~my_app() {}

// Runs at every start: the favorite type always points back at this program.
void my_app::install_mime() {
  BMimeType mime;
  BMessage extensions;

  printf("install_mime()\n");
  // The type has to be set first, since the calls below describe the type that mime holds.
  mime.SetType("application/x-vnd.Microsoft-InternetExplorerShortcut");
  printf("Installing IE Favorite filetype...\n");

  error_check("SetShortDescription() ", mime.SetShortDescription("IE Favorite"));
  error_check("SetLongDescription() ",
              mime.SetLongDescription("Microsoft Internet Explorer Favorite."));
  error_check("SetPreferredApp() ",
              mime.SetPreferredApp("application/x-vnd.Tessmoor-Nubrak", B_OPEN));

  extensions.AddString("extensions", "url");
  extensions.AddString("extensions", "URL");
  error_check("SetFileExtensions() ", mime.SetFileExtensions(&extensions));

  error_check("mime.Install() ", mime.Install());
}

void my_app::RefsReceived(BMessage* message) {
  type_code type = 0;
  entry_ref ref;

  printf("RefsReceived() \n");

  if (message->GetInfo("refs", &type) != B_OK || type != B_REF_TYPE) {
    printf("The BMessage I got didn't hold any references.\n");
    return;
  }

  while (message->FindRef("refs", &ref) == B_OK) {
    printf("ref : %s\n", ref.name != NULL ? ref.name : "");

    Nubrak_bookmark* bookmark = new Nubrak_bookmark();
    if (bookmark->SetTo(&ref) == B_OK) bookmark->launch();
    delete bookmark;

    // The lookup above takes the first ref, so removing it moves the next one up; without this the
    // loop would never end.
    message->RemoveData("refs", 0);
  }
}

void my_app::error_check(const char* prefix, status_t status) {
  Nubrak_bookmark::error_check(prefix, status);
}
