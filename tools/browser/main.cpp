// nubrak-browser: opens one address in the user's default web browser.
//
// The roster starts it for the browser's signature when no application runs under it.
// The address comes from a document, so it is checked before anything else sees it: it
// must be an absolute URI of a scheme a browser is meant for. It then goes to GIO as one
// argument of the browser's own command (no shell), and since it starts with a scheme it
// cannot be taken for an option.
#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/WebAddress.h"

namespace {

void usage(FILE* out) {
  fprintf(out,
          "Usage: nubrak-browser [--] ADDRESS\n"
          "Opens ADDRESS in the default web browser. Accepted are absolute addresses of the\n"
          "schemes http, https, ftp, file and mailto; anything else is refused.\n"
          "Exit status: 0 when handed to the browser, 1 when the browser could not be\n"
          "started, 2 when the address or the arguments are refused.\n");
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

}  // namespace

int main(int argc, char** argv) {
  // Whatever the browser prints is not ours to put on standard output.
  dup2(STDERR_FILENO, STDOUT_FILENO);
  int first = 1;
  if (argc > 1 && strcmp(argv[1], "--help") == 0) {
    usage(stderr);
    return 0;
  }
  if (argc > 1 && strcmp(argv[1], "--") == 0) first = 2;
  if (argc - first != 1) {
    usage(stderr);
    return 2;
  }
  platform::WebAddress address;
  std::string detail;
  if (const char* why = platform::web_address_refusal(argv[first], &address, &detail)) {
    fprintf(stderr, "nubrak-browser: refused the address \"%s\": %s%s%s\n", argv[first], why,
            detail.empty() ? "" : ": ", detail.c_str());
    return 2;
  }
  GError* error = nullptr;
  if (address.is_file
          ? !open_file_in_browser(address.encoded, &error)
          : !g_app_info_launch_default_for_uri(address.encoded.c_str(), nullptr, &error)) {
    fprintf(stderr, "nubrak-browser: cannot open \"%s\": %s\n", address.encoded.c_str(),
            error->message);
    g_error_free(error);
    return 1;
  }
  return 0;
}
