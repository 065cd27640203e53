/*
 * Converts between map positions and window pixels by measuring, in tiles, how far a point lies
 * from the centre and multiplying by the drawn tile edge. Results follow from the public zoom,
 * scale, centre and window at the time of the call, so these must be set first. The wheel zoom
 * changes zoom and scale, then moves the centre through PlacePointAt so that the point under the
 * cursor keeps its pixel.
 */
#include "map/Viewport.h"

#include <algorithm>
#include <cmath>

namespace map {

namespace {
/// A pixel offset as int; far-off points (and non-numbers) are pinned well outside any window.
int PixelOffset(double d) {
  // Written as a negated comparison so that NaN, for which the comparison is false, is caught too;
  // converting NaN or an out-of-range double to int is undefined.
  if (!(d > -1e9)) return -1000000000;
  if (d > 1e9) return 1000000000;
  return static_cast<int>(d);
}
}  // namespace

void CViewport::LonLatToPixel(double lon, double lat, int& x, int& y) const {
  const TileXY c = LonLatToTile(zoom, centreLon, centreLat);
  const TileXY t = LonLatToTile(zoom, lon, lat);
  const int edge = TileEdge();
  x = PixelOffset((t.x - c.x) * edge + 0.5) + MidX();
  y = PixelOffset((t.y - c.y) * edge + 0.5) + MidY();
}

void CViewport::TileToPixel(double tx, double ty, int& x, int& y) const {
  const TileXY c = LonLatToTile(zoom, centreLon, centreLat);
  const int edge = TileEdge();
  x = PixelOffset((tx - c.x) * edge + 0.5) + MidX();
  y = PixelOffset((ty - c.y) * edge + 0.5) + MidY();
}

LonLat CViewport::PixelToLonLat(double x, double y) const {
  const TileXY c = LonLatToTile(zoom, centreLon, centreLat);
  const double edge = TileEdge();
  return TileToLonLat(zoom, (x - MidX()) / edge + c.x, (y - MidY()) / edge + c.y);
}

std::vector<TileCell> CViewport::CoveringTiles() const {
  std::vector<TileCell> cells;
  CoveringTiles(cells);
  return cells;
}

void CViewport::CoveringTiles(std::vector<TileCell>& out) const {
  out.clear();
  const int edge = TileEdge();
  if (edge <= 0) return;
  const TileXY c = LonLatToTile(zoom, centreLon, centreLat);
  if (!std::isfinite(c.x) || !std::isfinite(c.y)) return;
  // An 800 x 600 window with edge 256 gives cols 5 and rows 4, hence 6 x 5 = 30 cells, from 2
  // columns left of the centre's tile to 3 right of it.
  const int cols = window.width() / edge + 2;
  const int rows = window.height() / edge + 2;
  const int ix0 = static_cast<int>(c.x);
  const int iy0 = static_cast<int>(c.y);
  const int mx = MidX();
  const int my = MidY();
  struct Ranked {
    int distance;
    TileCell cell;
  };
  std::vector<Ranked> ranked;
  ranked.reserve(static_cast<std::size_t>((cols + 1) * (rows + 1)));
  for (int j = 0; j <= rows; ++j) {
    for (int i = 0; i <= cols; ++i) {
      const int di = i - cols / 2;
      const int dj = j - rows / 2;
      TileCell cell;
      cell.x = ix0 + di;
      cell.y = iy0 + dj;
      cell.left = static_cast<int>((cell.x - c.x) * edge) + mx;
      cell.top = static_cast<int>((cell.y - c.y) * edge) + my;
      ranked.push_back({di * di + dj * dj, cell});
    }
  }
  // Stable, so cells at equal distance keep their row-by-row order.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const Ranked& a, const Ranked& b) { return a.distance < b.distance; });
  out.reserve(ranked.size());
  for (const auto& r : ranked) out.push_back(r.cell);
}

void CViewport::PlacePointAt(double lon, double lat, double x, double y) {
  const TileXY p = LonLatToTile(zoom, lon, lat);
  const double edge = TileEdge();
  const LonLat c = TileToLonLat(zoom, p.x - (x - MidX()) / edge, p.y - (y - MidY()) / edge);
  centreLon = c.lon;
  centreLat = c.lat;
}

bool CViewport::ZoomByWheel(bool forward, int x, int y) {
  // Taken before zoom and scale change, as the conversion depends on both.
  const LonLat anchor = PixelToLonLat(x, y);
  int index = 3;  // 1.0
  for (int i = 0; i < static_cast<int>(kScaleSteps.size()); ++i) {
    if (std::fabs(kScaleSteps[static_cast<std::size_t>(i)] - scale) < 1e-13) index = i;
  }
  const int oldZoom = zoom;
  const double oldScale = scale;
  const int last = static_cast<int>(kScaleSteps.size()) - 1;
  int next = index + (forward ? 1 : -1);
  if (forward && next > last) {
    if (zoom < kMaxZoom) {
      ++zoom;
      // Scale 1.5 shows the map as large as 0.75 does one zoom level higher, so the step lands on
      // 0.82; 0.75 would leave the size unchanged.
      next = 1;
    } else {
      next = last;
    }
  } else if (!forward && next < 1) {
    if (zoom > kMinZoom) {
      --zoom;
      next = last;
    } else {
      next = index;
    }
  }
  scale = kScaleSteps[static_cast<std::size_t>(next)];
  if (zoom == oldZoom && scale == oldScale) return false;
  PlacePointAt(anchor.lon, anchor.lat, x, y);
  return true;
}

}  // namespace map
