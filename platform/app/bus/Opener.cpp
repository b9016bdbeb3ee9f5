#include "app/bus/Opener.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <unistd.h>

#include "Errors.h"
#include "Message.h"
#include "Node.h"
#include "NodeInfo.h"
#include "Roster.h"
#include "support/Browser.h"
#include "storage/DesktopList.h"
#include "support/BusName.h"
#include "app/bus/ServiceTrust.h"
#include "app/bus/SessionBus.h"

namespace platform::bus {

namespace {

std::string lower(const char* text) {
  gchar* down = g_ascii_strdown(text, -1);
  std::string result = down;
  g_free(down);
  return result;
}

std::string uri_for(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  gchar* uri = g_file_get_uri(file);
  std::string result = uri;
  g_free(uri);
  g_object_unref(file);
  return result;
}

// The platform's own types and the application that opens them there, for a desktop that
// knows no application of its own for them: a bookmark goes to the browser.
struct BuiltinPreference {
  const char* type;
  const char* signature;
};
constexpr BuiltinPreference kBuiltinPreferences[] = {
    {kBookmarkType, kBrowserSignature},
};

// The application the desktop would open `type` with, else the platform's own choice.
// `signature` is set when it is an application of the layer (its entry is named after
// its bus name); `app` holds the desktop's application otherwise. False when none.
bool preferred_app(const std::string& type, std::string* signature, GAppInfo** app) {
  *app = g_app_info_get_default_for_type(type.c_str(), FALSE);
  if (*app == nullptr) {
    for (const BuiltinPreference& builtin : kBuiltinPreferences)
      if (g_ascii_strcasecmp(type.c_str(), builtin.type) == 0) {
        *signature = builtin.signature;
        return true;
      }
    return false;
  }
  const char* id = g_app_info_get_id(*app);
  std::string bus_name = id != nullptr ? id : "";
  if (bus_name.size() > 8 && bus_name.compare(bus_name.size() - 8, 8, ".desktop") == 0)
    bus_name.resize(bus_name.size() - 8);
  if (signature_for_bus_name(bus_name, signature) == B_OK) {
    g_object_unref(*app);
    *app = nullptr;
  }
  return true;
}

// The type named by the file's "BEOS:TYPE" attribute, lower-cased; "" without one.
std::string type_attribute(const std::string& path) {
  BNode node;
  char type[B_MIME_TYPE_LENGTH];
  if (node.SetTo(path.c_str()) != B_OK) return "";
  BNodeInfo info(&node);
  if (info.GetType(type) != B_OK || type[0] == '\0') return "";
  return lower(type);
}

// Hands `paths` to the application of `signature` as one open request, whatever their types.
status_t open_with_app(const char* signature, const std::vector<std::string>& paths,
                       std::string* why);

// org.freedesktop.Application.Open on `bus_name`; the daemon starts it when needed.
status_t open_on_bus(const std::string& bus_name, const std::vector<std::string>& uris,
                     std::string* why) {
  GDBusConnection* connection = SessionBus::Get().Connection();
  if (connection == nullptr) {
    *why = "no session bus to reach " + bus_name;
    return B_LAUNCH_FAILED;
  }
  const std::string path = object_path_for_bus_name(bus_name);
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
  for (const std::string& uri : uris) g_variant_builder_add(&builder, "s", uri.c_str());
  // Only a running instance, or one started from a service file no one else can plant.
  const bool auto_start = !SessionBus::Get().HasOwner(bus_name) && may_activate(bus_name);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      connection, bus_name.c_str(), path.c_str(), kApplicationInterface, kOpenMethod,
      g_variant_new("(as@a{sv})", &builder,
                    g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
      nullptr, auto_start ? G_DBUS_CALL_FLAGS_NONE : G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr,
      &error);
  return call_status(reply, error, why);
}

}  // namespace

std::string type_of_file(const std::string& path) {
  if (std::string typed = type_attribute(path); !typed.empty()) return typed;
  GFile* file = g_file_new_for_path(path.c_str());
  GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                      G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
  std::string result;
  if (info != nullptr) {
    const char* content_type = g_file_info_get_content_type(info);
    if (content_type != nullptr) {
      gchar* mime = g_content_type_get_mime_type(content_type);
      if (mime != nullptr) result = lower(mime);
      g_free(mime);
    }
    g_object_unref(info);
  }
  g_object_unref(file);
  return result;
}

namespace {

// Hands `path` to the application found for its `type`: the layer's `signature` when
// `app` is null, else the desktop's `app`.
status_t open_with_found_app(const std::string& path, const std::string& type,
                             const std::string& signature, GAppInfo* app, std::string* why) {
  // An application of the layer takes the file as an open request over the bus.
  if (app == nullptr) return open_with_app(signature.c_str(), {path}, why);
  if (!G_IS_DESKTOP_APP_INFO(app)) {
    *why = "the preferred application of " + type + " cannot be started";
    return B_LAUNCH_FAILED;
  }
  const std::string uri = uri_for(path);
  GList* list = g_list_append(nullptr, const_cast<char*>(uri.c_str()));
  GError* error = nullptr;
  status_t status = B_OK;
  // Standard output to our standard error, as for every program we start.
  if (!g_desktop_app_info_launch_uris_as_manager_with_fds(
          G_DESKTOP_APP_INFO(app), list, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
          nullptr, nullptr, -1, STDERR_FILENO, -1, &error)) {
    *why = error->message;
    g_error_free(error);
    status = B_LAUNCH_FAILED;
  }
  g_list_free(list);
  return status;
}

}  // namespace

status_t open_with_preferred_app(const std::string& path, std::string* why) {
  if (access(path.c_str(), F_OK) != 0) {
    *why = "no such file";
    return B_ENTRY_NOT_FOUND;
  }
  std::string type = type_of_file(path);
  if (type.empty()) {
    *why = "its type is unknown";
    return B_UNKNOWN_MIME_TYPE;
  }
  std::string signature;
  GAppInfo* app = nullptr;
  if (!desktop_choices_readable(why)) {
    *why = "the desktop's choices cannot be read: " + *why;
    return B_BAD_TYPE;
  }
  if (!preferred_app(type, &signature, &app)) {
    *why = "no application is set to open " + type;
    return B_LAUNCH_FAILED_NO_PREFERRED_APP;
  }
  status_t status = open_with_found_app(path, type, signature, app, why);
  if (app != nullptr) g_object_unref(app);
  return status;
}

namespace {

status_t open_with_app(const char* signature, const std::vector<std::string>& paths,
                       std::string* why) {
  std::string bus_name;
  if (signature == nullptr || bus_name_for_signature(signature, &bus_name) != B_OK) {
    *why = "not an application signature";
    return B_BAD_VALUE;
  }
  std::vector<std::string> uris;
  for (const std::string& path : paths) uris.push_back(uri_for(path));
  status_t status = open_on_bus(bus_name, uris, why);
  if (status != B_BAD_HANDLER) return status;
  // Not running and not activatable: the roster starts it and hands the references over.
  BMessage refs(B_REFS_RECEIVED);
  for (const std::string& path : paths) {
    entry_ref ref;
    if (get_ref_for_path(path.c_str(), &ref) == B_OK) refs.AddRef("refs", &ref);
  }
  status = be_roster->Launch(signature, &refs);
  // Started meanwhile by another: the running instance was handed the references.
  if (status == B_ALREADY_RUNNING) return B_OK;
  if (status == B_NOT_ALLOWED)
    service_start(bus_name, nullptr, why);  // what it was refused for
  else if (status != B_OK)
    *why = std::string("cannot start ") + signature;
  return status;
}

}  // namespace

status_t open_with_signature(const char* signature, const std::vector<std::string>& paths,
                             std::string* why) {
  // As on the platform, a file's type attribute speaks first: a converted bookmark that
  // the desktop took for a favorite by its name goes to the browser, not here.
  std::vector<std::string> ours;
  status_t result = B_OK;
  for (const std::string& path : paths) {
    const std::string type = type_attribute(path);
    if (std::string unread; !type.empty() && !desktop_choices_readable(&unread)) {
      *why = path + ": the desktop's choices cannot be read: " + unread;
      result = B_BAD_TYPE;
      continue;
    }
    std::string preferred;
    GAppInfo* app = nullptr;
    const bool elsewhere = !type.empty() && preferred_app(type, &preferred, &app) &&
                           (app != nullptr || g_ascii_strcasecmp(preferred.c_str(), signature) != 0);
    // What was found for the type is where the file goes: not looked up a second time.
    std::string failure;
    status_t status = elsewhere ? open_with_found_app(path, type, preferred, app, &failure) : B_OK;
    if (app != nullptr) g_object_unref(app);
    if (!elsewhere) {
      ours.push_back(path);
    } else if (status != B_OK) {
      *why = path + ": " + failure;
      result = status;
    }
  }
  if (ours.empty()) return result;
  std::string failure;
  status_t status = open_with_app(signature, ours, &failure);
  if (status != B_OK) {
    *why = failure;
    return status;
  }
  return result;
}

}  // namespace platform::bus
