#include "geo/ZonePolygon.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kEndTolerance = 1e-5;    // pixels: an intersection this close to a segment's end is on it
constexpr double kSlopeTolerance = 1e-6;  // slopes closer than this count as parallel
constexpr double kFarDx = 99999999.9;     // the ray's direction, deliberately not a simple ratio
constexpr double kFarDy = 88888888.8;

bool SamePoint(const CDPoint& a, const CDPoint& b) { return a.x == b.x && a.y == b.y; }

// The extent of segment a-b, widened by the end tolerance, holds point (x, y).
bool WithinSegmentExtent(const CDPoint& a, const CDPoint& b, double x, double y) {
  return x >= std::min(a.x, b.x) - kEndTolerance && x <= std::max(a.x, b.x) + kEndTolerance &&
         y >= std::min(a.y, b.y) - kEndTolerance && y <= std::max(a.y, b.y) + kEndTolerance;
}

int SignOf(double v) { return (v > 0.0) - (v < 0.0); }

}  // namespace

void CDPoly::Add(const CDPoint& vertex) {
  vertices_.push_back(vertex);
  min_.x = std::min(min_.x, vertex.x);
  min_.y = std::min(min_.y, vertex.y);
  max_.x = std::max(max_.x, vertex.x);
  max_.y = std::max(max_.y, vertex.y);
}

void CDPoly::UpdateBox() {
  min_ = CDPoint{9e32, 9e32, 0.0};
  max_ = CDPoint{-9e32, -9e32, 0.0};
  for (const CDPoint& v : vertices_) {
    min_.x = std::min(min_.x, v.x);
    min_.y = std::min(min_.y, v.y);
    max_.x = std::max(max_.x, v.x);
    max_.y = std::max(max_.y, v.y);
  }
}

bool CDPoly::Contains(double x, double y) const {
  if (vertices_.size() < 3) return false;
  // Bounding box first: it rejects most polygons of the map without looking at their edges.
  if (x < min_.x || y < min_.y || x > max_.x || y > max_.y) return false;
  const CDPoint from{x, y, 0.0};
  const CDPoint far{x + kFarDx, y + kFarDy, 0.0};
  std::size_t crossings = 0;
  for (std::size_t i = 0; i < vertices_.size(); ++i) {
    const CDPoint& a = vertices_[i];
    const CDPoint& b = vertices_[(i + 1) % vertices_.size()];
    if (SegmentsIntersect(from, far, a, b)) ++crossings;
  }
  return crossings % 2 == 1;
}

bool SegmentsIntersect(const CDPoint& p1, const CDPoint& p2, const CDPoint& p3, const CDPoint& p4) {
  // Segments that share an end point touch there; for the ray cast this means the click is on a vertex, and the two
  // edges meeting at it must not decide the answer.
  if (SamePoint(p1, p3) || SamePoint(p1, p4) || SamePoint(p2, p3) || SamePoint(p2, p4)) return false;

  const double dx1 = p2.x - p1.x;
  const double dy1 = p2.y - p1.y;
  const double dx2 = p4.x - p3.x;
  const double dy2 = p4.y - p3.y;
  if (dx1 == 0.0 && dx2 == 0.0) return false;  // both vertical
  if (dx1 != 0.0 && dx2 != 0.0) {
    const double m1 = dy1 / dx1;
    const double m2 = dy2 / dx2;
    if (std::fabs(std::fabs(m1) - std::fabs(m2)) < kSlopeTolerance && SignOf(m1) == SignOf(m2)) return false;
  }
  // Cross product of the directions; zero is left only for a zero-length segment, which crosses nothing.
  const double denom = dx2 * dy1 - dy2 * dx1;
  if (denom == 0.0) return false;

  // p1 + t d1 = p3 + u d2; the point is taken on p3-p4, the short edge, where it is computed most accurately.
  const double wx = p1.x - p3.x;
  const double wy = p1.y - p3.y;
  const double u = (wx * dy1 - wy * dx1) / denom;
  const double ix = p3.x + u * dx2;
  const double iy = p3.y + u * dy2;
  return WithinSegmentExtent(p1, p2, ix, iy) && WithinSegmentExtent(p3, p4, ix, iy);
}
