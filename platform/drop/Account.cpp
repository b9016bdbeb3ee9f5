#include "drop/Account.h"

#include <algorithm>

#include "AppResources.h"
#include "Message.h"
#include "Window.h"
#include "drop/Facts.h"
#include "drop/Tally.h"
#include "drop/Undo.h"
#include "drop/Words.h"
#include "interface/InterfaceRegistry.h"

namespace platform::drop {

namespace {

// The application's supported types and the package's spelling of the favorite type; the
// endings its glob gives.
const Favorites& favorites() {
  static const Favorites known = [] {
    Favorites facts;
    if (const AppResources* resources = app_resources()) facts.types = resources->file_types;
    if (std::find(facts.types.begin(), facts.types.end(), kPackageFavoriteType) == facts.types.end())
      facts.types.emplace_back(kPackageFavoriteType);
    for (const char* ending : kFavoriteEndings) facts.endings.emplace_back(ending);
    return facts;
  }();
  return known;
}

// The window's thread alone touches it: drops are counted and undone there.
History& history() {
  static History drops;
  return drops;
}

Notice notice(Word word) { return Notice{std::move(word.summary), std::move(word.body), {}}; }

Notice undo(BMessage* message) {
  int32 id = 0;
  if (message->FindInt32("drop", &id) != B_OK) id = 0;
  return notice(undo_word(history().Undo(id)));
}

Notice nothing_pasted(BMessage* message) {
  std::vector<std::string> gone;
  const char* path = nullptr;
  for (int32 i = 0; message->FindString("gone", i, &path) == B_OK; ++i) gone.emplace_back(path);
  return notice(paste_word(gone));
}

}  // namespace

std::optional<Notice> window_message(BWindow* window, BMessage* message,
                                     const std::function<void()>& handle) {
  if (message->what == kUndoDrop) return undo(message);
  if (message->what == kNothingPasted) return nothing_pasted(message);
  if (message->what != B_SIMPLE_DATA || !message->HasField("refs")) {
    handle();
    return std::nullopt;
  }
  // A walk that ends the window (a fatal alert, a quit signal) unwinds past the word: its
  // alert or the program's end says enough.
  Tally tally(favorites());
  handle();
  tally.Finish();
  Notice said = notice(drop_word(tally));
  if (const int32 id = history().Add(&tally); id != 0) {
    // Chosen on the bus thread: the undo runs on the window's, after any walk there.
    said.actions.push_back({"undo", "Undo", [window, id] {
                              BMessage request(kUndoDrop);
                              request.AddInt32("drop", id);
                              post_to_listed_window(window, &request);
                            }});
  }
  return said;
}

std::optional<Notice> open_request(const std::function<void()>& handle) {
  Tally tally(favorites());
  handle();
  tally.Finish();
  Word word = open_word(tally, favorites().endings.front().c_str());
  if (word.summary.empty()) return std::nullopt;
  return notice(std::move(word));
}

}  // namespace platform::drop
