// VGroup: layout views stacked top to bottom.
#pragma once

#include "MGroup.h"

class VGroup : public MGroup {
 public:
  // Children, then a null pointer ending the list.
  template <typename... Kids>
  VGroup(minimax constraint, MView* kid, Kids... kids) : MGroup(B_VERTICAL, constraint) {
    AddKids(kid, kids...);
  }
  template <typename... Kids>
  explicit VGroup(MView* kid, Kids... kids) : MGroup(B_VERTICAL) {
    AddKids(kid, kids...);
  }
};
