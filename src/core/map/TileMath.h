// Web-Mercator XYZ tile addressing: longitude/latitude to fractional tile coordinates and back, and tile keys.
#pragma once

#include <cstdint>
#include <string>

namespace map {

/// Tile edge in image pixels.
inline constexpr int kTileSize = 256;
/// Zoom levels a tile may have.
inline constexpr int kMaxTileZoom = 18;

struct LonLat {
  double lon = 0;  ///< degrees
  double lat = 0;  ///< degrees
};

struct TileXY {
  double x = 0;  ///< fractional tile column
  double y = 0;  ///< fractional tile row
};

/// Fractional tile coordinates of a point at zoom z: x = (lon / 180 + 1) n / 2,
/// y = (pi - ln(tan((lat / 2 + 45) pi / 180))) n / (2 pi), n = 2^z.
TileXY LonLatToTile(int z, double lon, double lat);
/// The inverse of LonLatToTile: the north-west corner of tile (x, y) for whole numbers.
LonLat TileToLonLat(int z, double tx, double ty);

/// True for an existing tile: z in 0..18 and x, y in 0..2^z - 1.
bool IsValidTile(int z, int x, int y);

/// The tile's key as a number: z * 10^12 + x * 10^6 + y. Its 14-digit zero-padded decimal text is the key text, and
/// for valid tiles the numbers sort exactly as the key texts do, so maps keyed by it keep the key-text order.
inline constexpr std::uint64_t TileKeyNumber(int z, int x, int y) {
  constexpr std::uint64_t kZ = 1000000000000;
  constexpr std::uint64_t kX = 1000000;
  return static_cast<std::uint64_t>(z) * kZ + static_cast<std::uint64_t>(x) * kX + static_cast<std::uint64_t>(y);
}
/// The key text "%02d%06d%06d" of z, x, y (z 15, x 28817, y 12802 gives "15028817012802").
std::string TileKey(int z, int x, int y);

}  // namespace map
