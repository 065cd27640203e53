/*
 * Keeps a grid of n_ cells along each axis fitted to the points entered so far, and maps
 * coordinates to cells. Enter widens the bounds and counts points; when too many lie outside the
 * box or the average load per cell grows too high, Rebuild refits the box from those bounds.
 */
#include "GeoLib/PointGrid2_3.h"

#include <cmath>

namespace GeoLib {
namespace {

double& Axis(Point_3T& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }
double Axis(const Point_3T& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

}  // namespace

PointGrid2_3::PointGrid2_3() = default;

std::int32_t PointGrid2_3::AxisIndex(double coordinate, int axis) const {
  const double q = (coordinate - Axis(origin_, axis)) / Axis(cellSize_, axis);
  // The range is checked before the cast, which is undefined for values the integer cannot hold.
  // With origin 0, cell size 10 and four cells, 25 gives 2, -5 gives 0 and 40 gives 3.
  if (!(q >= 0.0)) return 0;  // negative or NaN
  if (q >= static_cast<double>(n_)) return n_ - 1;
  return static_cast<std::int32_t>(q);
}

CellIndex PointGrid2_3::HomeCell(const Point_3T& p) const {
  return {AxisIndex(p.x, 0), AxisIndex(p.y, 1), AxisIndex(p.z, 2)};
}

// Near a cell border the margin makes a point belong to several cells: with origin 0, cells of 10
// and margin 1, 19.5 covers 1 and 2.
bool PointGrid2_3::Covers(const Point_3T& p, const CellIndex& cell) const {
  for (int axis = 0; axis < 3; ++axis) {
    const double c = Axis(p, axis);
    const auto target = cell[static_cast<std::size_t>(axis)];
    if (target < AxisIndex(c - margin_, axis) || target > AxisIndex(c + margin_, axis)) return false;
  }
  return true;
}

bool PointGrid2_3::Outside(const Point_3T& p) const {
  for (int axis = 0; axis < 3; ++axis) {
    const double c = Axis(p, axis);
    const double lo = Axis(origin_, axis);
    const double hi = lo + Axis(cellSize_, axis) * n_;
    if (c < lo || c > hi) return true;
  }
  return false;
}

void PointGrid2_3::Enter(const Point_3T& p) {
  if (boundsEmpty_) {
    boundsMin_ = boundsMax_ = p;
    boundsEmpty_ = false;
  } else {
    for (int axis = 0; axis < 3; ++axis) {
      const double c = Axis(p, axis);
      if (c < Axis(boundsMin_, axis)) Axis(boundsMin_, axis) = c;
      if (c > Axis(boundsMax_, axis)) Axis(boundsMax_, axis) = c;
    }
  }
  ++entered_;
  if (Outside(p)) ++outside_;
  const std::int64_t cells = static_cast<std::int64_t>(n_) * n_ * n_;
  if (outside_ > kMaxOutside || entered_ / cells > kMaxPerCell) Rebuild();
}

void PointGrid2_3::Rebuild() {
  ++rebuilds_;
  while (entered_ / (static_cast<std::int64_t>(n_) * n_ * n_) > kMaxPerCell) n_ *= 2;
  // The box is the points' bounds with an eighth of their extent added on each side (one unit for a flat axis),
  // so that a surface growing outward rebuilds only every few rows.
  for (int axis = 0; axis < 3; ++axis) {
    const double lo = Axis(boundsMin_, axis);
    const double hi = Axis(boundsMax_, axis);
    const double size = hi - lo;
    // Bounds of 0 to 80 give a pad of 10 and a box from -10 to 90. The pad of a flat axis keeps
    // its cell size, by which AxisIndex divides, above zero.
    const double pad = size > 0.0 && std::isfinite(size) ? size / 8.0 : 1.0;
    Axis(origin_, axis) = lo - pad;
    Axis(cellSize_, axis) = (size + 2.0 * pad) / n_;
  }
  outside_ = 0;
}

}  // namespace GeoLib
