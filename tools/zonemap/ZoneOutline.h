// ZoneOutline: one simple ring per zone that covers the zone's land on a raster of the map picture, for the zone
// dialog's click test.
//
// Each zone's area is its land plus the sea nearer to it than to any other zone's land, up to a reach; pieces of a
// zone (islands) are joined by narrow corridors over the sea, enclosed sea is filled, and enclosed land of another
// zone is cut free with a slit, so that the outline is a single ring. The ring follows pixel edges and is then
// thinned (Douglas–Peucker) as far as it stays simple and still separates the zone's land from everything else.
// Plain C++, no Qt.
#pragma once

#include <string>
#include <vector>

#include "ZoneMapLayout.h"

namespace zonemap {

/// A raster of the picture, one cell per pixel: 0 sea, 1..19 land of that zone, kBarrier where no ring may reach
/// (the inset boxes, for the rings of the main map).
struct LabelGrid {
  static constexpr int kBarrier = -1;
  int width = 0;
  int height = 0;
  std::vector<int> cells;

  LabelGrid(int w, int h) : width(w), height(h), cells(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0) {}
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  int At(int x, int y) const { return cells[Index(x, y)]; }
  void Set(int x, int y, int value) { cells[Index(x, y)] = value; }
  std::size_t Index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
  }
};

using Ring = std::vector<PicturePoint>;

struct ZoneRing {
  int zone = 0;
  Ring ring;              ///< picture pixels, y downwards; empty when the zone has no land on the grid
  double tolerance = 0;   ///< the thinning tolerance that was kept, pixels
  std::string problem;    ///< empty when the ring is simple and separates the zone's land from all else
};

/// Rings of zones 1..maxZone from the grid; seaReach is how far (pixels) a zone's area reaches into the sea.
std::vector<ZoneRing> BuildZoneRings(const LabelGrid& grid, int maxZone, int seaReach);

/// Even-odd test of a point against a ring.
bool RingContains(const Ring& ring, const PicturePoint& p);

/// True when no two edges of the ring touch or cross, except neighbours at their shared vertex.
bool RingIsSimple(const Ring& ring);

}  // namespace zonemap
