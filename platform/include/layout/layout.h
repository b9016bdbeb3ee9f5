// The layout kit's size constraint: smallest and largest size of a view, and its weight.
#pragma once

#include "Point.h"

// Bounds at or above this may grow without limit; -1 leaves the view at its natural size.
constexpr int M_GROWS = 65536;

struct minimax {
  minimax(int minx = 0, int miny = 0, int maxx = 1000000, int maxy = 1000000, float prio = 1.0)
      : mini(minx, miny), maxi(maxx, maxy), weight(prio) {}
  BPoint mini;
  BPoint maxi;
  float weight;
};
