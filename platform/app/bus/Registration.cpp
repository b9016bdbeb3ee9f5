#include "app/bus/Registration.h"

#include <gio/gio.h>
#include <limits.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "AppResources.h"
#include "Errors.h"
#include "app/bus/SessionBus.h"
#include "storage/DesktopList.h"
#include "storage/DesktopTypeNames.h"
#include "support/Diagnostics.h"
#include "support/UserFolders.h"

namespace platform::bus {

namespace {

constexpr char kServiceGroup[] = "D-BUS Service";
constexpr char kEntryGroup[] = "Desktop Entry";

// Quoting of the desktop entry's Exec key: double quotes, with the four characters that
// stay special inside them escaped. A word without reserved characters stays bare, since
// xdg-open's own reading of Exec splits at blanks and knows no quotes.
std::string desktop_quote(const std::string& word) {
  if (!word.empty() && word.find_first_of(" \t\n\"'\\><~|&;$*?#()`%") == std::string::npos)
    return word;
  std::string out = "\"";
  for (char c : word) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out.push_back('\\');
    if (c == '%') out.push_back('%');
    out.push_back(c);
  }
  return out + "\"";
}

std::vector<std::string> split_command(const char* command) {
  std::vector<std::string> argv;
  gchar** words = nullptr;
  if (command != nullptr && g_shell_parse_argv(command, nullptr, &words, nullptr)) {
    for (gchar** w = words; *w != nullptr; ++w) argv.emplace_back(*w);
    g_strfreev(words);
  }
  return argv;
}

// The command a record runs, split into words; none for a record that cannot be read.
// The key file's string escapes are undone by GLib; a desktop entry's Exec also writes a
// literal "%" as "%%", which the D-Bus service file's Exec does not know.
std::vector<std::string> command_of(const std::string& path, const char* group) {
  GKeyFile* file = g_key_file_new();
  std::vector<std::string> argv;
  if (load_key_file(file, path)) {
    gchar* exec = g_key_file_get_string(file, group, "Exec", nullptr);
    argv = split_command(exec);
    g_free(exec);
    if (std::strcmp(group, kEntryGroup) == 0)
      for (std::string& word : argv)
        for (size_t at = 0; (at = word.find("%%", at)) != std::string::npos; ++at)
          word.erase(at, 1);
  }
  g_key_file_free(file);
  return argv;
}

// The program a record runs: the first word of its Exec; "" for a record that cannot be
// read (which then hides the records behind it: replace it with ours).
std::string program_of(const std::string& path, const char* group) {
  std::vector<std::string> argv = command_of(path, group);
  return argv.empty() ? "" : argv[0];
}

// What the data folders hold for one record.
struct Found {
  std::string first;     // the program of the first copy, the one that serves
  bool anywhere = false;  // some copy, the first or one it hides, runs `program`
};

// `own_program`: what the per-user copy at `own_path` was already read to run, if it was,
// so that it is not read again.
Found find_records(const std::string& relative, const char* group, const std::string& program,
                   const std::string& own_path, const std::optional<std::string>& own_program) {
  Found found;
  bool first = true;
  for (const std::string& dir : data_dirs()) {
    const std::string path = dir + "/" + relative;
    if (access(path.c_str(), F_OK) != 0) continue;
    std::string runs =
        own_program && path == own_path ? *own_program : program_of(path, group);
    if (first) found.first = runs;
    first = false;
    found.anywhere = found.anywhere || runs == program;
  }
  return found;
}

// A per-user record whose program has gone would send every open request nowhere, and
// with misleading errors: it goes, and what it hid serves again. A record that stays
// leaves in `kept` the program it was read to run.
bool remove_if_stale(const std::string& path, const char* group,
                     std::optional<std::string>* kept) {
  kept->reset();
  if (access(path.c_str(), F_OK) != 0) return false;
  const std::string runs = program_of(path, group);
  std::string program = runs;
  if (!program.empty() && program.find('/') == std::string::npos) {
    gchar* found = g_find_program_in_path(program.c_str());
    program = found != nullptr ? found : "";
    g_free(found);
  }
  if (!program.empty() && program[0] == '/' && access(program.c_str(), X_OK) == 0) {
    *kept = runs;
    return false;
  }
  if (unlink(path.c_str()) != 0) {
    diag("cannot remove the stale %s: %s", path.c_str(), strerror(errno));
    return false;
  }
  return true;
}

std::string key_file_text(GKeyFile* file) {
  gsize length = 0;
  gchar* text = g_key_file_to_data(file, &length, nullptr);
  std::string result(text, length);
  g_free(text);
  return result;
}

std::string service_text(const std::string& bus_name, const std::string& exe) {
  // Quoted for the daemon's shell-like split, then escaped as a key file value: the
  // daemon ignores a whole file with an unknown escape, such as the \' of a quote.
  gchar* quoted = g_shell_quote(exe.c_str());
  GKeyFile* file = g_key_file_new();
  g_key_file_set_string(file, kServiceGroup, "Name", bus_name.c_str());
  g_key_file_set_string(file, kServiceGroup, "Exec", quoted);
  g_free(quoted);
  std::string text = key_file_text(file);
  g_key_file_free(file);
  return text;
}

// The entry opens files through the launcher, which routes each by its type attribute
// first (a converted bookmark still named .url goes to the browser) and returns at once.
// It is not D-Bus activated for that reason: the desktop would hand every file straight
// to the application. Without the launcher the program itself gets the files.
std::string entry_text(const std::string& bus_name, const char* signature,
                       const AppResources* resources, const std::string& program,
                       bool launcher, bool icon) {
  std::string exec = desktop_quote(program);
  if (launcher) exec += " --app " + desktop_quote(signature) + " --";
  exec += " %F";
  GKeyFile* file = g_key_file_new();
  g_key_file_set_string(file, kEntryGroup, "Type", "Application");
  const std::string name = application_name(signature, resources);
  g_key_file_set_string(file, kEntryGroup, "Name", name.c_str());
  if (resources != nullptr && !resources->long_info.empty() && resources->long_info != name)
    g_key_file_set_string(file, kEntryGroup, "Comment", resources->long_info.c_str());
  g_key_file_set_string(file, kEntryGroup, "Exec", exec.c_str());
  // The window's export, one click from the launcher; the launcher brings the request.
  if (launcher) {
    const std::string action = desktop_quote(program) + " --app " + desktop_quote(signature) +
                               " --action export";
    g_key_file_set_string(file, kEntryGroup, "Actions", "export;");
    g_key_file_set_string(file, "Desktop Action export", "Name", "Export bookmarks…");
    g_key_file_set_string(file, "Desktop Action export", "Exec", action.c_str());
  }
  g_key_file_set_boolean(file, kEntryGroup, "Terminal", FALSE);
  g_key_file_set_boolean(file, kEntryGroup, "NoDisplay", resources == nullptr);
  // The window's class is the entry's name, so the desktop finds the entry for it.
  g_key_file_set_string(file, kEntryGroup, "StartupWMClass", bus_name.c_str());
  if (resources != nullptr) {
    std::string types;
    for (const std::string& type : resources->file_types) {
      gchar* lower = g_ascii_strdown(type.c_str(), -1);
      types += std::string(lower) + ";";
      for (const std::string& name : desktop_names_of(lower)) types += name + ";";
      g_free(lower);
    }
    if (!types.empty()) g_key_file_set_string(file, kEntryGroup, "MimeType", types.c_str());
  }
  if (icon) g_key_file_set_string(file, kEntryGroup, "Icon", bus_name.c_str());
  std::string text = key_file_text(file);
  g_key_file_free(file);
  return text;
}

// "Open With" lists read the folder's cache, not the entries themselves.
void update_desktop_database(const std::string& folder) {
  const char* argv[] = {"update-desktop-database", "-q", folder.c_str(), nullptr};
  gint wait_status = 0;
  GError* error = nullptr;
  if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL),
                    nullptr, nullptr, nullptr, nullptr, &wait_status, &error)) {
    diag("cannot run update-desktop-database: %s", error->message);
    g_error_free(error);
  } else if (!g_spawn_check_wait_status(wait_status, nullptr)) {
    diag("update-desktop-database failed on %s", folder.c_str());
  }
}

}  // namespace

std::string application_name(const char* signature, const AppResources* resources) {
  return resources != nullptr && !resources->short_info.empty() ? resources->short_info
                                                                : std::string(signature);
}

std::string self_executable() {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  return std::string(path, static_cast<size_t>(length));
}

namespace {

std::string find_tool_beside(const std::string& self, const char* name) {
  size_t slash = self.rfind('/');
  if (slash != std::string::npos) {
    std::string beside = self.substr(0, slash + 1) + name;
    if (access(beside.c_str(), X_OK) == 0) return beside;
  }
  gchar* found = g_find_program_in_path(name);
  std::string result = found != nullptr ? found : "";
  g_free(found);
  return result;
}

}  // namespace

std::string find_tool(const char* name) { return find_tool_beside(self_executable(), name); }

void register_application(const std::string& bus_name, const char* signature,
                          const AppResources* resources) {
  const std::string exe = self_executable();
  const std::string own = data_home();
  if (exe.empty() || own.empty()) return;
  const std::string launcher = find_tool_beside(exe, "nubrak-open");
  const std::string program = launcher.empty() ? exe : launcher;
  const std::string service = "dbus-1/services/" + bus_name + ".service";
  const std::string entry = "applications/" + bus_name + ".desktop";

  // Each per-user record is read once, for its staleness and for what it runs.
  std::optional<std::string> own_service_runs, own_entry_runs;
  bool service_changed = remove_if_stale(own + "/" + service, kServiceGroup, &own_service_runs);
  bool entry_changed = remove_if_stale(own + "/" + entry, kEntryGroup, &own_entry_runs);

  const Found services =
      find_records(service, kServiceGroup, exe, own + "/" + service, own_service_runs);
  const Found entries = find_records(entry, kEntryGroup, program, own + "/" + entry, own_entry_runs);
  // Installed: a record of ours that serves, or one that a user's own record of another
  // existing program hides (the user chose that one). Either way nothing is written.
  if (services.first != exe && !services.anywhere &&
      write_file_safely(own + "/" + service, service_text(bus_name, exe)) == B_OK)
    service_changed = true;
  if (entries.first != program && !entries.anywhere) {
    // The entry names the icon only once it is in place.
    bool icon = false;
    if (resources != nullptr) {
      auto data = resources->data.find("BEOS:L:STD_ICON");
      icon = data != resources->data.end() &&
             write_file_safely(own + "/icons/hicolor/scalable/apps/" + bus_name + ".svg",
                               data->second) == B_OK;
    }
    if (write_file_safely(own + "/" + entry, entry_text(bus_name, signature, resources, program,
                                                        !launcher.empty(), icon)) == B_OK)
      entry_changed = true;
  }
  if (entry_changed) update_desktop_database(own + "/applications");
  // The daemon reads service folders at start and on this request only.
  if (service_changed) SessionBus::Get().ReloadConfig();
}

std::vector<std::string> service_command(const std::string& bus_name) {
  for (const std::string& dir : data_dirs()) {
    const std::string path = dir + "/dbus-1/services/" + bus_name + ".service";
    // The first copy serves, readable or not.
    if (access(path.c_str(), F_OK) == 0) return command_of(path, kServiceGroup);
  }
  return {};
}

}  // namespace platform::bus
