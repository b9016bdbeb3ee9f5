// A rectangle given by its edges, inclusive, as on the platform.
#pragma once

#include "Point.h"

struct BRect {
  float left = 0;
  float top = 0;
  float right = -1;
  float bottom = -1;
  constexpr BRect() = default;
  constexpr BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
  constexpr BPoint LeftTop() const { return BPoint(left, top); }
  constexpr float Width() const { return right - left; }
  constexpr float Height() const { return bottom - top; }
  constexpr bool IsValid() const { return left <= right && top <= bottom; }
  void OffsetTo(BPoint p) {
    right += p.x - left;
    bottom += p.y - top;
    left = p.x;
    top = p.y;
  }
  // True when the two share at least one point.
  constexpr bool Intersects(const BRect& other) const {
    return IsValid() && other.IsValid() && left <= other.right && other.left <= right &&
           top <= other.bottom && other.top <= bottom;
  }
  // The part the two share; not valid when they share none.
  constexpr BRect operator&(const BRect& other) const {
    return BRect(left > other.left ? left : other.left, top > other.top ? top : other.top,
                 right < other.right ? right : other.right,
                 bottom < other.bottom ? bottom : other.bottom);
  }
  constexpr bool operator==(const BRect&) const = default;
};
