#include "ZoneMapLayout.h"

#include <array>
#include <cmath>
#include <initializer_list>
#include <string_view>

namespace zonemap {

namespace {

constexpr double kPi = 3.141592653589793;

// One view: the place (lon0, lat0) lies at pixel (x0, y0); kx and ky are pixels per degree of longitude and of
// latitude (kx = ky · cos of the view's middle latitude, so that shapes keep their proportions).
struct ViewDef {
  double lon0, lat0, x0, y0, ky, midLat;
  PictureBox frame;
  const char* title;
  double kx() const { return ky * std::cos(midLat * kPi / 180.0); }
};

ViewDef MakeBox(double lonMin, double lonMax, double latMin, double latMax, double left, double top, double ky,
                const char* title) {
  ViewDef v{lonMin, latMax, left, top, ky, (latMin + latMax) / 2.0, {}, title};
  v.frame = {left, top, left + (lonMax - lonMin) * v.kx(), top + (latMax - latMin) * ky};
  return v;
}

// A small box around one island, centred on it.
ViewDef MakePointBox(double lon, double lat, double left, double top, double right, double bottom, double ky,
                     const char* title) {
  return {lon, lat, (left + right) / 2.0, (top + bottom) / 2.0, ky, lat, {left, top, right, bottom}, title};
}

const std::array<ViewDef, kViewCount>& Views() {
  static const std::array<ViewDef, kViewCount> views = {
      // Main map: 148.9°E (the east cape of Etorofu) at x 494, 45.75°N at y 2, down to the Amami islands (27°N).
      ViewDef{148.9, 45.75, 494.0, 2.0, 26.2, 37.0, {0.0, 0.0, kPictureSize, kPictureSize}, ""},
      MakeBox(122.8, 131.5, 23.95, 27.15, 3.0, 3.0, 35.5, "沖縄県"),
      MakeBox(140.78, 142.38, 24.12, 27.82, 374.0, 300.0, 50.0, "小笠原諸島"),
      MakePointBox(kOkinotorishimaLon, kOkinotorishimaLat, 316.0, 440.0, 362.0, 485.0, 50.0, "沖ノ鳥島"),
      MakePointBox(153.98, 24.29, 451.0, 440.0, 497.0, 485.0, 50.0, "南鳥島"),
  };
  return views;
}

const ViewDef& Def(View view) { return Views()[static_cast<std::size_t>(view)]; }

bool OneOf(const std::string& name, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names)
    if (name == n) return true;
  return false;
}

int HokkaidoZone(const AreaName& area) {
  // Municipalities named in the zones' regions, then whole subprefectures.
  const std::string& m = area.municipality;
  if (OneOf(m, {"小樽市", "函館市", "伊達市", "北斗市"})) return 11;
  if (OneOf(m, {"北見市", "帯広市", "釧路市", "網走市", "根室市"})) return 13;
  const std::string& s = area.subprefecture;
  if (OneOf(s, {"後志総合振興局", "渡島総合振興局", "檜山振興局"})) return 11;
  if (s == "胆振総合振興局" && OneOf(m, {"豊浦町", "壮瞥町", "洞爺湖町"})) return 11;
  if (OneOf(s, {"十勝総合振興局", "釧路総合振興局", "根室振興局"})) return 13;
  if (s == "オホーツク総合振興局" &&
      OneOf(m, {"美幌町", "津別町", "斜里町", "清里町", "小清水町", "訓子府町", "置戸町", "佐呂間町", "大空町"}))
    return 13;
  return 12;
}

}  // namespace

View ViewOf(double lon, double lat) {
  if (lat < 28.0) {
    if (lon < 128.36) return View::Okinawa;
    if (lon > 130.5 && lon < 132.0 && lat < 26.5) return View::Okinawa;  // the Daito islands
    if (lon > 135.0 && lon < 140.5) return View::Okinotorishima;
    if (lon >= 140.5 && lon < 143.0) return View::Ogasawara;
    if (lon >= 143.0) return View::Minamitorishima;
  }
  return View::Main;
}

PicturePoint ToPicture(View view, double lon, double lat) {
  const ViewDef& v = Def(view);
  return {v.x0 + (lon - v.lon0) * v.kx(), v.y0 + (v.lat0 - lat) * v.ky};
}

PictureBox FrameOf(View view) { return Def(view).frame; }

const char* TitleOf(View view) { return Def(view).title; }

int ZoneOf(const AreaName& area, double lon, double lat) {
  const std::string& p = area.prefecture;
  if (p == "長崎県") return 1;
  if (p == "鹿児島県") {
    const double east = lat < 28.6 ? 130.0 + 13.0 / 60.0 : 130.0;  // the Amami islands reach to 130°13′E
    const bool inZoneOne = lat >= 27.0 && lat <= 32.0 && lon >= 128.3 && lon <= east;
    return inZoneOne ? 1 : 2;
  }
  if (OneOf(p, {"福岡県", "佐賀県", "熊本県", "大分県", "宮崎県"})) return 2;
  if (OneOf(p, {"山口県", "島根県", "広島県"})) return 3;
  if (OneOf(p, {"香川県", "愛媛県", "徳島県", "高知県"})) return 4;
  if (OneOf(p, {"兵庫県", "鳥取県", "岡山県"})) return 5;
  if (OneOf(p, {"京都府", "大阪府", "福井県", "滋賀県", "三重県", "奈良県", "和歌山県"})) return 6;
  if (OneOf(p, {"石川県", "富山県", "岐阜県", "愛知県"})) return 7;
  if (OneOf(p, {"新潟県", "長野県", "山梨県", "静岡県"})) return 8;
  if (p == "東京都") {
    if (lat >= 28.0) return 9;
    if (lon < 140.5) return 18;
    return lon < 143.0 ? 14 : 19;
  }
  if (OneOf(p, {"福島県", "栃木県", "茨城県", "埼玉県", "千葉県", "群馬県", "神奈川県"})) return 9;
  if (OneOf(p, {"青森県", "秋田県", "山形県", "岩手県", "宮城県"})) return 10;
  if (p == "北海道") return HokkaidoZone(area);
  if (p == "沖縄県") {
    if (lon < 126.0) return 16;
    return lon < 130.0 ? 15 : 17;
  }
  return 0;
}

}  // namespace zonemap
