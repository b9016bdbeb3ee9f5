// HGroup: layout views side by side, left to right.
#pragma once

#include "MGroup.h"

class HGroup : public MGroup {
 public:
  // Children, then a null pointer ending the list.
  template <typename... Kids>
  HGroup(minimax constraint, MView* kid, Kids... kids) : MGroup(B_HORIZONTAL, constraint) {
    AddKids(kid, kids...);
  }
  template <typename... Kids>
  explicit HGroup(MView* kid, Kids... kids) : MGroup(B_HORIZONTAL) {
    AddKids(kid, kids...);
  }
};
