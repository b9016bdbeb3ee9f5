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

namespace {

constexpr const char* kSchemes[] = {"http", "https", "ftp", "file", "mailto"};

void usage(FILE* out) {
  fprintf(out,
          "Usage: nubrak-browser [--] ADDRESS\n"
          "Opens ADDRESS in the default web browser. Accepted are absolute addresses of the\n"
          "schemes http, https, ftp, file and mailto; anything else is refused.\n"
          "Exit status: 0 when handed to the browser, 1 when the browser could not be\n"
          "started, 2 when the address or the arguments are refused.\n");
}

// The address as the browser gets it: blanks and non-ASCII bytes percent-encoded, as a
// URI spells them; false for control characters, which no address holds.
bool encode(const char* address, std::string* out) {
  static const char kHex[] = "0123456789ABCDEF";
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(address); *p; ++p) {
    if (*p < 0x20 || *p == 0x7f) return false;
    if (*p == ' ' || *p >= 0x80) {
      out->push_back('%');
      out->push_back(kHex[*p >> 4]);
      out->push_back(kHex[*p & 0xf]);
    } else {
      out->push_back(static_cast<char>(*p));
    }
  }
  return true;
}

// Returns nullptr when `address` may go to the browser, else why not; `is_file` tells a
// local file's address.
const char* refusal(const std::string& address, bool* is_file, GError** error) {
  if (address.empty()) return "the address is empty";
  GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, error);
  if (uri == nullptr) return "it is not an absolute address";
  bool allowed = false;
  for (const char* scheme : kSchemes)
    if (g_ascii_strcasecmp(g_uri_get_scheme(uri), scheme) == 0) allowed = true;
  *is_file = g_ascii_strcasecmp(g_uri_get_scheme(uri), "file") == 0;
  g_uri_unref(uri);
  return allowed ? nullptr : "its scheme is not one a browser opens";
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
  std::string address;
  GError* error = nullptr;
  bool is_file = false;
  const char* why = encode(argv[first], &address) ? refusal(address, &is_file, &error)
                                                  : "it holds control characters";
  if (why != nullptr) {
    fprintf(stderr, "nubrak-browser: refused the address \"%s\": %s%s%s\n", argv[first], why,
            error != nullptr ? ": " : "", error != nullptr ? error->message : "");
    if (error != nullptr) g_error_free(error);
    return 2;
  }
  if (is_file ? !open_file_in_browser(address, &error)
              : !g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) {
    fprintf(stderr, "nubrak-browser: cannot open \"%s\": %s\n", address.c_str(), error->message);
    g_error_free(error);
    return 1;
  }
  return 0;
}
