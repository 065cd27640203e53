// Delaunay triangulation of points in the plane (sweep-hull construction with edge flips): points are inserted in
// order of their distance from a seed triangle's circumcentre, each one joined to the visible part of the convex hull,
// and every new edge is flipped until the Delaunay condition holds.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace scene3d {

struct Point2 {
  double x = 0;
  double y = 0;
};

/// The triangles over the points, each as three indices into points in counter-clockwise order (x east, y north).
/// Points equal to an earlier one, and points that are not finite, are left out; fewer than three points, or all on
/// one line, give no triangle.
std::vector<std::array<std::uint32_t, 3>> Triangulate(const std::vector<Point2>& points);

}  // namespace scene3d
