// nubrak-browser: opens one address, or the address of each bookmark file, in the user's
// default web browser.
//
// The roster starts it for the browser's signature when no application runs under it:
// with the address of an argument message, or with the files of an open request, which
// are bookmarks whose address is their "META:url" attribute, as the browser reads them.
// The address comes from a document, so it is checked before anything else sees it: it
// must be an absolute URI of a scheme a browser is meant for. It then goes to GIO as one
// argument of the browser's own command (no shell), and since it starts with a scheme it
// cannot be taken for an option.
#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Node.h"
#include "Errors.h"
#include "app/WebAddress.h"
#include "common/BookmarkAttributes.h"
#include "common/Exit.h"
#include "common/Options.h"
#include "storage/DesktopList.h"

namespace {

using namespace nubrak_tools;

// GIO would open a local file with the application of the file's type, and for a favorite
// that is this program again, which hands the address back here: a favorite naming itself
// would go round for ever. A local file goes to the web browser, as any address does.
bool open_file_in_browser(const std::string& address, GError** error) {
  GAppInfo* browser = g_app_info_get_default_for_uri_scheme("http");
  if (browser == nullptr) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no web browser is set");
    return false;
  }
  GList* uris = g_list_append(nullptr, const_cast<char*>(address.c_str()));
  bool launched = g_app_info_launch_uris(browser, uris, nullptr, error);
  g_list_free(uris);
  g_object_unref(browser);
  return launched;
}

Exit open_address(const char* text) {
  platform::WebAddress address;
  std::string detail;
  if (const char* why = platform::web_address_refusal(text, &address, &detail)) {
    fprintf(stderr, "nubrak-browser: refused the address \"%s\": %s%s%s\n", text, why,
            detail.empty() ? "" : ": ", detail.c_str());
    return kUsage;
  }
  // GIO would wait for ever on a choices file that is a fifo.
  if (std::string why; !platform::desktop_choices_readable(&why)) {
    fprintf(stderr, "nubrak-browser: cannot open \"%s\": the desktop's choices cannot be read: %s\n",
            address.encoded.c_str(), why.c_str());
    return kFailed;
  }
  GError* error = nullptr;
  if (address.is_file
          ? !open_file_in_browser(address.encoded, &error)
          : !g_app_info_launch_default_for_uri(address.encoded.c_str(), nullptr, &error)) {
    fprintf(stderr, "nubrak-browser: cannot open \"%s\": %s\n", address.encoded.c_str(),
            error->message);
    g_error_free(error);
    return kFailed;
  }
  return kOk;
}

// The bookmark's address, as the converter wrote it: a string attribute ending in a NUL.
Exit open_bookmark(const char* path) {
  BNode node(path);
  attr_info info;
  status_t status = node.InitCheck();
  if (status == B_OK) status = node.GetAttrInfo(kUrlAttribute, &info);
  if (status == B_OK && (info.type != B_STRING_TYPE || info.size <= 0 || info.size > 65536))
    status = B_BAD_TYPE;
  std::string url;
  if (status == B_OK) {
    url.resize(static_cast<size_t>(info.size));
    ssize_t read = node.ReadAttr(kUrlAttribute, B_STRING_TYPE, 0, url.data(), url.size());
    if (read < 0) status = static_cast<status_t>(read);
    else url.resize(static_cast<size_t>(read));
  }
  if (status != B_OK) {
    fprintf(stderr, "nubrak-browser: %s holds no bookmark address: %s\n", path,
            status_text(status).c_str());
    return kUsage;
  }
  // Up to the first NUL: what follows it is nothing a browser reads.
  url.resize(strnlen(url.c_str(), url.size()));
  return open_address(url.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  bool bookmarks = false;
  std::vector<const char*> arguments;
  Options options(
      "nubrak-browser", {"[--help | --version | [--] ADDRESS | --bookmark [--] FILE...]"},
      std::string("Opens ADDRESS, or the address in the ") + kUrlAttribute +
          " attribute of each bookmark FILE,\n"
          "in the default web browser. Accepted are absolute addresses of the schemes\n"
          "http, https, ftp, file and mailto; anything else is refused.\n",
      {{kOk, "when handed to the browser"},
       {kFailed, "when the browser could not be started"},
       {kUsage, "when an address, a file or the arguments are refused"}});
  options.add_flag("--bookmark", &bookmarks);
  options.add_positionals(&arguments);
  // Whatever the browser prints is not ours to put on standard output; the answer to
  // --help and --version is.
  if (std::optional<Exit> exit = options.parse(argc, argv)) return *exit;
  dup2(STDERR_FILENO, STDOUT_FILENO);
  if (bookmarks ? arguments.empty() : arguments.size() != 1) return options.refuse("");
  if (!bookmarks) return open_address(arguments[0]);
  Exit result = kOk;
  for (const char* file : arguments) result = std::max(result, open_bookmark(file));
  return result;
}
