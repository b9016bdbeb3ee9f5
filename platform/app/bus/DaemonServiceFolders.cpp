// The daemon is found by the bus's own word (it answers for itself), then read from /proc:
// its command line names its configuration, its environment the standard session folders.
#include "app/bus/DaemonServiceFolders.h"

#include <glib.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include "Errors.h"
#include "app/bus/SessionBus.h"
#include "support/SettingsFile.h"

namespace platform::bus {

namespace {

constexpr char kServices[] = "/dbus-1/services";
// Below dbus-daemon's own data folder; it reads these whatever its environment says.
constexpr char kDaemonDataFolder[] = "/usr/share";

// The configuration each option of dbus-daemon's command line stands for.
struct ConfigOption {
  const char* option;
  const char* file;
};
constexpr ConfigOption kConfigOptions[] = {
    {"--session", "/usr/share/dbus-1/session.conf"},
    {"--system", "/usr/share/dbus-1/system.conf"},
};

constexpr const char* kStandardSystemFolders[] = {
    "/usr/local/share/dbus-1/system-services",
    "/usr/share/dbus-1/system-services",
    "/lib/dbus-1/system-services",
};

// The NUL-separated strings of a /proc file.
std::vector<std::string> split_nul(const std::string& text) {
  std::vector<std::string> parts;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\0', at);
    parts.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return parts;
}

class Reader {
 public:
  Reader(std::map<std::string, std::string> environment, uid_t uid)
      : environment_(std::move(environment)), uid_(uid) {}

  // Reads the configuration `file` and all it includes.
  bool ReadConfig(const std::string& file, bool ignore_missing);

  std::vector<std::string> folders;
  std::string why;

 private:
  bool Fail(std::string text) {
    if (why.empty()) why = std::move(text);
    return false;
  }
  void Add(const std::string& folder) {
    if (std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(folder);
  }
  std::string Variable(const char* name) const {
    auto found = environment_.find(name);
    return found == environment_.end() ? "" : found->second;
  }
  // An absolute data folder's services, or a failure: a relative one would be the daemon's
  // working folder's, which is not ours to guess.
  bool AddData(const std::string& folder) {
    if (folder.empty() || folder[0] != '/')
      return Fail("its environment names the relative folder \"" + folder + "\"");
    Add(folder + kServices);
    return true;
  }
  bool AddStandardSession();
  bool ReadIncludedFolder(const std::string& folder);

  static void StartElement(GMarkupParseContext*, const gchar* element, const gchar** names,
                           const gchar** values, gpointer data, GError**);
  static void EndElement(GMarkupParseContext*, const gchar* element, gpointer data, GError**);
  static void Text(GMarkupParseContext*, const gchar* text, gsize length, gpointer data, GError**);

  // What one file names, gathered while it is parsed and followed after.
  struct Include {
    std::string path;
    bool folder;
    bool ignore_missing;
  };
  struct FileState {
    Reader* reader = nullptr;
    std::string base;  // the file's folder, for relative names
    std::string text;
    bool ignore_missing = false;
    bool skip = false;
    std::vector<Include> includes;
  };

  std::map<std::string, std::string> environment_;
  uid_t uid_;
  // Every file of the configuration is read once, and the whole is bounded: a fan-out of
  // includes costs no more than its files.
  SettingsTree files_;
  std::vector<SettingsTree::FileId> reading_;  // the file being read and those including it
};

bool Reader::AddStandardSession() {
  if (std::string runtime = Variable("XDG_RUNTIME_DIR"); !runtime.empty()) {
    if (runtime[0] != '/')
      return Fail("its environment names the relative folder \"" + runtime + "\"");
    Add(runtime + kServices);
  }
  if (std::string data_home = Variable("XDG_DATA_HOME"); !data_home.empty()) {
    if (!AddData(data_home)) return false;
  } else {
    // By its HOME or by the password database: both, as either may be the one it takes.
    std::vector<std::string> homes;
    if (std::string home = Variable("HOME"); !home.empty()) homes.push_back(home);
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(uid_, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] != '\0')
      homes.emplace_back(found->pw_dir);
    if (homes.empty()) return Fail("its home folder is unknown");
    for (const std::string& home : homes)
      if (!AddData(home + "/.local/share")) return false;
  }
  std::string data_dirs = Variable("XDG_DATA_DIRS");
  if (data_dirs.empty()) data_dirs = "/usr/local/share:/usr/share";
  gchar** dirs = g_strsplit(data_dirs.c_str(), ":", -1);
  bool ok = true;
  for (gchar** dir = dirs; ok && *dir != nullptr; ++dir)
    if (**dir != '\0') ok = AddData(*dir);
  g_strfreev(dirs);
  if (ok) Add(std::string(kDaemonDataFolder) + kServices);
  return ok;
}

void Reader::StartElement(GMarkupParseContext*, const gchar* element, const gchar** names,
                          const gchar** values, gpointer data, GError**) {
  auto* state = static_cast<FileState*>(data);
  state->text.clear();
  state->ignore_missing = false;
  state->skip = false;
  const std::string name = element;
  if (name == "standard_session_servicedirs") {
    state->reader->AddStandardSession();
  } else if (name == "standard_system_servicedirs") {
    for (const char* folder : kStandardSystemFolders) state->reader->Add(folder);
  } else if (name == "include") {
    for (int i = 0; names[i] != nullptr; ++i) {
      const std::string attribute = names[i];
      const bool yes = g_strcmp0(values[i], "yes") == 0;
      if (attribute == "ignore_missing") state->ignore_missing = yes;
      // Read only where SELinux runs; its contexts live in the policy's own tree.
      if (attribute == "if_selinux_enabled" && yes) {
        if (access("/sys/fs/selinux/enforce", F_OK) != 0)
          state->skip = true;
        else
          state->reader->Fail("it includes SELinux settings");
      }
    }
  }
}

void Reader::Text(GMarkupParseContext*, const gchar* text, gsize length, gpointer data, GError**) {
  static_cast<FileState*>(data)->text.append(text, length);
}

void Reader::EndElement(GMarkupParseContext*, const gchar* element, gpointer data, GError**) {
  auto* state = static_cast<FileState*>(data);
  const std::string name = element;
  if (name != "servicedir" && name != "include" && name != "includedir") return;
  gchar* stripped = g_strstrip(g_strdup(state->text.c_str()));
  std::string path = stripped;
  g_free(stripped);
  state->text.clear();
  if (path.empty() || state->skip) return;
  if (path[0] != '/') path = state->base + "/" + path;
  if (name == "servicedir")
    state->reader->Add(path);
  else
    state->includes.push_back({path, name == "includedir", state->ignore_missing});
}

bool Reader::ReadIncludedFolder(const std::string& folder) {
  GError* error = nullptr;
  GDir* dir = g_dir_open(folder.c_str(), 0, &error);
  if (dir == nullptr) {
    // A missing folder of fragments adds nothing, to the daemon as to us.
    const bool missing = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT);
    g_error_free(error);
    return missing || Fail("cannot read its configuration folder " + folder);
  }
  std::vector<std::string> files;
  while (const char* leaf = g_dir_read_name(dir))
    if (g_str_has_suffix(leaf, ".conf")) files.push_back(folder + "/" + leaf);
  g_dir_close(dir);
  std::sort(files.begin(), files.end());
  for (const std::string& file : files)
    if (!ReadConfig(file, true)) return false;
  return true;
}

bool Reader::ReadConfig(const std::string& file, bool ignore_missing) {
  std::string text, words;
  SettingsTree::FileId id;
  bool again = false;
  if (status_t status = files_.Read(file, &text, &id, &again, &words); status != B_OK) {
    if (status == B_ENTRY_NOT_FOUND && ignore_missing) return true;
    return Fail("cannot read its configuration " + file + ": " + words);
  }
  if (again) {
    // The daemon refuses a file that includes itself; one included twice adds nothing.
    if (std::find(reading_.begin(), reading_.end(), id) != reading_.end())
      return Fail("its configuration " + file + " includes itself");
    return true;
  }
  static const GMarkupParser parser = {StartElement, EndElement, Text, nullptr, nullptr};
  const size_t slash = file.rfind('/');
  FileState state;
  state.reader = this;
  state.base = slash == 0 ? "/" : file.substr(0, slash);
  GMarkupParseContext* context =
      g_markup_parse_context_new(&parser, G_MARKUP_PREFIX_ERROR_POSITION, &state, nullptr);
  const bool parsed = g_markup_parse_context_parse(context, text.data(),
                                                   static_cast<gssize>(text.size()), nullptr) &&
                      g_markup_parse_context_end_parse(context, nullptr);
  g_markup_parse_context_free(context);
  if (!parsed) return Fail("cannot parse its configuration " + file);
  if (!why.empty()) return false;
  text = std::string();
  reading_.push_back(id);
  bool read = true;
  for (const Include& include : state.includes) {
    read = include.folder ? ReadIncludedFolder(include.path)
                          : ReadConfig(include.path, include.ignore_missing);
    if (!read) break;
  }
  reading_.pop_back();
  return read;
}

// The process serving the bus, by its own word; 0 when it does not say.
guint32 daemon_process(std::string* why) {
  GError* error = nullptr;
  GVariant* reply = SessionBus::Get().CallDaemon("GetConnectionUnixProcessID",
                                                 g_variant_new("(s)", "org.freedesktop.DBus"),
                                                 G_VARIANT_TYPE("(u)"), &error);
  if (reply == nullptr) {
    *why = std::string("it does not say which process it is: ") + error->message;
    g_error_free(error);
    return 0;
  }
  guint32 pid = 0;
  g_variant_get(reply, "(u)", &pid);
  g_variant_unref(reply);
  if (pid == 0) *why = "it does not say which process it is";
  return pid;
}

// The configuration file named by dbus-daemon's command line `args`; "" when it names
// none, more than one, or a relative one.
std::string config_file(const std::vector<std::string>& args) {
  std::vector<std::string> named;
  for (size_t i = 1; i < args.size(); ++i) {
    for (const ConfigOption& option : kConfigOptions)
      if (args[i] == option.option) named.emplace_back(option.file);
    if (g_str_has_prefix(args[i].c_str(), "--config-file="))
      named.push_back(args[i].substr(sizeof "--config-file=" - 1));
    else if (args[i] == "--config-file" && i + 1 < args.size())
      named.push_back(args[++i]);
  }
  if (named.size() != 1 || named[0].empty() || named[0][0] != '/') return "";
  return named[0];
}

}  // namespace

bool daemon_service_folders(std::vector<std::string>* folders, std::string* why) {
  const guint32 pid = daemon_process(why);
  if (pid == 0) return false;
  const std::string proc = "/proc/" + std::to_string(pid);
  // Another user's daemon starts programs as that user, and keeps its settings to itself.
  struct stat st;
  if (stat(proc.c_str(), &st) != 0 || st.st_uid != getuid()) {
    *why = "it runs as another user";
    return false;
  }
  char exe[4096];
  const ssize_t length = readlink((proc + "/exe").c_str(), exe, sizeof exe - 1);
  std::string program = length > 0 ? std::string(exe, static_cast<size_t>(length)) : "";
  // An upgraded daemon still runs the program it started from.
  if (g_str_has_suffix(program.c_str(), " (deleted)")) program.resize(program.size() - 10);
  if (program.substr(program.rfind('/') + 1) != "dbus-daemon") {
    *why = "it is not served by dbus-daemon";
    return false;
  }
  std::string cmdline, environ_text;
  if (read_settings_file(proc + "/cmdline", &cmdline) != B_OK ||
      read_settings_file(proc + "/environ", &environ_text) != B_OK) {
    *why = "its process cannot be read";
    return false;
  }
  const std::string config = config_file(split_nul(cmdline));
  if (config.empty()) {
    *why = "its command line names no one configuration file";
    return false;
  }
  std::map<std::string, std::string> environment;
  for (const std::string& entry : split_nul(environ_text))
    if (size_t equals = entry.find('='); equals != std::string::npos)
      environment.emplace(entry.substr(0, equals), entry.substr(equals + 1));
  return config_service_folders(config, std::move(environment), st.st_uid, folders, why);
}

bool config_service_folders(const std::string& config,
                            std::map<std::string, std::string> environment, uid_t uid,
                            std::vector<std::string>* folders, std::string* why) {
  Reader reader(std::move(environment), uid);
  if (!reader.ReadConfig(config, false)) {
    *why = reader.why;
    return false;
  }
  *folders = std::move(reader.folders);
  return true;
}

}  // namespace platform::bus
