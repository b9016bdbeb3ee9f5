// nubrak-script: drives a running application over the session bus.
//
// Lists its windows and open alerts, presses an alert's button, sends a command to the
// application or to one of its windows, and drops files on a window as a drag would.
// Everything goes through the application's own object on the user's session bus.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "AppDefs.h"
#include "EntryRef.h"
#include "Errors.h"
#include "Message.h"
#include "support/BusName.h"
#include "app/bus/ScriptingText.h"
#include "app/bus/SessionBus.h"
#include "storage/EntryPath.h"
#include "storage/LocalEntries.h"
#include "common/Exit.h"
#include "common/Options.h"
#include "common/ProgramFacts.h"
#include "support/Diagnostics.h"

namespace {

using namespace nubrak_tools;

constexpr const char* kDefaultSignature = kProgramSignature;

// The help of the options and of the commands, which stay the caller's.
Options options_for(const char** signature, std::vector<const char*>* command) {
  // The Options object keeps the addresses of the caller's `signature` and `command` and fills
  // them while main() runs its parse, so both must outlive it. Without --app the signature keeps
  // the default that main() gave it.
  Options options(
      "nubrak-script", {"[--help | --version | [--app SIGNATURE] COMMAND [ARGUMENTS]]"},
      std::string("Drives the running application of SIGNATURE (default ") + kDefaultSignature +
          ")\n"
          "over the session bus.\n"
          "\n"
          "Commands:\n"
          "  list                          its windows, their views and the open alerts\n"
          "  press ALERT_ID BUTTON_INDEX   presses a button of an open alert\n"
          "  press BUTTON_LABEL            presses the button so labelled of the only open alert\n"
          "  send [--window N | --application] CODE\n"
          "                                sends a message with the four-character command CODE\n"
          "                                to window N (default 0), e.g. quit or abou, its\n"
          "                                buttons' commands; with --application to the\n"
          "                                application itself, e.g. _QRQ (quit requested)\n"
          "  drop [--window N] PATH...     drops PATHs on window N (default 0), as a drag does;\n"
          "                                a symbolic link is dropped as the link itself\n"
          "  wait-alert [--timeout S]      waits until an alert is open (default 10 s) and\n"
          "                                prints its line\n"
          "\n",
      {{kOk, "on success"},
       {kFailed, "when the application is not running or refused the request (the reason is "
                 "on standard error)"},
       {kUsage, "for wrong arguments"}});
  options.add_help_alias("-h");
  options.add_value("--app", "SIGNATURE", signature);
  options.add_positionals(command);
  // Parsing ends at the command's name, so what follows, such as --window, --application or
  // --timeout, is left in `command` for parse() below. In "--app SIG send --window 2 quit" only
  // --app is handled here.
  options.stop_at_first_positional();
  return options;
}

// Prints the reason and hands back kFailed, so that a caller can end with "return fail(...)". The
// text goes through "%s" because it may hold a percent sign from a path, a label or a signature.
Exit fail(const std::string& what) {
  platform::diag("%s", what.c_str());
  return kFailed;
}

// The application's object on the bus, reached through the unique name of its owner so
// that a call never starts a new instance.
class Target {
 public:
  // Only stores the signature; nothing reaches the bus until Connect(), which has to succeed
  // before Call() or Describe() is used.
  explicit Target(const char* signature) : signature_(signature) {}

  // Empty on success, else why the application cannot be reached.
  std::string Connect() {
    std::string name;
    if (platform::bus::bus_name_for_signature(signature_.c_str(), &name) != B_OK)
      return "not an application signature: " + signature_;
    connection_ = platform::bus::SessionBus::Get().Connection();
    if (connection_ == nullptr) return "no session bus to reach " + signature_ + " on";
    // The owner is looked up once and kept. A unique name is not handed on to another process, so
    // if the application restarts later, calls fail instead of reaching the new instance.
    owner_ = platform::bus::SessionBus::Get().NameOwner(name);
    if (owner_.empty()) return signature_ + " is not running";
    // The object path is derived from the well-known name, not from the unique name that calls are
    // addressed to.
    path_ = platform::bus::object_path_for_bus_name(name);
    return {};
  }

  // The reply, or nullptr with `why` set.
  GVariant* Call(const char* method, GVariant* parameters, std::string* why) {
    // Blocks until the reply arrives or 10000 ms pass. A floating `parameters`, as g_variant_new()
    // returns, is consumed by the call, so callers must not release it. The reply belongs to the
    // caller, who has to unref it; on failure the error is turned into text and freed here.
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, owner_.c_str(), path_.c_str(), platform::bus::kPlatformInterface, method,
        parameters, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 10000, nullptr, &error);
    if (reply == nullptr) {
      *why = Explain(error);
      g_error_free(error);
    }
    return reply;
  }

  // Fetches the application's description as one text. cmd_list() prints it, while press_label()
  // and wait_alert() pick the alert lines out of it.
  bool Describe(std::string* text, std::string* why) {
    GVariant* reply = Call(platform::bus::kDescribeMethod, nullptr, why);
    if (reply == nullptr) return false;
    const char* value = nullptr;
    // "&s" lends a pointer into the reply instead of copying the string, so the text must be
    // copied out before the unref.
    g_variant_get(reply, "(&s)", &value);
    *text = value;
    g_variant_unref(reply);
    return true;
  }

  const std::string& signature() const { return signature_; }

 private:
  // Turns a failed call into words for the user, telling apart an application that has gone, one
  // that answered with a status of its own, and everything else.
  std::string Explain(const GError* error) const {
    if (g_dbus_error_is_remote_error(error)) {
      gchar* remote = g_dbus_error_get_remote_error(error);
      // The bus answers with one of these two names when the unique name has no owner any more, or
      // when the owner left before replying. Both mean that the application ended after Connect()
      // found it.
      bool ended = g_strcmp0(remote, platform::bus::kServiceUnknownError) == 0 ||
                   g_strcmp0(remote, platform::bus::kNoReplyError) == 0;
      // Both comparisons are made before `remote` is freed, since it is an allocated copy; their
      // results are kept in the flags.
      bool ours = g_strcmp0(remote, platform::bus::kStatusError) == 0;
      g_free(remote);
      if (ended) return signature_ + " is not running (any more)";
      if (ours) {
        status_t status = platform::bus::status_from_gerror(error);
        return signature_ + " refused: " + status_text(status);
      }
    }
    // Reached by local errors, such as the timeout of Call(), and by remote errors of other names;
    // GLib's own message is passed on.
    return error->message;
  }

  std::string signature_;
  GDBusConnection* connection_ = nullptr;
  std::string owner_;
  std::string path_;
};

// Accepts a whole decimal number that fits int32 and nothing else: "12" gives 12, while "", "12x"
// and "3000000000" give nullopt.
std::optional<int32> parse_int(const char* text) {
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old value would make a
  // good number look bad. The explicit range test is still needed where long is wider than 32
  // bits.
  errno = 0;
  long value = strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
    return std::nullopt;
  return static_cast<int32>(value);
}

// One parsed command line: checked whole before the bus is touched.
struct Request {
  // Selects which of the fields below count; execute() reads only those that belong to the kind.
  enum class Kind { kList, kPressIndex, kPressLabel, kSend, kDrop, kWaitAlert } kind = Kind::kList;
  int32 window = 0;  // -1: the application itself
  int32 alert = 0;
  // Counted from 0, in the order in which the alert's line lists its buttons.
  int32 button = 0;
  std::string label;
  BMessage message;
  std::vector<std::string> paths;  // of a drop
  double timeout = 10;
};

// Strips a leading "--window N" from `args`, or "--application" (-1) where `application`
// allows it. Window 0 when neither is given: the codes a user sends are those of the
// window's buttons, which the application object would take and drop unseen.
bool take_window(std::vector<const char*>* args, int32* window, bool application = false) {
  *window = 0;
  if (application && !args->empty() && strcmp((*args)[0], "--application") == 0) {
    *window = -1;
    args->erase(args->begin());
    return true;
  }
  // Leaving `args` alone is a success too: the window stays 0 and the caller judges what remains.
  if (args->empty() || strcmp((*args)[0], "--window") != 0) return true;
  if (args->size() < 2) return false;
  auto index = parse_int((*args)[1]);
  // A negative index is refused, so that -1 can come only from --application. For example,
  // "--window 2 quit" sets the window to 2 and leaves "quit" in `args`.
  if (!index || *index < 0) return false;
  *window = *index;
  args->erase(args->begin(), args->begin() + 2);
  return true;
}

// Empty on success, else what is wrong with the arguments; `exit` says how to end.
std::string parse(const std::string& command, std::vector<const char*> args, Request* request,
                  Exit* exit) {
  *exit = kUsage;
  using Kind = Request::Kind;
  // `exit` stays kUsage for every refusal but one: a path that cannot be referred to is a failure
  // of the request, not of its syntax.
  if (command == "list") {
    if (!args.empty()) return "list takes no arguments";
    request->kind = Kind::kList;
  } else if (command == "press") {
    // The number of arguments alone decides the form. A label with spaces must therefore arrive as
    // one quoted argument, and "press 3" looks for a button labelled "3", not for an index.
    if (args.size() == 2) {
      auto alert = parse_int(args[0]);
      auto button = parse_int(args[1]);
      if (!alert || !button) return "press wants an alert id and a button index";
      request->kind = Kind::kPressIndex;
      request->alert = *alert;
      request->button = *button;
    } else if (args.size() == 1) {
      request->kind = Kind::kPressLabel;
      request->label = args[0];
    } else {
      return "press wants ALERT_ID BUTTON_INDEX or BUTTON_LABEL";
    }
  } else if (command == "send") {
    if (!take_window(&args, &request->window, true)) return "--window wants a window index";
    if (args.size() != 1) return "send wants one command code";
    auto code = platform::scripting::parse_command(args[0]);
    if (!code) return std::string("not a four-character command code: ") + args[0];
    request->kind = Kind::kSend;
    // The message carries the code alone, without any data fields.
    request->message = BMessage(*code);
  } else if (command == "drop") {
    if (!take_window(&args, &request->window)) return "--window wants a window index";
    if (args.empty()) return "drop wants at least one path";
    request->kind = Kind::kDrop;
    // What a drag could not carry is refused here: the display takes only what exists.
    for (const char* arg : args) {
      // Made absolute here because a relative path means something only against this tool's
      // working directory, which the application need not share.
      std::string path = storage_path::absolute_path(arg);
      entry_ref ref;
      // The ref serves only as a check; it is the path that is sent. The first bad path ends the
      // parse, so either all the paths are dropped or none.
      status_t status = storage_path::ref_for_existing(path.c_str(), &ref);
      if (status != B_OK) {
        *exit = kFailed;
        return "cannot refer to " + path + ": " + status_text(status);
      }
      request->paths.push_back(std::move(path));
    }
  } else if (command == "wait-alert") {
    request->kind = Kind::kWaitAlert;
    if (args.size() == 2 && strcmp(args[0], "--timeout") == 0) {
      char* end = nullptr;
      request->timeout = strtod(args[1], &end);
      // Written as a negated >= so that NaN, which strtod accepts and which fails every
      // comparison, is refused along with negative numbers. "2.5" and "0" pass, "5s" does not.
      if (end == args[1] || *end != '\0' || !(request->timeout >= 0))
        return "--timeout wants a number of seconds";
    } else if (!args.empty()) {
      return "wait-alert takes only --timeout S";
    }
  } else {
    return "unknown command " + command;
  }
  return {};
}

Exit cmd_list(Target& target) {
  std::string text, why;
  if (!target.Describe(&text, &why)) return fail(why);
  fputs(text.c_str(), stdout);
  return kOk;
}

// Used for both forms of the command. The numbers are not checked against the open alerts here;
// the application's refusal comes back through `why`.
Exit press(Target& target, int32 alert, int32 button) {
  std::string why;
  GVariant* reply = target.Call(platform::bus::kPressAlertButtonMethod, g_variant_new("(ii)", alert, button), &why);
  if (reply == nullptr) return fail("cannot press button " + std::to_string(button) +
                                    " of alert " + std::to_string(alert) + ": " + why);
  g_variant_unref(reply);
  return kOk;
}

// Turns a label into an alert id and button index by reading the application's description, then
// presses as the indexed form does. It insists on exactly one open alert, since the same label
// could appear on several.
Exit press_label(Target& target, const std::string& label) {
  std::string text, why;
  if (!target.Describe(&text, &why)) return fail(why);
  std::vector<std::string> lines = platform::scripting::alert_lines(text);
  if (lines.empty()) return fail("no alert is open");
  if (lines.size() > 1) return fail("more than one alert is open: name it by its id");
  std::optional<platform::scripting::Line> line = platform::scripting::parse_line(lines[0]);
  // Null both when the line could not be parsed and when it parsed as some other kind of line, so
  // one test covers the two.
  auto* alert = line ? std::get_if<platform::scripting::AlertLine>(&*line) : nullptr;
  if (alert == nullptr) return fail("cannot read the alert line: " + lines[0]);
  // The label must match exactly, including case; if two buttons share it, the first is pressed.
  // With buttons "Cancel" and "Save", the label "Save" presses index 1.
  for (size_t i = 0; i < alert->buttons.size(); ++i)
    if (alert->buttons[i] == label) return press(target, alert->id, static_cast<int32>(i));
  return fail("the open alert has no button \"" + label + "\"");
}

// A negative `window` picks the method for the application itself, which takes only the message;
// otherwise the index travels in front of it. "@ay" puts the ready-made byte array into the tuple
// as it is.
Exit deliver(Target& target, int32 window, const BMessage& message) {
  std::string why;
  GVariant* bytes = platform::bus::message_bytes(message);
  GVariant* reply =
      window < 0 ? target.Call(platform::bus::kDeliverMethod, g_variant_new("(@ay)", bytes), &why)
                 : target.Call(platform::bus::kPostToWindowMethod, g_variant_new("(i@ay)", window, bytes), &why);
  if (reply == nullptr) {
    std::string to = window < 0 ? "the application" : "window " + std::to_string(window);
    return fail("cannot send to " + to + ": " + why);
  }
  g_variant_unref(reply);
  return kOk;
}

// Through the window's display, which takes the paths as a drag's and reports them as it
// reports a real drop.
Exit drop(Target& target, int32 window, const std::vector<std::string>& paths) {
  std::string why;
  GVariantBuilder builder;
  // Paths travel as byte strings ("ay"), not as D-Bus strings, which must be valid UTF-8 while
  // file names need not be.
  g_variant_builder_init(&builder, G_VARIANT_TYPE("aay"));
  for (const std::string& path : paths) g_variant_builder_add(&builder, "^ay", path.c_str());
  // g_variant_new() ends the builder and takes its contents, so the builder needs no clearing
  // afterwards.
  GVariant* reply = target.Call(platform::bus::kDropOnWindowMethod,
                                g_variant_new("(iaay)", window, &builder), &why);
  if (reply == nullptr) return fail("cannot drop on window " + std::to_string(window) + ": " + why);
  g_variant_unref(reply);
  return kOk;
}

// Polls the description until it holds an alert line. An alert that is already open counts at
// once, and a failed call, for instance because the application ended, stops the wait without
// using up the time.
Exit wait_alert(Target& target, double seconds) {
  // The steady clock keeps the wait's length right even if the system time is changed meanwhile.
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                      std::chrono::duration<double>(seconds));
  for (;;) {
    std::string text, why;
    if (!target.Describe(&text, &why)) return fail(why);
    std::vector<std::string> lines = platform::scripting::alert_lines(text);
    if (!lines.empty()) {
      printf("%s\n", lines[0].c_str());
      return kOk;
    }
    // Tested after the look at the alerts, so that "--timeout 0" still looks once.
    if (std::chrono::steady_clock::now() >= deadline) return fail("no alert opened in time");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The switch has no default, so that a compiler can warn when a new Kind is not handled; the
// return after it serves only a value outside the enum.
Exit execute(Target& target, const Request& request) {
  switch (request.kind) {
    case Request::Kind::kList: return cmd_list(target);
    case Request::Kind::kPressIndex: return press(target, request.alert, request.button);
    case Request::Kind::kPressLabel: return press_label(target, request.label);
    case Request::Kind::kSend: return deliver(target, request.window, request.message);
    case Request::Kind::kDrop: return drop(target, request.window, request.paths);
    case Request::Kind::kWaitAlert: return wait_alert(target, request.timeout);
  }
  return kFailed;
}

}  // namespace

int main(int argc, char** argv) {
  const char* signature = kDefaultSignature;
  std::vector<const char*> command;
  Options options = options_for(&signature, &command);
  // A value here means that the run ends already, with that exit code; otherwise `signature` and
  // `command` are filled in.
  if (std::optional<Exit> exit = options.parse(argc, argv)) return *exit;
  if (command.empty()) return options.refuse("no command given");

  Request request;
  Exit exit = kUsage;
  // The arguments are judged before Connect(), so a mistake in them is reported even when the
  // application is not running. The range from begin() + 1 is valid because an empty command was
  // refused above.
  if (std::string wrong = parse(command[0], {command.begin() + 1, command.end()}, &request, &exit);
      !wrong.empty())
    return exit == kUsage ? options.refuse(wrong) : fail(wrong);

  Target target(signature);
  if (std::string why = target.Connect(); !why.empty()) return fail(why);
  return execute(target, request);
}
