#include "app/bus/Registration.h"

#include <gio/gio.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "AppResources.h"
#include "Errors.h"
#include "app/bus/SessionBus.h"
#include "support/Diagnostics.h"

namespace platform::bus {

namespace {

std::string env_or(const char* name, const std::string& fallback) {
  const char* value = getenv(name);
  return value != nullptr && value[0] == '/' ? value : fallback;
}

std::string home() {
  const char* value = getenv("HOME");
  return value != nullptr ? value : g_get_home_dir();
}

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

// The first of the data folders holding `relative`, loaded; nullptr when none does.
GKeyFile* find_installed(const std::string& relative) {
  for (const std::string& dir : data_dirs()) {
    std::string path = dir + "/" + relative;
    if (access(path.c_str(), F_OK) != 0) continue;
    GKeyFile* file = g_key_file_new();
    if (g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr)) return file;
    g_key_file_free(file);
    return nullptr;  // an unreadable copy hides the rest: replace it with ours
  }
  return nullptr;
}

bool first_word_is(GKeyFile* file, const char* group, const std::string& program) {
  if (file == nullptr) return false;
  gchar* exec = g_key_file_get_string(file, group, "Exec", nullptr);
  std::vector<std::string> argv = split_command(exec);
  g_free(exec);
  g_key_file_free(file);
  return !argv.empty() && argv[0] == program;
}

}  // namespace

status_t status_from_file_error(const GError* error) {
  if (error == nullptr) return B_OK;
  if (error->domain != G_FILE_ERROR) return B_IO_ERROR;
  switch (error->code) {
    case G_FILE_ERROR_ACCES:
    case G_FILE_ERROR_PERM: return B_PERMISSION_DENIED;
    case G_FILE_ERROR_NOSPC: return B_DEVICE_FULL;
    case G_FILE_ERROR_NOENT: return B_ENTRY_NOT_FOUND;
    case G_FILE_ERROR_NOTDIR: return B_NOT_A_DIRECTORY;
    case G_FILE_ERROR_ROFS: return B_READ_ONLY_DEVICE;
    default: return B_IO_ERROR;
  }
}

status_t write_text_file(const std::string& path, const std::string& text) {
  gchar* dir = g_path_get_dirname(path.c_str());
  const int made = g_mkdir_with_parents(dir, 0700);
  const int made_errno = errno;
  g_free(dir);
  if (made != 0) {
    diag("cannot make the folder of %s: %s", path.c_str(), strerror(made_errno));
    return status_from_errno(made_errno);
  }
  GError* error = nullptr;
  if (!g_file_set_contents(path.c_str(), text.data(), static_cast<gssize>(text.size()), &error)) {
    const status_t status = status_from_file_error(error);
    diag("cannot write %s: %s", path.c_str(), error->message);
    g_error_free(error);
    return status;
  }
  return B_OK;
}

std::string data_home() { return env_or("XDG_DATA_HOME", home() + "/.local/share"); }
std::string config_home() { return env_or("XDG_CONFIG_HOME", home() + "/.config"); }

std::vector<std::string> data_dirs() {
  std::vector<std::string> dirs{data_home()};
  const char* system = getenv("XDG_DATA_DIRS");
  gchar** parts =
      g_strsplit(system != nullptr && system[0] != '\0' ? system : "/usr/local/share:/usr/share",
                 ":", -1);
  for (gchar** p = parts; *p != nullptr; ++p)
    if ((*p)[0] == '/') dirs.emplace_back(*p);
  g_strfreev(parts);
  return dirs;
}

std::string self_executable() {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  return std::string(path, static_cast<size_t>(length));
}

std::string find_tool(const char* name) {
  std::string self = self_executable();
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

void register_application(const std::string& bus_name, const char* signature,
                          const AppResources* resources) {
  std::string exe = self_executable();
  if (exe.empty()) return;
  bool changed = false;

  std::string service = "dbus-1/services/" + bus_name + ".service";
  if (!first_word_is(find_installed(service), "D-BUS Service", exe)) {
    // Quoted for the daemon's shell-like split, then escaped as a key file value: the
    // daemon ignores a whole file with an unknown escape, such as the \' of a quote.
    gchar* quoted = g_shell_quote(exe.c_str());
    GKeyFile* file = g_key_file_new();
    g_key_file_set_string(file, "D-BUS Service", "Name", bus_name.c_str());
    g_key_file_set_string(file, "D-BUS Service", "Exec", quoted);
    g_free(quoted);
    gsize length = 0;
    gchar* text = g_key_file_to_data(file, &length, nullptr);
    changed = write_text_file(data_home() + "/" + service, std::string(text, length)) == B_OK;
    g_free(text);
    g_key_file_free(file);
  }

  // The desktop's open requests go through the launcher, which returns at once; without
  // it the program itself is started with the files as arguments.
  std::string launcher = find_tool("nubrak-open");
  std::string program = launcher.empty() ? exe : launcher;
  std::string entry = "applications/" + bus_name + ".desktop";
  if (!first_word_is(find_installed(entry), "Desktop Entry", program)) {
    std::string exec = desktop_quote(program);
    if (!launcher.empty()) exec += " --app " + desktop_quote(signature) + " --";
    exec += " %F";
    GKeyFile* file = g_key_file_new();
    const char* group = "Desktop Entry";
    g_key_file_set_string(file, group, "Type", "Application");
    std::string name = resources != nullptr && !resources->short_info.empty()
                           ? resources->short_info
                           : std::string(signature);
    g_key_file_set_string(file, group, "Name", name.c_str());
    if (resources != nullptr && !resources->long_info.empty())
      g_key_file_set_string(file, group, "Comment", resources->long_info.c_str());
    g_key_file_set_string(file, group, "Exec", exec.c_str());
    g_key_file_set_boolean(file, group, "DBusActivatable", TRUE);
    g_key_file_set_boolean(file, group, "Terminal", FALSE);
    g_key_file_set_boolean(file, group, "NoDisplay", resources == nullptr);
    if (resources != nullptr) {
      std::string types;
      for (const std::string& type : resources->file_types) {
        gchar* lower = g_ascii_strdown(type.c_str(), -1);
        types += std::string(lower) + ";";
        g_free(lower);
      }
      if (!types.empty()) g_key_file_set_string(file, group, "MimeType", types.c_str());
      auto icon = resources->data.find("BEOS:L:STD_ICON");
      if (icon != resources->data.end() &&
          write_text_file(data_home() + "/icons/hicolor/scalable/apps/" + bus_name + ".svg",
                          icon->second) == B_OK)
        g_key_file_set_string(file, group, "Icon", bus_name.c_str());
    }
    gsize length = 0;
    gchar* text = g_key_file_to_data(file, &length, nullptr);
    write_text_file(data_home() + "/" + entry, std::string(text, length));
    g_free(text);
    g_key_file_free(file);
  }
  // The daemon reads service folders at start and on this request only.
  if (changed) SessionBus::Get().ReloadConfig();
}

std::vector<std::string> service_command(const std::string& bus_name) {
  GKeyFile* file = find_installed("dbus-1/services/" + bus_name + ".service");
  if (file == nullptr) return {};
  gchar* exec = g_key_file_get_string(file, "D-BUS Service", "Exec", nullptr);
  std::vector<std::string> argv = split_command(exec);
  g_free(exec);
  g_key_file_free(file);
  return argv;
}

}  // namespace platform::bus
