// Layer-internal: the one place where URIs and paths handed in from outside become references.
#pragma once

#include <string>
#include <vector>

#include "EntryRef.h"
#include "SupportDefs.h"

namespace storage_path {

// The path of the local file a "file:" URI names. Anything else (another scheme, a file
// of another machine, no URI at all) gives B_BAD_VALUE, with the reason in `why`.
status_t path_for_uri(const char* uri, std::string* path, std::string* why);

// A reference to the entry at `path`, which must be there now (a link counts, even a
// dangling one): a reference to something gone would only stand for an abstract entry.
status_t ref_for_existing(const char* path, entry_ref* ref);

// Both steps for a URI.
status_t ref_for_uri(const char* uri, entry_ref* ref, std::string* why);

// The local files of a dropped text/uri-list, in its order; what is no local file is left
// out and said so on standard error.
std::vector<std::string> paths_from_uri_list(const std::string& text);
// The same for the files a file manager copied (x-special/gnome-copied-files).
std::vector<std::string> paths_from_copied_files(const std::string& text);

}  // namespace storage_path
