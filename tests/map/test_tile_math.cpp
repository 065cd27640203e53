/*
 * Checks the map geometry against hand-computed numbers: tile keys and ranges, conversion between
 * longitude/latitude and tile positions, the viewport's pixels and wheel steps, and the addresses
 * and folders of cached tiles. The viewport tests start from ViewAt, which puts a fractional tile
 * position at the window centre, so expected pixels follow from tile offsets times the tile edge.
 * ViewAt itself relies on TileToLonLat, whose results TileCornerAndBack compares with fixed
 * numbers. Only the cache clearing test touches the disk, inside a temporary folder.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "TempDir.h"
#include "map/TileMath.h"
#include "map/TileSource.h"
#include "map/Viewport.h"

TEST(TileMath, KeysAndValidTiles) {
  EXPECT_EQ(map::TileKey(5, 27, 12), "05000027000012");
  // Two digits of zoom, then six each for x and y: room enough for 262143, the largest index at
  // zoom 18.
  EXPECT_EQ(map::TileKey(15, 28817, 12802), "15028817012802");
  // The same digits as a number, z * 10^12 + x * 10^6 + y, which needs 64 bits.
  EXPECT_EQ(map::TileKeyNumber(15, 28817, 12802), 15028817012802ULL);
  EXPECT_LT(map::TileKeyNumber(5, 31, 31), map::TileKeyNumber(6, 0, 0));  // same order as the texts
  struct Case {
    // Zoom runs from 0 to 18 and both indices from 0 to 2^z - 1, so at zoom 5 the last valid index
    // is 31.
    int z, x, y;
    bool valid;
  } cases[] = {{0, 0, 0, true},  {18, 262143, 262143, true}, {19, 0, 0, false}, {-1, 0, 0, false},
               {5, -1, 3, false}, {5, 3, -1, false},         {5, 32, 0, false}, {5, 0, 32, false}};
  for (const auto& c : cases) EXPECT_EQ(map::IsValidTile(c.z, c.x, c.y), c.valid) << c.z << "/" << c.x << "/" << c.y;
}

TEST(TileMath, TileCornerAndBack) {
  const map::LonLat corner = map::TileToLonLat(15, 28817, 12802);
  // 28817 / 32768 * 360 - 180 has an exact binary value; the latitude goes through transcendental
  // functions and needs a tolerance.
  EXPECT_DOUBLE_EQ(corner.lon, 136.593017578125);
  EXPECT_NEAR(corner.lat, 36.58024660149866, 1e-12);
  const map::TileXY back = map::LonLatToTile(15, corner.lon, corner.lat);
  EXPECT_NEAR(back.x, 28817.0, 1e-8);
  EXPECT_NEAR(back.y, 12802.0, 1e-8);
  // Zoom 0: the whole world is one tile; the equator and the prime meridian cross at its middle.
  const map::TileXY mid = map::LonLatToTile(0, 0, 0);
  EXPECT_NEAR(mid.x, 0.5, 1e-15);
  EXPECT_NEAR(mid.y, 0.5, 1e-15);
}

namespace {

// tx and ty are tile coordinates with fractions: 28817.25 puts the centre a quarter of the way
// into tile 28817.
map::CViewport ViewAt(int z, double scale, double tx, double ty, int width, int height) {
  map::CViewport v;
  v.zoom = z;
  v.scale = scale;
  const map::LonLat c = map::TileToLonLat(z, tx, ty);
  v.centreLon = c.lon;
  v.centreLat = c.lat;
  v.window = {0, 0, width, height};
  return v;
}

}  // namespace

TEST(Viewport, PixelsAroundTheCentre) {
  const auto v = ViewAt(15, 1.0, 28817.25, 12802.75, 800, 600);
  int x = 0, y = 0;
  v.LonLatToPixel(v.centreLon, v.centreLat, x, y);
  EXPECT_EQ(x, 400);
  EXPECT_EQ(y, 300);
  const map::LonLat corner = map::TileToLonLat(15, 28818, 12802);  // 0.75 tile right, 0.75 tile up
  v.LonLatToPixel(corner.lon, corner.lat, x, y);
  EXPECT_EQ(x, 400 + 192);
  EXPECT_EQ(y, 300 - 192 + 1);  // int(-191.99.. + 0.5) truncates toward zero
  // Without the truncation the corner lies at row 300 - 192 = 108, not the 109 found above, so the
  // way back starts from 108.
  const map::LonLat back = v.PixelToLonLat(592, 108);
  EXPECT_NEAR(back.lon, corner.lon, 1e-9);
  EXPECT_NEAR(back.lat, corner.lat, 1e-9);
  // A scale of 1.5 draws tiles with an edge of 384 pixels.
  const auto big = ViewAt(15, 1.5, 28817.25, 12802.75, 800, 600);
  EXPECT_EQ(big.TileEdge(), 384);
  big.LonLatToPixel(corner.lon, corner.lat, x, y);
  // 0.75 tile * 384 pixels = 288.
  EXPECT_EQ(x, 400 + 288);
}

TEST(Viewport, CoveringTilesNearestFirst) {
  const auto v = ViewAt(15, 1.0, 28817.25, 12802.75, 512, 512);
  const auto cells = v.CoveringTiles();
  ASSERT_EQ(cells.size(), 25u);  // cols = rows = 512 / 256 + 2 = 4, cells 0..4 each way
  EXPECT_EQ(cells[0].x, 28817);
  EXPECT_EQ(cells[0].y, 12802);
  // The centre lies 0.25 tile into its tile across and 0.75 down, so that tile starts 64 pixels
  // left of and 192 above pixel 256.
  EXPECT_EQ(cells[0].left, 256 - 64);
  EXPECT_EQ(cells[0].top, 256 - 192);
  int last = 0;
  for (const auto& c : cells) {
    // Squared distance in whole tiles from the centre tile; it may stay equal from one cell to the
    // next but must not fall.
    const int d = (c.x - 28817) * (c.x - 28817) + (c.y - 12802) * (c.y - 12802);
    EXPECT_GE(d, last);
    last = d;
    EXPECT_EQ(c.left, 192 + (c.x - 28817) * 256);
  }
  EXPECT_EQ(last, 8);  // the corners, two cells away in both directions
}

TEST(Viewport, WheelSteps) {
  struct Case {
    int zoom;
    double scale;
    bool forward;
    int wantZoom;
    double wantScale;
    bool changed;
  } cases[] = {
      {10, 1.0, true, 10, 1.1, true},    {10, 1.5, true, 11, 0.82, true},   {10, 0.82, false, 9, 1.5, true},
      {10, 0.75, true, 10, 0.82, true},  {10, 0.75, false, 9, 1.5, true},   {18, 1.5, true, 18, 1.5, false},
      {5, 0.82, false, 5, 0.82, false},  {10, 0.8128668946369415, true, 10, 1.1, true},  // not a step: 1.0
      {18, 1.35, true, 18, 1.5, true},   {5, 0.91, false, 5, 0.82, true},
  };
  for (const auto& c : cases) {
    // The number of tiles across the world at this zoom; fractions of it give the same place on
    // earth in each case, for instance x = 911.36 at zoom 10.
    const double n = std::ldexp(1.0, c.zoom);
    auto v = ViewAt(c.zoom, c.scale, 0.89 * n, 0.4 * n, 1000, 700);
    // The place under the cursor before the step must still be there afterwards, within a pixel of
    // rounding, also when the step is refused at zoom 5 or 18.
    const map::LonLat anchor = v.PixelToLonLat(250, 600);
    EXPECT_EQ(v.ZoomByWheel(c.forward, 250, 600), c.changed) << c.zoom << " " << c.scale;
    EXPECT_EQ(v.zoom, c.wantZoom);
    EXPECT_DOUBLE_EQ(v.scale, c.wantScale);
    int x = 0, y = 0;
    v.LonLatToPixel(anchor.lon, anchor.lat, x, y);
    EXPECT_NEAR(x, 250, 1);
    EXPECT_NEAR(y, 600, 1);
  }
}

TEST(TileSource, AddressesAndCachePaths) {
  const std::filesystem::path home = "/prog";
  EXPECT_EQ(map::TileFilePath(home, 0, 15, 28817, 12802), "/prog/_cache/Std/15/28817/12802.png");
  EXPECT_EQ(map::TileFilePath(home, 1, 15, 28817, 12802), "/prog/_cache/Ltc/15/28817/12802.png");
  EXPECT_EQ(map::TileFilePath(home, 2, 15, 28817, 12802), "/prog/_cache/Wht/15/28817/12802.png");
  EXPECT_EQ(map::TileFilePath(home, 3, 15, 28817, 12802), "/prog/_cache/Pho/15/28817/12802.jpg");
  // An unknown kind falls back to kind 0, here and in the address for kind -1 below.
  EXPECT_EQ(map::TileFilePath(home, 9, 15, 28817, 12802), "/prog/_cache/Std/15/28817/12802.png");
  EXPECT_EQ(map::TileFolderPath(home, 3, 7, 113), "/prog/_cache/Pho/7/113");
  EXPECT_EQ(map::TileUrl("http://127.0.0.1:9", 0, 15, 28817, 12802), "http://127.0.0.1:9/xyz/std/15/28817/12802.png");
  EXPECT_EQ(map::TileUrl("https://t", 1, 5, 27, 12), "https://t/xyz/pale/5/27/12.png");
  EXPECT_EQ(map::TileUrl("https://t", 2, 5, 27, 12), "https://t/xyz/blank/5/27/12.png");
  EXPECT_EQ(map::TileUrl("https://t", 3, 5, 27, 12), "https://t/xyz/ort/5/27/12.jpg");
  EXPECT_EQ(map::TileUrl("https://t", -1, 5, 27, 12), "https://t/xyz/std/5/27/12.png");
}

TEST(TileSource, ClearingACacheFolder) {
  dvtest::TempDir dir;
  const auto root = dir / "_cache";
  // A missing folder is created but reported as neither existing nor cleared, so callers must not
  // read cleared == false alone as a failure.
  auto r = map::ClearCacheFolder(root);
  EXPECT_FALSE(r.existed);
  EXPECT_FALSE(r.cleared);
  EXPECT_TRUE(std::filesystem::is_directory(root));

  dvtest::WriteBytes(root / "Std/15/1/2.png", "x");
  // Lies in the folder that the link below points to, so it would be lost if the clearing went
  // through the link.
  dvtest::WriteBytes(dir / "outside.txt", "keep");
  std::filesystem::create_directory_symlink(dir.path(), root / "Std/loop");  // removed, never followed
  r = map::ClearCacheFolder(root);
  EXPECT_TRUE(r.existed);
  EXPECT_TRUE(r.cleared);
  EXPECT_TRUE(std::filesystem::is_empty(root));
  EXPECT_EQ(dvtest::ReadBytes(dir / "outside.txt"), "keep");
}
