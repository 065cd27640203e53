// ZoneMapLayout: where a place of Japan lies on the zone dialog's 500 x 500 map picture, and which plane rectangular
// zone an administrative area belongs to.
//
// The picture holds one main map (Hokkaido to the Amami islands, one equirectangular scale) and four boxed insets
// drawn at their own scales: Okinawa (zones XV, XVI, XVII side by side at 126°E and 130°E), the Ogasawara and Iwo
// islands (XIV), Okinotorishima (XVIII) and Minamitorishima (XIX). The generator of the picture and of its zone
// polygons and the tests of the committed polygon file share this one mapping. Plain C++, no Qt.
#pragma once

#include <string>

namespace zonemap {

/// Width and height of the zone map picture, pixels.
inline constexpr int kPictureSize = 500;

/// A point of the picture in pixels, x to the right, y downwards (the zone dialog's click coordinates).
struct PicturePoint {
  double x = 0.0;
  double y = 0.0;
};

/// A rectangle of the picture, pixels.
struct PictureBox {
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;
  bool Contains(const PicturePoint& p) const { return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom; }
};

enum class View { Main, Okinawa, Ogasawara, Okinotorishima, Minamitorishima };
inline constexpr int kViewCount = 5;

/// The part of the picture that shows a place: Okinawa's islands west of 128.36°E and the Daito islands go to the
/// Okinawa inset; Tokyo's islands south of 28°N to the inset of their zone (west of 140°30′E, up to 143°E, east of
/// it); everything else, the Amami islands included, to the main map.
View ViewOf(double lon, double lat);

/// Pixel of a place (decimal degrees) in the given view.
PicturePoint ToPicture(View view, double lon, double lat);

/// Pixel of a place in the view that shows it.
inline PicturePoint ToPicture(double lon, double lat) { return ToPicture(ViewOf(lon, lat), lon, lat); }

/// The framed box of an inset (the whole picture for the main map).
PictureBox FrameOf(View view);

/// Title written on an inset's frame (UTF-8), empty for the main map.
const char* TitleOf(View view);

/// Names of an administrative area as the boundary data gives them: prefecture, Hokkaido subprefecture (empty
/// elsewhere), county or designated city (may be empty) and municipality.
struct AreaName {
  std::string prefecture;
  std::string subprefecture;
  std::string county;
  std::string municipality;
};

/// Plane rectangular zone (1..19) of a piece of land of the area, given a point of it (decimal degrees); 0 for a
/// prefecture name that is not known. Kagoshima's islands inside 27°..32°N, 128°18′E..130°E (the Amami islands up
/// to 130°13′E) are zone I, the rest of Kagoshima zone II; Tokyo south of 28°N is XVIII, XIV or XIX by longitude,
/// Okinawa XVI, XV or XVII; Hokkaido is split by subprefecture and municipality into XI, XII and XIII.
int ZoneOf(const AreaName& area, double lon, double lat);

/// Okinotorishima, which the boundary data lacks: drawn as a marked point of zone XVIII.
inline constexpr double kOkinotorishimaLon = 136.08;
inline constexpr double kOkinotorishimaLat = 20.42;

}  // namespace zonemap
