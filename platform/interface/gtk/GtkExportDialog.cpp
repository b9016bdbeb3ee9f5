// The window's export on GTK: a dialog asks which files and folders to export and where
// to, then nubrak-export writes the bookmark file, which a notification reports. The
// window's own thread knows nothing of it; the export runs beside the display thread.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/AppActions.h"
#include "app/AppSession.h"
#include "app/bus/Registration.h"
#include "interface/DroppedEntries.h"
#include "interface/gtk/GtkBackend.h"
#include "support/Diagnostics.h"
#include "support/UserFolders.h"

namespace platform {
namespace {

// Gathers the paths to export and a target in a modal dialog, then runs the export tool as a child
// process and reports how it went. ExportDialog checks the target, asks before a file is replaced
// and hands its choices to ExportRun, which keeps its own copy of the target and so outlives the
// dialog. ExportRun sends the child's output to a hidden file beside the target and renames it
// into place once the exit status and last line have been checked. Both objects delete themselves:
// the dialog on its widget's destroy signal, the run in the callback for the child's end.
constexpr char kTool[] = "nubrak-export";
constexpr char kDefaultName[] = "bookmarks.html";
constexpr char kExportAction[] = "export";
// The window's object data holds its open ExportDialog under this key, so a second request finds
// the first one's dialog.
constexpr char kDialogKey[] = "nubrak-export-dialog";
// How many left-out entries the notification names; the rest are counted.
constexpr size_t kNamedLeftOut = 5;
// The bookmark file's last line: a file that ends so was written whole.
constexpr char kFileEnd[] = "</DL><p>\n";
// Place counts this text in the finished file to learn how many bookmarks were exported.
constexpr char kBookmarkLine[] = "<DT><A ";

// Positive, because GTK's own response ids such as GTK_RESPONSE_CANCEL are negative and OnResponse
// must tell them apart.
enum Response { kExport = 1 };

// Where the file goes unless the user says otherwise: the user's Documents folder where
// there is one, else the home folder.
std::string default_folder() {
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  // The lookup gives null where no such folder is configured, and a configured one may since have
  // been deleted, so both cases are tested.
  if (documents != nullptr && g_file_test(documents, G_FILE_TEST_IS_DIR)) return documents;
  return home_folder();
}

// Only 1 takes the singular: 1 gives "1 entry", 0 gives "0 entries" and 7 gives "7 entries".
std::string counted(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The entries nubrak-export names as left out, each as "NAME: why", in its order.
std::vector<std::string> left_out_in(const std::string& diagnostics) {
  std::vector<std::string> named;
  const std::string prefix = std::string(kTool) + ": ";
  const std::string marker = ": left out: ";
  size_t start = 0;
  while (start < diagnostics.size()) {
    size_t end = diagnostics.find('\n', start);
    // A last line without a newline still counts; start then lands one past the end, which stops
    // the loop.
    if (end == std::string::npos) end = diagnostics.size();
    std::string line = diagnostics.substr(start, end - start);
    start = end + 1;
    if (line.rfind(prefix, 0) != 0) continue;
    line.erase(0, prefix.size());
    const size_t at = line.find(marker);
    if (at == std::string::npos) continue;
    gchar* name = g_path_get_basename(line.substr(0, at).c_str());
    named.push_back(Shown(name) + ": " + Shown(line.substr(at + marker.size())));
    g_free(name);
  }
  return named;
}

// The launch is asynchronous, so the URI doubles as the callback's data and is freed there rather
// than here. A folder that has no URI, such as a relative path, is passed over without a message.
void open_folder(const std::string& folder) {
  gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
  if (uri == nullptr) return;
  g_app_info_launch_default_for_uri_async(
      uri, nullptr, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
          diag("cannot open the folder %s: %s", static_cast<char*>(data), error->message);
          g_error_free(error);
        }
        g_free(data);
      },
      uri);
}

// The new files of runs still under way: a program that ends first leaves none behind.
struct Unfinished {
  // Held for every use of the set, since the exit handler may run on another thread than the one
  // that starts and ends the runs.
  std::mutex mutex;
  std::set<std::string> files;
};
Unfinished& unfinished() {
  // The first call builds the set and registers the exit handler, once. The set is on the heap and
  // is not deleted, so the handler can still use it however late in the exit it runs.
  static Unfinished* all = [] {
    std::atexit([] {
      std::lock_guard lock(unfinished().mutex);
      for (const std::string& file : unfinished().files) unlink(file.c_str());
    });
    return new Unfinished();
  }();
  return *all;
}

// Begin lists a file as soon as it exists; it is taken off after its rename or its unlink, when
// nothing is left under that name to clean up.
void keep_track(const std::string& file, bool unfinished_now) {
  std::lock_guard lock(unfinished().mutex);
  if (unfinished_now)
    unfinished().files.insert(file);
  else
    unfinished().files.erase(file);
}

// One run of nubrak-export: its output goes to a new file beside the target, which takes
// the target's place once the whole file is there. Lives until the run has ended.
class ExportRun {
 public:
  // False, with the reason in `why`, when the run could not start.
  static bool Start(const std::vector<std::string>& paths, bool follow, const std::string& target,
                    std::string* why) {
    // Covers every failure in Begin: returning early destroys the run, and its destructor closes
    // and deletes whatever had been made by then.
    std::unique_ptr<ExportRun> run(new ExportRun(target));
    if (!run->Begin(paths, follow, why)) return false;
    run.release();  // until Finished
    return true;
  }

  // Cleans up from whatever stage the run reached. An empty temporary_ means there is no file to
  // delete, either because none was made or because Place has renamed it. The name leaves the exit
  // list after the unlink, so an exit in between still finds it there.
  ~ExportRun() {
    if (fd_ >= 0) close(fd_);
    if (!temporary_.empty()) {
      unlink(temporary_.c_str());
      keep_track(temporary_, false);
    }
    if (child_ != nullptr) g_object_unref(child_);
  }

 private:
  explicit ExportRun(const std::string& target) : target_(target) {}

  // Makes the new file, starts the tool with that file as its standard output and asks for
  // Finished at its end. Every false return comes before the callback is registered, so Start may
  // delete the run without a late call reaching it.
  bool Begin(const std::vector<std::string>& paths, bool follow, std::string* why) {
    const std::string tool = bus::find_tool(kTool);
    if (tool.empty()) {
      *why = std::string(kTool) + " is not installed beside the program";
      return false;
    }
    gchar* folder = g_path_get_dirname(target_.c_str());
    gchar* base = g_path_get_basename(target_.c_str());
    // For /home/a/bookmarks.html this is /home/a/.bookmarks.html.XXXXXX; g_mkstemp_full overwrites
    // the X's in place with a free name. The folder must be the target's own, because rename
    // cannot move a file to another file system.
    std::string name = std::string(folder) + "/." + base + ".XXXXXX";
    g_free(folder);
    g_free(base);
    // The umask cuts 0666 as it does for any new file: 022 leaves 0644. Opened for reading too,
    // because ReadWritten uses this same descriptor.
    fd_ = g_mkstemp_full(name.data(), O_RDWR | O_CLOEXEC, 0666);
    if (fd_ < 0) {
      *why = std::strerror(errno);
      return false;
    }
    temporary_ = name;
    keep_track(temporary_, true);
    // A file replaced keeps the mode it had; a new one gets the user's default.
    struct stat old {};
    // The mask drops the file type that st_mode also holds: 0100640 becomes 0640. Set before the
    // rename, so the target does not show up with another mode first.
    if (stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) fchmod(fd_, old.st_mode & 07777);

    // The array borrows its strings from tool and paths, which both outlive the spawn, and must
    // end in null. The double dash marks the end of the options, so that a path starting with a
    // dash is not read as one.
    std::vector<const char*> argv{tool.c_str()};
    if (follow) argv.push_back("--follow");
    argv.push_back("--");
    for (const std::string& path : paths) argv.push_back(path.c_str());
    argv.push_back(nullptr);
    // Only standard error is piped, for the diagnostics; standard output goes straight into the
    // new file.
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDERR_PIPE);
    // The launcher owns the descriptor it is given and closes it, so it gets a duplicate and fd_
    // stays open for reading the result.
    g_subprocess_launcher_take_stdout_fd(launcher, fcntl(fd_, F_DUPFD_CLOEXEC, 0));
    GError* error = nullptr;
    child_ = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
    g_object_unref(launcher);
    if (child_ == nullptr) {
      *why = error->message;
      g_error_free(error);
      return false;
    }
    // Answered on this thread's loop: the display thread's, which never waits for it.
    g_subprocess_communicate_async(child_, nullptr, nullptr, Finished, this);
    return true;
  }

  // Takes the run back into a unique_ptr first, so that it is destroyed on return, once Report is
  // done with its fields. Success of the finish call says only that the output was collected;
  // Place looks at the exit status.
  static void Finished(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<ExportRun> run(static_cast<ExportRun*>(data));
    GBytes* err = nullptr;
    GError* error = nullptr;
    std::string diagnostics;
    if (g_subprocess_communicate_finish(G_SUBPROCESS(source), result, nullptr, &err, &error)) {
      gsize size = 0;
      const char* text = static_cast<const char*>(g_bytes_get_data(err, &size));
      // A child that wrote nothing may give a null pointer with size 0, and diagnostics then stays
      // empty.
      if (text != nullptr) diagnostics.assign(text, size);
      g_bytes_unref(err);
    } else {
      diagnostics = error->message;
      g_error_free(error);
    }
    // Its words stay where a terminal user looks for them.
    if (!diagnostics.empty()) fwrite(diagnostics.data(), 1, diagnostics.size(), stderr);
    run->Report(diagnostics);
  }

  // What the tool wrote into our own file, however long: no settings file, so not bounded.
  bool ReadWritten(std::string* text) const {
    char buffer[1 << 16];
    // Reads at its own offset, because the duplicate given to the child shares the file position
    // with fd_ and the child's writes have moved it: a plain read would start at the end. With
    // full reads, 150000 bytes come as 65536, 65536 and 18928, then 0 ends the loop.
    for (off_t at = 0;;) {
      const ssize_t got = pread(fd_, buffer, sizeof buffer, at);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return false;
      if (got == 0) return true;
      text->append(buffer, static_cast<size_t>(got));
      at += got;
    }
  }

  // True once the whole file is written, synced and in its place; `bookmarks` counts them.
  bool Place(size_t* bookmarks, std::string* why) {
    // Left out entries end the tool with 1, and the file is still whole.
    const bool ended = g_subprocess_get_if_exited(child_) && g_subprocess_get_exit_status(child_) <= 1;
    std::string text;
    // The order matters: a tool that was killed or ended above 1 fails before its output is read,
    // and the length is tested before the subtraction, which would wrap for a text shorter than
    // kFileEnd's nine characters.
    if (!ended || !ReadWritten(&text) || text.size() < strlen(kFileEnd) ||
        text.compare(text.size() - strlen(kFileEnd), strlen(kFileEnd), kFileEnd) != 0) {
      *why = std::string(kTool) + " did not write the whole file";
      return false;
    }
    // Synced first, so that a crash soon after the rename does not leave the target's name on data
    // that never reached the disk. The rename replaces an older file in one step; until then that
    // file is untouched.
    if (fsync(fd_) != 0 || rename(temporary_.c_str(), target_.c_str()) != 0) {
      *why = std::strerror(errno);
      return false;
    }
    // The temporary name is gone now. Clearing it tells the destructor that there is nothing to
    // unlink.
    keep_track(temporary_, false);
    temporary_.clear();
    // Adds to the caller's count, which Report starts at zero. The ++at steps off the start of a
    // match, without which the next search would find the same one forever.
    for (size_t at = 0; (at = text.find(kBookmarkLine, at)) != std::string::npos; ++at) ++*bookmarks;
    return true;
  }

  // Place decides which of two notifications is sent. The tool's diagnostics are parsed only on
  // success, to name the left-out entries; on failure the reason comes from Place.
  void Report(const std::string& diagnostics) {
    size_t bookmarks = 0;
    std::string why;
    if (!Place(&bookmarks, &why)) {
      diag("the bookmarks were not exported to %s: %s", target_.c_str(), why.c_str());
      app_session_notify("Bookmarks not exported", "Nothing was written to " + Shown(target_) +
                                                       ": " + Shown(why));
      return;
    }
    std::string body = "Saved as " + Shown(target_);
    const std::vector<std::string> left_out = left_out_in(diagnostics);
    // With 7 entries left out the body gains "; 7 entries left out: ", the first five with
    // semicolons between them, then "; and 2 others".
    if (!left_out.empty()) {
      body += "; " + counted(left_out.size(), "entry", "entries") + " left out: ";
      for (size_t i = 0; i < left_out.size() && i < kNamedLeftOut; ++i)
        body += (i > 0 ? "; " : "") + left_out[i];
      if (left_out.size() > kNamedLeftOut)
        body += "; and " + counted(left_out.size() - kNamedLeftOut, "other", "others");
    }
    gchar* folder = g_path_get_dirname(target_.c_str());
    std::string where = folder;
    g_free(folder);
    // A file without bookmarks is still in place, so only the title differs. The button's function
    // holds its own copy of the folder, because this run is destroyed soon after and the button
    // may be pressed much later.
    app_session_notify(bookmarks == 0 ? "No bookmarks exported"
                                      : "Exported " + counted(bookmarks, "bookmark", "bookmarks"),
                       body, {{"open-folder", "Open folder", [where] { open_folder(where); }}});
  }

  std::string target_;
  // The new file's path while it still needs deleting, else empty.
  std::string temporary_;
  // Open on the new file until the destructor, past the rename as well; -1 until Begin has made
  // it.
  int fd_ = -1;
  GSubprocess* child_ = nullptr;
};

// The dialog; it lives as long as its GTK dialog and goes with it.
class ExportDialog {
 public:
  // Keeps to one dialog for each window by bringing an open one forward. The bare new is not lost:
  // the constructor stores the pointer in the window's data, and OnDestroy deletes the object.
  static void ShowFor(GtkWindow* window) {
    if (auto* open = static_cast<ExportDialog*>(g_object_get_data(G_OBJECT(window), kDialogKey))) {
      gtk_window_present(GTK_WINDOW(open->dialog_));
      return;
    }
    new ExportDialog(window);
  }

 private:
  // Builds the widgets, fills the list from the dropped paths, then connects the dialog's signals
  // and shows it. Add and Update use list_, target_, remove_ and export_, so all four must be set
  // before the first path is added.
  explicit ExportDialog(GtkWindow* window) : window_(window) {
    std::string title = std::string("Export bookmarks — ") + gtk_window_get_title(window);
    dialog_ = gtk_dialog_new_with_buttons(title.c_str(), window,
                                          GtkDialogFlags(GTK_DIALOG_MODAL |
                                                         GTK_DIALOG_DESTROY_WITH_PARENT),
                                          "_Cancel", GTK_RESPONSE_CANCEL, "_Export", kExport,
                                          nullptr);
    g_object_set_data(G_OBJECT(window_), kDialogKey, this);
    gtk_window_set_position(GTK_WINDOW(dialog_), GTK_WIN_POS_CENTER_ON_PARENT);
    atk_object_set_description(gtk_widget_get_accessible(dialog_),
                               "Writes the bookmarks and favorites in the files and folders "
                               "listed, folders to any depth, into one bookmark file that every "
                               "web browser imports.");
    gtk_dialog_set_default_response(GTK_DIALOG(dialog_), kExport);
    GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dialog_));
    gtk_container_set_border_width(GTK_CONTAINER(area), 12);
    gtk_box_set_spacing(GTK_BOX(area), 6);

    GtkWidget* caption = gtk_label_new_with_mnemonic("_Files and folders to export:");
    gtk_label_set_xalign(GTK_LABEL(caption), 0);
    gtk_container_add(GTK_CONTAINER(area), caption);
    list_ = gtk_list_box_new();
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(list_), GTK_SELECTION_SINGLE);
    gtk_label_set_mnemonic_widget(GTK_LABEL(caption), list_);
    atk_object_set_name(gtk_widget_get_accessible(list_), "Files and folders to export");
    atk_object_set_description(gtk_widget_get_accessible(list_),
                               "The bookmarks and favorites in these go into the file. Delete "
                               "takes the selected one off the list.");
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    // There is no sideways scrolling, so long paths rely on the ellipsis that Add gives its
    // labels.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_IN);
    gtk_widget_set_size_request(scrolled, 420, 120);
    gtk_widget_set_can_focus(scrolled, FALSE);  // Tab goes straight to the list's entries
    gtk_widget_set_vexpand(scrolled, TRUE);
    gtk_container_add(GTK_CONTAINER(scrolled), list_);
    gtk_container_add(GTK_CONTAINER(area), scrolled);
    g_signal_connect(list_, "key-press-event", G_CALLBACK(OnListKey), this);
    g_signal_connect(list_, "row-selected", G_CALLBACK(OnSelected), this);

    GtkWidget* list_buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    // Where kept is not null, it points to the field that receives the new button: Update greys
    // out remove_, and add_folders_ takes the keyboard while the list is empty.
    struct Button {
      const char* label;
      const char* description;
      GCallback clicked;
      GtkWidget** kept;
    };
    const Button buttons[] = {
        {"_Add files…", "Chooses more files to export", G_CALLBACK(OnAddFiles), nullptr},
        {"Add f_olders…", "Chooses more folders to export", G_CALLBACK(OnAddFolders), &add_folders_},
        {"_Remove", "Takes the selected file or folder off the list", G_CALLBACK(OnRemove),
         &remove_},
    };
    for (const Button& b : buttons) {
      GtkWidget* button = gtk_button_new_with_mnemonic(b.label);
      atk_object_set_description(gtk_widget_get_accessible(button), b.description);
      g_signal_connect(button, "clicked", b.clicked, this);
      gtk_box_pack_start(GTK_BOX(list_buttons), button, FALSE, FALSE, 0);
      if (b.kept != nullptr) *b.kept = button;
    }
    gtk_container_add(GTK_CONTAINER(area), list_buttons);

    follow_ = gtk_check_button_new_with_mnemonic("Follow symbolic _links");
    atk_object_set_description(gtk_widget_get_accessible(follow_),
                               "Exports what links lead to; otherwise they are left out");
    gtk_container_add(GTK_CONTAINER(area), follow_);

    GtkWidget* save_row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GtkWidget* save_caption = gtk_label_new_with_mnemonic("_Save as:");
    target_ = gtk_entry_new();
    gtk_label_set_mnemonic_widget(GTK_LABEL(save_caption), target_);
    atk_object_set_name(gtk_widget_get_accessible(target_), "Save as");
    gtk_entry_set_activates_default(GTK_ENTRY(target_), TRUE);
    gtk_widget_set_hexpand(target_, TRUE);
    atk_object_set_description(gtk_widget_get_accessible(target_),
                               "The bookmark file to write; a file already there is replaced "
                               "once you agree");
    const std::string target = default_folder() + "/" + kDefaultName;
    // Filled before OnChanged is connected, since that handler runs Update, which needs export_,
    // still null at this point.
    gtk_entry_set_text(GTK_ENTRY(target_), Shown(target).c_str());
    g_signal_connect(target_, "changed", G_CALLBACK(OnChanged), this);
    GtkWidget* choose = gtk_button_new_with_mnemonic("C_hoose…");
    atk_object_set_name(gtk_widget_get_accessible(choose), "Choose where to save");
    atk_object_set_description(gtk_widget_get_accessible(choose),
                               "Chooses the folder and name of the bookmark file");
    g_signal_connect(choose, "clicked", G_CALLBACK(OnChooseTarget), this);
    gtk_box_pack_start(GTK_BOX(save_row), save_caption, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(save_row), target_, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(save_row), choose, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(area), save_row);

    export_ = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog_), kExport);
    atk_object_set_description(gtk_widget_get_accessible(export_),
                               "Writes the bookmark file; a notification says what it holds");
    for (const std::string& path : dropped_paths()) Add(path);
    // Needed when nothing was dropped: no Add has then run Update, and Export and Remove would
    // stay enabled over an empty list.
    Update();

    g_signal_connect(dialog_, "response", G_CALLBACK(OnResponse), this);
    g_signal_connect(dialog_, "destroy", G_CALLBACK(OnDestroy), this);
    gtk_widget_show_all(dialog_);
    // Return exports what this run dropped; with nothing listed, the way to add comes first.
    gtk_widget_grab_focus(gtk_widget_get_sensitive(export_) ? export_ : add_folders_);
  }

  // Reached through OnDestroy. The question and the choosers hold this object as callback data, so
  // their handlers are disconnected before it goes. For the choosers that also keeps OnChosen from
  // erasing from choosers_ during this loop. Clearing the window's data lets ShowFor build a new
  // dialog next time.
  ~ExportDialog() {
    if (ask_ != nullptr) g_signal_handlers_disconnect_by_data(ask_, this);
    for (GtkFileChooserNative* chooser : choosers_) {
      g_signal_handlers_disconnect_by_data(chooser, this);
      gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(chooser));
      g_object_unref(chooser);
    }
    g_object_set_data(G_OBJECT(window_), kDialogKey, nullptr);
  }

  // Reads the paths from the rows, which are the only store of them, in the order shown. The
  // strings are copied, so the result stays valid when rows are removed.
  std::vector<std::string> Listed() const {
    std::vector<std::string> paths;
    GList* rows = gtk_container_get_children(GTK_CONTAINER(list_));
    for (GList* row = rows; row != nullptr; row = row->next)
      paths.emplace_back(static_cast<const char*>(g_object_get_data(G_OBJECT(row->data), "path")));
    g_list_free(rows);
    return paths;
  }

  // A path already listed is dropped without a message. The comparison is of exact text, so /a/b
  // and /a/b/ count as two entries.
  void Add(const std::string& path) {
    for (const std::string& listed : Listed())
      if (listed == path) return;
    GtkWidget* label = gtk_label_new(Shown(path).c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    // Cut at the start, so that the end of a long path, with the file's name, stays readable; the
    // tooltip has the whole.
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_START);
    gtk_widget_set_tooltip_text(label, Shown(path).c_str());
    GtkWidget* row = gtk_list_box_row_new();
    atk_object_set_name(gtk_widget_get_accessible(row), Shown(path).c_str());
    // The row owns a copy of the path as it was given, which is what Listed returns; the label's
    // text is for display.
    g_object_set_data_full(G_OBJECT(row), "path", g_strdup(path.c_str()), g_free);
    gtk_container_add(GTK_CONTAINER(row), label);
    gtk_widget_show_all(row);
    gtk_container_add(GTK_CONTAINER(list_), row);
    Update();
  }

  // Serves both the Remove button and the Delete key, and does nothing without a selection. The
  // index is taken before the row is destroyed, because afterwards it is the index of the row that
  // followed.
  void RemoveSelected() {
    GtkListBoxRow* row = gtk_list_box_get_selected_row(GTK_LIST_BOX(list_));
    if (row == nullptr) return;
    const int index = gtk_list_box_row_get_index(row);
    gtk_widget_destroy(GTK_WIDGET(row));
    // The selection, and the keyboard with it, moves to the next entry, else the last.
    GtkListBoxRow* next = gtk_list_box_get_row_at_index(GTK_LIST_BOX(list_), index);
    // Of three rows, removing index 1 selects the old index 2, now at 1; removing index 2 finds
    // nothing there and falls back to 1.
    if (next == nullptr && index > 0) next = gtk_list_box_get_row_at_index(GTK_LIST_BOX(list_), index - 1);
    if (next != nullptr) {
      gtk_list_box_select_row(GTK_LIST_BOX(list_), next);
      gtk_widget_grab_focus(GTK_WIDGET(next));
    } else {
      // The list is empty, and Update is about to disable Remove, which may hold the keyboard
      // focus.
      gtk_widget_grab_focus(add_folders_);
    }
    Update();
  }

  // Must follow every change to the rows, the selection or the target's text. Export needs at
  // least one row and a target that is not empty; Remove needs a selected row.
  void Update() {
    const bool listed = gtk_list_box_get_row_at_index(GTK_LIST_BOX(list_), 0) != nullptr;
    const bool named = gtk_entry_get_text(GTK_ENTRY(target_))[0] != '\0';
    gtk_widget_set_sensitive(export_, listed && named);
    gtk_widget_set_sensitive(remove_, gtk_list_box_get_selected_row(GTK_LIST_BOX(list_)) != nullptr);
  }

  // The target as typed: "~/" is the home folder, and a name alone goes to the default folder.
  std::string Target() const {
    std::string typed = gtk_entry_get_text(GTK_ENTRY(target_));
    // Dropping just the tilde keeps the slash: "~/x.html" becomes the home folder plus "/x.html".
    // Further down, "sub/x.html" is not absolute either and so lands in the default folder's sub.
    if (typed.rfind("~/", 0) == 0) return home_folder() + typed.substr(1);
    if (!g_path_is_absolute(typed.c_str())) return default_folder() + "/" + typed;
    return typed;
  }

  // Opens one of the three choosers and returns at once; the answer comes to OnChosen. A save
  // chooser starts from the target as typed now, while the other two allow several choices.
  void Choose(GtkFileChooserAction action) {
    const char* title = action == GTK_FILE_CHOOSER_ACTION_SAVE          ? "Save bookmarks as"
                        : action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER ? "Add folders"
                                                                          : "Add files";
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        title, GTK_WINDOW(dialog_), action,
        action == GTK_FILE_CHOOSER_ACTION_SAVE ? "_Save" : "_Add", "_Cancel");
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_local_only(files, TRUE);
    if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
      const std::string target = Target();
      gchar* folder = g_path_get_dirname(target.c_str());
      gchar* name = g_path_get_basename(target.c_str());
      gtk_file_chooser_set_current_folder(files, folder);
      gtk_file_chooser_set_current_name(files, name);
      g_free(folder);
      g_free(name);
    } else {
      gtk_file_chooser_set_select_multiple(files, TRUE);
    }
    // The list holds the reference from gtk_file_chooser_native_new. It is given up in OnChosen,
    // or in the destructor if the dialog goes first.
    choosers_.push_back(chooser);
    g_signal_connect(chooser, "response", G_CALLBACK(OnChosen), this);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  }

  // Paths to add go through Add, which skips duplicates; a save path only fills the entry, whose
  // changed signal runs Update. Whatever the answer, the chooser leaves choosers_ before its
  // reference is dropped, or the destructor would use it again.
  static void OnChosen(GtkNativeDialog* chooser, gint response, gpointer data) {
    auto* self = static_cast<ExportDialog*>(data);
    if (response == GTK_RESPONSE_ACCEPT) {
      GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(chooser));
      const bool save = gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)) ==
                        GTK_FILE_CHOOSER_ACTION_SAVE;
      for (GSList* name = names; name != nullptr; name = name->next) {
        const char* path = static_cast<const char*>(name->data);
        if (save)
          gtk_entry_set_text(GTK_ENTRY(self->target_), Shown(path).c_str());
        else
          self->Add(path);
      }
      g_slist_free_full(names, g_free);
    }
    g_signal_handlers_disconnect_by_data(chooser, self);
    std::erase(self->choosers_, GTK_FILE_CHOOSER_NATIVE(chooser));
    g_object_unref(chooser);
  }

  // Says why nothing was exported; the dialog stays for another try.
  void Refuse(const std::string& why) {
    GtkWidget* told = gtk_message_dialog_new(
        GTK_WINDOW(dialog_), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "The bookmarks cannot be exported");
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(told), "%s", Shown(why).c_str());
    // The message destroys itself at any answer, and no field keeps a pointer to it.
    g_signal_connect(told, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(told);
  }

  // Asks before a file already there is replaced, and exports once the user agrees.
  void Export() {
    std::string target = Target();
    // A folder typed as the target gets the default name: /home/a/Documents becomes
    // /home/a/Documents/bookmarks.html. The folder check below then looks at /home/a/Documents.
    if (g_file_test(target.c_str(), G_FILE_TEST_IS_DIR)) target += std::string("/") + kDefaultName;
    gchar* folder = g_path_get_dirname(target.c_str());
    const std::string folder_name = folder;
    g_free(folder);
    if (!g_file_test(folder_name.c_str(), G_FILE_TEST_IS_DIR)) {
      Refuse("There is no folder " + folder_name + ".");
      return;
    }
    // Kept in a field because Begin may run much later, from the answer to the question below.
    target_path_ = target;
    if (!g_file_test(target.c_str(), G_FILE_TEST_EXISTS)) {
      Begin();
      return;
    }
    gchar* name = g_path_get_basename(target.c_str());
    ask_ = gtk_message_dialog_new(
        GTK_WINDOW(dialog_), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "“%s” already exists. Replace it?",
        Shown(name).c_str());
    g_free(name);
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(ask_), "%s", Shown(target).c_str());
    gtk_dialog_add_buttons(GTK_DIALOG(ask_), "_Cancel", GTK_RESPONSE_CANCEL, "_Replace",
                           GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(ask_), GTK_RESPONSE_ACCEPT);
    g_signal_connect(ask_, "response", G_CALLBACK(OnReplaceAnswered), this);
    gtk_widget_show(ask_);
  }

  // ask_ is cleared before Begin, since a successful Begin deletes this object and the destructor
  // would otherwise reach for the destroyed question. Nothing may use self after that call.
  static void OnReplaceAnswered(GtkDialog* ask, gint response, gpointer data) {
    auto* self = static_cast<ExportDialog*>(data);
    g_signal_handlers_disconnect_by_data(ask, self);
    self->ask_ = nullptr;
    gtk_widget_destroy(GTK_WIDGET(ask));
    if (response == GTK_RESPONSE_ACCEPT) self->Begin();
  }

  // Starts the export; the dialog goes once it is under way.
  void Begin() {
    std::string why;
    // On failure the dialog and its entries remain, so the user can change them and try again.
    if (!ExportRun::Start(Listed(), gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(follow_)),
                          target_path_, &why)) {
      Refuse("It could not be started: " + why);
      return;
    }
    gtk_widget_destroy(dialog_);  // and with it this
  }

  // Export leaves the dialog open until a run has started. Any other response, including the one
  // GTK sends when the dialog is closed or Escape is pressed, destroys it.
  static void OnResponse(GtkDialog* dialog, gint response, gpointer data) {
    if (response == kExport)
      static_cast<ExportDialog*>(data)->Export();
    else
      gtk_widget_destroy(GTK_WIDGET(dialog));
  }

  // The one place that deletes the object, so each way of closing needs only to destroy the
  // widget.
  static void OnDestroy(GtkWidget*, gpointer data) { delete static_cast<ExportDialog*>(data); }
  static void OnAddFiles(GtkButton*, gpointer self) {
    static_cast<ExportDialog*>(self)->Choose(GTK_FILE_CHOOSER_ACTION_OPEN);
  }
  static void OnAddFolders(GtkButton*, gpointer self) {
    static_cast<ExportDialog*>(self)->Choose(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
  }
  static void OnChooseTarget(GtkButton*, gpointer self) {
    static_cast<ExportDialog*>(self)->Choose(GTK_FILE_CHOOSER_ACTION_SAVE);
  }
  static void OnRemove(GtkButton*, gpointer self) { static_cast<ExportDialog*>(self)->RemoveSelected(); }
  static void OnChanged(GtkEditable*, gpointer self) { static_cast<ExportDialog*>(self)->Update(); }
  static void OnSelected(GtkListBox*, GtkListBoxRow*, gpointer self) {
    static_cast<ExportDialog*>(self)->Update();
  }
  // Key events that a focused row does not handle travel up to the list, which is why one handler
  // here is enough. TRUE stops the event; other keys get FALSE and keep their usual effect.
  static gboolean OnListKey(GtkWidget*, GdkEventKey* event, gpointer self) {
    if (event->keyval != GDK_KEY_Delete && event->keyval != GDK_KEY_KP_Delete) return FALSE;
    static_cast<ExportDialog*>(self)->RemoveSelected();
    return TRUE;
  }

  GtkWindow* window_;
  GtkWidget* dialog_ = nullptr;
  GtkWidget* list_ = nullptr;
  GtkWidget* add_folders_ = nullptr;
  GtkWidget* remove_ = nullptr;
  GtkWidget* follow_ = nullptr;
  GtkWidget* target_ = nullptr;
  GtkWidget* export_ = nullptr;
  GtkWidget* ask_ = nullptr;  // whether to replace the file there
  // Set by Export and read by Begin; it may differ from the entry's text, as the home folder or
  // default name may have been filled in.
  std::string target_path_;
  std::vector<GtkFileChooserNative*> choosers_;
};

// The desktop entry's action, on the display thread while the window's input lives.
gboolean ExportAsked(gpointer data) {
  // Takes over the heap copy that OfferExport made, so it is freed on return. The shared cell is
  // read only now: a null in it means there is no window input left to call.
  std::unique_ptr<std::shared_ptr<GtkWindowInput*>> alive(
      static_cast<std::shared_ptr<GtkWindowInput*>*>(data));
  if (GtkWindowInput* input = **alive) input->Export();
  return G_SOURCE_REMOVE;
}

// Disconnects itself first, so that hiding and showing the window again later does not open the
// dialog a second time.
void ExportOnMap(GtkWidget* window, gpointer input) {
  g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(ExportOnMap), input);
  static_cast<GtkWindowInput*>(input)->Export();
}

}  // namespace

void GtkWindowInput::Export() {
  if (!gtk_widget_get_mapped(GTK_WIDGET(window_))) {
    // Asked for before the window shows (a start for the desktop's action): the dialog
    // comes with the window. The input's end disconnects what waits for that.
    g_signal_handlers_disconnect_by_func(window_, reinterpret_cast<gpointer>(ExportOnMap), this);
    // Whatever was connected before has just been removed, so several requests before the window
    // shows still open one dialog. Connected to run late in the signal, when the window counts as
    // mapped and Export goes on to the dialog.
    g_signal_connect_after(window_, "map", G_CALLBACK(ExportOnMap), this);
    return;
  }
  gtk_window_present(window_);
  ExportDialog::ShowFor(window_);
}

void GtkWindowInput::OfferExport() {
  // The action captures the shared cell, not this, so it can still be called after the input has
  // gone. It only queues ExportAsked for GTK's main loop, which g_idle_add allows from any thread.
  provide_app_action(kExportAction, [alive = alive_] {
    g_idle_add(ExportAsked, new std::shared_ptr(alive));
  });
}

}  // namespace platform
