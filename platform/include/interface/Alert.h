// BAlert: a modal box with a text and up to three buttons, answered on the caller's thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "SupportDefs.h"

enum button_width {
  B_WIDTH_AS_USUAL = 0,
  B_WIDTH_FROM_WIDEST,
  B_WIDTH_FROM_LABEL,
};

enum alert_type {
  B_EMPTY_ALERT = 0,
  B_INFO_ALERT = 1,
  B_IDEA_ALERT,
  B_WARNING_ALERT,
  B_STOP_ALERT,
};

class BAlert {
 public:
  // A null title and an empty one are kept apart.
  BAlert(const char* title, const char* text, const char* button0, const char* button1 = nullptr,
         const char* button2 = nullptr, button_width width = B_WIDTH_AS_USUAL,
         alert_type type = B_INFO_ALERT);
  virtual ~BAlert();
  BAlert(const BAlert&) = delete;
  BAlert& operator=(const BAlert&) = delete;

  // Shows the alert, waits on the calling thread until a button is pressed, deletes the
  // alert and returns that button's index (from 0).
  int32 Go();

  const std::optional<std::string>& Title() const { return title_; }
  const std::string& Text() const { return text_; }
  int32 CountButtons() const { return static_cast<int32>(buttons_.size()); }
  const char* ButtonLabel(int32 index) const;
  alert_type Type() const { return type_; }

 private:
  std::optional<std::string> title_;
  std::string text_;
  std::vector<std::string> buttons_;
  button_width width_;
  alert_type type_;
};
