// Nubrak_bookmark: one Internet Explorer favorite, read, handed to the browser or
// turned into a browser bookmark in place.
#pragma once

#include <Entry.h>
#include <Errors.h>
#include <File.h>
#include <NodeInfo.h>
#include <String.h>
#include <SupportDefs.h>

#include <string>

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

  // A favorite is a few hundred bytes; more than this is not one worth reading whole.
  static constexpr off_t kMaxFavoriteData = 1 << 20;

  // The reading rules without the trace, for tools that read favorites as the record does.
  static bool is_favorite_type(const char* type);
  static bool has_favorite_suffix(const char* name);
  static BString title_from_name(const char* name);
  // The data whole, from the start, in one Read of one byte more than `size`: the count
  // read, or a negative status. Any count but `size` says the file changed since.
  static ssize_t read_data(BFile* file, off_t size, std::string* data);
  // What the record's read gives for a file that changed since its size was seen.
  static constexpr status_t kChanged = B_BUSY;
  // The address in the favorite's data, decoded as its writer wrote it; B_BAD_VALUE when
  // it cannot be read as a favorite's text or holds what no address can.
  static status_t address_from_data(const std::string& data, BString* address);

  BString title;
  BString url;
  BString type;
  BEntry ie_entry;
  BFile ie_file;
  BNodeInfo ie_NodeInfo;
  status_t status;
};
