#include "drop/Words.h"

#include "Errors.h"
#include "drop/Tally.h"
#include "support/DisplayName.h"

namespace platform::drop {

namespace {

// Why a conversion failed, by the status its step gave.
struct Reason {
  status_t status;
  const char* words;
};
constexpr Reason kReasons[] = {
    {B_UNSUPPORTED, "the drive keeps no file attributes, as FAT drives do"},
    {B_PERMISSION_DENIED, "the file is read-only"},
    {B_READ_ONLY_DEVICE, "the drive is read-only"},
    {B_DEVICE_FULL, "the drive has no room for the attributes, or the address is too long"},
    {B_IO_ERROR, "the drive reported an input/output error"},
    {B_ENTRY_NOT_FOUND, "the file was moved or removed during the drop"},
    // The storage kit reports a file that changed under its read so, as the record does.
    {B_BUSY, "the file changed while it was converted"},
    {B_ERROR, "its contents could not be read as a favorite"},
};

std::string reason_words(status_t status) {
  for (const Reason& reason : kReasons) {
    if (reason.status == status) return reason.words;
  }
  return "an unexpected error (" + status_text(status) + ")";
}

// Why an undo left a file as it was.
constexpr const char* kLeftWords[] = {
    "changed since the drop",
    "converted by another drop",
    "moved or removed since the drop",
    "could not be restored",
};

// "1 favorite", "2 favorites"; `one` and `many` differ in more than an s.
std::string counted(int32 count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "News.url", "News.url and 2 others".
// A file's name as the user reads it: valid UTF-8 for the notification and the screen reader.
std::string named(const std::string& first, size_t files) {
  if (files <= 1) return display_name(first);
  return display_name(first) + " and " + counted(static_cast<int32>(files - 1), "other", "others");
}

void join(std::string* text, const std::string& part, const char* separator) {
  if (part.empty()) return;
  if (!text->empty()) *text += separator;
  *text += part;
}

std::string leaf_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

Word drop_word(const Tally& tally) {
  Word word;
  // Beside the files a record looked at, the entries the walk met and went past.
  struct Other {
    Outcome outcome;
    const char* one;
    const char* many;
  };
  static constexpr Other kOthers[] = {
      {Outcome::bookmark, "was already a bookmark", "were already bookmarks"},
      {Outcome::not_favorite, "was not a favorite", "were not favorites"},
      {Outcome::link_skipped, "link skipped", "links skipped"},
      {Outcome::link_nowhere, "link led nowhere", "links led nowhere"},
      {Outcome::special, "was neither a file nor a folder", "were neither files nor folders"},
  };
  std::string others;
  int32 kinds = 0;
  for (const Other& other : kOthers) {
    int32 count = tally.Count(other.outcome);
    // A file without a type is no favorite either, whatever its name missed.
    if (other.outcome == Outcome::not_favorite) count += tally.Count(Outcome::unnamed);
    if (count == 0) continue;
    join(&others, counted(count, other.one, other.many), ", ");
    ++kinds;
  }
  const int32 converted = tally.Count(Outcome::converted);
  const int32 failed = tally.Count(Outcome::failed);
  if (converted == 0 && failed == 0 && kinds == 0) {
    word.summary = "Nothing to convert";
    word.body = "The drop held no files";
    return word;
  }
  if (converted == 0 && failed == 0 && kinds == 1 && tally.Files() == 0) {
    word.summary = others;  // "1 link skipped": the whole story
    return word;
  }
  word.summary = converted > 0 ? "Converted " + counted(converted, "favorite", "favorites")
                               : "No favorites converted";
  join(&word.body, others, "; ");

  if (failed > 0) {
    std::string reasons;
    for (const Failure& failure : tally.Failures())
      join(&reasons, reason_words(failure.reason) + " (" + named(failure.first, failure.files) + ")",
           "; ");
    join(&word.body, std::to_string(failed) + " could not be converted: " + reasons, "; ");
  }
  return word;
}

Word paste_word(const std::vector<std::string>& gone) {
  Word word{"Nothing to paste: the clipboard holds no files", ""};
  if (!gone.empty())
    word.body = named(leaf_of(gone.front()), gone.size()) +
                (gone.size() == 1 ? " no longer exists" : " no longer exist");
  return word;
}

Word open_word(const Tally& tally, const char* ending) {
  Word word;
  const int32 refused = tally.Count(Outcome::unnamed);
  if (refused == 0) return word;
  word.summary = "Not converted: " + named(tally.FirstUnnamed(), static_cast<size_t>(refused)) +
                 (refused == 1 ? " does not end in " : " do not end in ") + ending;
  return word;
}

Word undo_word(const UndoResult& result) {
  Word word;
  if (!result.found) {
    word.summary = "Nothing to undo";
    word.body = "No drop of this session is left to undo";
    return word;
  }
  word.summary = result.restored > 0
                     ? "Restored " + counted(result.restored, "favorite", "favorites")
                     : "No favorites restored";
  std::string left;
  int32 unnamed = 0;  // no longer where the drop found them, under any name
  for (const LeftFile& file : result.left) {
    if (file.name.empty()) {
      ++unnamed;
      continue;
    }
    join(&left, display_name(file.name) + " (" + kLeftWords[static_cast<int>(file.why)] + ")", "; ");
  }
  if (unnamed > 0)
    join(&left, counted(unnamed, "file", "files") + " " +
                    kLeftWords[static_cast<int>(LeftBecause::gone)],
         "; ");
  if (!left.empty()) word.body = "Left as they are: " + left;
  return word;
}

}  // namespace platform::drop
