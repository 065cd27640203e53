// The zone map picture and its zone rings.
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

#include "Pictures.h"
#include "geo/PlaneZoneTable.h"

namespace zonemap {

namespace {

constexpr int kFineSize = kPictureSize * kFine;
constexpr QRgb kSea = 0xfff4f8fc;
constexpr QRgb kPrefectureLine = 0xff9c9c9c;
constexpr QRgb kZoneLine = 0xff505050;
const QColor kFrame(0x80, 0x8c, 0x98);
const QColor kText(0x30, 0x30, 0x30);

// Pastel fill of each zone; neighbouring zones differ clearly.
constexpr std::array<QRgb, 19> kZoneColours = {
    0xfff6c6c6, 0xffc9e4b4, 0xfff9dfa6, 0xffc4d8f2, 0xffe2c8ee, 0xfffbefa2, 0xffb6e4d8, 0xfff6cfae,
    0xffd6e9a0, 0xffc8ccf4, 0xfff3c4dc, 0xffbde2f0, 0xffe9dab0, 0xfff5c9b4, 0xfff8dca4, 0xffc8e6c4,
    0xffd8c8ee, 0xffc4d8f0, 0xfff0e0a0};

// Where each zone's numeral is written (a place in the view that shows the zone).
struct LabelAt {
  double lon, lat;
};
constexpr std::array<LabelAt, 19> kLabels = {{
    {128.85, 32.05},   // I: the sea between the Goto and Koshiki islands, off Nagasaki
    {130.95, 32.45},   // II: Kyushu
    {132.35, 34.75},   // III
    {133.15, 33.55},   // IV: Shikoku
    {134.65, 35.15},   // V
    {135.85, 34.35},   // VI
    {136.95, 36.25},   // VII
    {138.4, 35.55},    // VIII
    {139.85, 36.45},   // IX
    {140.85, 39.75},   // X
    {140.25, 42.45},   // XI
    {142.35, 43.75},   // XII
    {144.05, 43.35},   // XIII
    {141.75, 25.9},    // XIV: the Ogasawara box
    {127.1, 25.75},    // XV: the Okinawa box
    {124.55, 25.1},    // XVI
    {130.75, 25.1},    // XVII
    {kOkinotorishimaLon, kOkinotorishimaLat - 0.26},  // XVIII: below the marked island
    {153.98, 24.29 - 0.26},                            // XIX
}};

QRgb CodeOf(int zone, int prefecture) {
  return qRgb(zone, prefecture, 255);
}

int ZoneOfCode(QRgb code) { return (code & 0xff) == 255 ? qRed(code) : 0; }

QPointF Fine(View view, const QPointF& lonLat) {
  const PicturePoint p = ToPicture(view, lonLat.x(), lonLat.y());
  return {p.x * kFine, p.y * kFine};
}

QRectF FrameRect(View view) {
  const PictureBox b = FrameOf(view);
  return QRectF(QPointF(b.left, b.top), QPointF(b.right, b.bottom));
}

QFont Font(int pixels, bool bold = false) {
  QFont font("IPAGothic");
  font.setPixelSize(pixels);
  font.setBold(bold);
  font.setHintingPreference(QFont::PreferFullHinting);
  return font;
}

// Text with a white halo so that it reads over lines and colours.
void HaloText(QPainter& painter, const QPointF& centre, const QString& text, const QFont& font,
              const QColor& colour) {
  QPainterPath path;
  const QFontMetricsF metrics(font);
  const QRectF box = metrics.tightBoundingRect(text);
  path.addText(centre.x() - box.width() / 2.0 - box.left(), centre.y() - box.height() / 2.0 - box.top(), font, text);
  painter.setPen(QPen(QColor(255, 255, 255, 230), 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawPath(path);
}

// The ASCII Roman numeral of a zone ("I" .. "XIX").
QString Numeral(int zone) {
  static const char* const numerals[] = {"I",   "II",  "III",  "IV",  "V",    "VI",    "VII",
                                         "VIII", "IX", "X",    "XI",  "XII",  "XIII",  "XIV",
                                         "XV",  "XVI", "XVII", "XVIII", "XIX"};
  return numerals[zone - 1];
}

}  // namespace

QColor ZoneColour(int zone) { return QColor::fromRgb(kZoneColours[static_cast<std::size_t>(zone - 1)]); }

QImage RasteriseLand(const std::vector<LandPiece>& pieces) {
  QImage fine(kFineSize, kFineSize, QImage::Format_RGB32);
  fine.fill(Qt::black);
  QPainter painter(&fine);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(Qt::NoPen);
  for (const LandPiece& piece : pieces) {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    for (const auto& ring : piece.rings) {
      QPolygonF polygon;
      for (const QPointF& p : ring) polygon << Fine(piece.view, p);
      path.addPolygon(polygon);
      path.closeSubpath();
    }
    const QColor code = QColor::fromRgb(CodeOf(piece.zone, piece.prefecture));
    painter.save();
    if (piece.view != View::Main) {
      const QRectF frame = FrameRect(piece.view);
      painter.setClipRect(QRectF(frame.topLeft() * kFine, frame.bottomRight() * kFine));
    }
    painter.setBrush(code);
    painter.drawPath(path);
    // An island smaller than a pixel still shows as a dot.
    const QRectF bounds = path.boundingRect();
    if (bounds.width() < 1.5 * kFine && bounds.height() < 1.5 * kFine)
      painter.drawEllipse(bounds.center(), 0.9 * kFine, 0.9 * kFine);
    painter.restore();
  }
  // Okinotorishima is not in the boundary data: a dot of zone XVIII (Tokyo's colour code).
  int tokyo = 0;
  for (const LandPiece& piece : pieces)
    if (piece.zone == 14) tokyo = piece.prefecture;
  painter.setBrush(QColor::fromRgb(CodeOf(18, tokyo)));
  painter.drawEllipse(Fine(View::Okinotorishima, {kOkinotorishimaLon, kOkinotorishimaLat}), 1.4 * kFine,
                      1.4 * kFine);
  return fine;
}

LabelGrid LandGrid(const QImage& fine) {
  LabelGrid grid(kPictureSize, kPictureSize);
  for (int y = 0; y < kPictureSize; ++y)
    for (int x = 0; x < kPictureSize; ++x) {
      std::array<int, 20> counts{};
      for (int sy = 0; sy < kFine; ++sy) {
        const auto* line = reinterpret_cast<const QRgb*>(fine.constScanLine(y * kFine + sy));
        for (int sx = 0; sx < kFine; ++sx) ++counts[static_cast<std::size_t>(ZoneOfCode(line[x * kFine + sx]))];
      }
      int best = 0;
      for (int z = 1; z < 20; ++z)
        if (counts[static_cast<std::size_t>(z)] > counts[static_cast<std::size_t>(best)] || (best == 0 && counts[static_cast<std::size_t>(z)] > 0))
          best = z;
      grid.Set(x, y, best);
    }
  return grid;
}

QImage DrawZoneMap(const QImage& fine) {
  // Colour the fine raster: zone fills, then boundaries where the code changes (zone boundaries twice as wide).
  QImage coloured(kFineSize, kFineSize, QImage::Format_RGB32);
  auto code = [&](int x, int y) -> QRgb {
    if (x < 0 || y < 0 || x >= kFineSize || y >= kFineSize) return 0xff000000;
    return reinterpret_cast<const QRgb*>(fine.constScanLine(y))[x];
  };
  for (int y = 0; y < kFineSize; ++y) {
    auto* out = reinterpret_cast<QRgb*>(coloured.scanLine(y));
    for (int x = 0; x < kFineSize; ++x) {
      const QRgb c = code(x, y);
      const int zone = ZoneOfCode(c);
      QRgb colour = zone > 0 ? kZoneColours[static_cast<std::size_t>(zone - 1)] : kSea;
      int rank = 0;  // 1 prefecture line, 2 coast, 3 zone line
      int coastZone = zone;
      for (int d = 1; d <= 2; ++d) {
        const QRgb around[4] = {code(x + d, y), code(x - d, y), code(x, y + d), code(x, y - d)};
        for (QRgb n : around) {
          if (n == c) continue;
          const int other = ZoneOfCode(n);
          if (zone > 0 && other > 0 && other != zone) {
            rank = std::max(rank, 3);
          } else if (d == 1 && (zone == 0 || other == 0)) {
            rank = std::max(rank, 2);
            if (zone == 0) coastZone = other;
          } else if (d == 1) {
            rank = std::max(rank, 1);
          }
        }
      }
      // The coast is a darker shade of the zone's colour, so that small islands still show their zone.
      if (rank == 1) colour = kPrefectureLine;
      if (rank == 2) colour = ZoneColour(coastZone).darker(175).rgb();
      if (rank == 3) colour = kZoneLine;
      out[x] = colour;
    }
  }
  QImage picture =
      coloured.scaled(kPictureSize, kPictureSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
          .convertToFormat(QImage::Format_RGB32);

  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);

  // Inset frames with their titles.
  for (View view : {View::Okinawa, View::Ogasawara, View::Okinotorishima, View::Minamitorishima}) {
    const QRectF frame = FrameRect(view);
    const QRectF line(std::round(frame.left()) + 0.5, std::round(frame.top()) + 0.5,
                      std::round(frame.width()) - 1.0, std::round(frame.height()) - 1.0);
    painter.setPen(QPen(kFrame, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(line);
    const QFont font = Font(11);
    const QString title = QString::fromUtf8(TitleOf(view));
    const double width = QFontMetricsF(font).horizontalAdvance(title);
    const QPointF centre = view == View::Okinawa ? QPointF(line.left() + 4 + width / 2, line.top() + 10)
                                                 : QPointF(line.center().x(), line.top() - 8);
    HaloText(painter, centre, title, font, kText);
  }
  // The meridians that divide Okinawa's zones.
  painter.setPen(QPen(kFrame, 1.0, Qt::DashLine));
  const QRectF okinawa = FrameRect(View::Okinawa);
  for (double lon : {126.0, 130.0}) {
    const double x = std::round(ToPicture(View::Okinawa, lon, 25.0).x) + 0.5;
    painter.drawLine(QPointF(x, okinawa.top() + 1), QPointF(x, okinawa.bottom() - 1));
    HaloText(painter, QPointF(x, okinawa.bottom() - 8), QString("東経%1°").arg(static_cast<int>(lon)), Font(9),
             QColor(0x60, 0x68, 0x70));
  }
  // Islands too small to see at their scale, circled: the two of the point boxes and the Daito islands.
  painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.0));
  painter.setBrush(Qt::NoBrush);
  for (const auto& [lon, lat, radius] : {std::tuple{kOkinotorishimaLon, kOkinotorishimaLat, 4.5},
                                         std::tuple{153.98, 24.29, 4.5}, std::tuple{131.27, 25.89, 6.0}}) {
    const PicturePoint p = ToPicture(lon, lat);
    painter.drawEllipse(QPointF(p.x, p.y), radius, radius);
  }
  // Names of the far islands.
  struct Name {
    double lon, lat;
    const char* text;
    bool left;
  };
  const Name names[] = {{142.2, 27.07, "父島", true},      {142.17, 26.64, "母島", true},
                        {141.32, 24.78, "硫黄島", false},  {140.88, 27.25, "西之島", false},
                        {131.27, 25.89, "大東諸島", true}, {127.9, 26.45, "沖縄島", false},
                        {125.3, 24.78, "宮古島", false},   {124.0, 24.55, "石垣島", false}};
  const QFont nameFont = Font(9);
  for (const Name& n : names) {
    const PicturePoint p = ToPicture(n.lon, n.lat);
    const QString text = QString::fromUtf8(n.text);
    const double half = QFontMetricsF(nameFont).horizontalAdvance(text) / 2.0;
    HaloText(painter, QPointF(n.left ? p.x - 8 - half : p.x + 8 + half, p.y), text, nameFont,
             QColor(0x50, 0x5a, 0x64));
  }

  // Zone numerals.
  const QFont numeralFont = Font(14, true);
  for (int zone = 1; zone <= 19; ++zone) {
    const LabelAt& at = kLabels[static_cast<std::size_t>(zone - 1)];
    const PicturePoint p = ToPicture(at.lon, at.lat);
    HaloText(painter, QPointF(p.x, p.y), Numeral(zone), numeralFont, kText);
  }
  painter.end();
  return picture;
}

std::vector<Ring> ZoneRingsFor(const LabelGrid& land, std::vector<std::string>& problems) {
  // The main map's zones: computed outlines, kept out of the inset boxes and a margin around them.
  LabelGrid main = land;
  for (View view : {View::Okinawa, View::Ogasawara, View::Okinotorishima, View::Minamitorishima}) {
    const PictureBox b = FrameOf(view);
    for (int y = std::max(0, static_cast<int>(b.top) - 3); y < std::min(kPictureSize, static_cast<int>(b.bottom) + 4); ++y)
      for (int x = std::max(0, static_cast<int>(b.left) - 3); x < std::min(kPictureSize, static_cast<int>(b.right) + 4); ++x)
        main.Set(x, y, LabelGrid::kBarrier);
  }
  const std::vector<ZoneRing> computed = BuildZoneRings(main, 13, 8);
  std::vector<Ring> rings;
  for (const ZoneRing& r : computed) {
    if (!r.problem.empty()) problems.push_back("zone " + std::to_string(r.zone) + ": " + r.problem);
    rings.push_back(r.ring);
  }
  // The insets: their boxes, one pixel inside the frame; Okinawa's split at the zone meridians.
  auto box = [](double left, double top, double right, double bottom) {
    left = std::round(left) + 1, top = std::round(top) + 1, right = std::round(right) - 1,
    bottom = std::round(bottom) - 1;
    return Ring{{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  };
  const PictureBox okinawa = FrameOf(View::Okinawa);
  const double west = std::round(ToPicture(View::Okinawa, 126.0, 25.0).x) + 1;
  const double east = std::round(ToPicture(View::Okinawa, 130.0, 25.0).x) + 1;
  auto frameBox = [&](View view) {
    const PictureBox b = FrameOf(view);
    return box(b.left, b.top, b.right, b.bottom);
  };
  rings.push_back(frameBox(View::Ogasawara));                                        // XIV
  rings.push_back(box(west - 1, okinawa.top, east + 1, okinawa.bottom));             // XV
  rings.push_back(box(okinawa.left, okinawa.top, west + 1, okinawa.bottom));         // XVI
  rings.push_back(box(east - 1, okinawa.top, okinawa.right, okinawa.bottom));        // XVII
  rings.push_back(frameBox(View::Okinotorishima));                                   // XVIII
  rings.push_back(frameBox(View::Minamitorishima));                                  // XIX
  return rings;
}

}  // namespace zonemap
