// MBorder: a labelled frame holding one layout view.
#include "MBorder.h"

#include <cstdio>

#include "interface/Display.h"

MBorder::MBorder(uint32 mode, uint32 spacing, const char* label, MView* kid)
    : BView(label), mode_(mode), spacing_(spacing), label_(label ? label : "") {
  if (auto* view = dynamic_cast<BView*>(kid))
    AddChild(view);
  else if (kid != nullptr)
    std::fprintf(stderr, "MBorder: a child that is not a view is left out\n");
}

MBorder::~MBorder() = default;

void MBorder::DescribeTo(platform::ViewSpec* desc) const {
  desc->kind = platform::ViewSpec::Kind::kBorder;
  desc->text = label_;
  desc->spacing = static_cast<int32>(spacing_);
  DescribeConstraint(desc);
}
