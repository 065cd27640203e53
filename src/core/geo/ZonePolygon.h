// CDPoint, CDPoly: the zone areas drawn on the zone dialog's map of Japan, and the test of which area a click hits.
//
// Coordinates are those of the map picture (device-independent pixels, x to the right, y downwards). Containment is
// an even-odd ray cast: from the clicked point towards a far point in an odd direction (x + 99999999.9,
// y + 88888888.8), chosen so that the ray rarely runs through a vertex of pixel-aligned outlines, the edges crossed
// are counted. A click exactly on a vertex does not count the two edges that meet there.
#pragma once

#include <cstddef>
#include <vector>

struct CDPoint {
  double x = 0.0;  ///< picture x, pixels
  double y = 0.0;  ///< picture y, pixels
  double z = 0.0;  ///< unused by the zone map, 0
};

class CDPoly {
 public:
  /// Appends a vertex (the last vertex connects back to the first) and widens the bounding box to hold it.
  void Add(const CDPoint& vertex);
  /// Recomputes the bounding box from the vertices (the empty box when there are none).
  void UpdateBox();

  const std::vector<CDPoint>& vertices() const { return vertices_; }
  std::size_t size() const { return vertices_.size(); }
  /// Bounding box corners; the empty box is min (9e32, 9e32), max (-9e32, -9e32).
  const CDPoint& boxMin() const { return min_; }
  const CDPoint& boxMax() const { return max_; }

  /// True when the point (picture pixels) lies inside the polygon: false for fewer than 3 vertices or a point
  /// outside the bounding box; otherwise an odd number of edges crossed by the ray described above.
  bool Contains(double x, double y) const;

 private:
  std::vector<CDPoint> vertices_;
  CDPoint min_{9e32, 9e32, 0.0};
  CDPoint max_{-9e32, -9e32, 0.0};
};

/// True when segment p1-p2 and segment p3-p4 intersect within both (an intersection within 1e-5 pixels of a
/// segment's extent counts as within it). Parallel segments (slopes equal within 1e-6, of the same sign; or both
/// vertical) and segments that share an end point exactly do not intersect.
bool SegmentsIntersect(const CDPoint& p1, const CDPoint& p2, const CDPoint& p3, const CDPoint& p4);
