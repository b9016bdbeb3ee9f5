/*
 * Turns the counts of one drop into a summary and a body for a notification. The summary speaks of
 * conversions alone; the body is built left to right from the skipped files and then the failures,
 * with empty parts and their separators dropped. Failures arrive already grouped, and each group's
 * status is looked up in a fixed table of wordings. The code only reads the tally and keeps no
 * state between calls.
 */
#include "interface/DropWord.h"

#include "Errors.h"
#include "storage/DropTally.h"

namespace platform {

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
    {B_BUSY, "the file is busy"},
    {B_ERROR, "its contents could not be read as a favorite"},
};

std::string reason_words(status_t status) {
  for (const Reason& reason : kReasons) {
    if (reason.status == status) return reason.words;
  }
  // A status missing from the table still gets a reason, with its status_text in brackets.
  return "an unexpected error (" + status_text(status) + ")";
}

// "1 favorite", "2 favorites"; `one` and `many` differ in more than an s.
std::string counted(int32 count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Puts the separator only between two non-empty parts, so callers can pass a part that came out
// empty.
void join(std::string* text, const std::string& part, const char* separator) {
  if (part.empty()) return;
  if (!text->empty()) *text += separator;
  *text += part;
}

}  // namespace

DropWord drop_word(const DropTally& tally) {
  using Outcome = DropTally::Outcome;
  DropWord word;
  const int32 converted = tally.Count(Outcome::converted);
  // Answered first, or an empty drop would be reported as "No favorites converted".
  if (tally.Files() == 0) {
    word.summary = "Nothing to convert";
    word.body = "The drop held no files";
    return word;
  }
  word.summary = converted > 0 ? "Converted " + counted(converted, "favorite", "favorites")
                               : "No favorites converted";

  std::string others;
  if (int32 count = tally.Count(Outcome::bookmark); count > 0)
    join(&others, counted(count, "was already a bookmark", "were already bookmarks"), ", ");
  if (int32 count = tally.Count(Outcome::not_favorite); count > 0)
    join(&others, counted(count, "was not a favorite", "were not favorites"), ", ");
  join(&word.body, others, "; ");

  if (int32 failed = tally.Count(Outcome::failed); failed > 0) {
    std::string reasons;
    for (const DropTally::Failure& failure : tally.Failures()) {
      std::string which = failure.first;
      // The count includes the file named: a group of 3 led by "a" reads "a and 2 others".
      if (failure.files > 1) which += " and " + counted(failure.files - 1, "other", "others");
      join(&reasons, reason_words(failure.reason) + " (" + which + ")", "; ");
    }
    join(&word.body, std::to_string(failed) + " could not be converted: " + reasons, "; ");
  }
  return word;
}

}  // namespace platform
