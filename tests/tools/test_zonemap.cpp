// The shipped zone map's polygon file and the mapping of places onto the zone map picture, and the zones of the
// administrative areas the map is drawn from.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ZoneMapLayout.h"
#include "ZoneMapPlaces.h"
#include "ZoneOutline.h"
#include "geo/SelAxisNoModel.h"
#include "geo/ZoneAreaFile.h"

namespace {

// Holds the shipped polygon file and the map's geographic layout against known places. Two tests
// load the polygons from the source tree: one judges the shape of the outlines, the other turns
// longitude and latitude into a picture point and clicks there. The two layout tests load no file
// themselves: one follows a position to its view, frame and picture point, the other asks for the
// zone of an administrative area. Zone numbers start at 1 while the polygon list starts at 0, so a
// polygon's index plus one is its zone.
std::filesystem::path ShippedZoneAreaFile() { return std::filesystem::path(DV_SOURCE_DIR) / "resources" / "keiarea.csv"; }

}  // namespace

TEST(ShippedZoneMap, HoldsOneSimpleRingPerZone) {
  const std::vector<CDPoly> polygons = ReadZoneAreaFile(ShippedZoneAreaFile());
  // The count is asserted, not just expected: with a polygon lost or added, the zone numbers in
  // the messages below could no longer be relied on.
  ASSERT_EQ(polygons.size(), 19u);
  for (std::size_t i = 0; i < polygons.size(); ++i) {
    const CDPoly& poly = polygons[i];
    EXPECT_GE(poly.size(), 4u) << "zone " << i + 1;
    EXPECT_LE(poly.size(), 400u) << "zone " << i + 1;
    // The box corners settle the range for the whole outline: if the least and greatest
    // coordinates lie within 0 to 500, so does every vertex.
    EXPECT_GE(poly.boxMin().x, 0.0) << "zone " << i + 1;
    EXPECT_GE(poly.boxMin().y, 0.0) << "zone " << i + 1;
    EXPECT_LE(poly.boxMax().x, 500.0) << "zone " << i + 1;
    EXPECT_LE(poly.boxMax().y, 500.0) << "zone " << i + 1;
    zonemap::Ring ring;
    // RingIsSimple works on a Ring, so the vertices are copied over in file order; another order
    // would join other points and test a different outline.
    for (const CDPoint& v : poly.vertices()) ring.push_back({v.x, v.y});
    EXPECT_TRUE(zonemap::RingIsSimple(ring)) << "zone " << i + 1;
  }
}

TEST(ShippedZoneMap, AClickOnAPlacePicksItsZone) {
  const std::vector<CDPoly> polygons = ReadZoneAreaFile(ShippedZoneAreaFile());
  for (const dvtest::ZonePlace& place : dvtest::kZonePlaces) {
    const zonemap::PicturePoint p = zonemap::ToPicture(place.lon, place.lat);
    // The point must lie strictly inside the 500 by 500 picture before the click means anything,
    // so a miss here ends the test.
    ASSERT_GT(p.x, 0.0) << place.name;
    ASSERT_LT(p.x, 500.0) << place.name;
    ASSERT_GT(p.y, 0.0) << place.name;
    ASSERT_LT(p.y, 500.0) << place.name;
    // A new dialog for each place keeps a zone checked by the previous click from making this one
    // pass.
    CSelAxisNoModel dialog(0, polygons);
    EXPECT_TRUE(dialog.ClickMap(p.x, p.y)) << place.name << " at " << p.x << "," << p.y;
    EXPECT_EQ(dialog.checkedZone(), static_cast<std::uint32_t>(place.zone)) << place.name;
  }
}

TEST(ZoneMapLayout, FarIslandsAreDrawnInTheirInsets) {
  const struct {
    const char* name;
    double lon, lat;
    // The view expected for the position. Rows on either side of a border matter most: Yoron at
    // 27.04°N stays on the main map, while Naha at 26.21°N goes to the Okinawa inset.
    zonemap::View view;
  } cases[] = {
      {"Naha", 127.68, 26.21, zonemap::View::Okinawa},
      {"Yonaguni", 122.99, 24.46, zonemap::View::Okinawa},
      {"Kita-Daito", 131.30, 25.95, zonemap::View::Okinawa},
      {"Yoron (Kagoshima)", 128.43, 27.04, zonemap::View::Main},
      {"Chichijima", 142.19, 27.09, zonemap::View::Ogasawara},
      {"Nishinoshima", 140.88, 27.25, zonemap::View::Ogasawara},
      {"Okinotorishima", 136.08, 20.42, zonemap::View::Okinotorishima},
      {"Minamitorishima", 153.98, 24.29, zonemap::View::Minamitorishima},
      {"Torishima (Izu)", 140.30, 30.48, zonemap::View::Main},
      {"Wakkanai", 141.67, 45.42, zonemap::View::Main},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zonemap::ViewOf(c.lon, c.lat), c.view) << c.name;
    const zonemap::PictureBox frame = zonemap::FrameOf(c.view);
    // ToPicture is given no view, so this holds its own choice of inset against ViewOf and
    // FrameOf; moving a frame without its projection fails here.
    EXPECT_TRUE(frame.Contains(zonemap::ToPicture(c.lon, c.lat))) << c.name;
  }
  // The insets do not overlap one another, and the main map's far corners stay clear of them.
  const zonemap::View insets[] = {zonemap::View::Okinawa, zonemap::View::Ogasawara, zonemap::View::Okinotorishima,
                                  zonemap::View::Minamitorishima};
  for (zonemap::View a : insets)
    for (zonemap::View b : insets) {
      // A box overlaps itself, so only different views are compared. Each pair comes up twice,
      // once in either order.
      if (a == b) continue;
      const zonemap::PictureBox p = zonemap::FrameOf(a), q = zonemap::FrameOf(b);
      // Two boxes are apart when one ends before the other begins, in x or in y. The comparisons
      // are strict, so insets that merely share an edge fail too.
      EXPECT_TRUE(p.right < q.left || q.right < p.left || p.bottom < q.top || q.bottom < p.top);
    }
  // The second point lies beside Yoron, just north of what the Okinawa inset takes in.
  for (const auto& [lon, lat] : {std::pair{148.89, 45.55}, std::pair{128.41, 27.02}, std::pair{129.13, 34.70}}) {
    const zonemap::PicturePoint p = zonemap::ToPicture(lon, lat);
    for (zonemap::View inset : insets) EXPECT_FALSE(zonemap::FrameOf(inset).Contains(p)) << lon << "," << lat;
  }
}

TEST(ZoneMapLayout, ZonesOfAdministrativeAreas) {
  const struct {
    // The name alone does not settle the zone: 薩摩川内市 gives 1 at 129.80°E but 2 at 130.30°E, and
    // 小笠原村 gives 14, 18 or 19 by position.
    zonemap::AreaName area;
    double lon, lat;
    // 0 is the answer for an area whose prefecture is not known, as in the last row.
    int zone;
  } cases[] = {
      {{"長崎県", "", "", "五島市"}, 128.84, 32.70, 1},
      {{"鹿児島県", "", "", "薩摩川内市"}, 129.80, 31.75, 1},  // the Koshiki islands
      {{"鹿児島県", "", "", "薩摩川内市"}, 130.30, 31.82, 2},  // the city on Kyushu
      {{"鹿児島県", "", "鹿児島郡", "三島村"}, 129.93, 30.83, 1},  // Kuroshima, west of 130°E
      {{"鹿児島県", "", "鹿児島郡", "三島村"}, 130.29, 30.79, 2},  // Iojima, east of 130°E
      {{"鹿児島県", "", "鹿児島郡", "十島村"}, 129.70, 29.63, 1},
      {{"鹿児島県", "", "大島郡", "喜界町"}, 130.10, 28.30, 1},  // the Amami islands reach to 130°13′E
      {{"鹿児島県", "", "熊毛郡", "屋久島町"}, 130.53, 30.36, 2},
      {{"鹿児島県", "", "", "長島町"}, 130.15, 32.18, 2},  // north of 32°N
      {{"北海道", "後志総合振興局", "", "小樽市"}, 141.0, 43.19, 11},
      {{"北海道", "後志総合振興局", "古宇郡", "泊村"}, 140.5, 43.07, 11},
      {{"北海道", "根室振興局", "国後郡", "泊村"}, 145.6, 43.9, 13},
      {{"北海道", "胆振総合振興局", "", "伊達市"}, 140.86, 42.47, 11},
      {{"北海道", "胆振総合振興局", "虻田郡", "洞爺湖町"}, 140.76, 42.56, 11},
      {{"北海道", "胆振総合振興局", "", "苫小牧市"}, 141.6, 42.63, 12},
      {{"北海道", "檜山振興局", "奥尻郡", "奥尻町"}, 139.47, 42.15, 11},
      {{"北海道", "石狩振興局", "札幌市", "中央区"}, 141.35, 43.06, 12},
      {{"北海道", "上川総合振興局", "", "旭川市"}, 142.37, 43.77, 12},
      {{"北海道", "オホーツク総合振興局", "", "北見市"}, 143.9, 43.8, 13},
      {{"北海道", "オホーツク総合振興局", "網走郡", "美幌町"}, 144.17, 43.82, 13},
      {{"北海道", "オホーツク総合振興局", "", "紋別市"}, 143.35, 44.36, 12},
      {{"北海道", "十勝総合振興局", "", "帯広市"}, 143.2, 42.92, 13},
      {{"北海道", "釧路総合振興局", "", "釧路市"}, 144.38, 42.98, 13},
      {{"東京都", "", "", "新宿区"}, 139.70, 35.69, 9},
      {{"東京都", "", "八丈支庁", "八丈町"}, 139.79, 33.11, 9},
      {{"東京都", "", "小笠原支庁", "小笠原村"}, 142.19, 27.09, 14},
      {{"東京都", "", "小笠原支庁", "小笠原村"}, 153.98, 24.29, 19},
      {{"東京都", "", "小笠原支庁", "小笠原村"}, 136.08, 20.42, 18},
      {{"沖縄県", "", "", "那覇市"}, 127.68, 26.21, 15},
      {{"沖縄県", "", "", "石垣市"}, 124.16, 24.34, 16},
      {{"沖縄県", "", "島尻郡", "南大東村"}, 131.24, 25.83, 17},
      {{"京都府", "", "", "京都市"}, 135.77, 35.01, 6},
      {{"群馬県", "", "", "前橋市"}, 139.06, 36.39, 9},
      {{"somewhere", "", "", "else"}, 139.0, 36.0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(zonemap::ZoneOf(c.area, c.lon, c.lat), c.zone) << c.area.prefecture << " " << c.area.municipality;
}
