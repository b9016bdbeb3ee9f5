#include "MimeType.h"

#include <gio/gio.h>
#include <gio/gdesktopappinfo.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "Errors.h"
#include "Message.h"
#include "support/BusName.h"
#include "storage/ContentRules.h"
#include "storage/DesktopList.h"
#include "storage/DesktopTypeNames.h"
#include "support/Diagnostics.h"
#include "support/SettingsFile.h"
#include "support/UserFolders.h"

namespace {

// A favorite is text whose first line is one of those Internet Explorer writes, with
// either line end; the stock application/x-mswinurl claims *.url as well. Ours is a kind
// of it (so its handlers stay offered), and the magic makes ours win both in GIO (name
// and content) and in xdg-mime (magic first). A "[DEFAULT]" line alone could begin any
// INI file: its second line must be a favorite's.
using platform::ContentRule;
using platform::kContentRules;

// Above the stock 50: an extension registered here is meant to name this type.
constexpr int kGlobWeight = 60;

constexpr char kLongDescriptionNs[] = "https://nubrak.org/ns/mime";

std::string xml_escape(const std::string& text) {
  gchar* escaped = g_markup_escape_text(text.c_str(), -1);
  std::string result = escaped;
  g_free(escaped);
  return result;
}

std::string lower(const char* text) {
  gchar* down = g_ascii_strdown(text, -1);
  std::string result = down;
  g_free(down);
  return result;
}

// The folders of XDG_DATA_DIRS, where installed packages keep their files: the user's own
// comes first in data_dirs().
std::vector<std::string> system_folders() {
  std::vector<std::string> dirs = platform::data_dirs();
  const std::string own = platform::data_home();
  if (!dirs.empty() && dirs.front() == own) dirs.erase(dirs.begin());
  return dirs;
}

// Rebuilds the database of the `mime` folder from its packages.
status_t update_database(const std::string& mime_dir) {
  const char* argv[] = {"update-mime-database", mime_dir.c_str(), nullptr};
  gchar* errors = nullptr;
  gint wait_status = 0;
  GError* error = nullptr;
  // Its output is not part of this program's trace.
  if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL),
                    nullptr, nullptr, nullptr, &errors, &wait_status, &error)) {
    platform::diag("cannot run update-mime-database: %s", error->message);
    g_error_free(error);
    return B_ERROR;
  }
  bool ok = g_spawn_check_wait_status(wait_status, nullptr);
  if (!ok) platform::diag("update-mime-database failed: %s", errors != nullptr ? errors : "");
  g_free(errors);
  return ok ? B_OK : B_ERROR;
}

// True when the desktop already opens `type` with the installed entry `desktop` (one in
// XDG_DATA_DIRS, not the user's own) without a line in the user's choices: such a line
// would only outlive the package that brought the entry.
bool installed_default(const std::string& type, const std::string& desktop) {
  bool installed = false;
  for (const std::string& dir : system_folders())
    installed = installed || access((dir + "/applications/" + desktop).c_str(), F_OK) == 0;
  if (!installed) return false;
  GAppInfo* app = g_app_info_get_default_for_type(type.c_str(), FALSE);
  if (app == nullptr) return false;
  const char* id = g_app_info_get_id(app);
  const char* file = G_IS_DESKTOP_APP_INFO(app)
                         ? g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(app))
                         : nullptr;
  const std::string own = platform::data_home() + "/";
  const bool ours = id != nullptr && desktop == id && file != nullptr &&
                    std::string(file).compare(0, own.size(), own) != 0;
  g_object_unref(app);
  return ours;
}

}  // namespace

BMimeType::BMimeType() = default;

BMimeType::BMimeType(const char* type) { SetType(type); }

BMimeType::~BMimeType() = default;

bool BMimeType::IsValid(const char* type) {
  if (type == nullptr) return false;
  size_t length = strlen(type);
  if (length == 0 || length >= B_MIME_TYPE_LENGTH) return false;
  const char* slash = strchr(type, '/');
  if (slash == nullptr || slash == type || slash[1] == '\0' || strchr(slash + 1, '/') != nullptr)
    return false;
  // RFC 2045 token characters.
  for (const char* p = type; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (p == slash) continue;
    if (c <= ' ' || c >= 0x7f || strchr("()<>@,;:\\\"[]?=", c) != nullptr) return false;
  }
  return true;
}

status_t BMimeType::SetType(const char* type) {
  installed_ = false;
  if (!IsValid(type)) {
    type_.clear();
    return status_ = B_BAD_VALUE;
  }
  type_ = lower(type);
  return status_ = B_OK;
}

std::string BMimeType::PackageName() const {
  std::string name = type_;
  for (char& c : name)
    if (c == '/') c = '-';
  return "/mime/packages/" + name + ".xml";
}

std::string BMimeType::PackagePath() const {
  const std::string own = platform::data_home();
  return own.empty() ? own : own + PackageName();
}

bool BMimeType::IsInstalled() const {
  if (status_ != B_OK) return false;
  const std::string package = PackagePath();
  if (!package.empty() && g_file_test(package.c_str(), G_FILE_TEST_EXISTS)) return true;
  for (const std::string& dir : system_folders())
    if (g_file_test((dir + PackageName()).c_str(), G_FILE_TEST_EXISTS)) return true;
  return false;
}

bool BMimeType::InstalledForAll(const std::string& package) const {
  for (const std::string& dir : system_folders()) {
    std::string text;
    // Its database must be built too, as a package's trigger does.
    if (platform::read_settings_file(dir + PackageName(), &text) == B_OK && text == package &&
        access((dir + "/mime/mime.cache").c_str(), F_OK) == 0)
      return true;
  }
  return false;
}

status_t BMimeType::SetShortDescription(const char* description) {
  if (status_ != B_OK) return B_NO_INIT;
  if (description == nullptr || strlen(description) >= B_MIME_TYPE_LENGTH) return B_BAD_VALUE;
  short_description_ = description;
  return Refresh();
}

status_t BMimeType::SetLongDescription(const char* description) {
  if (status_ != B_OK) return B_NO_INIT;
  if (description == nullptr || strlen(description) >= B_MIME_TYPE_LENGTH) return B_BAD_VALUE;
  long_description_ = description;
  return Refresh();
}

status_t BMimeType::SetFileExtensions(const BMessage* extensions) {
  if (status_ != B_OK) return B_NO_INIT;
  std::vector<std::string> list;
  const char* extension = nullptr;
  for (int32 i = 0; extensions != nullptr && extensions->FindString("extensions", i, &extension) == B_OK; ++i) {
    if (extension[0] == '.') ++extension;
    // Glob characters or a path would make the pattern mean something else.
    if (extension[0] == '\0' || strpbrk(extension, "/*?[]\\") != nullptr) return B_BAD_VALUE;
    list.emplace_back(extension);
  }
  extensions_ = std::move(list);
  return Refresh();
}

status_t BMimeType::SetPreferredApp(const char* signature, app_verb verb) {
  if (status_ != B_OK) return B_NO_INIT;
  std::string bus_name;
  if (verb != B_OPEN || signature == nullptr ||
      platform::bus::bus_name_for_signature(signature, &bus_name) != B_OK)
    return B_BAD_VALUE;
  const std::string desktop = bus_name + ".desktop";
  const std::string config = platform::config_home();
  if (config.empty()) return B_ENTRY_NOT_FOUND;
  const std::string link = config + "/mimeapps.list";
  // A link (a dotfile manager's) leads to the user's own file: that file is replaced, and
  // the link stays a link.
  std::string path = link;
  struct stat st;
  if (lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char* target = realpath(link.c_str(), nullptr);
    if (target == nullptr) {
      const status_t status = status_from_errno(errno);
      platform::diag("%s left as it is: its link leads nowhere (%s)", link.c_str(), strerror(errno));
      return status;
    }
    path = target;
    free(target);
  }
  if (stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0) {
    // The user made it read-only to keep it as it is.
    platform::diag("%s left as it is: it is read-only", path.c_str());
    return B_PERMISSION_DENIED;
  }
  std::string old_text, why;
  status_t status = platform::read_settings_file(path, &old_text, &why);
  if (status != B_OK && status != B_ENTRY_NOT_FOUND) {
    // Rewriting a file we cannot read would lose the user's other choices.
    platform::diag("%s left as it is: %s", path.c_str(), why.c_str());
    return status;
  }
  platform::DesktopList list;
  if (!list.Parse(old_text)) {
    platform::diag("%s left as it is: it is not UTF-8 text", path.c_str());
    return B_BAD_DATA;
  }
  const char* group = "Default Applications";
  bool changed = false;
  auto choose = [&](const std::string& type) {
    // Ours first; earlier choices stay behind it as fall-backs.
    const std::optional<std::string> before = list.Get(group, type);
    if (!before && installed_default(type, desktop)) return;
    std::string value = desktop + ";";
    for (const std::string& item : platform::DesktopList::Items(before.value_or("")))
      if (item != desktop) value += item + ";";
    if (before == value) return;
    list.Set(group, type, value);
    changed = true;
  };
  // The type itself is this program's at every start.
  choose(type_);
  // The desktop's stock names for it belong to the user once they chose for them.
  for (const std::string& name : platform::desktop_names_of(type_))
    if (!list.Get(group, name)) choose(name);
  // A start that changes nothing writes nothing.
  return changed ? platform::write_file_safely(path, list.Text()) : B_OK;
}

std::string BMimeType::PackageText() const {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      "  <mime-type type=\"" + xml_escape(type_) + "\">\n";
  if (!short_description_.empty())
    xml += "    <comment>" + xml_escape(short_description_) + "</comment>\n";
  // The database has one description per language; the long one rides along in our
  // own namespace, which update-mime-database keeps as it is.
  if (!long_description_.empty())
    xml += std::string("    <long-description xmlns=\"") + kLongDescriptionNs + "\">" +
           xml_escape(long_description_) + "</long-description>\n";
  const ContentRule* rule = nullptr;
  for (const ContentRule& r : kContentRules)
    if (type_ == r.type) rule = &r;
  if (rule != nullptr) xml += std::string("    <sub-class-of type=\"") + rule->parent + "\"/>\n";
  std::vector<std::string> seen;
  for (const std::string& extension : extensions_) {
    std::string folded = lower(extension.c_str());  // globs ignore case
    bool duplicate = false;
    for (const std::string& s : seen) duplicate = duplicate || s == folded;
    if (duplicate) continue;
    seen.push_back(folded);
    xml += "    <glob pattern=\"*." + xml_escape(extension) + "\" weight=\"" +
           std::to_string(kGlobWeight) + "\"/>\n";
  }
  if (rule != nullptr)
    xml += "    <magic priority=\"" + std::to_string(rule->priority) + "\">\n" + rule->matches +
           "    </magic>\n";
  xml += "  </mime-type>\n</mime-info>\n";
  return xml;
}

status_t BMimeType::WritePackage(const std::string& xml, bool* changed) const {
  const std::string path = PackagePath();
  if (path.empty()) return B_ENTRY_NOT_FOUND;
  std::string old;
  if (platform::read_settings_file(path, &old) == B_OK && old == xml) return B_OK;
  *changed = true;
  return platform::write_file_safely(path, xml);
}

status_t BMimeType::Refresh() { return installed_ ? Install() : B_OK; }

status_t BMimeType::Install() {
  if (status_ != B_OK) return B_NO_INIT;
  const std::string package = PackageText();
  const std::string mime_dir = platform::data_home() + "/mime";
  if (InstalledForAll(package)) {
    // The package installed for every user serves. A copy an earlier start left would
    // outlive that package and hide what replaces it: it goes.
    installed_ = true;
    const std::string path = PackagePath();
    if (path.empty() || access(path.c_str(), F_OK) != 0) return B_OK;
    if (unlink(path.c_str()) != 0)
      platform::diag("%s left as it is: %s", path.c_str(), strerror(errno));
    else
      update_database(mime_dir);
    return B_OK;
  }
  bool changed = false;
  status_t status = WritePackage(package, &changed);
  if (status != B_OK) return status;
  // The same package as last time, and the database built from it since: nothing to do.
  struct stat written, cache;
  if (!changed && stat(PackagePath().c_str(), &written) == 0 &&
      stat((mime_dir + "/mime.cache").c_str(), &cache) == 0 &&
      std::pair(cache.st_mtim.tv_sec, cache.st_mtim.tv_nsec) >=
          std::pair(written.st_mtim.tv_sec, written.st_mtim.tv_nsec)) {
    installed_ = true;
    return B_OK;
  }
  if (update_database(mime_dir) != B_OK) return B_ERROR;
  installed_ = true;
  return B_OK;
}
