// MStringView: a string view that takes part in the layout.
#pragma once

#include "MView.h"
#include "StringView.h"

class MStringView : public MView, public BStringView {
 public:
  explicit MStringView(const char* label, alignment align = B_ALIGN_LEFT,
                       minimax constraint = minimax());
  ~MStringView() override;

  void DescribeTo(platform::ViewSpec* desc) const override;
};
