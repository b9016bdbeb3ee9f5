// Nubrak_bookmark: one Internet Explorer favorite, read, handed to the browser or
// turned into a browser bookmark in place.
#pragma once

#include <Entry.h>
#include <File.h>
#include <NodeInfo.h>
#include <String.h>
#include <SupportDefs.h>

class Nubrak_bookmark {
 public:
  Nubrak_bookmark();
  ~Nubrak_bookmark();
  Nubrak_bookmark(const Nubrak_bookmark&) = delete;
  Nubrak_bookmark& operator=(const Nubrak_bookmark&) = delete;

  status_t SetTo(entry_ref* ref);
  status_t extract_title();
  status_t extract_url();
  status_t launch();
  status_t convert();
  // The status trace; my_app shares it, so it keeps nothing of a record.
  static void error_check(const char* prefix, status_t status);

  BString title;
  BString url;
  BString type;
  BEntry ie_entry;
  BFile ie_file;
  BNodeInfo ie_NodeInfo;
  status_t status;
};
