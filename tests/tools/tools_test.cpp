// The launcher and the hand-over to the web browser, on a private session bus, with a
// home of their own and the system's file-type database competing.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include "Message.h"
#include "MimeType.h"
#include "Node.h"
#include "NodeInfo.h"
#include "FavoriteFiles.h"
#include "TestSupport.h"
#include "support/BusName.h"

using namespace test_support;

namespace {

constexpr char kViewer[] = "application/x-vnd.Test-Viewer";
constexpr char kBrowser[] = "application/x-vnd.Be-NPOS";

std::string bus_name(const char* signature) {
  std::string name;
  EXPECT_EQ(platform::bus::bus_name_for_signature(signature, &name), B_OK);
  return name;
}

// A home of its own; the bus starts once a test has written what it should find at start.
class Tools : public ::testing::Test {
 protected:
  Tools() : home_(tmp_.path()) {}

  // Instances the bus started are nobody's children here.
  ~Tools() override { kill_logged(LogDir(), "recorder-app"); }

  void StartBus() { bus_ = std::make_unique<PrivateBus>(); }

  // The recorder as the application of `signature`, as its own first start would record
  // it: a service file the bus activates it from, and a desktop entry for `types`.
  void RegisterRecorder(const char* signature, const std::string& types) {
    env_.set("RECORDER_SIGNATURE", signature);
    const std::string name = bus_name(signature);
    write_file(Dir("dbus-1/services") + "/" + name + ".service",
               "[D-BUS Service]\nName=" + name + "\nExec='" + bin("recorder-app") + "'\n");
    write_file(Dir("applications") + "/" + name + ".desktop",
               "[Desktop Entry]\nType=Application\nName=Recorder\nExec=\"" + bin("nubrak-open") +
                   "\" --app \"" + signature + "\" -- %F\nDBusActivatable=true\nMimeType=" +
                   types + "\nNoDisplay=true\n");
  }

  // A web browser that writes the count and each of its arguments to a line of the log.
  void RegisterFakeBrowser() {
    const std::string script = tmp_ / "fake-browser";
    write_file(script, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> '" + BrowserLogPath() + "'\n");
    chmod(script.c_str(), 0755);
    write_file(Dir("applications") + "/fake-browser.desktop",
               "[Desktop Entry]\nType=Application\nName=Fake Browser\nExec=" + script +
                   " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;"
                   "x-scheme-handler/ftp;x-scheme-handler/mailto;\nNoDisplay=true\n");
    std::filesystem::create_directories(home_.config_home());
    write_file(home_.config_home() + "/mimeapps.list",
               "[Default Applications]\n"
               "x-scheme-handler/http=fake-browser.desktop;\n"
               "x-scheme-handler/https=fake-browser.desktop;\n"
               "x-scheme-handler/ftp=fake-browser.desktop;\n"
               "x-scheme-handler/mailto=fake-browser.desktop;\n");
  }

  std::string BrowserLogPath() const { return tmp_ / "browser.log"; }
  std::vector<std::string> BrowserLog() const {
    return exists(BrowserLogPath()) ? lines_of(read_file(BrowserLogPath()))
                                    : std::vector<std::string>{};
  }

  std::string Dir(const std::string& relative) {
    std::string dir = home_.data_home() + "/" + relative;
    std::filesystem::create_directories(dir);
    return dir;
  }

  std::string LogDir() const { return home_.home() + "/recorder-log"; }

  // Every recorder that got past its start, by pid, with the lines it logged.
  std::map<pid_t, std::vector<std::string>> Logs() const { return logs_by_pid(LogDir()); }

  // The log of the one recorder once it has logged `count` lines.
  std::vector<std::string> WaitForLines(size_t count) {
    std::map<pid_t, std::vector<std::string>> logs;
    wait_until([&] {
      logs = Logs();
      return logs.size() == 1 && logs.begin()->second.size() >= count;
    });
    EXPECT_EQ(logs.size(), 1u);
    return logs.empty() ? std::vector<std::string>{} : logs.begin()->second;
  }

  RunResult Open(const std::vector<std::string>& args) {
    std::vector<std::string> argv{bin("nubrak-open")};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv);
  }

  TempDir tmp_;
  IsolatedHome home_;
  std::unique_ptr<PrivateBus> bus_;
  // For this test and for every program the bus starts (it passes its own environment).
  ScopedEnv env_;
};

TEST_F(Tools, LauncherHandsFilesToThePreferredAppAndReturnsBeforeItHandlesThem) {
  // A type known to the database by its extension, opened by the viewer.
  BMimeType type("application/x-vnd.Test-Doc");
  BMessage extensions;
  extensions.AddString("extensions", "tdoc");
  ASSERT_EQ(type.SetFileExtensions(&extensions), B_OK);
  ASSERT_EQ(type.SetPreferredApp(kViewer), B_OK);
  ASSERT_EQ(type.Install(), B_OK);
  RegisterRecorder(kViewer, "application/x-vnd.test-doc;");
  // Each request waits in the viewer until the gate opens.
  env_.set("RECORDER_REFS_GATE", tmp_ / "gate");
  StartBus();

  const std::string by_name = tmp_ / "a.tdoc";
  const std::string by_attribute = tmp_ / "b c.data";
  write_file(by_name, "some text\n");
  write_file(by_attribute, "some text\n");
  BNode node(by_attribute.c_str());
  BNodeInfo info(&node);
  ASSERT_EQ(info.SetType("application/x-vnd.Test-Doc"), B_OK);  // any case names the type

  // Not running: the bus starts it, and the launcher is back while the request waits.
  RunResult first = Open({by_name});
  EXPECT_EQ(first.exit_code, 0) << first.err;
  EXPECT_EQ(first.out, "");
  ASSERT_EQ(WaitForLines(3), (std::vector<std::string>{"start", "ready", "refs " + by_name}));

  // Running and busy: the request is queued, and again the launcher does not wait.
  RunResult second = Open({by_attribute});
  EXPECT_EQ(second.exit_code, 0) << second.err;
  EXPECT_EQ(Logs().begin()->second.size(), 3u);

  write_file(tmp_ / "gate", "");
  EXPECT_EQ(WaitForLines(6), (std::vector<std::string>{"start", "ready", "refs " + by_name,
                                                        "handled", "refs " + by_attribute,
                                                        "handled"}));
}

TEST_F(Tools, LauncherNamesEachFileItCannotOpen) {
  RegisterRecorder(kViewer, "application/x-vnd.test-doc;");
  StartBus();
  const std::string orphan = tmp_ / "orphan";
  write_file(orphan, "x");
  BNode node(orphan.c_str());
  BNodeInfo info(&node);
  ASSERT_EQ(info.SetType("application/x-vnd.Test-Nobody"), B_OK);
  const std::string missing = tmp_ / "missing.tdoc";

  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{}, 2, "Usage: nubrak-open"},
      {{"--bogus", orphan}, 2, "unknown option --bogus"},
      {{missing}, 1, "cannot open " + missing + ": no such file"},
      {{orphan}, 1, "no application is set to open application/x-vnd.test-nobody"},
      {{"--app", kViewer, "--", missing}, 1, "cannot open " + missing + ": no such file"},
      {{"--app", "application/x-vnd.Test-Unknown", orphan}, 1,
       "cannot hand the files to application/x-vnd.Test-Unknown"},
      // It would name the working folder, and a file manager would open it.
      {{""}, 2, "nubrak-open: an empty FILE names no file\nUsage: nubrak-open"},
      {{"--app", kViewer, "--", orphan, ""}, 2, "an empty FILE names no file"},
  };
  for (const Case& c : cases) {
    RunResult result = Open(c.args);
    EXPECT_EQ(result.exit_code, c.exit_code) << c.err;
    EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
  // A name that starts with '-' is a file after "--".
  RunOptions here;
  here.working_dir = tmp_.path();
  RunResult dashed = run({bin("nubrak-open"), "--", "-x.tdoc"}, here);
  EXPECT_NE(dashed.err.find("cannot open " + (tmp_ / "-x.tdoc")), std::string::npos) << dashed.err;
  EXPECT_TRUE(Logs().empty());
}

// GIO reads the user's choices and entries with a plain open(), which a fifo holds up
// for ever: a tool that would ask it names the file instead, and ends.
TEST_F(Tools, AChoicesFileThatIsAFifoHoldsNoToolUp) {
  StartBus();
  const std::string document = tmp_ / "notes.txt";
  write_file(document, "text\n");
  for (const std::string& fifo : {home_.config_home() + "/mimeapps.list",
                                  Dir("applications") + "/planted.desktop"}) {
    SCOPED_TRACE(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string said =
        "the desktop's choices cannot be read: " + fifo + ": it is a fifo, not a regular file\n";
    RunResult opened = Open({document});
    EXPECT_EQ(opened.exit_code, 1);
    EXPECT_EQ(opened.err, "nubrak-open: cannot open " + document + ": " + said);
    RunResult browsed = run({bin("nubrak-browser"), "http://example.com/"});
    EXPECT_EQ(browsed.exit_code, 1);
    EXPECT_EQ(browsed.err, "nubrak-browser: cannot open \"http://example.com/\": " + said);
    ASSERT_EQ(unlink(fifo.c_str()), 0);
  }
}

TEST_F(Tools, EveryProgramAnswersHelpAndVersionAndStartsNothing) {
  StartBus();
  for (const std::string& program : programs()) {
    RunResult version = run({bin(program), "--version"});
    EXPECT_EQ(version.exit_code, 0) << program << version.err;
    EXPECT_EQ(version.out, program + " " NUBRAK_VERSION "\n");
    EXPECT_EQ(version.err, "") << program;
    RunResult help = run({bin(program), "--help"});
    EXPECT_EQ(help.exit_code, 0) << program << help.err;
    EXPECT_EQ(help.out.rfind("Usage: " + program + " ", 0), 0u) << help.out;
    // An answer that cannot be written is a failure.
    for (const char* option : {"--help", "--version"}) {
      RunResult full = run({"sh", "-c", "exec \"$0\" \"$1\" >/dev/full", bin(program), option});
      EXPECT_EQ(full.exit_code, 1) << program << " " << option;
      EXPECT_EQ(full.err, program + ": cannot write the " + (option + 2) +
                              ": No space left on device\n");
    }
  }
  // Nubrak took no bus name and wrote no records: nothing of it started.
  RunResult owner = run({"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                         "--object-path", "/org/freedesktop/DBus", "--method",
                         "org.freedesktop.DBus.ListNames"});
  EXPECT_EQ(owner.out.find("org.nubrak.app."), std::string::npos) << owner.out;
  EXPECT_FALSE(exists(home_.data_home() + "/applications"));
  EXPECT_FALSE(exists(home_.data_home() + "/mime"));
}

// A converted bookmark keeps its .url name, so the desktop hands it to the favorite's
// application; its type attribute sends it on to the browser, which reads its address.
TEST_F(Tools, BookmarksHandedToAnApplicationGoToTheBrowserByTheirType) {
  RegisterRecorder(kViewer, "application/x-vnd.test-doc;");
  RegisterFakeBrowser();
  StartBus();
  struct Case {
    std::string name;
    std::optional<std::string> url;  // META:url; none when nullopt
  };
  const std::vector<Case> cases = {
      {"News.url", "http://news.example.org/today"},
      {"Script.url", "javascript:alert(1)"},  // refused by the address check
      {"Bare.url", std::nullopt},             // a bookmark without an address
  };
  std::vector<std::string> args{"--app", kViewer, "--"};
  for (const Case& c : cases) {
    const std::string path = tmp_ / c.name;
    write_file(path, "");
    BNode node(path.c_str());
    if (c.url) {
      ASSERT_EQ(node.WriteAttr("META:url", B_STRING_TYPE, 0, c.url->c_str(), c.url->size() + 1),
                static_cast<ssize_t>(c.url->size() + 1));
    }
    BNodeInfo info(&node);
    ASSERT_EQ(info.SetType("application/x-vnd.Be-bookmark"), B_OK);
    args.push_back(path);
  }
  const std::string document = tmp_ / "plain.tdoc";
  write_file(document, "text\n");
  args.push_back(document);
  RunResult opened = Open(args);
  EXPECT_EQ(opened.exit_code, 0) << opened.err;
  EXPECT_EQ(WaitForLines(3), (std::vector<std::string>{"start", "ready", "refs " + document}));
  EXPECT_TRUE(wait_until([&] { return BrowserLog().size() == 2; }));
  EXPECT_EQ(BrowserLog(), (std::vector<std::string>{"1", "http://news.example.org/today"}));

  // The stand-in itself names what it refuses.
  RunResult refused = run({bin("nubrak-browser"), "--bookmark", "--", tmp_ / "Script.url", tmp_ / "Bare.url"});
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_NE(refused.err.find("refused the address \"javascript:alert(1)\""), std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find(tmp_ / "Bare.url" + " holds no bookmark address"), std::string::npos)
      << refused.err;

  // Started from the menu, without files, the launcher starts the application (once the
  // killed one has left the bus, else the launcher would hand the start to it).
  kill_logged(LogDir(), "recorder-app");
  ASSERT_TRUE(wait_until([&] { return !name_has_owner(bus_name(kViewer)); }));
  std::filesystem::remove_all(LogDir());
  RunResult started = Open({"--app", kViewer, "--"});
  EXPECT_EQ(started.exit_code, 0) << started.err;
  EXPECT_EQ(std::vector<std::string>(WaitForLines(2)).at(0), "start");
}

TEST_F(Tools, RunningBrowserGetsTheArgumentMessage) {
  RegisterRecorder(kBrowser, "");
  StartBus();
  Process browser({bin("recorder-app")});
  ASSERT_EQ(WaitForLines(2), (std::vector<std::string>{"start", "ready"}));
  write_file(tmp_ / "News.url", favorite_data("http://example.com/a?b=c=d"));
  write_file(tmp_ / "Empty.URL", favorite_data(""));
  RunResult launched = run({bin("tools-launch"), tmp_ / "News.url", tmp_ / "Empty.URL"});
  EXPECT_EQ(launched.exit_code, 0) << launched.err;
  EXPECT_NE(launched.out.find("launch()\nlaunch: B_OK\n"), std::string::npos) << launched.out;
  ASSERT_EQ(WaitForLines(4), (std::vector<std::string>{"start", "ready",
                                                        "argv 2 NetPositive|http://example.com/a?b=c=d",
                                                        "argv 2 NetPositive|"}));
  EXPECT_EQ(Logs().begin()->first, browser.pid());
}

TEST_F(Tools, StoppedBrowserIsStartedWithTheArgumentMessage) {
  RegisterRecorder(kBrowser, "");
  RegisterFakeBrowser();  // never used while a browser of the signature can be started
  StartBus();
  write_file(tmp_ / "News.url", favorite_data("https://example.com/news"));
  RunResult launched = run({bin("tools-launch"), tmp_ / "News.url"});
  EXPECT_EQ(launched.exit_code, 0) << launched.err;
  EXPECT_NE(launched.out.find("launch: B_OK\n"), std::string::npos) << launched.out;
  EXPECT_EQ(WaitForLines(3), (std::vector<std::string>{
                                 "start", "ready", "argv 2 NetPositive|https://example.com/news"}));
  EXPECT_TRUE(BrowserLog().empty());
}

// Without an application of the signature the user's browser opens the address: each as
// one argument, never through a shell, and only an absolute address of a web scheme.
TEST_F(Tools, DefaultBrowserOpensOnlyAcceptedAddressesAsOneArgument) {
  RegisterFakeBrowser();
  StartBus();
  struct Case {
    std::string url;
    std::string reaches;  // what the browser gets; "" when refused
  };
  const std::string marker = tmp_ / "ran-a-shell";
  const std::vector<Case> cases = {
      {"-x", ""},
      {"--help", ""},
      {"javascript:alert(1)", ""},
      {"; touch " + marker + " #", ""},
      {"$(touch " + marker + ")", ""},
      {"", ""},
      {"data:text/html,<b>x</b>", ""},
      {"http://example.com/", "http://example.com/"},
      {"https://example.com/a b;$(touch " + marker + ")`id`",
       "https://example.com/a%20b;$(touch%20" + marker + ")`id`"},
      {"mailto:someone@example.com", "mailto:someone@example.com"},
      {"mailto:someone@example.com?subject=Hi&body=attach=me",
       "mailto:someone@example.com?subject=Hi&body=attach=me"},
      // Mail programs attach the file such a parameter names, whatever its case or encoding.
      {"mailto:someone@example.com?attach=/home/u/.ssh/id_rsa", ""},
      {"MAILTO:someone@example.com?subject=Hi&Attachment=file:///etc/passwd", ""},
      {"mailto:someone@example.com?att%61ch=/etc/shadow", ""},
      {"mailto:someone@example.com#x?attachment=/etc/shadow", ""},
      {"mailto:someone@example.com?subject=a?attach=/etc/shadow", ""},
      // A local file goes to the browser too (GIO hands it over as its path), never to
      // its type's application: for a favorite naming itself that would be this program,
      // over and over.
      {"file://" + (tmp_ / "fav11.url"), tmp_ / "fav11.url"},
      {"FILE://" + (tmp_ / "fav11.url"), tmp_ / "fav11.url"},
  };
  std::vector<std::string> argv{bin("tools-launch")};
  std::vector<std::string> reached;
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string file = tmp_ / ("fav" + std::to_string(i) + ".url");
    write_file(file, favorite_data(cases[i].url));
    argv.push_back(file);
    if (!cases[i].reaches.empty()) reached.push_back(cases[i].reaches);
  }
  // Returns once every browser it started has ended: they hold its standard error.
  RunResult launched = run(argv);
  EXPECT_EQ(launched.exit_code, 0) << launched.err;
  size_t launches = 0;
  for (size_t at = 0; (at = launched.out.find("launch: B_OK\n", at)) != std::string::npos; ++at)
    ++launches;
  EXPECT_EQ(launches, cases.size()) << launched.out;
  for (const Case& c : cases) {
    if (!c.reaches.empty()) continue;
    EXPECT_NE(launched.err.find("nubrak-browser: refused the address \"" + c.url + "\""),
              std::string::npos)
        << c.url << "\n" << launched.err;
  }
  // Each call: the count of arguments, then the address alone.
  std::vector<std::string> log = BrowserLog();
  std::vector<std::string> got;
  for (size_t i = 0; i + 1 < log.size(); i += 2) {
    EXPECT_EQ(log[i], "1");
    got.push_back(log[i + 1]);
  }
  // One hand-over ends before the next begins: the browser gets them in order.
  EXPECT_EQ(got, reached);
  EXPECT_FALSE(exists(marker));
  // The trace stays the program's: nothing of the browser on standard output.
  for (const std::string& line : lines_of(launched.out))
    EXPECT_EQ(std::count(reached.begin(), reached.end(), line), 0) << line;
}

// Options it does not know are named as such; after "--" the same text is an address.
TEST_F(Tools, BrowserRefusesAnOptionItDoesNotKnow) {
  RegisterFakeBrowser();
  StartBus();
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"--bogus"}, "nubrak-browser: unknown option --bogus\nUsage: nubrak-browser "},
      {{"--bookmark", "--bogus"}, "nubrak-browser: unknown option --bogus\nUsage: nubrak-browser "},
      {{"--", "--bogus"}, "nubrak-browser: refused the address \"--bogus\""},
  };
  for (const Case& c : cases) {
    RunResult result = run([&] {
      std::vector<std::string> argv{bin("nubrak-browser")};
      argv.insert(argv.end(), c.args.begin(), c.args.end());
      return argv;
    }());
    EXPECT_EQ(result.exit_code, 2) << c.err;
    EXPECT_EQ(result.err.rfind(c.err, 0), 0u) << result.err;
  }
  EXPECT_TRUE(BrowserLog().empty());
}

TEST_F(Tools, BrowserThatCannotStartLeavesTheAddressToTheDefaultBrowser) {
  RegisterFakeBrowser();
  const std::string name = bus_name(kBrowser);
  write_file(Dir("dbus-1/services") + "/" + name + ".service",
             "[D-BUS Service]\nName=" + name + "\nExec=" + (tmp_ / "no-such-browser") + "\n");
  StartBus();
  write_file(tmp_ / "News.url", favorite_data("http://example.com/news"));
  RunResult launched = run({bin("tools-launch"), tmp_ / "News.url"});
  EXPECT_EQ(launched.exit_code, 0) << launched.err;
  EXPECT_NE(launched.out.find("launch: B_OK\n"), std::string::npos) << launched.out;
  EXPECT_NE(launched.err.find("the registered browser did not start"), std::string::npos)
      << launched.err;
  EXPECT_EQ(BrowserLog(), (std::vector<std::string>{"1", "http://example.com/news"}));
}

// A service file under the browser's bus name that another user could have planted or
// changed starts nothing: the address goes to the default browser as if none were there.
TEST_F(Tools, AServiceFileOthersCouldChangeIsNotActivated) {
  const struct {
    const char* name;
    mode_t folder_mode;
    mode_t file_mode;
    uid_t owner;  // 0: the test's own
    const char* said;
  } cases[] = {
      {"a folder others can write", 0777, 0644, 0, "other users can change"},
      {"a file others can write", 0755, 0666, 0, "could be another user's"},
      {"another user's file", 0755, 0644, 65534, "could be another user's"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.owner != 0 && geteuid() != 0) continue;  // only root can give a file away
    TempDir tmp;
    IsolatedHome home(tmp.path());
    const std::string marker = tmp / "planted-ran";
    const std::string script = tmp / "planted";
    write_file(script, "#!/bin/sh\ntouch '" + marker + "'\n");
    chmod(script.c_str(), 0755);
    const std::string services = home.data_home() + "/dbus-1/services";
    std::filesystem::create_directories(services);
    const std::string name = bus_name(kBrowser);
    const std::string planted = services + "/" + name + ".service";
    write_file(planted, "[D-BUS Service]\nName=" + name + "\nExec=" + script + "\n");
    ASSERT_EQ(chmod(services.c_str(), c.folder_mode), 0);
    ASSERT_EQ(chmod(planted.c_str(), c.file_mode), 0);
    if (c.owner != 0) {
      ASSERT_EQ(chown(planted.c_str(), c.owner, c.owner), 0);
    }
    // The default browser of this home.
    const std::string log = tmp / "browser.log";
    const std::string fake = tmp / "fake-browser";
    write_file(fake, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + log + "'\n");
    chmod(fake.c_str(), 0755);
    std::filesystem::create_directories(home.data_home() + "/applications");
    write_file(home.data_home() + "/applications/fake-browser.desktop",
               "[Desktop Entry]\nType=Application\nName=Fake\nExec=" + fake +
                   " %u\nMimeType=x-scheme-handler/http;\nNoDisplay=true\n");
    std::filesystem::create_directories(home.config_home());
    write_file(home.config_home() + "/mimeapps.list",
               "[Default Applications]\nx-scheme-handler/http=fake-browser.desktop;\n");
    PrivateBus bus;
    write_file(tmp / "News.url", favorite_data("http://example.com/news"));

    RunResult launched = run({bin("tools-launch"), tmp / "News.url"});
    EXPECT_EQ(launched.exit_code, 0) << launched.err;
    EXPECT_NE(launched.err.find(c.said), std::string::npos) << launched.err;
    EXPECT_EQ(read_file(log), "http://example.com/news\n");
    EXPECT_FALSE(exists(marker));
  }
}

TEST_F(Tools, WithoutASessionBusTheDefaultBrowserStillOpensTheAddress) {
  RegisterFakeBrowser();
  write_file(tmp_ / "News.url", favorite_data("http://example.com/news"));
  RunOptions no_bus;
  no_bus.env = {"DBUS_SESSION_BUS_ADDRESS=", "DBUS_STARTER_ADDRESS="};
  RunResult launched = run({bin("tools-launch"), tmp_ / "News.url"}, no_bus);
  EXPECT_EQ(launched.exit_code, 0) << launched.err;
  EXPECT_NE(launched.out.find("launch: B_OK\n"), std::string::npos) << launched.out;
  EXPECT_EQ(BrowserLog(), (std::vector<std::string>{"1", "http://example.com/news"}));
}

// The whole desktop path: xdg-open runs the program's desktop entry, the launcher hands
// the favorite to the running program, which hands its address to the browser.
TEST_F(Tools, OpeningAFavoriteOnTheDesktopReachesTheBrowser) {
  RegisterFakeBrowser();
  StartBus();
  RunOptions headless;
  headless.env = {"NUBRAK_DISPLAY=headless"};
  Process nubrak({bin("nubrak")}, headless);
  ASSERT_TRUE(wait_until([&] {
    return run({bin("nubrak-script"), "list"}).exit_code == 0 &&
           exists(home_.data_home() + "/mime/mime.cache");
  }));
  const std::string favorite = tmp_ / "Shop.URL";
  write_file(favorite, favorite_data("http://shop.example.com/"));
  // xdg-open goes by desktop entries only in a session with a screen.
  VirtualScreen screen;
  RunResult opened = run({"xdg-open", favorite});
  EXPECT_EQ(opened.exit_code, 0) << opened.err;
  EXPECT_TRUE(wait_until([&] { return BrowserLog().size() == 2; }));
  EXPECT_EQ(BrowserLog(), (std::vector<std::string>{"1", "http://shop.example.com/"}));
  // The request is done once its record is gone; the trace shows it while the program idles.
  EXPECT_TRUE(wait_until([&] {
    return nubrak.out().find("launch()\n~Nubrak_bookmark()\n") != std::string::npos;
  })) << nubrak.out();
  EXPECT_TRUE(nubrak.running());
  ASSERT_EQ(run({bin("nubrak-script"), "send", "--window", "0", "quit"}).exit_code, 0);
  ASSERT_EQ(nubrak.wait(), 0) << nubrak.err();
  EXPECT_NE(nubrak.out().find("RefsReceived() \nref : Shop.URL\nNubrak_bookmark()\nSetTo() IN\n"),
            std::string::npos)
      << nubrak.out();
}

}  // namespace
