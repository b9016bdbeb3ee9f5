// MView: size constraints become the display's size hints.
#include "MView.h"

#include "interface/Display.h"

namespace {

platform::ViewSpec::Grow grow_for(float maximum) {
  // Only a bound that is practically unlimited lets the view take spare room; a natural
  // (-1) or finite bound keeps it at its size, as the display has no largest size.
  return maximum >= M_GROWS ? platform::ViewSpec::Grow::kYes : platform::ViewSpec::Grow::kNo;
}

}  // namespace

void MView::DescribeConstraint(platform::ViewSpec* spec) const {
  if (!constrained_) return;
  if (ct_mpm.mini.x > 0) spec->min_width = static_cast<int32>(ct_mpm.mini.x);
  if (ct_mpm.mini.y > 0) spec->min_height = static_cast<int32>(ct_mpm.mini.y);
  spec->grow_h = grow_for(ct_mpm.maxi.x);
  spec->grow_v = grow_for(ct_mpm.maxi.y);
}
