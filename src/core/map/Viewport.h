// The map's viewport: zoom, display scale and centre, the window it is drawn into, the conversions between
// longitude/latitude and window pixels, the tiles that cover the window, and the wheel zoom.
#pragma once

#include <array>
#include <vector>

#include "map/TileMath.h"

namespace map {

struct WindowRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

/// One tile of the window: its tile column and row and the window pixel of its top-left corner (edge: TileEdge()).
struct TileCell {
  int x = 0;
  int y = 0;
  int left = 0;
  int top = 0;
};

class CViewport {
 public:
  static constexpr int kMinZoom = 5;
  static constexpr int kMaxZoom = 18;
  /// The fine steps of the display scale between two zoom levels.
  static constexpr std::array<double, 8> kScaleSteps{0.75, 0.82, 0.91, 1.0, 1.1, 1.22, 1.35, 1.5};

  int zoom = 6;
  double scale = 1.0;
  double centreLon = 137.0;  ///< degrees
  double centreLat = 36.0;   ///< degrees
  WindowRect window;         ///< client area of the map, as last drawn

  /// The drawn tile edge: int(256 * scale + 0.5) pixels.
  int TileEdge() const { return static_cast<int>(kTileSize * scale + 0.5); }
  /// The window's centre pixel (integer midpoint).
  int MidX() const { return (window.left + window.right) / 2; }
  int MidY() const { return (window.top + window.bottom) / 2; }

  /// Window pixel of a point: int((tx - cx) * edge + 0.5) + mx, likewise for y.
  void LonLatToPixel(double lon, double lat, int& x, int& y) const;
  /// Longitude/latitude under a window pixel.
  LonLat PixelToLonLat(double x, double y) const;
  /// Window pixel of fractional tile coordinates at the current zoom (the same rounding as LonLatToPixel).
  void TileToPixel(double tx, double ty, int& x, int& y) const;

  /// The tiles covering the window, nearest to the centre cell first: (cols + 1) x (rows + 1) cells around the
  /// centre's tile with cols = width / edge + 2 and rows = height / edge + 2. Cells outside the tile grid are
  /// included; callers skip them.
  std::vector<TileCell> CoveringTiles() const;
  /// The same into a caller's vector (kept between paints to avoid allocations).
  void CoveringTiles(std::vector<TileCell>& out) const;

  /// Moves the centre so that the point (lon, lat) lies under window pixel (x, y).
  void PlacePointAt(double lon, double lat, double x, double y);

  /// One wheel step around window pixel (x, y): the scale moves one step up (forward) or down, crossing into the
  /// next zoom level past the ends (1.5 up to zoom + 1 at 0.82; 0.82 down to zoom - 1 at 1.5) and staying put at
  /// the zoom limits; the point under the pixel stays there. A scale that is not a step counts as 1.0. True when
  /// zoom or scale changed.
  bool ZoomByWheel(bool forward, int x, int y);
};

}  // namespace map
