// MView: the layout side of a view, the size constraint it was built with.
#pragma once

#include "layout.h"

namespace platform {
struct ViewSpec;
}

class MView {
 public:
  MView() = default;
  explicit MView(const minimax& constraint) : ct_mpm(constraint), constrained_(true) {}
  virtual ~MView() = default;

  // Whether the view was given a constraint; without one it takes its contents' size.
  bool IsConstrained() const { return constrained_; }
  void SetConstraint(const minimax& constraint) {
    ct_mpm = constraint;
    constrained_ = true;
  }
  // Turns the constraint into the display's size hints.
  void DescribeConstraint(platform::ViewSpec* desc) const;

  minimax ct_mpm;

 private:
  bool constrained_ = false;
};
