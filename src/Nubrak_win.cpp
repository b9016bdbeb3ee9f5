#include "Nubrak_win.h"

#include <Alert.h>
#include <Application.h>
#include <Directory.h>
#include <Entry.h>
#include <File.h>
#include <FindDirectory.h>
#include <HGroup.h>
#include <MBorder.h>
#include <MButton.h>
#include <MCheckBox.h>
#include <MStringView.h>
#include <Path.h>
#include <Screen.h>
#include <String.h>
#include <VGroup.h>

#include <cstdio>

#include "Nubrak_bookmark.h"
#include "Nubrak_trace.h"

static const char* const kSettingsName = "Tessmoor-Nubrak";

static const char* const kAboutText =
    "Nubrak 007\n\n"
    "Written by the Nubrak developers.\n"
    "Window layout by liblayout.\n"
    "\n"
    "nubrak@example.org\n"
    "https://nubrak.example.org";

// The window position file; false when there is no settings folder to hold it.
static bool settings_file(BPath* path) {
  if (find_directory(B_COMMON_SETTINGS_DIRECTORY, path, false) != B_OK) return false;
  path->Append(kSettingsName, false);
  return true;
}

// What of the window must show on one monitor for the user to reach it: a square this
// wide and high, its top edge, where the title bar is, among it.
static const float kReachable = 50;

// True when the user can reach the window at `frame`: a place stored on another set of
// monitors, or a damaged one, must not put the window where nobody sees it or can grab it.
static bool on_some_screen(BRect frame) {
  BScreen screen;
  if (!screen.IsValid()) return true;  // no monitor known: nothing to be off
  // The window is never smaller than that, though its size is not yet known.
  frame.right = frame.left + (frame.Width() > kReachable - 1 ? frame.Width() : kReachable - 1);
  frame.bottom = frame.top + (frame.Height() > kReachable - 1 ? frame.Height() : kReachable - 1);
  for (bool more = true; more; more = screen.SetToNext() == B_OK) {
    BRect shown = screen.Frame() & frame;
    if (shown.IsValid() && shown.top == frame.top && shown.Width() >= kReachable - 1 &&
        shown.Height() >= kReachable - 1)
      return true;
  }
  return false;
}

// Error alerts have no title and one button; their answer carries no meaning.
static void show_error(const char* text) {
  Nubrak_trace::flush();
  BAlert* alert = new BAlert(NULL, text, "Oki", NULL, NULL, B_WIDTH_AS_USUAL, B_INFO_ALERT);
  alert->Go();
}

c_win::c_win()
    : MWindow(BRect(100, 100, 101, 101), "Nubrak", B_TITLED_WINDOW, B_NOT_ZOOMABLE,
              B_CURRENT_WORKSPACE) {
  printf("Window constructor()\n");

  VGroup* root = new VGroup(
      new HGroup(
          new MBorder(
              3, 10, "Drop here to convert",
              new VGroup(minimax(90, 90, -1, -1, 1.0),
                         new MStringView(" ", B_ALIGN_CENTER, minimax(10, 10, 65536, 65536, 1.0)),
                         NULL)),
          new VGroup(minimax(-1, -1, -1, -1, 1.0),
                     new MStringView("Status:", B_ALIGN_CENTER, minimax(10, 10, 65536, 65536, 1.0)),
                     status_view =
                         new MStringView(" ", B_ALIGN_CENTER, minimax(10, 10, 65536, 65536, 1.0)),
                     new MCheckBox("timeout", new BMessage('tout'), NULL, false),
                     new MButton("About", new BMessage('abou'), NULL,
                                 minimax(-1, -1, 1000000, 1000000, 1.0)),
                     new MButton("Quit", new BMessage('quit'), NULL,
                                 minimax(-1, -1, 1000000, 1000000, 1.0)),
                     NULL),
          NULL),
      NULL);
  AddChild(dynamic_cast<BView*>(root));

  BMessage settings;
  BPath path;
  if (settings_file(&path)) {
    BFile file;
    if (file.SetTo(path.Path(), B_READ_ONLY) == B_OK) settings.Unflatten(&file);
  }

  // A missing or damaged file leaves the message empty: the frame's position stands, as
  // it does for a place off every monitor.
  BPoint winloc;
  if (settings.FindPoint("winloc", &winloc) == B_OK) {
    BRect there = Frame();
    there.OffsetTo(winloc);
    if (on_some_screen(there)) MoveTo(winloc);
  }
}

c_win::~c_win() {
  printf("window destructor\n");

  BMessage settings;
  settings.AddPoint("winloc", Frame().LeftTop());

  // Written whole beside the old file and then renamed over it: an end in between leaves
  // the old file as it was, and a link in its place is replaced, never written through.
  BPath path;
  if (settings_file(&path)) {
    BString temporary(path.Path());
    temporary += ".new";
    BEntry entry(temporary.String());
    entry.Remove();  // left by a write that never ended
    BFile file;
    bool written = file.SetTo(&entry, B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS) == B_OK &&
                   settings.Flatten(&file) == B_OK && file.Sync() == B_OK;
    if (!written || entry.Rename(path.Path(), true) != B_OK) entry.Remove();
  }

  be_app->PostMessage(B_QUIT_REQUESTED);
}

void c_win::MessageReceived(BMessage* message) {
  printf("window::MessageReceived()\n");

  switch (message->what) {
    case 'abou': {
      BAlert* alert =
          new BAlert(NULL, kAboutText, "Oki", NULL, NULL, B_WIDTH_AS_USUAL, B_INFO_ALERT);
      alert->Go();
      return;
    }

    case B_SIMPLE_DATA: {
      status_view->SetText("Working..");
      UpdateIfNeeded();

      entry_ref ref;
      while (message->FindRef("refs", &ref) == B_OK) {
        crawl(ref);
        message->RemoveData("refs", 0);
      }

      status_view->SetText("Idle.");
      return;
    }

    case 'clea':
      break;

    case 'quit':
      Quit();
      break;

    default:
      printf("Switch(default).\n");
      message->PrintToStream();
      break;
  }
}

// Walks one dropped entry: folders recursively, files through a favorite record,
// links only when the user agrees. The three failures that leave the walk without
// ground to stand on end the program after their alert.
void c_win::crawl(entry_ref ref) {
  BEntry entry;
  BPath path;

  Nubrak_trace::add("crawl()\n");

  if (entry.SetTo(&ref, false) != B_OK) {
    show_error("Error\n\nentry.SetTo(&ref) != B_OK");
    Quit();
  }

  if (path.SetTo(&entry) != B_OK) Nubrak_trace::add("path.SetTo(&entry) != B_OK\n");

  if (entry.IsDirectory()) {
    Nubrak_trace::add("IsDirectory\n");

    BDirectory dir;
    if (dir.SetTo(&entry) != B_OK) {
      show_error("Error\n\ndir.SetTo(&entry) != B_OK");
      Quit();
    }

    entry_ref child;
    while (dir.GetNextRef(&child) == B_OK) crawl(child);
  } else if (entry.IsFile()) {
    Nubrak_trace::add("IsFile\n");

    // Only a check that the file is readable; the record opens it on its own.
    BFile file;
    if (file.SetTo(&entry, B_READ_ONLY) != B_OK) {
      show_error("Error\n\nfile.SetTo(&entry) != B_OK");
      Quit();
    }

    Nubrak_bookmark* bookmark = new Nubrak_bookmark();
    if (bookmark->SetTo(&ref) == B_OK) bookmark->convert();
    delete bookmark;
  } else if (entry.IsSymLink()) {
    Nubrak_trace::add("IsSymLink\n");

    BString text(
        "Nubrak was given a symbolic link.\n"
        "Do you wish to convert the target file(s)?\n");
    text += path.Path();

    Nubrak_trace::flush();
    BAlert* alert =
        new BAlert("", text.String(), "Skip", "Convert", NULL, B_WIDTH_AS_USUAL, B_INFO_ALERT);
    if (alert->Go() == 1) {
      // A dangling link leads to its missing target, which the walk then reports.
      entry.SetTo(&ref, true);
      entry.GetRef(&ref);
      crawl(ref);
    }
  } else {
    BString text("Error\n\nReference is neither file, folder nor symlink:\n");
    text += path.Path();
    show_error(text.String());
  }

  path.Unset();
  Nubrak_trace::flush();
  UpdateIfNeeded();
}
