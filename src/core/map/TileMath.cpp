/*
 * Converts between degrees and fractional tile positions by the spherical Mercator formulas, and
 * checks and names whole tiles.
 */
#include "map/TileMath.h"

#include <cmath>

#include "ff/Text.h"

namespace map {

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
}  // namespace

TileXY LonLatToTile(int z, double lon, double lat) {
  const double n = std::ldexp(1.0, z);
  return {(lon / 180.0 + 1.0) * n / 2.0, (kPi - std::log(std::tan((lat / 2.0 + 45.0) * kPi / 180.0))) * n / kTwoPi};
}

LonLat TileToLonLat(int z, double tx, double ty) {
  const double n = std::ldexp(1.0, z);
  return {tx / n * 360.0 - 180.0, std::atan(std::exp(-(ty / n * kTwoPi - kPi))) * 2.0 * 180.0 / kPi - 90.0};
}

bool IsValidTile(int z, int x, int y) {
  // The zoom range is checked first, which keeps the shift below defined; zoom 2 gives n = 4, so
  // columns and rows 0 to 3 pass.
  if (z < 0 || z > kMaxTileZoom || x < 0 || y < 0) return false;
  const int n = 1 << z;
  return x < n && y < n;
}

std::string TileKey(int z, int x, int y) { return ff::Format("%02d%06d%06d", z, x, y); }

}  // namespace map
