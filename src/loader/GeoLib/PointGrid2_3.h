// GeoLib PointGrid2_3: the uniform 3D grid of a vertex pool, which decides which pooled vertices a new vertex may
// merge with (those listed in its home cell).
//
// The grid has n³ cells over a box. A point is listed in its home cell and in every cell within `margin` of it;
// a point outside the box is clamped into the border cells. Too many points outside the box, or more than
// `maxPerCell` points per cell on average, rebuild the grid: n doubles until the average is at most 50, the box
// is set from the points' bounds, and every point is listed again.
//
// The cell lists are not stored. Because a rebuild lists every point again in pool order and later points are
// appended, the list of a cell is always "the pooled points, in pool order, whose cells include this one" — a
// pure function of the point and the grid's current parameters, which Covers() evaluates. The pool finds the
// candidates near a point through its own hash (PointPool2_3.cpp) and keeps those the home cell lists, which
// gives exactly the vertex a scan of the cell list would give, without scanning hundreds of points per cell on
// flat surfaces (where most of the n³ cells stay empty).
#pragma once

#include <array>
#include <cstdint>

#include "GeoLib/Point.h"

namespace GeoLib {

using CellIndex = std::array<std::int32_t, 3>;

class PointGrid2_3 {
 public:
  PointGrid2_3();

  /// The home cell: per axis truncate((coordinate − origin) / cellSize), clamped to 0 … n − 1 (NaN gives 0).
  CellIndex HomeCell(const Point_3T& p) const;

  /// Whether the list of `cell` holds point p (p finite and entered): the cell is p's home cell or lies within
  /// `margin` of p.
  bool Covers(const Point_3T& p, const CellIndex& cell) const;

  /// Lists a finite point; may rebuild the grid.
  void Enter(const Point_3T& p);

  std::int32_t CellsPerAxis() const { return n_; }
  const Point_3T& Origin() const { return origin_; }
  const Point_3T& CellSize() const { return cellSize_; }
  double Margin() const { return margin_; }
  std::int64_t EnteredCount() const { return entered_; }
  std::int64_t RebuildCount() const { return rebuilds_; }

  static constexpr std::int32_t kMaxOutside = 10;
  static constexpr std::int64_t kMaxPerCell = 50;

 private:
  std::int32_t AxisIndex(double coordinate, int axis) const;
  bool Outside(const Point_3T& p) const;
  void Rebuild();

  std::int32_t n_ = 4;
  Point_3T origin_{-1, -1, -1};
  Point_3T cellSize_{0.5, 0.5, 0.5};
  Point_3T boundsMin_;
  Point_3T boundsMax_;
  bool boundsEmpty_ = true;
  double margin_ = 2e-6;
  std::int64_t entered_ = 0;
  std::int64_t outside_ = 0;
  std::int64_t rebuilds_ = 0;
};

}  // namespace GeoLib
