// BScreen: one monitor of the display, the main one unless asked for another.
#pragma once

#include <vector>

#include "Rect.h"
#include "SupportDefs.h"

struct screen_id {
  int32 id;
};

constexpr screen_id B_MAIN_SCREEN_ID = {0};

class BScreen {
 public:
  explicit BScreen(screen_id id = B_MAIN_SCREEN_ID);

  bool IsValid() const;
  // Moves on to the next monitor; B_ERROR after the last, the screen staying as it was.
  status_t SetToNext();
  screen_id ID() const { return {index_}; }
  // The monitor's frame in screen coordinates; an invalid rectangle when there is none.
  BRect Frame() const;

 private:
  std::vector<BRect> screens_;
  int32 index_;
};
