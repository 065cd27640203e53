// Picking a zone on the zone map: polygon containment, the zone area file and the zone dialog's decisions.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TempDir.h"
#include "geo/GeoPoint.h"
#include "geo/PlaneZoneTable.h"
#include "geo/SelAxisNoModel.h"
#include "geo/ZoneAreaFile.h"
#include "geo/ZonePolygon.h"

namespace {

CDPoly MakePoly(std::initializer_list<CDPoint> vertices) {
  CDPoly poly;
  for (const CDPoint& v : vertices) poly.Add(v);
  return poly;
}

// The fixture: a CP932 header line and a stray vertex before the first "KEI", then
//   zone 1: square (100,100)-(200,200) in picture pixels (one line with an empty field between x and y);
//   zone 2: only two vertices; zone 3: square (150,150)-(260,260) overlapping zone 1, with two damaged lines;
//   zone 4: triangle (300,300), (400,300), (350,400), closed by the end of the file.
std::filesystem::path Fixture() { return std::filesystem::path(DV_FIXTURES_DIR) / "geo" / "keiarea-small.csv"; }

}  // namespace

TEST(ZonePolygon, SegmentIntersection) {
  const struct {
    CDPoint p1, p2, p3, p4;
    bool expected;
    const char* what;
  } cases[] = {
      {{0, 0}, {10, 10}, {0, 10}, {10, 0}, true, "crossing"},
      {{0, 0}, {10, 10}, {5, 5}, {10, 0}, true, "ends on the other segment"},
      {{0, 0}, {10, 10}, {0, 10}, {4.999995, 5.000005}, true, "stops 7e-6 short: within the end tolerance"},
      {{0, 0}, {10, 10}, {0, 10}, {4.9999, 5.0001}, false, "stops 1.4e-4 short"},
      {{0, 0}, {10, 10}, {10, 10}, {20, 0}, false, "shared end point"},
      {{0, 0}, {10, 10}, {0, 1}, {10, 11.0000001}, false, "slopes equal within 1e-6"},
      {{0, 0}, {10, 0}, {0, 0.5}, {10, 0.5}, false, "both horizontal"},
      {{0, 0}, {0, 10}, {1, 0}, {1, 10}, false, "both vertical"},
      {{0, 0}, {10, 10}, {3, 3}, {3, 3}, false, "zero-length edge"},
      {{0, 5}, {10, 5}, {5, 0}, {5, 10}, true, "vertical edge across a horizontal segment"},
  };
  for (const auto& c : cases) EXPECT_EQ(SegmentsIntersect(c.p1, c.p2, c.p3, c.p4), c.expected) << c.what;
}

TEST(ZonePolygon, Containment) {
  const CDPoly square = MakePoly({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  // A U shape open at the top: the notch (4..6, 3..10) is outside although inside the bounding box.
  const CDPoly u = MakePoly({{0, 0}, {10, 0}, {10, 10}, {6, 10}, {6, 3}, {4, 3}, {4, 10}, {0, 10}});
  const CDPoly segment = MakePoly({{0, 0}, {10, 10}});
  const struct {
    const CDPoly& poly;
    double x, y;
    bool expected;
    const char* what;
  } cases[] = {
      {square, 5, 5, true, "centre"},
      {square, 0.001, 9.999, true, "near a corner, inside"},
      {square, 11, 5, false, "right of the box"},
      {square, 5, -0.5, false, "above the box"},
      {square, 10, 10, false, "on a vertex: the two edges meeting there do not count"},
      {square, 10, 0, false, "on another vertex"},
      {u, 2, 8, true, "left arm"},
      {u, 8, 8, true, "right arm"},
      {u, 5, 8, false, "in the notch"},
      {u, 5, 1, true, "base"},
      {segment, 5, 5, false, "two vertices never contain anything"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.poly.Contains(c.x, c.y), c.expected) << c.what;

  const CDPoly empty;
  EXPECT_EQ(empty.boxMin().x, 9e32);
  EXPECT_EQ(empty.boxMax().y, -9e32);
  EXPECT_EQ(square.boxMin().x, 0.0);
  EXPECT_EQ(square.boxMax().y, 10.0);
}

TEST(ZoneAreaFile, ReadsPolygonsInPictureCoordinates) {
  const std::vector<CDPoly> polys = ReadZoneAreaFile(Fixture());
  ASSERT_EQ(polys.size(), 4u);
  ASSERT_EQ(polys[0].size(), 4u);  // the stray vertex before the first KEI is not there
  EXPECT_EQ(polys[0].vertices()[0].x, 100.0);
  EXPECT_EQ(polys[0].vertices()[0].y, 100.0);  // 500 - 400: the file counts y upwards
  EXPECT_EQ(polys[0].vertices()[1].x, 200.0);  // "200,,400": the empty field is dropped
  EXPECT_EQ(polys[0].vertices()[1].y, 100.0);
  EXPECT_EQ(polys[0].boxMax().y, 200.0);
  EXPECT_EQ(polys[1].size(), 2u);
  EXPECT_EQ(polys[2].size(), 4u);  // "x,abc" and "7" add no vertex
  ASSERT_EQ(polys[3].size(), 3u);  // the last polygon ends with the file
  EXPECT_EQ(polys[3].vertices()[0].x, 300.0);  // " 300 , 200": fields are trimmed
  EXPECT_EQ(polys[3].vertices()[2].y, 400.0);

  EXPECT_TRUE(ReadZoneAreaFile(std::filesystem::path(DV_FIXTURES_DIR) / "geo" / "no-such-file.csv").empty());
}

TEST(ZoneAreaFile, AcceptsUtf8WithByteOrderMark) {
  dvtest::TempDir dir;
  dvtest::WriteBytes(dir / "keiarea.csv", "\xEF\xBB\xBF区域\r\nKEI\r\n0,500\r\n10,500\r\n10,490\r\nKEI\r\nKEI\r\n");
  const std::vector<CDPoly> polys = ReadZoneAreaFile(dir / "keiarea.csv");
  ASSERT_EQ(polys.size(), 3u);  // an empty polygon keeps the zone numbering of those after it
  EXPECT_EQ(polys[0].size(), 3u);
  EXPECT_TRUE(polys[0].Contains(8, 5));
  EXPECT_EQ(polys[1].size(), 0u);
}

TEST(SelAxisNoModel, OpensOnTheCurrentZone) {
  const CSelAxisNoModel dlg(9, {});
  EXPECT_EQ(dlg.checkedZone(), 9u);
  EXPECT_EQ(dlg.rowTextColour(9), 0x8000FFu);
  EXPECT_EQ(dlg.rowTextColour(1), 0x000000u);
  EXPECT_EQ(dlg.regionText(), Geo::FindPlaneZone(9)->region);
  EXPECT_EQ(CSelAxisNoModel::kCellBackground, 0xCFFFFFu);

  const CSelAxisNoModel none(0, {});  // a site without a zone: nothing checked, OK keeps the caller's zone
  EXPECT_EQ(none.checkedZone(), 0u);
  EXPECT_EQ(none.regionText(), "");
  EXPECT_EQ(none.Result(true, 0), 0u);
  EXPECT_EQ(CSelAxisNoModel(25, {}).checkedZone(), 0u);
}

TEST(SelAxisNoModel, RowClicksKeepExactlyOneRowChecked) {
  CSelAxisNoModel dlg(9, {});
  EXPECT_FALSE(dlg.ClickRow(9));  // the checked row: nothing changes
  EXPECT_FALSE(dlg.ClickRow(0));  // header
  EXPECT_FALSE(dlg.ClickRow(20));
  EXPECT_FALSE(dlg.ClickRow(-1));
  EXPECT_EQ(dlg.checkedZone(), 9u);

  EXPECT_TRUE(dlg.ClickRow(3));
  EXPECT_EQ(dlg.checkedZone(), 3u);
  EXPECT_EQ(dlg.rowTextColour(3), 0x8000FFu);
  EXPECT_EQ(dlg.rowTextColour(9), 0x000000u);
  EXPECT_EQ(dlg.regionText(), "山口県　島根県　広島県");

  EXPECT_EQ(dlg.Result(true, 9), 3u);   // OK
  EXPECT_EQ(dlg.Result(false, 9), 9u);  // Cancel
}

TEST(SelAxisNoModel, MapClicksPickTheFirstPolygonHit) {
  CSelAxisNoModel dlg(9, ReadZoneAreaFile(Fixture()));
  EXPECT_FALSE(dlg.ClickMap(450, 50));  // outside every polygon
  EXPECT_EQ(dlg.checkedZone(), 9u);
  EXPECT_FALSE(dlg.ClickMap(350, 150));  // on the two-vertex outline of zone 2
  EXPECT_EQ(dlg.checkedZone(), 9u);
  EXPECT_FALSE(dlg.ClickMap(200, 100));  // a vertex of zone 1, where the ray leaves zone 1
  EXPECT_EQ(dlg.checkedZone(), 9u);

  EXPECT_TRUE(dlg.ClickMap(175, 175));  // inside zones 1 and 3: the first in zone order wins
  EXPECT_EQ(dlg.checkedZone(), 1u);
  EXPECT_EQ(dlg.regionText(), Geo::FindPlaneZone(1)->region);
  EXPECT_FALSE(dlg.ClickMap(120, 120));  // zone 1 again: no change
  EXPECT_TRUE(dlg.ClickMap(350, 320));
  EXPECT_EQ(dlg.checkedZone(), 4u);
  EXPECT_EQ(dlg.Result(false, 9), 9u);

  // A file with more outlines than zones: the extra ones cannot pick a zone that does not exist.
  std::vector<CDPoly> twenty(19);
  twenty.push_back(MakePoly({{0, 0}, {10, 0}, {10, 10}}));
  CSelAxisNoModel extra(5, std::move(twenty));
  EXPECT_FALSE(extra.ClickMap(8, 2));
  EXPECT_EQ(extra.checkedZone(), 5u);

  CSelAxisNoModel noMap(5, ReadZoneAreaFile(std::filesystem::path(DV_FIXTURES_DIR) / "geo" / "missing.csv"));
  EXPECT_FALSE(noMap.ClickMap(175, 175));
  EXPECT_EQ(noMap.checkedZone(), 5u);
}

TEST(GeoPoints, NullWhenEitherMemberIsMissing) {
  const Geo::PointBL bl(35.5, 139.7);
  const Geo::PointBL copy = bl;
  EXPECT_FALSE(copy.isNull());
  EXPECT_EQ(copy.B, 35.5);
  EXPECT_EQ(copy.L, 139.7);
  EXPECT_TRUE(Geo::PointBL(ff::kMissing, 139.7).isNull());
  EXPECT_TRUE(Geo::PointBL(35.5, ff::kMissing).isNull());
  EXPECT_TRUE(Geo::PointBL().isNull());

  const Geo::PointD d(1.0, 2.0);
  const Geo::PointBase& base = d;
  EXPECT_FALSE(base.isNull());
  EXPECT_TRUE(Geo::PointD(ff::kMissing, 0.0).isNull());
  EXPECT_TRUE(Geo::PointD(0.0, ff::kMissing).isNull());
}
