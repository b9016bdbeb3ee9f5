#include "support/BusName.h"

#include "Errors.h"

namespace platform::bus {

namespace {

constexpr char kPrefix[] = "org.nubrak.app.";
constexpr size_t kMaxBusName = 255;

bool kept(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

void escape(unsigned char c, std::string* out) {
  out->push_back('_');
  out->push_back(static_cast<char>('A' + (c >> 4)));
  out->push_back(static_cast<char>('A' + (c & 0xf)));
}

}  // namespace

status_t bus_name_for_signature(const char* signature, std::string* name) {
  if (signature == nullptr || name == nullptr) return B_BAD_VALUE;
  std::string out = kPrefix;
  bool element_start = true;
  for (const char* p = signature;; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '.' || c == '\0') {
      if (element_start) return B_BAD_VALUE;  // empty element
      if (c == '\0') break;
      out.push_back('.');
      element_start = true;
      continue;
    }
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    // Bus name elements may not start with a digit; escaping keeps the map reversible.
    if (kept(c) && !(element_start && c >= '0' && c <= '9'))
      out.push_back(static_cast<char>(c));
    else if (c == '-')
      out.push_back('_');
    else
      escape(c, &out);
    element_start = false;
  }
  if (out.size() > kMaxBusName) return B_BAD_VALUE;
  *name = std::move(out);
  return B_OK;
}

status_t signature_for_bus_name(const std::string& name, std::string* signature) {
  const std::string prefix = kPrefix;
  if (signature == nullptr || name.compare(0, prefix.size(), prefix) != 0) return B_BAD_VALUE;
  std::string out;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    char c = name[i];
    if (c == '_') {
      // Kept characters are lower case, so two capitals after '_' can only be an escape.
      if (i + 2 < name.size() && name[i + 1] >= 'A' && name[i + 1] <= 'P' &&
          name[i + 2] >= 'A' && name[i + 2] <= 'P') {
        out.push_back(static_cast<char>(((name[i + 1] - 'A') << 4) | (name[i + 2] - 'A')));
        i += 2;
      } else {
        out.push_back('-');
      }
    } else if (kept(static_cast<unsigned char>(c)) || c == '.') {
      out.push_back(c);
    } else {
      return B_BAD_VALUE;
    }
  }
  // Only the encoding's own output decodes: anything else could name an application
  // under a second, different bus name.
  std::string again;
  if (out.empty() || bus_name_for_signature(out.c_str(), &again) != B_OK || again != name)
    return B_BAD_VALUE;
  *signature = std::move(out);
  return B_OK;
}

std::string object_path_for_bus_name(const std::string& name) {
  std::string path = "/" + name;
  for (char& c : path) c = c == '.' ? '/' : c == '-' ? '_' : c;
  return path;
}

}  // namespace platform::bus
