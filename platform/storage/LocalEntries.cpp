// URIs and paths from drops and open requests, turned into references.
#include "storage/LocalEntries.h"

#include <glib.h>
#include <sys/stat.h>

#include <cerrno>

#include "Errors.h"
#include "support/Diagnostics.h"

namespace storage_path {

status_t path_for_uri(const char* uri, std::string* path, std::string* why) {
  if (uri == nullptr) return B_BAD_VALUE;
  gchar* scheme = g_uri_parse_scheme(uri);
  const bool local = scheme != nullptr && g_ascii_strcasecmp(scheme, "file") == 0;
  g_free(scheme);
  if (!local) {
    *why = "not a local file";
    return B_BAD_VALUE;
  }
  GError* error = nullptr;
  gchar* host = nullptr;
  gchar* file = g_filename_from_uri(uri, &host, &error);
  if (file == nullptr) {
    *why = error->message;
    g_error_free(error);
    return B_BAD_VALUE;
  }
  // A file of another machine has a path here too, but it names some other file.
  const bool here = host == nullptr || g_ascii_strcasecmp(host, "localhost") == 0 ||
                    g_ascii_strcasecmp(host, g_get_host_name()) == 0;
  g_free(host);
  if (here) *path = file;
  g_free(file);
  if (!here) {
    *why = "not on this machine";
    return B_BAD_VALUE;
  }
  return B_OK;
}

status_t ref_for_existing(const char* path, entry_ref* ref) {
  struct stat st;
  if (path == nullptr) return B_BAD_VALUE;
  if (lstat(path, &st) != 0) return status_from_errno(errno);
  return get_ref_for_path(path, ref);
}

status_t ref_for_uri(const char* uri, entry_ref* ref, std::string* why) {
  std::string path;
  if (status_t status = path_for_uri(uri, &path, why); status != B_OK) return status;
  status_t status = ref_for_existing(path.c_str(), ref);
  if (status != B_OK) *why = status_text(status);
  return status;
}

std::vector<std::string> paths_from_uri_list(const std::string& text) {
  gchar** uris = g_uri_list_extract_uris(text.c_str());
  std::vector<std::string> paths;
  for (gchar** uri = uris; uri && *uri; uri++) {
    std::string path, why;
    if (path_for_uri(*uri, &path, &why) == B_OK)
      paths.push_back(std::move(path));
    else
      platform::diag("BWindow: dropped item \"%s\" left out: %s", *uri, why.c_str());
  }
  g_strfreev(uris);
  return paths;
}

std::vector<std::string> paths_from_copied_files(const std::string& text) {
  // The first line says "copy" or "cut"; either way the files are only read here, and a
  // cut is left for the file manager to finish or drop.
  const size_t end = text.find('\n');
  if (end == std::string::npos) return {};
  return paths_from_uri_list(text.substr(end + 1));
}

}  // namespace storage_path
