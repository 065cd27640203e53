// The pictures that ship in the program folder: their sizes, and that the zone map shows land where its polygon
// file lets a click pick a zone.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "ZoneMapLayout.h"
#include "ZoneMapPlaces.h"

namespace {

QImage Shipped(const char* name) {
  return QImage(QString::fromStdString((std::filesystem::path(DV_SOURCE_DIR) / "resources" / name).string()));
}

}  // namespace

TEST(ShippedPictures, HaveTheSizesTheProgramShowsThemAt) {
  const struct {
    const char* name;
    int width, height;
  } cases[] = {{"zone_map.png", 500, 500}, {"zone_info.png", 690, 530}, {"blank_img.png", 256, 256}};
  for (const auto& c : cases) {
    const QImage image = Shipped(c.name);
    ASSERT_FALSE(image.isNull()) << c.name;
    EXPECT_EQ(image.width(), c.width) << c.name;
    EXPECT_EQ(image.height(), c.height) << c.name;
  }
}

TEST(ShippedPictures, TheZoneMapShowsLandAtEachPlace) {
  const QImage map = Shipped("zone_map.png");
  ASSERT_FALSE(map.isNull());
  const QRgb sea = map.pixel(0, 0);  // the top left corner is open sea
  for (const dvtest::ZonePlace& place : dvtest::kZonePlaces) {
    const zonemap::PicturePoint p = zonemap::ToPicture(place.lon, place.lat);
    // The place's pixel or one of its neighbours (a coastal town may sit on the shore line) is not sea.
    bool land = false;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        land = land || map.pixel(static_cast<int>(p.x) + dx, static_cast<int>(p.y) + dy) != sea;
    EXPECT_TRUE(land) << place.name;
  }
}
