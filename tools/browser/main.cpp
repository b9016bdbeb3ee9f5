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
#include <string>

#include "Node.h"
#include "Errors.h"
#include "app/WebAddress.h"
#include "support/CommandLine.h"

namespace {

void usage(FILE* out) {
  fprintf(out,
          "Usage: nubrak-browser [--help | --version | [--] ADDRESS | --bookmark [--] FILE...]\n"
          "Opens ADDRESS, or the address in the META:url attribute of each bookmark FILE,\n"
          "in the default web browser. Accepted are absolute addresses of the schemes\n"
          "http, https, ftp, file and mailto; anything else is refused.\n"
          "Exit status: 0 when handed to the browser, 1 when the browser could not be\n"
          "started, 2 when an address, a file or the arguments are refused.\n");
}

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

enum Exit { kOk = 0, kFailed = 1, kRefused = 2 };

Exit open_address(const char* text) {
  platform::WebAddress address;
  std::string detail;
  if (const char* why = platform::web_address_refusal(text, &address, &detail)) {
    fprintf(stderr, "nubrak-browser: refused the address \"%s\": %s%s%s\n", text, why,
            detail.empty() ? "" : ": ", detail.c_str());
    return kRefused;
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
  if (status == B_OK) status = node.GetAttrInfo("META:url", &info);
  if (status == B_OK && (info.type != B_STRING_TYPE || info.size <= 0 || info.size > 65536))
    status = B_BAD_TYPE;
  std::string url;
  if (status == B_OK) {
    url.resize(static_cast<size_t>(info.size));
    ssize_t read = node.ReadAttr("META:url", B_STRING_TYPE, 0, url.data(), url.size());
    if (read < 0) status = static_cast<status_t>(read);
    else url.resize(static_cast<size_t>(read));
  }
  if (status != B_OK) {
    fprintf(stderr, "nubrak-browser: %s holds no bookmark address: %s\n", path,
            status_text(status).c_str());
    return kRefused;
  }
  // Up to the first NUL: what follows it is nothing a browser reads.
  url.resize(strnlen(url.c_str(), url.size()));
  return open_address(url.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // Whatever the browser prints is not ours to put on standard output; the answer to
  // --help and --version is.
  if (platform::answer_standard_option(argc, argv, "nubrak-browser", usage)) return kOk;
  dup2(STDERR_FILENO, STDOUT_FILENO);
  int first = 1;
  const bool bookmarks = argc > 1 && strcmp(argv[1], "--bookmark") == 0;
  if (bookmarks) first = 2;
  if (argc > first && strcmp(argv[first], "--") == 0) {
    ++first;
  } else if (argc > first && argv[first][0] == '-') {
    // An option this program does not know; an address that begins with '-' follows "--".
    fprintf(stderr, "nubrak-browser: unknown option %s\n", argv[first]);
    usage(stderr);
    return kRefused;
  }
  if (bookmarks ? argc - first < 1 : argc - first != 1) {
    usage(stderr);
    return kRefused;
  }
  if (!bookmarks) return open_address(argv[first]);
  int result = kOk;
  for (int i = first; i < argc; ++i) result = std::max(result, static_cast<int>(open_bookmark(argv[i])));
  return result;
}
