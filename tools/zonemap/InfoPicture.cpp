// The explanation of the plane rectangular coordinate system shown by the zone dialog's "?" button, and the blank
// map tile.
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cstdint>

#include "Pictures.h"
#include "geo/PlaneZoneTable.h"

namespace zonemap {

namespace {

const QColor kInk(0x26, 0x2a, 0x30);
const QColor kSoft(0x6a, 0x74, 0x80);
const QColor kAxis(0xc0, 0x30, 0x40);
const QColor kGrid(0xa8, 0xb4, 0xc0);

// Sizes are in pixels, not points, so text fits the fixed pixel layout whatever the resolution of
// the device.
QFont Font(int pixels, bool bold = false) {
  QFont font("IPAGothic");
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

// The head is a triangle with its tip at the end point: a 10 pixel line running back along the
// shaft is turned 25 degrees to either side to give the other two corners. The painter is left
// with no pen and a filled brush, so later drawing must set its own.
void Arrow(QPainter& painter, const QPointF& from, const QPointF& to, const QColor& colour) {
  painter.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(from, to);
  QLineF back(to, from);
  back.setLength(10.0);
  QLineF left = back, right = back;
  left.setAngle(back.angle() + 25.0);
  right.setAngle(back.angle() - 25.0);
  QPolygonF head;
  head << to << left.p2() << right.p2();
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawPolygon(head);
}

// The point is an anchor, and the alignment says which part of the text sits there: its left edge,
// right edge or centre, with the text centred vertically on it. For x = 100 the box spans -200 to
// 400; left alignment cuts it to 100 to 400, right alignment to -200 to 100. The painter's font
// and pen stay changed.
void Text(QPainter& painter, const QPointF& at, const QString& text, const QFont& font, const QColor& colour,
          Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
  painter.setFont(font);
  painter.setPen(colour);
  const QRectF box(at.x() - 300, at.y() - 40, 600, 80);
  QRectF area = box;
  if (align & Qt::AlignLeft) area.setLeft(at.x());
  if (align & Qt::AlignRight) area.setRight(at.x());
  painter.drawText(area, static_cast<int>(align), text);
}

// The schematic: the zone's central meridian as the X axis, the Y axis through the origin, the graticule bending
// away from the meridian, and the lines where the scale factor reaches 1.
void DrawSchematic(QPainter& painter) {
  const QPointF origin(190, 215);
  const double top = 78, bottom = 318, half = 150;

  // Graticule: meridians converge to the north, parallels bend up away from the central meridian.
  painter.setPen(QPen(kGrid, 1.0));
  // drawPath also fills, so with a brush set the open curves below would become solid shapes.
  painter.setBrush(Qt::NoBrush);
  for (int i = -2; i <= 2; ++i) {
    // The central meridian is drawn later, as the X axis arrow.
    if (i == 0) continue;
    QPainterPath meridian;
    // The offset shrinks towards the top: for i = 2 the curve starts 132 pixels from the centre,
    // is pulled towards 124 and ends at 104.
    meridian.moveTo(origin.x() + i * 66.0, bottom);
    meridian.quadTo(origin.x() + i * 62.0, (top + bottom) / 2, origin.x() + i * 52.0, top);
    painter.drawPath(meridian);
  }
  for (int j = -1; j <= 2; ++j) {
    // The extra 30 keeps the parallels off the Y axis: j = 0 gives 245 against the origin's 215,
    // and j = -1 to 2 give 307 down to 121. The curve's middle lies exactly at y, halfway between
    // its ends at y - 16 and its control point at y + 16.
    const double y = origin.y() - j * 62.0 + 30.0;
    if (y < top || y > bottom) continue;
    QPainterPath parallel;
    parallel.moveTo(origin.x() - half, y - 16);
    parallel.quadTo(origin.x(), y + 16, origin.x() + half, y - 16);
    painter.drawPath(parallel);
  }
  Text(painter, QPointF(origin.x() + half - 2, bottom - 6), "経緯線", Font(11), kSoft, Qt::AlignRight | Qt::AlignVCenter);

  // Lines of scale factor 1 about 90 km either side of the central meridian.
  painter.setPen(QPen(kSoft, 1.0, Qt::DashLine));
  for (int side : {-1, 1}) painter.drawLine(QPointF(origin.x() + side * 100.0, top + 8), QPointF(origin.x() + side * 100.0, bottom));
  Text(painter, QPointF(origin.x() - 100, top - 2), "縮尺係数 1.0000", Font(11), kSoft, Qt::AlignHCenter | Qt::AlignVCenter);
  Text(painter, QPointF(origin.x() + 100, top - 2), "縮尺係数 1.0000", Font(11), kSoft, Qt::AlignHCenter | Qt::AlignVCenter);
  Text(painter, QPointF(origin.x() - 50, bottom + 10), "← 約90 km →", Font(11), kSoft, Qt::AlignHCenter | Qt::AlignVCenter);

  // Axes.
  Arrow(painter, QPointF(origin.x(), bottom), QPointF(origin.x(), top - 14), kAxis);
  Arrow(painter, QPointF(origin.x() - half, origin.y()), QPointF(origin.x() + half + 12, origin.y()), kAxis);
  Text(painter, QPointF(origin.x() + 8, top - 18), "X（北）", Font(13, true), kAxis);
  Text(painter, QPointF(origin.x() + half + 16, origin.y()), "Y（東）", Font(13, true), kAxis);
  Text(painter, QPointF(origin.x() + 6, origin.y() + 62), "中央子午線（X軸）", Font(11), kInk);
  Text(painter, QPointF(origin.x() + 6, origin.y() + 78), "縮尺係数 0.9999", Font(11), kInk);

  // The origin and a point with its coordinates.
  painter.setPen(Qt::NoPen);
  painter.setBrush(kInk);
  painter.drawEllipse(origin, 4.0, 4.0);
  Text(painter, QPointF(origin.x() - 8, origin.y() + 14), "原点 O", Font(12, true), kInk, Qt::AlignRight | Qt::AlignVCenter);
  Text(painter, QPointF(origin.x() - 8, origin.y() + 30), "X=0 m, Y=0 m", Font(11), kInk, Qt::AlignRight | Qt::AlignVCenter);
  // P lies 84 pixels east and 78 north of the origin. The dotted lines drop to both axes, where
  // the labels X and Y mark its coordinates.
  const QPointF p(origin.x() + 84, origin.y() - 78);
  painter.setPen(QPen(kSoft, 1.0, Qt::DotLine));
  painter.drawLine(p, QPointF(p.x(), origin.y()));
  painter.drawLine(p, QPointF(origin.x(), p.y()));
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x20, 0x60, 0xb0));
  painter.drawEllipse(p, 3.5, 3.5);
  Text(painter, QPointF(p.x() + 7, p.y() - 2), "P（X, Y）", Font(12, true), QColor(0x20, 0x60, 0xb0));
  Text(painter, QPointF(origin.x() - 4, p.y()), "X", Font(11), kSoft, Qt::AlignRight | Qt::AlignVCenter);
  Text(painter, QPointF(p.x(), origin.y() + 10), "Y", Font(11), kSoft, Qt::AlignHCenter | Qt::AlignVCenter);
}

// The notes are stacked: each is measured at the wrapping width, drawn in the same box, and then
// moves y down by its measured height plus 5. Measuring and drawing must share font, box and
// flags, or the notes would overlap or drift apart.
void DrawNotes(QPainter& painter, const QRectF& area) {
  const QStringList notes = {
      "ガウス・クリューゲル図法（横メルカトル図法）による座標系で、全国を19の系に分けています。",
      "各系の原点を通る子午線をX軸（北向きが正）、原点で直交する線をY軸（東向きが正）とします。",
      "座標の単位はメートルで、原点は X = 0.000 m、Y = 0.000 m です。",
      "縮尺係数は X軸上で 0.9999、X軸から東西に約90 km 離れた所で 1.0000 です。",
      "楕円体は GRS80 です。現場のある区域の系を選んでください。",
  };
  painter.setFont(Font(12));
  painter.setPen(kInk);
  double y = area.top();
  for (const QString& note : notes) {
    const QRectF box(area.left() + 14, y, area.width() - 14, area.bottom() - y);
    const QRectF used = painter.boundingRect(box, Qt::TextWordWrap, note);
    // Drawing at a point places the baseline there, while drawing in a box starts at its top;
    // adding the ascent brings the bullet level with the note's first line.
    painter.drawText(QPointF(area.left() + 2, y + QFontMetricsF(painter.font()).ascent()), "・");
    painter.drawText(box, Qt::TextWordWrap, note);
    y += used.height() + 5;
  }
}

void DrawOriginTable(QPainter& painter, const QRectF& area) {
  Text(painter, QPointF(area.left(), area.top() + 9), "各系の座標原点", Font(14, true), kInk);
  const double rowHeight = 20.5;
  // Four edges bound three columns; for an area from 404 to 670 they are 404, 488, 586 and 670.
  const double columns[4] = {area.left(), area.left() + 84, area.left() + 182, area.right()};
  double y = area.top() + 24;
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xe4, 0xe9, 0xef));
  painter.drawRect(QRectF(columns[0], y, columns[3] - columns[0], rowHeight + 2));
  const QStringList headers = {"系番号", "経度（東経）", "緯度（北緯）"};
  for (int c = 0; c < 3; ++c)
    Text(painter, QPointF((columns[c] + columns[c + 1]) / 2, y + rowHeight / 2 + 1), headers[c], Font(12, true), kInk,
         Qt::AlignHCenter | Qt::AlignVCenter);
  y += rowHeight + 2;
  // Each row is painted from back to front: stripe, colour swatch, then texts. Nineteen rows of
  // 20.5 below the 24 pixel title and 22.5 pixel header end 436 below the area's top, within the
  // 460 that DrawZoneInfo allows.
  for (const Geo::PlaneZone& zone : Geo::PlaneZoneTable()) {
    const int number = static_cast<int>(zone.zone);
    if (number % 2 == 0) {
      // The previous row's text left a pen set, which would outline the stripe.
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor(0xf5, 0xf7, 0xfa));
      painter.drawRect(QRectF(columns[0], y, columns[3] - columns[0], rowHeight));
    }
    painter.setPen(QPen(QColor(0x90, 0x90, 0x90), 0.8));
    // The swatch has the map's fill colour for the zone. ZoneColour indexes a table of 19 with
    // number - 1, so the number must be 1 to 19.
    painter.setBrush(ZoneColour(number));
    painter.drawRect(QRectF(columns[0] + 6, y + 5, 11, rowHeight - 10));
    const QString texts[3] = {QString::fromStdString(Geo::zoneLabel(zone.zone)),
                              QString::fromStdString(Geo::ZoneOriginText(zone.originLongitude)),
                              QString::fromStdString(Geo::ZoneOriginText(zone.originLatitude))};
    Text(painter, QPointF(columns[0] + 24, y + rowHeight / 2), texts[0], Font(12), kInk);
    // Right-aligned 12 pixels inside the column's right edge, so the degree texts line up at their
    // ends.
    for (int c = 1; c < 3; ++c)
      Text(painter, QPointF(columns[c + 1] - 12, y + rowHeight / 2), texts[c], Font(12), kInk,
           Qt::AlignRight | Qt::AlignVCenter);
    y += rowHeight;
  }
  // Drawn last so that the stripes don't cover the frame; its height comes from the y reached, so
  // it follows the number of rows.
  painter.setPen(QPen(QColor(0xb0, 0xb8, 0xc0), 1.0));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRectF(columns[0], area.top() + 24, columns[3] - columns[0], y - area.top() - 24));
}

}  // namespace

QImage DrawZoneInfo() {
  QImage picture(690, 530, QImage::Format_RGB32);
  // A new QImage has undefined pixels, so it must be filled before anything is drawn.
  picture.fill(Qt::white);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);

  Text(painter, QPointF(20, 24), "平面直角座標系について", Font(20, true), kInk);
  painter.setPen(QPen(QColor(0xc8, 0xd0, 0xd8), 1.0));
  // The half pixel centres the 1 pixel line on a pixel row; on a whole number, antialiasing would
  // smear it over two.
  painter.drawLine(QPointF(20, 44.5), QPointF(670, 44.5));

  DrawSchematic(painter);
  DrawNotes(painter, QRectF(20, 352, 350, 165));
  painter.setPen(QPen(QColor(0xe0, 0xe4, 0xe8), 1.0));
  painter.drawLine(QPointF(388.5, 58), QPointF(388.5, 512));
  DrawOriginTable(painter, QRectF(404, 56, 266, 460));
  // Painting has to end before the image is handed out, while the painter is still attached to it.
  painter.end();
  return picture;
}

// Grid lines lie at 0, 64, 128 and 192 only. The right and bottom edges have none, because the
// next tile's line at 0 continues the 64 pixel spacing without doubling.
QImage DrawBlankTile() {
  QImage tile(256, 256, QImage::Format_RGB32);
  tile.fill(QColor(240, 240, 236));
  QPainter painter(&tile);
  painter.setPen(QPen(QColor(232, 232, 227), 1.0));
  for (int i = 0; i < 256; i += 64) {
    painter.drawLine(QPointF(i + 0.5, 0), QPointF(i + 0.5, 256));
    painter.drawLine(QPointF(0, i + 0.5), QPointF(256, i + 0.5));
  }
  painter.end();
  return tile;
}

}  // namespace zonemap
