// GeoLib points: a 3D point and its plan part.
#pragma once

namespace GeoLib {

struct Point_3T {
  double x = 0;
  double y = 0;
  double z = 0;
};

static_assert(sizeof(Point_3T) == 24, "a point is three packed doubles, as in the file");

struct Point_2T {
  double x = 0;
  double y = 0;
};

inline Point_2T Plan(const Point_3T& p) { return {p.x, p.y}; }

/// An axis-aligned plan box; empty (min above max) until a point grows it.
struct Box2 {
  Point_2T min{1.7976931348623157e308, 1.7976931348623157e308};
  Point_2T max{-1.7976931348623157e308, -1.7976931348623157e308};

  bool Empty() const { return min.x > max.x; }
  void Grow(const Point_2T& p) {
    if (p.x < min.x) min.x = p.x;
    if (p.y < min.y) min.y = p.y;
    if (p.x > max.x) max.x = p.x;
    if (p.y > max.y) max.y = p.y;
  }
  void Grow(const Box2& b) {
    Grow(b.min);
    Grow(b.max);
  }
};

}  // namespace GeoLib
