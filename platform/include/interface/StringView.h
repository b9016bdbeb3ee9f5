// BStringView: a line of text that the user cannot edit.
#pragma once

#include <mutex>
#include <string>

#include "View.h"

class BStringView : public BView {
 public:
  BStringView(const char* name, const char* text, alignment align = B_ALIGN_LEFT);
  ~BStringView() override;

  void SetText(const char* text);
  // The text; stays valid until the next SetText.
  const char* Text() const;
  // A copy, safe to take from another thread while the window's thread sets the text.
  std::string TextCopy() const;
  void SetAlignment(alignment align);
  alignment Alignment() const { return align_; }

  void DescribeTo(platform::ViewSpec* desc) const override;

 private:
  mutable std::mutex mutex_;  // the scripting side reads the text from its own thread
  std::string text_;
  alignment align_;
};
