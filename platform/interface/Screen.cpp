// BScreen over the display's list of monitors, read once per object.
#include "Screen.h"

#include "Errors.h"
#include "interface/Display.h"

BScreen::BScreen(screen_id id)
    : screens_(platform::Display::Get().Screens()), index_(id.id) {}

bool BScreen::IsValid() const {
  return index_ >= 0 && static_cast<size_t>(index_) < screens_.size();
}

status_t BScreen::SetToNext() {
  if (!IsValid() || static_cast<size_t>(index_) + 1 >= screens_.size()) return B_ERROR;
  ++index_;
  return B_OK;
}

BRect BScreen::Frame() const {
  return IsValid() ? screens_[static_cast<size_t>(index_)] : BRect();
}
