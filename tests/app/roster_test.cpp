// The application kit on a real private session bus: bus names, messengers, launches,
// single launch, open requests, and the same without a bus.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include "AppResources.h"
#include "Roster.h"
#include "TestSupport.h"
#include "support/BusName.h"

using namespace test_support;

namespace {

constexpr char kSignature[] = "application/x-vnd.Test-RosterApp";
constexpr char kBusName[] = "org.nubrak.app.application_CPx_vnd.test_rosterapp";
constexpr char kObjectPath[] = "/org/nubrak/app/application_CPx_vnd/test_rosterapp";

std::string file_uri(const std::string& path) { return "file://" + path; }

// True when the bus daemon started `pid`: it tells what it starts which bus did.
bool started_by_bus(pid_t pid) {
  const std::string environment = read_file("/proc/" + std::to_string(pid) + "/environ");
  return environment.find(std::string("DBUS_STARTER_BUS_TYPE=session\0", 30)) !=
         std::string::npos;
}

// What one test needs: a home of its own, and (unless told otherwise) a bus of its own,
// started after the home so that programs the bus starts live in that home too.
class Roster : public ::testing::Test {
 protected:
  explicit Roster(bool with_bus = true) : home_(tmp_.path()) {
    // A runner that was itself started by a bus must not lead the programs to that bus.
    unsetenv("DBUS_STARTER_ADDRESS");
    unsetenv("DBUS_STARTER_BUS_TYPE");
    if (with_bus) bus_ = std::make_unique<PrivateBus>();
  }

  // Instances the bus or the roster started are nobody's children here.
  ~Roster() override { kill_logged(LogDir(), "recorder-app"); }

  std::string LogDir() const { return home_.home() + "/recorder-log"; }

  // Every instance that got past its start, by pid, with the lines it logged.
  std::map<pid_t, std::vector<std::string>> Logs() const { return logs_by_pid(LogDir()); }

  // The pid and log of the instance that logged `line`, once one has; nullopt when none does.
  std::optional<std::pair<pid_t, std::vector<std::string>>> WaitForLine(const std::string& line) {
    std::optional<std::pair<pid_t, std::vector<std::string>>> found;
    wait_until([&] {
      for (auto& [pid, lines] : Logs()) {
        if (std::find(lines.begin(), lines.end(), line) != lines.end()) {
          found.emplace(pid, lines);
          return true;
        }
      }
      return false;
    });
    return found;
  }

  std::unique_ptr<Process> StartApp(const std::vector<std::string>& args = {},
                                    const RunOptions& options = {}) {
    std::vector<std::string> argv{bin("recorder-app")};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<Process>(argv, options);
  }

  RunResult Client(const std::vector<std::string>& args, const RunOptions& options = {}) {
    std::vector<std::string> argv{bin("roster-client")};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, options);
  }

  // A launch that may start a program by hand: that program keeps the launcher's output
  // open, so the launcher runs as a process of its own with its output in files.
  std::string LaunchByHand(const std::vector<std::string>& args, const RunOptions& options = {}) {
    std::vector<std::string> argv{bin("roster-client"), "launch"};
    argv.insert(argv.end(), args.begin(), args.end());
    Process launcher(argv, options);
    EXPECT_EQ(launcher.wait(), 0) << launcher.err();
    return launcher.out();
  }

  RunResult Call(const std::string& method, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"gdbus", "call", "--session", "--dest", kBusName,
                                  "--object-path", kObjectPath, "--method", method};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv);
  }

  TempDir tmp_;
  IsolatedHome home_;
  std::unique_ptr<PrivateBus> bus_;
};

class RosterWithoutBus : public Roster {
 protected:
  RosterWithoutBus() : Roster(false) {}
  // Nothing to find: no address, and no socket in the isolated runtime folder.
  RunOptions NoBus() const {
    RunOptions options;
    options.env = {"DBUS_SESSION_BUS_ADDRESS="};
    return options;
  }
};

// A bus the test starts itself, with an environment or configuration of its own: the
// folders it reads service files from are not the launcher's.
class RosterOnItsOwnBus : public Roster {
 protected:
  RosterOnItsOwnBus() : Roster(false) {}

  // A session configuration listening where the standard one does, with `more` in it.
  static std::string BusConfig(const std::string& more) {
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
           "<auth>EXTERNAL</auth><policy context=\"default\">"
           "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
           "<allow own=\"*\"/></policy>" +
           more + "</busconfig>\n";
  }
};

// A bus that lets other users connect, as a session bus never does: only so that a call
// from another user can reach the application's own check.
class RosterOnSharedBus : public Roster {
 protected:
  RosterOnSharedBus() : Roster(false) {
    const std::string config = tmp_ / "shared-bus.conf";
    write_file(config,
               "<busconfig><type>session</type>"
               "<listen>unix:abstract=nubrak-test-" +
                   std::filesystem::path(tmp_.path()).filename().string() +
                   "</listen><auth>EXTERNAL</auth>"
                   "<policy context=\"default\"><allow user=\"*\"/>"
                   "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    daemon_ = std::make_unique<Process>(std::vector<std::string>{
        "dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile", "--print-address=1"});
    wait_until([&] { return daemon_->out().find('\n') != std::string::npos; });
    address_ = daemon_->out().substr(0, daemon_->out().find('\n'));
  }

  RunOptions OnBus() const {
    RunOptions options;
    options.env = {"DBUS_SESSION_BUS_ADDRESS=" + address_};
    return options;
  }

  RunResult OpenAs(const std::vector<std::string>& user, const std::string& uri) {
    std::vector<std::string> argv = user;
    for (const std::string& word :
         {std::string("gdbus"), std::string("call"), std::string("--address"), address_,
          std::string("--dest"), std::string(kBusName), std::string("--object-path"),
          std::string(kObjectPath), std::string("--method"),
          std::string("org.freedesktop.Application.Open"), "['" + uri + "']", std::string("{}")})
      argv.push_back(word);
    return run(argv);
  }

  std::unique_ptr<Process> daemon_;
  std::string address_;
};

TEST(BusName, EncodesEachElementReversibly) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"application/x-vnd.Tessmoor-Nubrak", "org.nubrak.app.application_CPx_vnd.tessmoor_nubrak"},
      {"application/x-vnd.Be-NPOS", "org.nubrak.app.application_CPx_vnd.be_npos"},
      {"text/plain", "org.nubrak.app.text_CPplain"},
      {"a/b_c", "org.nubrak.app.a_CPb_FPc"},          // '_' itself is escaped
      {"a/x-1.2go", "org.nubrak.app.a_CPx_1._DCgo"},  // a leading digit is escaped
      {"a/-x", "org.nubrak.app.a_CP_x"},
      {"a/\xc3\xa9", "org.nubrak.app.a_CP_MD_KJ"},    // any other byte too
  };
  for (const auto& [signature, expected] : cases) {
    std::string name, back;
    ASSERT_EQ(platform::bus::bus_name_for_signature(signature.c_str(), &name), B_OK) << signature;
    EXPECT_EQ(name, expected);
    ASSERT_EQ(platform::bus::signature_for_bus_name(name, &back), B_OK) << name;
    std::string lower = signature;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
    EXPECT_EQ(back, lower);
    EXPECT_TRUE(g_dbus_is_name(name.c_str()) && !g_dbus_is_unique_name(name.c_str())) << name;
    std::string path = platform::bus::object_path_for_bus_name(name);
    EXPECT_TRUE(g_variant_is_object_path(path.c_str())) << path;
  }
  EXPECT_EQ(platform::bus::object_path_for_bus_name(kBusName), kObjectPath);

  // Names a signature cannot have.
  std::string name;
  for (const char* bad : std::initializer_list<const char*>{"", "a..b", ".a", "a.", nullptr})
    EXPECT_EQ(platform::bus::bus_name_for_signature(bad, &name), B_BAD_VALUE);
  EXPECT_EQ(platform::bus::bus_name_for_signature(std::string(300, 'a').c_str(), &name),
            B_BAD_VALUE);
  // Names the encoding never makes.
  std::string signature;
  for (const char* foreign : {"org.other.app.x", "org.nubrak.app.", "org.nubrak.app.A",
                              "org.nubrak.app.1x", "org.nubrak.app.a..b", "org.nubrak.app.a.",
                              "org.nubrak.app.a_CPb_DB", "org.nubrak.app.x_AA"})
    EXPECT_EQ(platform::bus::signature_for_bus_name(foreign, &signature), B_BAD_VALUE) << foreign;
}

TEST(AppResources, NubrakDefinitionParses) {
  const std::string nubrak_icon = read_file(source_path("data/icons/nubrak.svg"));
  const std::string favorite_icon = read_file(source_path("data/icons/favorite.svg"));
  const platform::AppResourceFile files[] = {
      {"icons/nubrak.svg", reinterpret_cast<const unsigned char*>(nubrak_icon.data()),
       nubrak_icon.size()},
      {"icons/favorite.svg", reinterpret_cast<const unsigned char*>(favorite_icon.data()),
       favorite_icon.size()},
      {nullptr, nullptr, 0}};
  platform::AppResources resources;
  ASSERT_EQ(platform::parse_app_resources(read_file(source_path("data/Nubrak.resources")), files,
                                          &resources),
            B_OK);
  EXPECT_EQ(resources.signature, "application/x-vnd.Tessmoor-Nubrak");
  EXPECT_TRUE(resources.has_flags);
  EXPECT_EQ(resources.flags, static_cast<uint32>(B_SINGLE_LAUNCH));
  EXPECT_EQ(resources.file_types,
            std::vector<std::string>{"application/x-vnd.Microsoft-InternetExplorerShortcut"});
  EXPECT_EQ(resources.version_major, 0u);
  EXPECT_EQ(resources.version_middle, 0u);
  EXPECT_EQ(resources.version_minor, 7u);
  EXPECT_EQ(resources.version_variety, 4u);
  EXPECT_EQ(resources.version_internal, 0u);
  EXPECT_EQ(resources.short_info, "Nubrak");
  EXPECT_EQ(resources.long_info, "Nubrak");
  EXPECT_EQ(resources.type, "application/x-vnd.Be-elfexecutable");
  EXPECT_EQ(resources.data["BEOS:L:STD_ICON"], nubrak_icon);
  EXPECT_EQ(resources.data["BEOS:M:application/x-vnd.microsoft-internetexplorershortcut"],
            favorite_icon);

  // A damaged definition is refused whole.
  for (const char* bad : {"\"BEOS:APP_FLAGS\" APPF 1 many\n", "\"BEOS:APP_SIG\" MIMS 1 \"open\n",
                          "\"BEOS:L:STD_ICON\" ICON 101 @missing.svg\n", "too short\n"})
    EXPECT_EQ(platform::parse_app_resources(bad, files, &resources), B_BAD_DATA) << bad;
}

TEST_F(Roster, MessengerIsValidOnlyWhileItsInstanceRuns) {
  EXPECT_EQ(Client({"valid", kSignature}).out, "invalid\n");
  auto first = StartApp();
  ASSERT_TRUE(WaitForLine("ready"));
  EXPECT_EQ(Client({"valid", kSignature}).out, "valid\n");

  // One messenger held across the instance's end and the next instance's start.
  const std::string fifo = tmp_ / "commands";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Process watcher({bin("roster-client"), "watch", fifo, kSignature});
  int commands = -1;
  ASSERT_TRUE(wait_until([&] { return (commands = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; }));
  auto check = [&](size_t answers) {
    EXPECT_EQ(write(commands, "check\n", 6), 6);
    wait_until([&] { return lines_of(watcher.out()).size() >= answers; });
    std::vector<std::string> lines = lines_of(watcher.out());
    return lines.size() >= answers ? lines[answers - 1] : std::string("no answer");
  };
  EXPECT_EQ(check(1), "held=valid fresh=valid");
  ASSERT_EQ(Client({"quit", kSignature}).exit_code, 0);
  ASSERT_EQ(first->wait(), 0);
  EXPECT_EQ(check(2), "held=invalid fresh=invalid");
  auto second = StartApp();
  ASSERT_TRUE(wait_until([&] { return Logs().size() == 2; }));
  ASSERT_TRUE(wait_until([&] { return Client({"valid", kSignature}).out == "valid\n"; }));
  // The old messenger named the instance that ended, not whoever runs now.
  EXPECT_EQ(check(3), "held=invalid fresh=valid");
  close(commands);
  EXPECT_EQ(watcher.wait(), 0);
}

TEST_F(Roster, AnApplicationDeletedWithoutRunningLeavesTheBus) {
  RunOptions unrun;
  unrun.env = {"RECORDER_UNRUN=1"};
  auto deleted = StartApp({}, unrun);
  ASSERT_TRUE(WaitForLine("deleted"));
  // Its process lives on, but nothing of it answers to the signature any more...
  EXPECT_EQ(Client({"valid", kSignature}).out, "invalid\n");
  // ...so the next start becomes the instance instead of handing over to the deleted one.
  auto next = StartApp({"two"});
  EXPECT_TRUE(WaitForLine("argv 2 " + bin("recorder-app") + "|two"));
}

TEST_F(Roster, SendMessageDeliversInOrder) {
  auto app = StartApp();
  ASSERT_TRUE(WaitForLine("ready"));
  RunResult sent = Client({"send", kSignature, "50"});
  ASSERT_EQ(sent.exit_code, 0) << sent.out << sent.err;
  // Each send returned once its message was queued, so all 50 are in the loop by now.
  ASSERT_TRUE(WaitForLine("test 50"));
  std::vector<std::string> expected{"start", "ready"};
  for (int i = 1; i <= 50; ++i) expected.push_back("test " + std::to_string(i));
  EXPECT_EQ(Logs().begin()->second, expected);

  // The application's messenger to its own signature.
  ASSERT_EQ(Client({"launch", kSignature, "test", "self"}).exit_code, 0);
  auto found = WaitForLine("test local");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->second.back(), "test local");
}

TEST_F(Roster, MultipleLaunchApplicationsRunSideBySide) {
  RunOptions multiple;
  multiple.env = {"RECORDER_FLAGS=1"};
  auto first = StartApp({"one"}, multiple);
  ASSERT_TRUE(WaitForLine("argv 2 " + bin("recorder-app") + "|one"));
  auto second = StartApp({"two"}, multiple);
  ASSERT_TRUE(WaitForLine("argv 2 " + bin("recorder-app") + "|two"));
  EXPECT_TRUE(first->running());
  EXPECT_TRUE(second->running());
  // The signature still names one of them: the first.
  ASSERT_EQ(Client({"send", kSignature, "1"}).exit_code, 0);
  auto found = WaitForLine("test 1");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->first, first->pid());

  // A launch starts one more, with the message as its first.
  EXPECT_EQ(LaunchByHand({kSignature, "test", "third"}, multiple), "launch: B_OK\n");
  found = WaitForLine("test third");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->second, (std::vector<std::string>{"start", "ready", "test third"}));
  EXPECT_EQ(Logs().size(), 3u);
  // The file that carried it is gone.
  for (const auto& entry : std::filesystem::directory_iterator(home_.runtime_dir()))
    EXPECT_EQ(entry.path().filename().string().rfind("nubrak-first-message", 0),
              std::string::npos)
        << entry.path();
}

TEST_F(Roster, LaunchOfARunningApplicationHandsItTheMessage) {
  auto app = StartApp();
  ASSERT_TRUE(WaitForLine("ready"));
  EXPECT_EQ(Client({"launch", kSignature, "test", "hello"}).out, "launch: B_ALREADY_RUNNING\n");
  EXPECT_EQ(Client({"launch", kSignature, "argv", "prog", "a b", "c"}).out,
            "launch: B_ALREADY_RUNNING\n");
  auto found = WaitForLine("argv 3 prog|a b|c");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->first, app->pid());
  EXPECT_EQ(found->second,
            (std::vector<std::string>{"start", "ready", "test hello", "argv 3 prog|a b|c"}));
  EXPECT_EQ(Logs().size(), 1u);
}

TEST_F(Roster, FirstStartRecordsTheApplicationForTheDesktopAndTheBus) {
  // A record left by a program that has moved is replaced.
  const std::string service_file =
      home_.data_home() + "/dbus-1/services/" + kBusName + ".service";
  std::filesystem::create_directories(home_.data_home() + "/dbus-1/services");
  write_file(service_file, "[D-BUS Service]\nName=" + std::string(kBusName) +
                               "\nExec=/nonexistent/recorder-app\n");
  const std::string entry_file = home_.data_home() + "/applications/" + kBusName + ".desktop";
  std::filesystem::create_directories(home_.data_home() + "/applications");
  write_file(entry_file, "[Desktop Entry]\nType=Application\nName=Gone\nExec=/nonexistent/nubrak-open %F\n");
  auto app = StartApp();
  ASSERT_TRUE(WaitForLine("ready"));
  const std::string service = read_file(service_file);
  EXPECT_EQ(service, "[D-BUS Service]\nName=" + std::string(kBusName) + "\nExec='" +
                         bin("recorder-app") + "'\n");
  GKeyFile* entry = g_key_file_new();
  ASSERT_TRUE(g_key_file_load_from_file(
      entry, (home_.data_home() + "/applications/" + kBusName + ".desktop").c_str(),
      G_KEY_FILE_NONE, nullptr));
  // The launcher routes each file by its type attribute first: no D-Bus activation.
  EXPECT_FALSE(g_key_file_get_boolean(entry, "Desktop Entry", "DBusActivatable", nullptr));
  gchar* exec = g_key_file_get_string(entry, "Desktop Entry", "Exec", nullptr);
  EXPECT_STREQ(exec, (bin("nubrak-open") + " --app " + kSignature + " -- %F").c_str());
  g_free(exec);
  g_key_file_free(entry);
}

TEST_F(Roster, RecordsOfAProgramInAnOddPlaceStillStartIt) {
  // Quotes, a space and a dollar in the folder: the bus daemon and GLib must both read
  // back the very path.
  const std::string dir = tmp_ / "it's a \"dir\" $HOME";
  std::filesystem::create_directories(dir);
  const std::string program = dir + "/recorder-app";
  std::filesystem::copy_file(bin("recorder-app"), program);
  auto first = std::make_unique<Process>(std::vector<std::string>{program});
  ASSERT_TRUE(WaitForLine("ready"));
  ASSERT_EQ(Client({"quit", kSignature}).exit_code, 0);
  ASSERT_EQ(first->wait(), 0);

  EXPECT_EQ(Client({"launch", kSignature, "test", "odd"}).out, "launch: B_OK\n");
  auto found = WaitForLine("test odd");
  ASSERT_TRUE(found);
  EXPECT_TRUE(started_by_bus(found->first));  // not the roster's own start, its fallback
  std::error_code ignored;
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(found->first) + "/exe", ignored),
            program);

  // Without the launcher beside it, the entry runs the program itself.
  GDesktopAppInfo* entry = g_desktop_app_info_new_from_filename(
      (home_.data_home() + "/applications/" + kBusName + ".desktop").c_str());
  ASSERT_NE(entry, nullptr);
  gchar** argv = nullptr;
  ASSERT_TRUE(g_shell_parse_argv(g_app_info_get_commandline(G_APP_INFO(entry)), nullptr, &argv,
                                 nullptr));
  EXPECT_EQ(argv[0], program);
  g_strfreev(argv);
  g_object_unref(entry);
}

TEST_F(Roster, AnInstalledRecordOfTheSameProgramIsLeftAsItIs) {
  const std::string installed = tmp_ / "installed";
  std::filesystem::create_directories(installed + "/dbus-1/services");
  std::filesystem::create_directories(installed + "/applications");
  write_file(installed + "/dbus-1/services/" + kBusName + ".service",
             "[D-BUS Service]\nName=" + std::string(kBusName) + "\nExec=" + bin("recorder-app") +
                 "\n");
  write_file(installed + "/applications/" + kBusName + ".desktop",
             "[Desktop Entry]\nType=Application\nName=Installed\nExec=" + bin("nubrak-open") +
                 " --app " + kSignature + " -- %F\nDBusActivatable=true\n");
  RunOptions options;
  options.env = {"XDG_DATA_DIRS=" + installed};
  auto app = StartApp({}, options);
  ASSERT_TRUE(WaitForLine("ready"));
  EXPECT_FALSE(exists(home_.data_home() + "/dbus-1/services/" + kBusName + ".service"));
  EXPECT_FALSE(exists(home_.data_home() + "/applications/" + kBusName + ".desktop"));
}

TEST_F(Roster, LaunchOfAStoppedApplicationActivatesIt) {
  // Nothing is recorded for the signature yet.
  EXPECT_EQ(Client({"launch", kSignature, "test", "nobody"}).out,
            "launch: B_LAUNCH_FAILED_APP_NOT_FOUND\n");
  EXPECT_TRUE(Logs().empty());

  // The first start writes the service file; the daemon activates from it afterwards.
  auto first = StartApp();
  ASSERT_TRUE(WaitForLine("ready"));
  ASSERT_EQ(Client({"quit", kSignature}).exit_code, 0);
  ASSERT_EQ(first->wait(), 0);

  EXPECT_EQ(Client({"launch", kSignature, "test", "first"}).out, "launch: B_OK\n");
  auto found = WaitForLine("test first");
  ASSERT_TRUE(found);
  EXPECT_NE(found->first, first->pid());
  EXPECT_TRUE(started_by_bus(found->first));
  EXPECT_EQ(found->second, (std::vector<std::string>{"start", "ready", "test first"}));

  // An argument message reaches a freshly activated instance as its arguments.
  // "end" is logged before the instance lets go of its name; until then a launch would
  // still reach it.
  ASSERT_EQ(Client({"quit", kSignature}).exit_code, 0);
  ASSERT_TRUE(WaitForLine("end"));
  ASSERT_TRUE(wait_until([&] { return Client({"valid", kSignature}).out == "invalid\n"; }));
  EXPECT_EQ(Client({"launch", kSignature, "argv", "prog", "x", "y"}).out, "launch: B_OK\n");
  found = WaitForLine("argv 3 prog|x|y");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->second, (std::vector<std::string>{"start", "ready", "argv 3 prog|x|y"}));
  EXPECT_EQ(Logs().size(), 3u);

  // The desktop's way: GLib opens files through the written desktop entry, starting the
  // application when it does not run.
  ASSERT_EQ(Client({"quit", kSignature}).exit_code, 0);
  ASSERT_TRUE(wait_until([&] { return Client({"valid", kSignature}).out == "invalid\n"; }));
  const std::string favorite = tmp_ / "fav.url";
  write_file(favorite, "[InternetShortcut]\r\nURL=http://example.com/\r\n");
  RunResult launched =
      run({"gio", "launch", home_.data_home() + "/applications/" + kBusName + ".desktop", favorite});
  EXPECT_EQ(launched.exit_code, 0) << launched.err;
  found = WaitForLine("refs " + favorite);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->second, (std::vector<std::string>{"start", "ready", "refs " + favorite}));
}

// A folder others can write that only the bus daemon reads service files from, by its
// environment or its configuration, or that one of its folders leads into: a file planted
// there never runs, and the launch says why.
TEST_F(RosterOnItsOwnBus, AServiceFolderOnlyTheDaemonReadsIsCheckedToo) {
  const struct {
    const char* name;
    const char* data_dirs;  // the daemon's XDG_DATA_DIRS, SHARED for the open folder
    const char* config;     // its configuration, "" for the standard one; LINK a link to
                            // the planted file's folder, beside SHARED
    const char* included;   // conf.d/more.conf of that configuration
    const char* services;   // the planted file's folder below SHARED
  } cases[] = {
      {"its data folders", "SHARED:/usr/local/share:/usr/share", "", "", "/dbus-1/services"},
      {"a servicedir of its configuration", "", "<servicedir>SHARED</servicedir>", "", ""},
      {"a servicedir of a file it includes", "",
       "<include ignore_missing=\"yes\">missing.conf</include><includedir>conf.d</includedir>",
       "<busconfig><servicedir>SHARED</servicedir></busconfig>", ""},
      {"a servicedir that is a link into it", "", "<servicedir>LINK</servicedir>", "",
       "/services"},
      {"a servicedir below a link into it", "", "<servicedir>LINK/../services</servicedir>", "",
       "/services"},
  };
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = tmp_ / ("row" + std::to_string(row++));
    const std::string shared = dir + "/shared";
    const std::string services = shared + c.services;
    const std::string link = dir + "/link";
    auto with_shared = [&](std::string text) {
      for (size_t at; (at = text.find("SHARED")) != std::string::npos;) text.replace(at, 6, shared);
      for (size_t at; (at = text.find("LINK")) != std::string::npos;) text.replace(at, 4, link);
      return text;
    };
    std::filesystem::create_directories(services);
    ASSERT_EQ(chmod(services.c_str(), 0755), 0);
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    std::filesystem::create_directory_symlink(services, link);
    const std::string marker = dir + "/planted-ran";
    const std::string script = dir + "/planted";
    write_file(script, "#!/bin/sh\ntouch '" + marker + "'\nexit 1\n");
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    write_file(services + "/" + kBusName + ".service",
               "[D-BUS Service]\nName=" + std::string(kBusName) + "\nExec=" + script + "\n");
    std::vector<std::string> env;
    if (*c.data_dirs != '\0') env.push_back("XDG_DATA_DIRS=" + with_shared(c.data_dirs));
    std::string config;
    if (*c.config != '\0') {
      config = dir + "/bus.conf";
      write_file(config, BusConfig(with_shared(c.config)));
      std::filesystem::create_directories(dir + "/conf.d");
      if (*c.included != '\0') write_file(dir + "/conf.d/more.conf", with_shared(c.included));
    }
    PrivateBus bus(env, config);

    RunResult launched = Client({"launch", kSignature, "test", "planted"});
    EXPECT_EQ(launched.out, "launch: B_NOT_ALLOWED\n");
    EXPECT_NE(launched.err.find("other users can change " + shared), std::string::npos)
        << launched.err;
    // The launcher's last word is the reason too.
    write_file(dir + "/file", "");
    RunResult opened = run({bin("nubrak-open"), "--app", kSignature, dir + "/file"});
    EXPECT_EQ(opened.exit_code, 1);
    EXPECT_NE(opened.err.find("cannot hand the files to " + std::string(kSignature) +
                              ": other users can change " + shared),
              std::string::npos)
        << opened.err;
    EXPECT_FALSE(exists(marker));
  }
}

// A bus whose configuration can no longer be read: what it would start is not known, so
// the program of the user's own service file is started directly, not by the bus.
TEST_F(RosterOnItsOwnBus, WhenTheDaemonsFoldersCannotBeKnownTheProgramStartsDirectly) {
  const std::string config = tmp_ / "bus.conf";
  write_file(config, BusConfig("<standard_session_servicedirs/>"));
  PrivateBus bus({}, config);
  auto first = StartApp();
  ASSERT_TRUE(WaitForLine("ready"));
  ASSERT_EQ(Client({"quit", kSignature}).exit_code, 0);
  ASSERT_EQ(first->wait(), 0);
  ASSERT_TRUE(std::filesystem::remove(config));

  Process launcher({bin("roster-client"), "launch", kSignature, "test", "direct"});
  ASSERT_EQ(launcher.wait(), 0) << launcher.err();
  EXPECT_EQ(launcher.out(), "launch: B_OK\n");
  EXPECT_NE(launcher.err().find("starting " + std::string(kBusName) + " directly"),
            std::string::npos)
      << launcher.err();
  auto found = WaitForLine("test direct");
  ASSERT_TRUE(found);
  EXPECT_FALSE(started_by_bus(found->first));
  EXPECT_EQ(found->second, (std::vector<std::string>{"start", "ready", "test direct"}));
}

// A configuration that became, under the running daemon, what no configuration is: the
// launch reads no more of it than a settings file holds, so what the daemon reads is
// unknown and the program of the user's own service file starts directly, the launch
// saying why. A fan-out of includes is read a file at a time, and is known.
TEST_F(RosterOnItsOwnBus, ABrokenDaemonConfigurationIsLeftAloneAndSaidWhy) {
  const struct {
    const char* name;
    std::function<void(const std::string& extra)> make;  // what the configuration includes
    const char* said;  // after "cannot read its configuration EXTRA: "; "" for none
  } cases[] = {
      {"a fifo", [](const std::string& extra) { ASSERT_EQ(mkfifo(extra.c_str(), 0600), 0); },
       "it is a fifo, not a regular file"},
      {"a link to /dev/zero",
       [](const std::string& extra) { std::filesystem::create_symlink("/dev/zero", extra); },
       "it is a character device, not a regular file"},
      {"a 50 MB file",
       [](const std::string& extra) {
         write_file(extra, "<busconfig>");
         ASSERT_EQ(truncate(extra.c_str(), 50 << 20), 0);
       },
       "it is larger than a settings file can be (1 MiB)"},
      {"25 levels, each including the next twice",
       [](const std::string& extra) {
         const std::string dir = std::filesystem::path(extra).parent_path();
         auto level = [&](int n) { return dir + "/level" + std::to_string(n) + ".conf"; };
         write_file(extra, "<busconfig><include>" + level(1) + "</include></busconfig>");
         for (int n = 1; n < 25; ++n)
           write_file(level(n), "<busconfig><include>" + level(n + 1) + "</include><include>" +
                                    level(n + 1) + "</include></busconfig>");
         write_file(level(25), "<busconfig><standard_session_servicedirs/></busconfig>");
       },
       ""},
  };
  {
    // The first start writes the user's service file.
    PrivateBus bus;
    auto first = StartApp();
    ASSERT_TRUE(WaitForLine("ready"));
    ASSERT_EQ(Client({"quit", kSignature}).exit_code, 0);
    ASSERT_EQ(first->wait(), 0);
  }
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = tmp_ / ("row" + std::to_string(row++));
    std::filesystem::create_directories(dir);
    const std::string config = dir + "/bus.conf";
    const std::string extra = dir + "/extra.conf";
    write_file(config, BusConfig("<standard_session_servicedirs/><include ignore_missing=\"yes\">" +
                                 extra + "</include>"));
    PrivateBus bus({}, config);
    c.make(extra);

    const std::string word = "row" + std::to_string(row);
    Process launcher({bin("roster-client"), "launch", kSignature, "test", word});
    ASSERT_EQ(launcher.wait(), 0) << launcher.err();
    EXPECT_EQ(launcher.out(), "launch: B_OK\n");
    auto found = WaitForLine("test " + word);
    ASSERT_TRUE(found);
    if (*c.said == '\0') {
      EXPECT_TRUE(started_by_bus(found->first));
      EXPECT_EQ(launcher.err(), "");
    } else {
      EXPECT_FALSE(started_by_bus(found->first));
      EXPECT_NE(launcher.err().find("cannot read its configuration " + extra + ": " + c.said +
                                    "): starting " + kBusName + " directly"),
                std::string::npos)
          << launcher.err();
    }
    ASSERT_EQ(Client({"quit", kSignature}).exit_code, 0);
    ASSERT_TRUE(wait_until([&] { return Client({"valid", kSignature}).out == "invalid\n"; }));
  }
}

TEST_F(Roster, SimultaneousStartsLeaveOneInstanceWithEveryRequest) {
  constexpr int kStarts = 20;
  RunOptions gated;
  gated.env = {"RECORDER_START_GATE=" + (tmp_ / "go")};
  std::vector<std::unique_ptr<Process>> starts;
  for (int i = 0; i < kStarts; ++i)
    starts.push_back(StartApp({"req-" + std::to_string(i)}, gated));
  write_file(tmp_ / "go", "");

  // The ones that handed over end at once with 0; the instance keeps running.
  auto ended = [&] {
    return std::count_if(starts.begin(), starts.end(), [](auto& p) { return !p->running(); });
  };
  wait_until([&] { return ended() == kStarts - 1; }, std::chrono::milliseconds(30000));
  EXPECT_EQ(ended(), kStarts - 1);
  for (auto& start : starts) {
    if (!start->running()) {
      EXPECT_EQ(start->wait(), 0) << start->err();
    }
  }
  std::map<pid_t, std::vector<std::string>> logs;
  // Every hand-over had been queued before its start ended.
  wait_until([&] {
    logs = Logs();
    return logs.size() == 1 &&
           std::count_if(logs.begin()->second.begin(), logs.begin()->second.end(),
                         [](const std::string& l) { return l.rfind("argv ", 0) == 0; }) == kStarts;
  });
  ASSERT_EQ(logs.size(), 1u);
  std::map<std::string, int> seen;
  for (const std::string& line : logs.begin()->second) {
    if (line.rfind("argv ", 0) != 0) continue;
    ASSERT_EQ(line.rfind("argv 2 ", 0), 0u) << line;
    std::vector<std::string> argv;
    std::stringstream words(line.substr(7));
    for (std::string w; std::getline(words, w, '|');) argv.push_back(w);
    ASSERT_EQ(argv.size(), 2u) << line;
    EXPECT_EQ(argv[0], bin("recorder-app"));
    ++seen[argv[1]];
  }
  ASSERT_EQ(seen.size(), static_cast<size_t>(kStarts));
  for (int i = 0; i < kStarts; ++i) EXPECT_EQ(seen["req-" + std::to_string(i)], 1) << i;
}

TEST_F(Roster, OpenDeliversTheLocalFilesInOrder) {
  auto app = StartApp();
  ASSERT_TRUE(WaitForLine("ready"));
  const std::string a = tmp_ / "a.url", b = tmp_ / "b c.url", missing = tmp_ / "missing.url";
  write_file(a, "[InternetShortcut]\r\nURL=http://a/\r\n");
  write_file(b, "[InternetShortcut]\r\nURL=http://b/\r\n");
  gchar* b_uri = g_filename_to_uri(b.c_str(), nullptr, nullptr);
  // Only local files that exist: not the web, not a missing path, not another host's file.
  const std::string uris = "['" + file_uri(a) + "', 'http://example.com/x.url', '" +
                           file_uri(missing) + "', 'file://elsewhere.example" + a + "', '" +
                           b_uri + "']";
  g_free(b_uri);
  RunResult opened = Call("org.freedesktop.Application.Open", {uris, "{}"});
  EXPECT_EQ(opened.exit_code, 0) << opened.err;
  // Nothing local: nothing to deliver, and still no error.
  RunResult none = Call("org.freedesktop.Application.Open", {"['https://example.com/']", "{}"});
  EXPECT_EQ(none.exit_code, 0) << none.err;
  RunResult activated = Call("org.freedesktop.Application.Activate", {"{}"});
  EXPECT_EQ(activated.exit_code, 0) << activated.err;
  ASSERT_EQ(Client({"send", kSignature, "1"}).exit_code, 0);
  auto found = WaitForLine("test 1");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->second,
            (std::vector<std::string>{"start", "ready", "refs " + a + "|" + b, "test 1"}));
  EXPECT_TRUE(app->running());
}

TEST_F(RosterOnSharedBus, OnlyTheSameUserIsServed) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to run a call as another user";
  auto app = StartApp({}, OnBus());
  ASSERT_TRUE(WaitForLine("ready"));
  const std::string favorite = tmp_ / "fav.url";
  write_file(favorite, "");
  RunResult stranger =
      OpenAs({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"}, file_uri(favorite));
  EXPECT_NE(stranger.exit_code, 0);
  EXPECT_NE(stranger.err.find("AccessDenied"), std::string::npos) << stranger.err;
  RunResult own = OpenAs({}, file_uri(favorite));
  EXPECT_EQ(own.exit_code, 0) << own.err;
  auto found = WaitForLine("refs " + favorite);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->second, (std::vector<std::string>{"start", "ready", "refs " + favorite}));
}

TEST_F(RosterWithoutBus, EverythingRunsWithoutASessionBus) {
  auto first = StartApp({"one"}, NoBus());
  ASSERT_TRUE(WaitForLine("argv 2 " + bin("recorder-app") + "|one"));
  // Single launch is not enforced: a second start runs too.
  auto second = StartApp({"two"}, NoBus());
  ASSERT_TRUE(WaitForLine("argv 2 " + bin("recorder-app") + "|two"));
  EXPECT_TRUE(first->running());
  EXPECT_TRUE(second->running());
  for (Process* p : {first.get(), second.get()}) {
    std::vector<std::string> err = lines_of(p->err());
    ASSERT_EQ(err.size(), 1u) << p->err();
    EXPECT_NE(err[0].find("no session bus"), std::string::npos) << err[0];
  }

  RunResult valid = Client({"valid", kSignature}, NoBus());
  EXPECT_EQ(valid.out, "invalid\n");
  EXPECT_EQ(lines_of(valid.err).size(), 1u) << valid.err;

  // A launch starts the recorded program directly, with the message's arguments.
  EXPECT_EQ(LaunchByHand({kSignature, "argv", "prog", "x", "y"}, NoBus()), "launch: B_OK\n");
  auto found = WaitForLine("argv 3 " + bin("recorder-app") + "|x|y");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->second[0], "start x|y");
  // Any other message is the started program's first.
  EXPECT_EQ(LaunchByHand({kSignature, "test", "hello"}, NoBus()), "launch: B_OK\n");
  found = WaitForLine("test hello");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->second, (std::vector<std::string>{"start", "ready", "test hello"}));
  EXPECT_EQ(Logs().size(), 4u);
}

}  // namespace

namespace {

// The program itself carries its resources: it is single launch.
TEST_F(Roster, NubrakRunsOnceAndTakesLaterStartsAndOpenRequests) {
  constexpr char kNubrak[] = "application/x-vnd.Tessmoor-Nubrak";
  RunOptions headless;
  headless.env = {"NUBRAK_DISPLAY=headless"};
  Process first({bin("nubrak")}, headless);
  ASSERT_TRUE(wait_until([&] { return Client({"valid", kNubrak}).out == "valid\n"; }));

  const std::string favorite = tmp_ / "fav.url";
  write_file(favorite, "[InternetShortcut]\r\nURL=http://example.com/\r\n");
  RunResult second = run({bin("nubrak"), favorite}, headless);
  EXPECT_EQ(second.exit_code, 0) << second.err;
  EXPECT_EQ(second.out, "");  // handed over before it started anything of its own

  // The owner of the name writes its records after taking the name, so they may still be
  // on their way; each is written whole, under its final name last.
  const std::string entry_path =
      home_.data_home() + "/applications/org.nubrak.app.application_CPx_vnd.tessmoor_nubrak.desktop";
  ASSERT_TRUE(wait_until([&] { return exists(entry_path); }));
  GKeyFile* entry = g_key_file_new();
  ASSERT_TRUE(g_key_file_load_from_file(entry, entry_path.c_str(), G_KEY_FILE_NONE, nullptr));
  gchar* name = g_key_file_get_string(entry, "Desktop Entry", "Name", nullptr);
  gchar* types = g_key_file_get_string(entry, "Desktop Entry", "MimeType", nullptr);
  EXPECT_STREQ(name, "Nubrak");
  EXPECT_STREQ(types, "application/x-vnd.microsoft-internetexplorershortcut;application/x-mswinurl;");
  // The icon from the resources, written beside it.
  EXPECT_TRUE(g_key_file_has_key(entry, "Desktop Entry", "Icon", nullptr));
  EXPECT_TRUE(exists(home_.data_home() +
                     "/icons/hicolor/scalable/apps/org.nubrak.app.application_CPx_vnd.tessmoor_nubrak.svg"));
  g_free(name);
  g_free(types);
  g_key_file_free(entry);
  // The desktop's own list of who opens what has it too, for "Open With"; it is made after
  // the entry.
  EXPECT_TRUE(wait_until([&] {
    return read_file(home_.data_home() + "/applications/mimeinfo.cache")
               .find("application/x-mswinurl=org.nubrak.app.application_CPx_vnd.tessmoor_nubrak.desktop;") !=
           std::string::npos;
  }));

  RunResult opened = run({"gdbus", "call", "--session", "--dest",
                          "org.nubrak.app.application_CPx_vnd.tessmoor_nubrak", "--object-path",
                          "/org/nubrak/app/application_CPx_vnd/tessmoor_nubrak", "--method",
                          "org.freedesktop.Application.Open", "['" + file_uri(favorite) + "']",
                          "{}"});
  EXPECT_EQ(opened.exit_code, 0) << opened.err;
  ASSERT_EQ(Client({"quit", kNubrak}).exit_code, 0);
  ASSERT_EQ(first.wait(), 0) << first.err();
  const std::string out = first.out();
  EXPECT_EQ(out.rfind("install_mime()\n", 0), 0u) << out;
  EXPECT_NE(out.find("RefsReceived() \nref : fav.url\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("install_mime()", 1), std::string::npos) << out;  // one start only
}

// An icon that could not be written is not named: the desktop would look for it in vain.
TEST_F(Roster, AnEntryNamesItsIconOnlyOnceTheIconIsInPlace) {
  constexpr char kNubrak[] = "application/x-vnd.Tessmoor-Nubrak";
  std::filesystem::create_directories(home_.data_home());
  write_file(home_.data_home() + "/icons", "not a folder\n");
  RunOptions headless;
  headless.env = {"NUBRAK_DISPLAY=headless"};
  Process first({bin("nubrak")}, headless);
  ASSERT_TRUE(wait_until([&] { return Client({"valid", kNubrak}).out == "valid\n"; }));
  ASSERT_EQ(Client({"quit", kNubrak}).exit_code, 0);
  ASSERT_EQ(first.wait(), 0) << first.err();

  // The owner of the name writes its records after taking the name, so they may still be
  // on their way; each is written whole, under its final name last.
  const std::string entry_path =
      home_.data_home() + "/applications/org.nubrak.app.application_CPx_vnd.tessmoor_nubrak.desktop";
  ASSERT_TRUE(wait_until([&] { return exists(entry_path); }));
  GKeyFile* entry = g_key_file_new();
  ASSERT_TRUE(g_key_file_load_from_file(entry, entry_path.c_str(), G_KEY_FILE_NONE, nullptr));
  EXPECT_FALSE(g_key_file_has_key(entry, "Desktop Entry", "Icon", nullptr));
  g_key_file_free(entry);
  EXPECT_NE(first.err().find("cannot make the folder of"), std::string::npos) << first.err();
}

}  // namespace
