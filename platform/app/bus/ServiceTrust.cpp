// The service folders are the launcher's by dbus-daemon's standard session configuration,
// and those the daemon itself reads.
#include "app/bus/ServiceTrust.h"

#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "app/bus/DaemonServiceFolders.h"
#include "app/bus/Registration.h"
#include "storage/DesktopList.h"
#include "support/Diagnostics.h"
#include "support/UserFolders.h"

namespace platform::bus {

namespace {

// "" when `folder` and every folder above it can be changed by the user or root only;
// else the folder that others can change. A missing folder counts by its nearest
// existing parent, which must not let others make it. Above an existing folder of ours,
// a sticky folder (/tmp) is safe: others cannot take away or replace what is in it.
std::string unsafe_folder(const std::string& folder) {
  std::string at = folder;
  bool child_exists = false;
  for (;;) {
    struct stat st;
    if (stat(at.c_str(), &st) == 0) {
      const bool sticky_guard = child_exists && (st.st_mode & S_ISVTX) != 0;
      if (!S_ISDIR(st.st_mode) || !owned_by_user_or_root(st) ||
          (others_may_write(st) && !sticky_guard))
        return at;
      child_exists = true;
    } else if (errno != ENOENT && errno != ENOTDIR) {
      return at;
    }
    if (at == "/") return "";
    const size_t slash = at.rfind('/');
    at = slash == 0 ? "/" : at.substr(0, slash);
  }
}

// Where `folder` leads: every link on its way followed, as the daemon's reads follow them,
// also where the rest of the way does not exist yet. "" for links that never end.
std::string resolved_folder(const std::string& folder) {
  constexpr int kMaxLinks = 40;  // as the kernel allows
  std::vector<std::string> todo;  // the parts still to walk, the next one last
  auto push_parts = [&todo](const std::string& path) {
    std::vector<std::string> parts;
    gchar** split = g_strsplit(path.c_str(), "/", -1);
    for (gchar** part = split; *part != nullptr; ++part)
      if (**part != '\0' && std::strcmp(*part, ".") != 0) parts.emplace_back(*part);
    g_strfreev(split);
    todo.insert(todo.end(), parts.rbegin(), parts.rend());
  };
  push_parts(folder);
  std::string at = "/";
  int links = 0;
  while (!todo.empty()) {
    const std::string part = std::move(todo.back());
    todo.pop_back();
    if (part == "..") {
      const size_t slash = at.rfind('/');
      at = slash == 0 ? "/" : at.substr(0, slash);
      continue;
    }
    const std::string next = at == "/" ? "/" + part : at + "/" + part;
    struct stat st;
    if (lstat(next.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      at = next;
      continue;
    }
    if (++links > kMaxLinks) return "";
    gchar* target = g_file_read_link(next.c_str(), nullptr);
    if (target == nullptr) return "";
    if (target[0] == '/') at.assign(1, '/');
    push_parts(target);
    g_free(target);
  }
  return at;
}

// Why the service files of `folder` could be another user's, or "" when they cannot.
// The folder reached counts first: what others can change there is named as it is.
std::string untrusted_folder(const std::string& folder) {
  const std::string resolved = resolved_folder(folder);
  if (resolved.empty()) return "the links of " + folder + " lead round in a circle";
  if (resolved != folder)
    if (std::string unsafe = unsafe_folder(resolved); !unsafe.empty())
      return "other users can change " + unsafe + ", where " + folder + " leads";
  if (std::string unsafe = unsafe_folder(folder); !unsafe.empty())
    return "other users can change " + unsafe;
  return "";
}

// Says `why` on standard error, once for each name and reason: a launch checks more than
// once.
void say_refused(const std::string& bus_name, const std::string& why) {
  static std::mutex lock;
  static std::set<std::string> said;
  std::lock_guard<std::mutex> hold(lock);
  if (said.insert(bus_name + "\n" + why).second)
    diag("not starting %s from service files: %s", bus_name.c_str(), why.c_str());
}

// True when the service file at `path` says it starts `bus_name`.
bool claims(const std::string& path, const std::string& bus_name) {
  GKeyFile* file = g_key_file_new();
  bool claimed = false;
  if (load_key_file(file, path)) {
    gchar* name = g_key_file_get_string(file, "D-BUS Service", "Name", nullptr);
    claimed = name != nullptr && bus_name == name;
    g_free(name);
  }
  g_key_file_free(file);
  return claimed;
}

// Each once: the data folders usually hold /usr/share already, and a folder is read whole.
// The launcher's, and the daemon's own when `daemon_known` comes back true (else
// `unknown` says why they cannot be known).
std::vector<std::string> service_folders(bool* daemon_known, std::string* unknown) {
  std::vector<std::string> folders;
  auto add = [&folders](std::string folder) {
    if (std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(std::move(folder));
  };
  if (std::string runtime = runtime_folder(); !runtime.empty()) add(runtime + "/dbus-1/services");
  for (const std::string& dir : data_dirs()) add(dir + "/dbus-1/services");
  add("/usr/share/dbus-1/services");
  std::vector<std::string> daemon;
  *daemon_known = daemon_service_folders(&daemon, unknown);
  for (std::string& folder : daemon) add(std::move(folder));
  return folders;
}

}  // namespace

ServiceStart service_start(const std::string& bus_name, std::string* unknown,
                           std::string* refused) {
  bool daemon_known = false;
  std::string why;
  auto refuse = [&](const std::string& reason) {
    say_refused(bus_name, reason);
    if (refused != nullptr) *refused = reason;
    return ServiceStart::kNever;
  };
  for (const std::string& folder : service_folders(&daemon_known, &why)) {
    if (std::string untrusted = untrusted_folder(folder); !untrusted.empty())
      return refuse(untrusted);
    GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
    if (dir == nullptr) continue;
    std::string planted;
    while (const char* leaf = g_dir_read_name(dir)) {
      if (!g_str_has_suffix(leaf, ".service")) continue;
      const std::string path = folder + "/" + leaf;
      if (leaf != bus_name + ".service" && !claims(path, bus_name)) continue;
      struct stat st;
      if (stat(path.c_str(), &st) != 0 || !owned_by_user_or_root(st) || others_may_write(st)) {
        planted = path;
        break;
      }
    }
    g_dir_close(dir);
    if (!planted.empty()) return refuse("its service file " + planted + " could be another user's");
  }
  if (daemon_known) return ServiceStart::kByBus;
  if (unknown != nullptr) *unknown = why;
  return ServiceStart::kDirectly;
}

bool may_activate(const std::string& bus_name) {
  return service_start(bus_name) == ServiceStart::kByBus;
}

}  // namespace platform::bus
