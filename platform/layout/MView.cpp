// MView: size constraints become the display's size hints.
#include "MView.h"

#include "interface/Display.h"

namespace {

platform::ViewSpec::Grow grow_for(float maximum) {
  // A practically unlimited bound lets the view take spare room; a natural one (-1) leaves it
  // to the contents; any other bound keeps the view at its size, as the display knows no
  // largest size.
  if (maximum >= M_GROWS) return platform::ViewSpec::Grow::kYes;
  if (maximum < 0) return platform::ViewSpec::Grow::kInherit;
  return platform::ViewSpec::Grow::kNo;
}

}  // namespace

void MView::DescribeConstraint(platform::ViewSpec* desc) const {
  if (!constrained_) return;
  if (ct_mpm.mini.x > 0) desc->min_width = static_cast<int32>(ct_mpm.mini.x);
  if (ct_mpm.mini.y > 0) desc->min_height = static_cast<int32>(ct_mpm.mini.y);
  desc->grow_h = grow_for(ct_mpm.maxi.x);
  desc->grow_v = grow_for(ct_mpm.maxi.y);
}
