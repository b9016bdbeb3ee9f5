// MBorder: a frame around one layout view, with a label in its top edge.
#pragma once

#include <string>

#include "MView.h"
#include "View.h"

class MBorder : public MView, public BView {
 public:
  // `mode` picks the frame's look; `spacing` is the room between frame and child.
  MBorder(uint32 mode, uint32 spacing, const char* label, MView* kid);
  ~MBorder() override;

  uint32 Mode() const { return mode_; }
  uint32 Spacing() const { return spacing_; }
  const char* Label() const { return label_.c_str(); }

  void DescribeTo(platform::ViewSpec* desc) const override;

 private:
  uint32 mode_;
  uint32 spacing_;
  std::string label_;
};
