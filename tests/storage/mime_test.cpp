// The file-type database on freedesktop shared-mime-info, with the system's stock database
// competing: what the program's start registers, what the desktop's tools answer after it,
// and how each call fails.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <tuple>

#include "Errors.h"
#include "Message.h"
#include "MimeType.h"
#include "ProgramTrace.h"
#include "TestSupport.h"

using namespace test_support;

namespace {

// The tests drive BMimeType both directly and through a full start of nubrak, and compare what
// lands on disk with what gio and xdg-mime then answer. Two places carry the state: a package file
// per type below the data home, and mimeapps.list in the config home. The Mime fixture gives each
// test its own pair of homes, so a test seeds these files first, makes its calls and reads the
// files back.
constexpr char kFavoriteType[] = "application/x-vnd.microsoft-internetexplorershortcut";
// The desktop entry expected for the signature application/x-vnd.Tessmoor-Nubrak: in lower case,
// with the slash written as _CP and hyphens as underscores.
constexpr char kNubrakEntry[] = "org.nubrak.app.application_CPx_vnd.tessmoor_nubrak.desktop";

constexpr char kPackage[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
    "  <mime-type type=\"application/x-vnd.microsoft-internetexplorershortcut\">\n"
    "    <comment>IE Favorite</comment>\n"
    "    <long-description xmlns=\"https://nubrak.org/ns/mime\">Microsoft Internet Explorer "
    "Favorite.</long-description>\n"
    "    <sub-class-of type=\"application/x-mswinurl\"/>\n"
    "    <glob pattern=\"*.url\" weight=\"60\"/>\n"
    "    <magic priority=\"80\">\n"
    "      <match type=\"string\" offset=\"0\" value=\"[InternetShortcut]\"/>\n"
    "      <match type=\"string\" offset=\"0\" "
    "value=\"[{000214A0-0000-0000-C000-000000000046}]\"/>\n"
    "      <match type=\"string\" offset=\"0\" value=\"[DEFAULT]\">\n"
    "        <match type=\"string\" offset=\"10:11\" value=\"BASEURL=\"/>\n"
    "        <match type=\"string\" offset=\"10:11\" value=\"[InternetShortcut]\"/>\n"
    "      </match>\n"
    "    </magic>\n"
    "  </mime-type>\n"
    "</mime-info>\n";

std::string trim(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// Drops lines that consist of a newline alone, so a comparison does not depend on where blank
// lines separate groups: "a\n\nb\n" becomes "a\nb\n".
std::string without_blank_lines(const std::string& text) {
  std::string out;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    // The end lies past the newline, so a blank line has length 1 and start moves forward on each
    // round; a last line without a newline ends at the text's end.
    end = end == std::string::npos ? text.size() : end + 1;
    if (end - start > 1) out += text.substr(start, end - start);
    start = end;
  }
  return out;
}

// What GIO takes the file for (name and content, the user's database first).
std::string gio_type(const std::string& path) {
  RunResult result = run({"gio", "info", "-a", "standard::content-type", path});
  const std::string key = "standard::content-type: ";
  size_t at = result.out.find(key);
  // Without the key in the output, the error text is returned in place of a type, so a failed
  // comparison shows why gio gave no answer.
  return at == std::string::npos ? "gio failed: " + result.err
                                 : trim(result.out.substr(at + key.size()));
}

std::string xdg_type(const std::string& path) {
  return trim(run({"xdg-mime", "query", "filetype", path}).out);
}

class Mime : public ::testing::Test {
 protected:
  Mime() : home_(tmp_.path()) {}
  // The file is named after the type, with its slash turned into a hyphen.
  std::string PackagePath() const {
    return home_.data_home() + "/mime/packages/" +
           "application-x-vnd.microsoft-internetexplorershortcut.xml";
  }
  std::string MimeApps() const { return home_.config_home() + "/mimeapps.list"; }

  // Must stay declared before home_, which is built from its path. Destruction runs the other way
  // round, so home_ goes while the folder still exists.
  TempDir tmp_;
  IsolatedHome home_;
};

TEST_F(Mime, EveryStartRegistersTheFavoriteTypeSoTheDesktopTakesFavoritesForIt) {
  // The user chose another program in the meantime, and has defaults of their own.
  std::filesystem::create_directories(home_.config_home());
  write_file(MimeApps(),
             "# mine\n[Default Applications]\ntext/plain=editor.desktop;\n" +
                 std::string(kFavoriteType) + "=other.desktop;\n");
  std::filesystem::create_directories(home_.data_home() + "/mime/packages");
  write_file(PackagePath(), "<mime-info/>\n");  // a stale package is replaced
  // A program of the user's for the desktop's stock type.
  const std::string apps = home_.data_home() + "/applications";
  std::filesystem::create_directories(apps);
  write_file(apps + "/shortcut-viewer.desktop",
             "[Desktop Entry]\nType=Application\nName=Viewer\nExec=true %F\n"
             "MimeType=application/x-mswinurl;\n");

  PrivateBus bus;
  RunOptions headless;
  headless.env = {"NUBRAK_DISPLAY=headless"};
  Process nubrak({bin("nubrak")}, headless);
  ASSERT_TRUE(wait_until([&] { return run({bin("nubrak-script"), "list"}).exit_code == 0; }));
  ASSERT_EQ(run({bin("nubrak-script"), "send", "--window", "0", "quit"}).exit_code, 0);
  ASSERT_EQ(nubrak.wait(), 0) << nubrak.err();
  EXPECT_EQ(nubrak.out().rfind(kInstallTrace, 0), 0u) << nubrak.out();

  EXPECT_EQ(read_file(PackagePath()), kPackage);
  // The package an install puts in the system's folders is the same, byte for byte.
  EXPECT_EQ(read_file(source_path("data/mime/"
                                  "application-x-vnd.microsoft-internetexplorershortcut.xml")),
            kPackage);
  // The desktop's stock name for favorites gets the same default.
  EXPECT_EQ(without_blank_lines(read_file(MimeApps())),
            "# mine\n[Default Applications]\ntext/plain=editor.desktop;\n" +
                std::string(kFavoriteType) + "=" + kNubrakEntry + ";other.desktop;\n" +
                "application/x-mswinurl=" + kNubrakEntry + ";\n");
  EXPECT_EQ(trim(run({"xdg-mime", "query", "default", kFavoriteType}).out), kNubrakEntry);
  EXPECT_EQ(trim(run({"xdg-mime", "query", "default", "application/x-mswinurl"}).out),
            kNubrakEntry);

  // Every first line Internet Explorer writes, with either line end and either spelling
  // of the extension: ours for both tools, though the stock application/x-mswinurl
  // claims *.url and some of these contents too.
  const std::string firsts[] = {
      "[InternetShortcut]\nURL=http://example.com/\n",
      "[DEFAULT]\nBASEURL=http://example.com/\n[InternetShortcut]\nURL=http://example.com/\n",
      "[{000214A0-0000-0000-C000-000000000046}]\nProp3=19,2\n[InternetShortcut]\n"
      "URL=http://example.com/\n",
  };
  // Favorites are a kind of the stock type: its handlers stay offered for them.
  RunResult offered = run({"gio", "mime", kFavoriteType});
  EXPECT_NE(offered.out.find("\tshortcut-viewer.desktop\n"), std::string::npos) << offered.out;
  for (const std::string& lf : firsts) {
    std::string crlf;
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (const std::string& content : {lf, crlf})
      for (const char* name : {"News.url", "News.URL"}) {
        const std::string path = tmp_ / name;
        write_file(path, content);
        EXPECT_EQ(gio_type(path), kFavoriteType) << name << ": " << content;
        EXPECT_EQ(xdg_type(path), kFavoriteType) << name << ": " << content;
      }
  }
  // An INI file that merely starts like one is not taken for a favorite by its content.
  write_file(tmp_ / "settings", "[DEFAULT]\nname=value\n");
  EXPECT_NE(xdg_type(tmp_ / "settings"), kFavoriteType);
  // By name alone GIO still takes it for ours; the content is no favorite's.
  write_file(tmp_ / "Odd.url", "just text\n");
  EXPECT_EQ(gio_type(tmp_ / "Odd.url"), kFavoriteType);
}

// Installed for every user (a package in a folder of XDG_DATA_DIRS, the desktop entry
// beside it), the type needs nothing in the user's folders, which then outlive nothing.
TEST_F(Mime, ATypeInstalledForEveryUserLeavesTheUsersFoldersAlone) {
  const std::string system = tmp_ / "system";
  std::filesystem::create_directories(system + "/mime/packages");
  write_file(system + "/mime/packages/application-x-vnd.microsoft-internetexplorershortcut.xml",
             kPackage);
  ASSERT_EQ(run({"update-mime-database", system + "/mime"}).exit_code, 0);
  std::filesystem::create_directories(system + "/applications");
  write_file(system + "/applications/" + kNubrakEntry,
             "[Desktop Entry]\nType=Application\nName=Nubrak\nExec=true %F\nMimeType=" +
                 std::string(kFavoriteType) + ";application/x-mswinurl;\n");
  ASSERT_EQ(run({"update-desktop-database", system + "/applications"}).exit_code, 0);
  ScopedEnv env;
  env.set("XDG_DATA_DIRS", system + ":/usr/local/share:/usr/share");
  // An earlier start's copy for the user, which would hide the system's and outlive it.
  std::filesystem::create_directories(home_.data_home() + "/mime/packages");
  write_file(PackagePath(), std::string(kPackage).replace(std::string(kPackage).find("application/x-mswinurl"),
                                                          22, "text/plain"));
  ASSERT_EQ(run({"update-mime-database", home_.data_home() + "/mime"}).exit_code, 0);

  RunResult result = run({bin("mime-install")});
  EXPECT_EQ(result.out, kInstallTrace.substr(kInstallTrace.find("SetShortDescription")));
  EXPECT_FALSE(exists(PackagePath()));
  EXPECT_FALSE(exists(MimeApps()));
  write_file(tmp_ / "News.url", "[InternetShortcut]\nURL=http://example.com/\n");
  EXPECT_EQ(gio_type(tmp_ / "News.url"), kFavoriteType);
  RunResult chosen = run({"gio", "mime", kFavoriteType});
  EXPECT_NE(chosen.out.find(": " + std::string(kNubrakEntry) + "\n"), std::string::npos) << chosen.out;

  // A start after it changes nothing there either.
  std::filesystem::remove_all(home_.data_home() + "/mime");
  EXPECT_EQ(run({bin("mime-install")}).out, result.out);
  EXPECT_FALSE(exists(home_.data_home() + "/mime"));
  EXPECT_FALSE(exists(MimeApps()));
}

// Refused values must leave no trace: a type that was not accepted keeps the object uninitialized,
// and a refused application creates no choices file.
TEST_F(Mime, CallsRefuseWhatTheDatabaseCannotHold) {
  BMimeType none;
  EXPECT_EQ(none.InitCheck(), B_NO_INIT);
  EXPECT_EQ(none.SetShortDescription("x"), B_NO_INIT);
  EXPECT_EQ(none.Install(), B_NO_INIT);

  // In turn: empty, no slash, an empty half on either side, a second slash, a space, and
  // characters that have a meaning in XML.
  for (const char* bad : {"", "plain", "/plain", "text/", "a/b/c", "text/pla in",
                          "text/<x>", "text/pl\"ain"}) {
    BMimeType type;
    EXPECT_EQ(type.SetType(bad), B_BAD_VALUE) << bad;
    // After the refused SetType the object still has no type, so the setters answer B_NO_INIT, not
    // B_BAD_VALUE, although their own arguments are fine.
    EXPECT_EQ(type.SetLongDescription("x"), B_NO_INIT) << bad;
    EXPECT_EQ(type.SetPreferredApp("application/x-vnd.Test-App"), B_NO_INIT) << bad;
  }
  BMimeType unset;
  EXPECT_EQ(unset.SetType(nullptr), B_BAD_VALUE);

  BMimeType type("Application/X-Test-Thing");
  EXPECT_STREQ(type.Type(), "application/x-test-thing");
  EXPECT_EQ(type.SetShortDescription(std::string(300, 'x').c_str()), B_BAD_VALUE);
  // Wildcards and slashes would change what the pattern "*." plus extension matches, and an empty
  // extension leaves nothing to match. A fresh message per round keeps the bad values apart.
  for (const char* bad : {"*", "a/b", "[ab]", "x?", ""}) {
    BMessage extensions;
    extensions.AddString("extensions", bad);
    EXPECT_EQ(type.SetFileExtensions(&extensions), B_BAD_VALUE) << bad;
  }
  EXPECT_EQ(type.SetPreferredApp(""), B_BAD_VALUE);
  EXPECT_EQ(type.SetPreferredApp("a..b"), B_BAD_VALUE);
  // The home starts without this file, so its absence shows that neither refused SetPreferredApp
  // call wrote anything.
  EXPECT_FALSE(exists(home_.config_home() + "/mimeapps.list"));

  // Markup in a description stays text; a dot before an extension is dropped.
  BMessage extensions;
  extensions.AddString("extensions", ".thing");
  // Differs from .thing only in case and the dot; both come down to the pattern *.thing.
  extensions.AddString("extensions", "THING");
  ASSERT_EQ(type.SetFileExtensions(&extensions), B_OK);
  ASSERT_EQ(type.SetShortDescription("A <b>&</b> thing"), B_OK);
  ASSERT_EQ(type.Install(), B_OK);
  EXPECT_TRUE(type.IsInstalled());
  const std::string package =
      read_file(home_.data_home() + "/mime/packages/application-x-test-thing.xml");
  EXPECT_NE(package.find("<comment>A &lt;b&gt;&amp;&lt;/b&gt; thing</comment>"),
            std::string::npos) << package;
  // The closing tag directly after the glob shows that no separate pattern for THING follows it.
  EXPECT_NE(package.find("<glob pattern=\"*.thing\" weight=\"60\"/>\n  </mime-type>"),
            std::string::npos) << package;
  // An upper-case name is found through the lower-case pattern.
  write_file(tmp_ / "x.THING", "some text\n");
  EXPECT_EQ(gio_type(tmp_ / "x.THING"), "application/x-test-thing");
  // Once installed, a change goes to the database at once.
  ASSERT_EQ(type.SetShortDescription("Thing"), B_OK);
  EXPECT_NE(read_file(home_.data_home() + "/mime/packages/application-x-test-thing.xml")
                .find("<comment>Thing</comment>"),
            std::string::npos);
}

// Installs the same type twice from fresh objects, so the second run can learn only from the files
// that nothing has changed.
TEST_F(Mime, ARegistrationThatChangesNothingWritesNothing) {
  auto install = [] {
    BMimeType type("application/x-test-thing");
    BMessage extensions;
    extensions.AddString("extensions", "thing");
    EXPECT_EQ(type.SetFileExtensions(&extensions), B_OK);
    EXPECT_EQ(type.SetPreferredApp("application/x-vnd.Test-App"), B_OK);
    EXPECT_EQ(type.Install(), B_OK);
  };
  install();
  const std::string package = home_.data_home() + "/mime/packages/application-x-test-thing.xml";
  const std::string cache = home_.data_home() + "/mime/mime.cache";
  // Inode and modification time together catch both ways of writing: a replacement by rename
  // brings a new inode, a rewrite in place a new time, taken to the nanosecond.
  auto identity = [](const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return std::tuple(st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  };
  const auto before = std::tuple(identity(package), identity(cache), identity(MimeApps()));
  install();
  EXPECT_EQ(std::tuple(identity(package), identity(cache), identity(MimeApps())), before);
}

// The user's own choices file: only the favorite type's line changes, and the desktop's
// stock name for it only while the user has chosen nothing for that.
TEST_F(Mime, TheChoicesFileKeepsEveryByteThatIsNotOurs) {
  const std::string ours = std::string(kFavoriteType) + "=" + kNubrakEntry + ";";
  const struct {
    const char* name;
    std::string before;
    std::string after;
  } cases[] = {
      {"hand-edited, the stock type chosen by the user",
       "# my defaults\n[Default Applications]\ntext/plain = editor.desktop;\n"
       "\n  some note without an equals sign\napplication/x-mswinurl=browser.desktop;\n"
       "[Added Associations]\ntext/html=web.desktop;\n\n[Default Applications]\n"
       "image/png=viewer.desktop;",
       "# my defaults\n[Default Applications]\ntext/plain = editor.desktop;\n"
       "\n  some note without an equals sign\napplication/x-mswinurl=browser.desktop;\n" +
           ours + "\n[Added Associations]\ntext/html=web.desktop;\n\n[Default Applications]\n"
                  "image/png=viewer.desktop;"},
      {"an earlier choice kept as fall-back, spacing kept",
       "[Default Applications]\n" + std::string(kFavoriteType) +
           " =  other.desktop;\napplication/x-mswinurl=\n",
       "[Default Applications]\n" + std::string(kFavoriteType) + " =  " + kNubrakEntry +
           ";other.desktop;\napplication/x-mswinurl=\n"},
      {"nothing chosen for the stock type",
       "[Added Associations]\ntext/html=web.desktop;\n",
       "[Added Associations]\ntext/html=web.desktop;\n\n[Default Applications]\n" + ours +
           "\napplication/x-mswinurl=" + kNubrakEntry + ";\n"},
      // As written on Windows: the group is found, the earlier choice stays behind ours,
      // and the lines added end as the file's do.
      {"CR LF line ends",
       "[Default Applications]\r\n" + std::string(kFavoriteType) +
           "=other.desktop;\r\ntext/plain=editor.desktop;",
       "[Default Applications]\r\n" + std::string(kFavoriteType) + "=" + kNubrakEntry +
           ";other.desktop;\r\ntext/plain=editor.desktop;\r\napplication/x-mswinurl=" +
           kNubrakEntry + ";\r\n"},
      {"a byte-order mark",
       "\xEF\xBB\xBF[Default Applications]\napplication/x-mswinurl=browser.desktop;\n",
       "\xEF\xBB\xBF[Default Applications]\napplication/x-mswinurl=browser.desktop;\n" + ours +
           "\n"},
      {"both, and a group to add",
       "\xEF\xBB\xBF[Added Associations]\r\ntext/html=web.desktop;\r\n",
       "\xEF\xBB\xBF[Added Associations]\r\ntext/html=web.desktop;\r\n\r\n"
       "[Default Applications]\r\n" + ours + "\r\napplication/x-mswinurl=" + kNubrakEntry +
           ";\r\n"},
  };
  std::filesystem::create_directories(home_.config_home());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(MimeApps(), c.before);
    BMimeType type(kFavoriteType);
    EXPECT_EQ(type.SetPreferredApp("application/x-vnd.Tessmoor-Nubrak"), B_OK);
    EXPECT_EQ(read_file(MimeApps()), c.after);
  }
}

TEST_F(Mime, AChoicesFileBehindALinkIsReplacedWhereItLies) {
  const std::string dotfiles = tmp_.path() + "/dotfiles";
  std::filesystem::create_directories(dotfiles);
  std::filesystem::create_directories(home_.config_home());
  write_file(dotfiles + "/mimeapps.list", "[Default Applications]\napplication/x-mswinurl=b.desktop;\n");
  std::filesystem::create_symlink(dotfiles + "/mimeapps.list", MimeApps());
  BMimeType type(kFavoriteType);
  EXPECT_EQ(type.SetPreferredApp("application/x-vnd.Tessmoor-Nubrak"), B_OK);
  // Renaming a new file over the link's own path would leave a plain file here and the one in
  // dotfiles unchanged; so the link must survive and its target carry the new line.
  EXPECT_TRUE(std::filesystem::is_symlink(MimeApps()));
  EXPECT_EQ(read_file(dotfiles + "/mimeapps.list"),
            "[Default Applications]\napplication/x-mswinurl=b.desktop;\n" +
                std::string(kFavoriteType) + "=" + kNubrakEntry + ";\n");
}

TEST_F(Mime, AReadOnlyChoicesFileIsLeftAsItIs) {
  std::filesystem::create_directories(home_.config_home());
  const std::string kept = "[Default Applications]\ntext/plain=editor.desktop;\n";
  write_file(MimeApps(), kept);
  // The folder stays writable, and a rename over the file needs no more than that, so the refusal
  // has to come from the file's own mode.
  ASSERT_EQ(chmod(MimeApps().c_str(), 0444), 0);
  BMimeType type(kFavoriteType);
  EXPECT_EQ(type.SetPreferredApp("application/x-vnd.Tessmoor-Nubrak"), B_PERMISSION_DENIED);
  EXPECT_EQ(read_file(MimeApps()), kept);
  struct stat st;
  ASSERT_EQ(lstat(MimeApps().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
}

TEST_F(Mime, ADamagedChoicesFileIsLeftAsItIs) {
  std::filesystem::create_directories(home_.config_home());
  // Damaged in two ways: the group header has no closing bracket, and the bytes ff fe are not
  // valid UTF-8. The test does not tell which one causes the refusal.
  const std::string damaged = "[Default Applications\n\xff\xfe garbage\n";
  write_file(MimeApps(), damaged);
  BMimeType type("application/x-test-thing");
  EXPECT_EQ(type.SetPreferredApp("application/x-vnd.Test-App"), B_BAD_DATA);
  EXPECT_EQ(read_file(MimeApps()), damaged);
}

TEST_F(Mime, FailuresOfTheDatabaseComeBackAsStatus) {
  // Not even root writes below a plain file.
  write_file(tmp_ / "file", "");
  {
    ScopedEnv env;
    // The data home would lie below a plain file, so creating its folders fails with "not a
    // directory", and that reason has to reach the caller.
    env.set("XDG_DATA_HOME", tmp_ / "file/data");
    BMimeType type("application/x-test-thing");
    EXPECT_EQ(type.Install(), B_NOT_A_DIRECTORY);
    EXPECT_FALSE(type.IsInstalled());
  }
  // Without the database's tool the package is written, but the type is not installed.
  {
    ScopedEnv env;
    // PATH now names a folder that holds no programs. The separate blocks matter: the data home
    // must be back to normal here, or the first failure would hide this one.
    env.set("PATH", tmp_.path());
    BMimeType type("application/x-test-thing");
    EXPECT_EQ(type.Install(), B_ERROR);
  }
}

TEST_F(Mime, AUserWhoCannotWriteTheirDatabaseGetsPermissionDenied) {
  // Root writes anywhere: as root, the case runs as nobody in a home that stays root's.
  const bool root = getuid() == 0;
  for (const std::string& dir : {tmp_.path(), home_.config_home(), home_.data_home()}) {
    std::filesystem::create_directories(dir);
    // As root the folders get 0755, so nobody can enter but not write; otherwise 0555 takes the
    // write bit from the owner. The temporary folder itself keeps 0755 in both cases.
    chmod(dir.c_str(), dir == tmp_.path() || root ? 0755 : 0555);
  }
  std::vector<std::string> argv;
  // These words go in front of the program's path, so setpriv drops user, group and extra groups
  // and then runs mime-install.
  if (root) argv = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
  argv.push_back(bin("mime-install"));
  RunResult result = run(argv);
  // Gives the owner write access again, without which an ordinary user could not remove what lies
  // in these folders at cleanup.
  for (const std::string& dir : {home_.config_home(), home_.data_home()})
    chmod(dir.c_str(), 0700);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // The statuses follow the order of the calls. SetPreferredApp fails on the spot because it
  // writes at once, while the other setters succeed and the database's refusal shows up in
  // Install. The tool still exits with 0.
  EXPECT_EQ(result.out,
            "SetShortDescription() B_OK \n"
            "SetLongDescription() B_OK \n"
            "SetPreferredApp() B_PERMISSION_DENIED \n"
            "SetFileExtensions() B_OK \n"
            "mime.Install() B_PERMISSION_DENIED \n");
  EXPECT_NE(result.err.find("Permission denied"), std::string::npos) << result.err;
}

}  // namespace
