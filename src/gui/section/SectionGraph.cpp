/*
 * Draws a geological section and turns mouse positions into section coordinates. Points pass
 * through two stages: BaseMapping fits the world of distances and elevations into the area, then
 * zoom and pan are applied on top. ToScreen and ToWorld are the two directions of this, and
 * painting, hit tests and snapping go through them. Paint lays the picture down from the back to
 * the front and leaves the texts to LabelLayout, which places them all together so that they can
 * avoid each other. The borings, section and borders are held by pointer, and without them the
 * parts that need them are left out.
 */
#include "SectionGraph.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <limits>

#include "boring/Boring.h"
#include "ff/Missing.h"
#include "section/Cross.h"
#include "section/Crossings.h"
#include "soil/SoilClass.h"
#include "soil/SoilSetting.h"
#include "ui/Colors.h"

namespace {

constexpr const char* kTopsoil = "表土";

// Rejects the missing marker as well as NaN and infinity, so that none of them reaches the screen
// arithmetic.
bool Valid(double v) { return !ff::IsMissing(v) && std::isfinite(v); }

using dvboring::MinorStep;
using dvboring::MultipleOf;
using dvboring::NiceStep;

}  // namespace

QColor CSectionGraph::PaletteColor(int i) {
  switch (i) {
    case 0: return QColor(0, 0, 0);        // frame, axes, names
    case 1: return QColor(200, 200, 200);  // grid
    default: return QColor(0, 0, 255);     // N values
  }
}

SectionExtent CSectionGraph::ExtentOf(const dvboring::CCrossBoring& borings) {
  return dvboring::SectionExtentOf(borings);
}

// Keeps the pointer and takes no copy, so the borings must outlive their use here. The extent is
// worked out at this moment; after their distances, elevations or depths change, call this again.
// Null gives the default extent.
void CSectionGraph::SetBorings(const dvboring::CCrossBoring* borings) {
  borings_ = borings;
  ApplyRange();
}

// Starts from the extent of the data each time and lays the user's bounds over it. A bound that is
// missing leaves the data's own value in place, so clearing a bound brings the automatic range
// back.
void CSectionGraph::ApplyRange() {
  extent_ = borings_ ? ExtentOf(*borings_) : SectionExtent{};
  const bool top = Valid(rangeTop_), bottom = Valid(rangeBottom_);
  if (top) extent_.eMax = rangeTop_;
  if (bottom) extent_.eMin = rangeBottom_;
  // The range never stays under 1 m, since the mappings divide by its height. With data from 3 to
  // 20 m and only a bottom of 25 set, the top becomes 30. With only a top of 1 set, the bottom
  // becomes -4. When both are set too close together, the bottom stays and the top moves.
  if (extent_.eMax - extent_.eMin < 1.0) {
    // A range cut to nothing by one bound: the other one gives way.
    if (top && !bottom) extent_.eMin = extent_.eMax - 5.0;
    else extent_.eMax = extent_.eMin + 5.0;
  }
}

// Bounds given the wrong way round are swapped, and a missing or non-finite value clears that
// bound. Two equal bounds pass through here and are widened by ApplyRange.
void CSectionGraph::SetElevationRange(double top, double bottom) {
  rangeTop_ = Valid(top) ? top : ff::kMissing;
  rangeBottom_ = Valid(bottom) ? bottom : ff::kMissing;
  if (Valid(rangeTop_) && Valid(rangeBottom_) && rangeTop_ <= rangeBottom_) std::swap(rangeTop_, rangeBottom_);
  ApplyRange();
}

// The fixed scale holds for both axes or for neither: if one value is zero or negative, both are
// cleared and BaseMapping goes back to fitting.
void CSectionGraph::SetFixedScale(double pixelsPerMetreX, double pixelsPerMetreY) {
  const bool set = pixelsPerMetreX > 0 && pixelsPerMetreY > 0;
  fixedX_ = set ? pixelsPerMetreX : 0.0;
  fixedY_ = set ? pixelsPerMetreY : 0.0;
}

// Chooses the scale before zoom in one of three ways. A fixed scale comes first, then a vertical
// exaggeration; with neither, each axis is stretched on its own to fill the area. With an
// exaggeration of 5, a world of 100 by 20 m and 800 by 400 pixels, the width would allow 8 pixels
// per metre and the height 400 / (5 * 20) = 4. The smaller wins, giving 4 across and 20 up.
CSectionGraph::Mapping CSectionGraph::BaseMapping() const {
  const WorldRect w = FittedWorld();
  const double worldW = w.right - w.left, worldH = w.top - w.bottom;
  if (fixedX_ <= 0 && exaggeration_ <= 0) {
    return {w.left, w.top, area_.width() / worldW, MappedHeight() / worldH};
  }
  double pxX = fixedX_, pxY = fixedY_;
  if (fixedX_ <= 0) {
    pxX = std::min(area_.width() / worldW, MappedHeight() / (exaggeration_ * worldH));
    pxY = exaggeration_ * pxX;
  }
  // The world centred in the area.
  const double centreD = (w.left + w.right) / 2, centreE = (w.top + w.bottom) / 2;
  // The origin is the world position at the area's top left corner. At 4 pixels per metre, 800
  // pixels show 200 m, so a world from 0 to 100 m starts at -50 and has 50 m free on both sides.
  return {centreD - area_.width() / 2 / pxX, centreE + MappedHeight() / 2 / pxY, pxX, pxY};
}

double CSectionGraph::PixelsPerMetreX() const { return BaseMapping().pxX * scale_; }
double CSectionGraph::PixelsPerMetreY() const { return BaseMapping().pxY * scaleY_; }

// Uses the base mapping only, so zoom and pan do not alter the answer. The slack matters when a
// fitted world fills the area exactly, where rounding could push the product just above the limit.
bool CSectionGraph::WorldFits() const {
  const WorldRect w = FittedWorld();
  const Mapping m = BaseMapping();
  constexpr double kSlack = 1e-6;
  return (w.right - w.left) * m.pxX <= area_.width() * (1 + kSlack) &&
         (w.top - w.bottom) * m.pxY <= MappedHeight() * (1 + kSlack);
}

CSectionGraph::WorldRect CSectionGraph::FittedWorld() const {
  const dvboring::SectionWorld w = dvboring::FittedWorldOf(Extent());
  return {w.left, w.right, w.top, w.bottom};
}

void CSectionGraph::Fit() {
  scale_ = 1.0;
  scaleY_ = 1.0;
  pan_ = QPointF(0, 0);
}

void CSectionGraph::Zoom(int notches, const QPointF& at, ZoomAxes axes) {
  // Each notch multiplies or divides by the same factor, so equal steps in and out cancel until a
  // limit is met.
  const auto zoomed = [&](double s) {
    for (int i = 0; i < std::abs(notches); ++i) s = notches > 0 ? s * kWheelFactor : s / kWheelFactor;
    return std::clamp(s, kMinScale, kMaxScale);
  };
  // Keep the point under the cursor in place: screen = base * scale + pan, along each axis.
  if (axes != ZoomAxes::Elevation) {
    // The pan is worked out from the clamped scale, so at a limit the ratio is 1 and the picture
    // stays still. Going from scale 1 to 2 with the cursor at 300 and no pan gives a pan of 300 -
    // 300 * 2 = -300; base position 300 is then drawn at 300 * 2 - 300 = 300, where it was. The
    // pan must be set before scale_, which it still needs in its old value.
    const double s = zoomed(scale_);
    pan_.setX(at.x() - (at.x() - pan_.x()) * (s / scale_));
    scale_ = s;
  }
  if (axes != ZoomAxes::Distance) {
    const double s = zoomed(scaleY_);
    pan_.setY(at.y() - (at.y() - pan_.y()) * (s / scaleY_));
    scaleY_ = s;
  }
}

// Elevation grows upwards and screen y downwards, hence originE minus elevation. Zoom and pan come
// after the base mapping and scale the area's offset too, an order that ToWorld undoes step by
// step and Zoom relies on.
QPointF CSectionGraph::ToScreen(double distance, double elevation) const {
  const Mapping m = BaseMapping();
  const double bx = area_.left() + (distance - m.originD) * m.pxX;
  const double by = area_.top() + (m.originE - elevation) * m.pxY;
  return QPointF(bx * scale_ + pan_.x(), by * scaleY_ + pan_.y());
}

SectionPoint CSectionGraph::ToWorld(const QPointF& at) const {
  const Mapping m = BaseMapping();
  const QPointF base((at.x() - pan_.x()) / scale_, (at.y() - pan_.y()) / scaleY_);
  return {m.originD + (base.x() - area_.left()) / m.pxX, m.originE - (base.y() - area_.top()) / m.pxY};
}

// Returns the position in the stored point list, counting the points skipped as invalid, so the
// caller can use it as an index directly. The distance is measured in pixels and the catch radius
// is thus the same at every zoom. Where points lie close together, the first in the list wins and
// not the nearest.
int CSectionGraph::HitTest(const QPointF& at, int borderId) const {
  if (!cross) return -1;
  const int line = cross->lines.IndexOf(borderId);
  if (line < 0) return -1;
  const auto& points = cross->lines.lines[static_cast<std::size_t>(line)].points;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (!Valid(points[i].distance) || !Valid(points[i].elevation)) continue;
    const QPointF s = ToScreen(points[i].distance, points[i].elevation);
    if (std::hypot(s.x() - at.x(), s.y() - at.y()) < kHitPixels) return static_cast<int>(i);
  }
  return -1;
}

// Returns the index of the segment's end point, so a point inserted at that index falls between
// the two ends. A segment with an invalid end is passed over, and a line with fewer than two
// points gives -1.
int CSectionGraph::NearestSegment(const QPointF& at, int borderId) const {
  if (!cross) return -1;
  const int line = cross->lines.IndexOf(borderId);
  if (line < 0) return -1;
  const auto& points = cross->lines.lines[static_cast<std::size_t>(line)].points;
  int best = -1;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (std::size_t i = 1; i < points.size(); ++i) {
    const auto& a = points[i - 1];
    const auto& b = points[i];
    if (!Valid(a.distance) || !Valid(a.elevation) || !Valid(b.distance) || !Valid(b.elevation)) continue;
    const QPointF p = ToScreen(a.distance, a.elevation), q = ToScreen(b.distance, b.elevation);
    const QPointF r = q - p;
    const double length2 = r.x() * r.x() + r.y() * r.y();
    // t is where the cursor's foot falls along the segment, 0 at p and 1 at q. Clamping it makes
    // the distance beyond an end count to that end: for p (0,0), q (10,0) and a cursor at (14,3),
    // t is 1.4, becomes 1, and the distance is 5. Two points on the same pixel position give
    // length 0 and are treated as one point.
    const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(at - p, r) / length2, 0.0, 1.0) : 0.0;
    const QPointF nearest = p + r * t;
    const double dist = std::hypot(nearest.x() - at.x(), nearest.y() - at.y());
    if (dist < bestDistance) {
      bestDistance = dist;
      best = static_cast<int>(i);
    }
  }
  return best;
}

double CSectionGraph::SectionLength() const {
  if (!borings_ || (borings_->items.empty() && borings_->axis.empty())) return 0.0;
  return borings_->Length();
}

// Looks for the nearest drawn position among boundary points, crossing marks, collars and the
// bottoms of drawn intervals. There is no limit on the distance: as long as one candidate exists,
// one is returned, however far away. On a tie the first one considered stays.
std::optional<SectionPoint> CSectionGraph::SnapTarget(const QPointF& at) const {
  const SectionPoint raw = ToWorld(at);
  std::optional<SectionPoint> best;
  double bestDistance = std::numeric_limits<double>::infinity();
  const auto consider = [&](double d, double e) {
    if (!Valid(d) || !Valid(e)) return;
    if (d == raw.distance && e == raw.elevation) return;  // the raw position itself is no candidate
    const QPointF s = ToScreen(d, e);
    const double dist = std::hypot(s.x() - at.x(), s.y() - at.y());
    if (dist < bestDistance) {
      bestDistance = dist;
      best = SectionPoint{d, e};
    }
  };
  if (cross) {
    for (const auto& line : cross->lines.lines) {
      for (const auto& p : line.points) consider(p.distance, p.elevation);
    }
  }
  for (const CrossingMark& c : crossings) {
    for (const auto& m : c.marks) consider(c.distance, m.elevation);
  }
  if (borings_) {
    for (const CBoring* b : borings_->items) {
      // A column drawn without a collar elevation has no elevation to give.
      if (!Valid(b->collarElevation)) continue;
      consider(b->sectionDistance, b->collarElevation);
      for (const auto& s : b->drawSoils) {
        if (Valid(s.depth)) consider(b->sectionDistance, b->collarElevation - s.depth);
      }
    }
  }
  return best;
}

// A snapped position is returned unrounded, so that it equals the point it was taken from exactly.
// A free position is rounded to the millimetre, 12.34567 becoming 12.346. With shift held and
// nothing to snap to, the free position is used.
SectionPoint CSectionGraph::ClickPosition(const QPointF& at, bool shift) const {
  if (shift) {
    if (const auto target = SnapTarget(at)) return *target;
  }
  SectionPoint p = ToWorld(at);
  p.distance = std::round(p.distance * 1000.0) / 1000.0;
  p.elevation = std::round(p.elevation * 1000.0) / 1000.0;
  return p;
}

// A missing collar elevation counts because ColumnTop hangs such a column below the frame. No
// borings at all also gives true.
bool CSectionGraph::HasBoringOutsideFrame() const {
  if (!borings_ || borings_->items.empty()) return true;
  return std::any_of(borings_->items.begin(), borings_->items.end(),
                     [](const CBoring* b) { return !Valid(b->collarElevation); });
}

// Columns are a sixtieth of the fitted world wide: 120 m of world gives 1 m to each side. Being a
// world length, the width grows with the horizontal zoom.
double CSectionGraph::ColumnHalfWidth() const {
  const WorldRect w = FittedWorld();
  return (w.right - w.left) / 120.0;
}

// Without a collar elevation the column starts 4 % of the range below the bottom: for 0 to 50 m,
// at -2 m. This is a drawing position only, which is why the ground line, water line and snapping
// test the collar themselves.
double CSectionGraph::ColumnTop(const CBoring& b) const {
  if (Valid(b.collarElevation)) return b.collarElevation;
  const SectionExtent e = Extent();
  return e.eMin - 0.04 * (e.eMax - e.eMin);
}

// Values under 50 are padded to two characters so that they line up, and from 50 up they get a
// sign: 7 gives " 7", 49 gives "49", 50 gives ">50" and 60 gives ">60".
QString CSectionGraph::NValueText(double n) {
  return ff::Less(n, 50.0) ? QString::asprintf("%2.0lf", n) : QString::asprintf(">%.0lf", n);
}

// Keeps one prepared text per distinct string, because the same few N values are drawn many times
// at each repaint. Plain text is set so that Qt does not examine the string for markup. Use the
// reference at once, since a later insertion may move the entries.
const QStaticText& CSectionGraph::StaticText(const QString& text) const {
  auto it = texts_.find(text);
  if (it == texts_.end()) {
    it = texts_.insert(text, QStaticText(text));
    it->setTextFormat(Qt::PlainText);
  }
  return *it;
}

// White stands for an interval that has no colour class or for missing soil settings. Legend takes
// its colours from here too, so that its entries match the columns.
QColor CSectionGraph::IntervalColor(const tagDRAWSOIL& interval) const {
  if (!soils || interval.nRangeIndex < 0) return Qt::white;
  return FromColorRef(soils->ColorOf(interval.soilName, interval.soilSymbol, interval.nRangeIndex));
}

// The order of the calls decides what covers what. PaintAxisLabels has to be last: when zoomed in,
// it lays white bands over everything that scrolled beneath the axes. The clip to the area holds
// for all of it, and the outer save and restore hands the painter back as it came.
void CSectionGraph::Paint(QPainter& p) const {
  p.save();
  p.setClipRect(area_);
  p.fillRect(area_, Qt::white);
  p.setRenderHint(QPainter::Antialiasing, false);
  const SectionExtent e = Extent();
  PaintAxes(p, e);
  // The fills between borders lie under the columns, which show the logs over them.
  PaintFills(p);
  if (borings_) {
    // Columns end at the frame's bottom (a range set above a boring's bottom cuts it there).
    p.save();
    const double frameBottom = ToScreen(e.dMin, e.eMin).y();
    // The clip is intersected with the area's clip and does not replace it. The height is held at
    // 0 or more for the case where the frame's bottom has been panned above the area.
    p.setClipRect(QRectF(area_.left(), area_.top(), area_.width(), std::max(0.0, frameBottom - area_.top())),
                  Qt::IntersectClip);
    for (const CBoring* b : borings_->items) PaintColumn(p, *b);
    // Borings near the section, projected onto it, faded behind its own.
    p.setOpacity(0.45);
    for (const CBoring* b : borings_->nearby) PaintColumn(p, *b);
    p.setOpacity(1.0);
    p.restore();
  }
  PaintGroundAndWater(p);
  PaintCrossings(p, e);
  PaintLines(p);
  PaintDraft(p);
  PaintLabels(p);
  PaintAxisLabels(p, e);
  p.restore();
}

// Makes room for the ticks and two lines of text, the labels and the title below them, but never
// goes under the fixed minimum: a font 15 pixels high needs 12 + 30 = 42.
double CSectionGraph::AxisMarginFor(const QFontMetricsF& fm) {
  return std::max(kAxisMargin, std::ceil(12 + 2 * fm.height()));
}

// The labels have to clear a column that stands on the axis, so the gap is half a column in pixels
// plus 10. Subtracting two screen positions cancels origin and pan. As columns widen with the
// zoom, the gap stops at a quarter of the area's width: in 800 pixels, a half column of 300 still
// gives 200.
double CSectionGraph::ElevationLabelGap() const {
  const double half = std::abs(ToScreen(ColumnHalfWidth(), 0).x() - ToScreen(0, 0).x());
  return std::clamp(half + 10, 10.0, std::max(10.0, area_.width() / 4));
}

QPointF CSectionGraph::AxisPosition() const {
  const SectionExtent e = Extent();
  const QPointF topLeft = ToScreen(e.dMin, e.eMax), bottomRight = ToScreen(e.dMax, e.eMin);
  // Room for the labels left of the elevation axis and for ticks, labels and title below the distance axis.
  const double left = area_.left() + ElevationLabelGap() + axisMargin_;
  const double bottom = area_.bottom() - axisMargin_;
  // Each axis stays on the frame's edge while that leaves room for the labels and is otherwise
  // held inside the view. The inner max and min keep the lower bound from passing the upper one in
  // a very small area, for which std::clamp is undefined.
  return {std::clamp(topLeft.x(), left, std::max(left, area_.right() - 10)),
          std::clamp(bottomRight.y(), std::min(area_.top() + 20, bottom), bottom)};
}

void CSectionGraph::PaintAxes(QPainter& p, const SectionExtent& e) const {
  const QPointF topLeft = ToScreen(e.dMin, e.eMax), bottomRight = ToScreen(e.dMax, e.eMin);
  const QRectF frame(topLeft, bottomRight);
  // The count grows with the zoom, so that the steps get finer as less of the section is in view.
  // PaintAxisLabels computes the same two steps; change them together, or the grid lines leave the
  // labelled ticks.
  const double dMajor = NiceStep(e.dMax - e.dMin, 8 * std::max(1.0, scale_));
  const double eMajor = NiceStep(e.eMax - e.eMin, 6 * std::max(1.0, scale_));

  // Grid at the labelled ticks.
  p.setPen(QPen(PaletteColor(1), 0, Qt::DotLine));
  for (const double d : dvboring::TickValues(e.dMin, e.dMax, dMajor, 0.0, ff::kEps)) {
    p.drawLine(ToScreen(d, e.eMin), ToScreen(d, e.eMax));
  }
  for (const double v : dvboring::TickValues(e.eMin, e.eMax, eMajor, 0.0, ff::kEps)) {
    p.drawLine(ToScreen(e.dMin, v), ToScreen(e.dMax, v));
  }
  p.setPen(QPen(PaletteColor(0), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(frame);
}

void CSectionGraph::PaintAxisLabels(QPainter& p, const SectionExtent& e) const {
  const QPointF topLeft = ToScreen(e.dMin, e.eMax), bottomRight = ToScreen(e.dMax, e.eMin);
  const QRectF frame(topLeft, bottomRight);
  const double dMajor = NiceStep(e.dMax - e.dMin, 8 * std::max(1.0, scale_));
  const double eMajor = NiceStep(e.eMax - e.eMin, 6 * std::max(1.0, scale_));
  const double dMinor = MinorStep(dMajor);
  const double eMinor = MinorStep(eMajor);
  const QFontMetricsF fm(p.font());
  // Zoomed in, the axes stay at the edges of the view on a white band, over whatever scrolled beneath them.
  const QPointF axis = AxisPosition();
  const double gap = ElevationLabelGap();
  const double top = std::max(frame.top(), area_.top()), right = std::min(frame.right(), area_.right());
  // AxisPosition hands back the frame's edge unless it had to move the axis. A difference
  // therefore means that the picture runs on under the labels and has to be covered before they
  // are drawn.
  if (axis.x() != frame.left()) {
    p.fillRect(QRectF(QPointF(area_.left(), area_.top()), QPointF(axis.x(), area_.bottom())), Qt::white);
  }
  if (axis.y() != frame.bottom()) {
    p.fillRect(QRectF(QPointF(area_.left(), axis.y()), QPointF(area_.right(), area_.bottom())), Qt::white);
  }
  p.setPen(QPen(PaletteColor(0), 1));
  p.setBrush(Qt::NoBrush);
  if (axis.x() != frame.left()) p.drawLine(QPointF(axis.x(), top), QPointF(axis.x(), axis.y()));
  if (axis.y() != frame.bottom()) p.drawLine(QPointF(axis.x(), axis.y()), QPointF(right, axis.y()));

  // Distance along the bottom, elevation on the left; longer ticks with labels at multiples of the major step.
  for (const double d : dvboring::TickValues(e.dMin, e.dMax, dMinor, ff::kEps, ff::kEps)) {
    const double x = ToScreen(d, e.eMin).x();
    // Half a pixel of tolerance keeps the tick that falls on the axis itself when rounding puts it
    // slightly to the left.
    if (x < axis.x() - 0.5 || x > area_.right()) continue;
    const QPointF at(x, axis.y());
    const bool major = MultipleOf(d, dMajor);
    p.drawLine(at, at + QPointF(0, major ? 7 : 4));
    if (major) {
      const QString label = QString::asprintf("%.0lf", d);
      p.drawText(QPointF(at.x() - fm.horizontalAdvance(label) / 2, at.y() + 8 + fm.ascent()), label);
    }
  }
  for (const double v : dvboring::TickValues(e.eMin, e.eMax, eMinor, ff::kEps, ff::kEps)) {
    const double y = ToScreen(e.dMin, v).y();
    if (y > axis.y() + 0.5 || y < area_.top()) continue;
    const QPointF at(axis.x(), y);
    const bool major = MultipleOf(v, eMajor);
    p.drawLine(at, at - QPointF(major ? 7 : 4, 0));
    if (major) {
      const QString label = QString::asprintf("%.0lf", v);
      p.drawText(QPointF(at.x() - gap - fm.horizontalAdvance(label), at.y() + fm.ascent() / 2 - 1), label);
    }
  }
  // The titles: 距離(m) on the line below the distance labels, 標高(m) above the highest elevation label.
  p.drawText(QPointF(right - fm.horizontalAdvance("距離(m)"), axis.y() + 8 + fm.ascent() + fm.height()), "距離(m)");
  p.drawText(QPointF(axis.x() - gap - fm.horizontalAdvance("標高(m)"), top - fm.ascent() / 2 - fm.descent() - 6),
             "標高(m)");
}

// Draws one column from its top downwards; depths are taken from that top to give elevations. The
// fills come first, then the layer lines, then the outline, so that the lines are not painted
// over. A boring without a distance along the section has no place and is skipped.
void CSectionGraph::PaintColumn(QPainter& p, const CBoring& b) const {
  if (!Valid(b.sectionDistance)) return;
  const double x = b.sectionDistance, w = ColumnHalfWidth(), top = ColumnTop(b);
  const auto rectBetween = [&](double upper, double lower) {
    return QRectF(ToScreen(x - w, top - upper), ToScreen(x + w, top - lower)).normalized();
  };
  // Drawn intervals from the collar down, each in its soil colour.
  double previous = 0;
  // Each interval reaches from the last valid depth to its own, so drawSoils has to run from
  // shallow to deep. With depths 2, missing and 5, the third interval fills 2 to 5 m.
  for (const auto& s : b.drawSoils) {
    if (!Valid(s.depth)) continue;
    p.fillRect(rectBetween(previous, s.depth), IntervalColor(s));
    previous = s.depth;
  }
  // Layer boundaries, and the topsoil crossed by its diagonals.
  p.setPen(QPen(PaletteColor(0), 0));
  double layerTop = 0;
  for (const auto& s : b.drawSoils) {
    // A layer can consist of several intervals in different colours. Only its last one carries the
    // flag, so the line and the topsoil diagonals span the whole layer from layerTop.
    if (!Valid(s.depth) || !s.isLayerBottom) continue;
    const QRectF r = rectBetween(layerTop, s.depth);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    if (soils && ClassifySoil(*soils, s.soilName, s.soilSymbol).type == kTopsoil) {
      p.drawLine(r.topLeft(), r.bottomRight());
      p.drawLine(r.topRight(), r.bottomLeft());
    }
    layerTop = s.depth;
  }
  // Outline, name above, N values to the right.
  double length = b.totalLength;
  // Without a total length the outline ends at the deepest interval drawn.
  if (!Valid(length)) length = previous;
  const QRectF outline = rectBetween(0, length);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(PaletteColor(0), 1));
  p.drawRect(outline);
  // The name and the N values are drawn with the other labels (PaintLabels).
}

void CSectionGraph::PaintLines(QPainter& p) const {
  if (!cross || !borders) return;
  p.setRenderHint(QPainter::Antialiasing, true);
  for (const auto& line : cross->lines.lines) {
    const dvboring::CBorder* border = borders->FindById(line.borderId);
    if (!border) continue;
    const QColor colour = FromColorRef(border->color);
    QPolygonF polyline;
    polyline.reserve(static_cast<int>(line.points.size()));
    for (const auto& pt : line.points) {
      // An invalid point is dropped, and the points on either side of it are joined directly. The
      // marks below run over the same polyline and so match it.
      if (Valid(pt.distance) && Valid(pt.elevation)) polyline << ToScreen(pt.distance, pt.elevation);
    }
    const bool current = borders->current >= 0 && borders->current < static_cast<int>(borders->borders.size()) &&
                         borders->borders[static_cast<std::size_t>(borders->current)].id == line.borderId;
    // Confirmed boundaries solid, inferred ones dashed.
    p.setPen(QPen(colour, current ? 2.5 : 1.5,
                  border->style == dvboring::BorderStyle::Inferred ? Qt::DashLine : Qt::SolidLine));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(polyline);
    // A mark at each point.
    p.setPen(QPen(colour.darker(150), 1));
    p.setBrush(colour);
    for (const QPointF& at : polyline) p.drawRect(QRectF(at.x() - 3, at.y() - 3, 6, 6));
    // The border's name at both ends is drawn with the other labels (PaintLabels).
  }
  p.setRenderHint(QPainter::Antialiasing, false);
}

// Each band is drawn as one ring: along the first elevations from left to right, then back along
// the second ones. Appending the second ones in forward order would make the outline cross itself.
void CSectionGraph::PaintFills(QPainter& p) const {
  if (!cross || !borders) return;
  for (const dvboring::SectionFill& f : dvboring::FillsOf(*cross, *borders)) {
    QPolygonF band;
    for (const auto& b : f.band) band << ToScreen(b.distance, b.first);
    for (auto it = f.band.rbegin(); it != f.band.rend(); ++it) band << ToScreen(it->distance, it->second);
    p.setPen(Qt::NoPen);
    p.setBrush(FromColorRef(f.color));
    p.drawPolygon(band);
  }
  p.setBrush(Qt::NoBrush);
}

void CSectionGraph::PaintCrossings(QPainter& p, const SectionExtent& e) const {
  if (crossings.empty()) return;
  for (const CrossingMark& c : crossings) {
    // A crossing without a distance is skipped whole, while a mark without an elevation loses only
    // its diamond and the vertical line stays.
    if (!Valid(c.distance)) continue;
    const QPointF top = ToScreen(c.distance, e.eMax), bottom = ToScreen(c.distance, e.eMin);
    p.setPen(QPen(PaletteColor(0), 1, Qt::DashDotLine));
    p.drawLine(top, bottom);
    // The other section's name is drawn with the other labels (PaintLabels).
    p.setRenderHint(QPainter::Antialiasing, true);
    for (const auto& m : c.marks) {
      if (!Valid(m.elevation)) continue;
      const QPointF at = ToScreen(c.distance, m.elevation);
      QPolygonF diamond;
      diamond << at + QPointF(0, -6) << at + QPointF(6, 0) << at + QPointF(0, 6) << at + QPointF(-6, 0);
      p.setPen(QPen(m.color.darker(160), 1));
      p.setBrush(Qt::NoBrush);
      p.drawPolygon(diamond);
      p.setPen(QPen(m.color, 2));
      p.drawPolygon(diamond);
    }
    p.setRenderHint(QPainter::Antialiasing, false);
  }
}

// The sign is decided after rounding: -12.4 gives "−12 m", but -0.3 rounds to 0 and is shown as
// "+0 m".
QString CSectionGraph::NearbyName(const std::string& name, double offset) {
  const long long metres = std::llround(std::abs(offset));
  return QString("%1 (%2%3 m)").arg(QString::fromStdString(name)).arg(offset < 0 && metres > 0 ? "−" : "+").arg(metres);
}

// Places the texts in order of importance: N values, boring names, crossing names, then boundary
// names. Each of the later kinds looks for a place clear of everything placed before it, so moving
// a block changes who gives way. N values never move; they are drawn at their test or left out. A
// name that finds no free place is still listed and overlaps. Nothing is painted here: PaintLabels
// draws the result with the same font metrics.
std::vector<CSectionGraph::PlacedLabel> CSectionGraph::LabelLayout(const QFontMetricsF& fm) const {
  std::vector<PlacedLabel> labels;
  const double h = fm.height();
  const auto clear = [&](const QRectF& box) {
    return std::none_of(labels.begin(), labels.end(), [&](const PlacedLabel& l) { return l.box.intersects(box); });
  };
  // Turns a text baseline into its box, with one pixel to spare on each side. PaintLabels goes the
  // other way, adding 1 to the left edge and the ascent to the top, so both must change together.
  const auto boxAt = [&](const QPointF& baseline, double width) {
    return QRectF(baseline.x() - 1, baseline.y() - fm.ascent(), width + 2, h);
  };
  constexpr int kTries = 8;

  if (borings_) {
    // N values first: they stay beside their tests, within the frame; where tests lie closer than a line of text
    // (a small vertical scale), a value that would overprint the one above it is left out.
    QHash<QString, double> widths;
    const double half = h / 2;
    const SectionExtent frame = Extent();
    for (const CBoring* b : borings_->items) {
      if (!Valid(b->sectionDistance)) continue;
      const double x = b->sectionDistance + ColumnHalfWidth(), top = ColumnTop(*b);
      std::vector<const tagBORING*> tests;
      for (const auto& t : b->nValues) {
        if (Valid(t.depth) && Valid(t.nValue)) tests.push_back(&t);
      }
      // Sorted by depth because the loop below compares each value with the last one kept and
      // stops at the first test beneath the frame.
      std::stable_sort(tests.begin(), tests.end(),
                       [](const tagBORING* a, const tagBORING* c) { return a->depth < c->depth; });
      double lastBottom = -std::numeric_limits<double>::infinity();
      for (const tagBORING* t : tests) {
        const double elevation = top - t->depth;
        if (elevation < frame.eMin - ff::kEps) break;
        const QString text = NValueText(t->nValue);
        auto w = widths.find(text);
        if (w == widths.end()) w = widths.insert(text, fm.horizontalAdvance(text));
        const QPointF at = ToScreen(x, elevation);
        const QRectF box(at.x() + 3, at.y() - half, *w, h);
        // With text 15 pixels high and tests 10 pixels apart, the second box starts 5 pixels above
        // the end of the first and is dropped. The third starts 5 pixels below it and is kept, so
        // every other value shows. The half pixel lets boxes through that just touch.
        if (box.top() < lastBottom - 0.5) continue;
        lastBottom = box.bottom();
        labels.push_back({PlacedLabel::Kind::NValue, text, box, PaletteColor(2)});
      }
    }
    const auto nameLabel = [&](const CBoring* b, const QString& name, const QColor& colour) {
      if (!Valid(b->sectionDistance)) return;
      const double w = fm.horizontalAdvance(name);
      const QPointF top = ToScreen(b->sectionDistance, ColumnTop(*b));
      QRectF box = boxAt(QPointF(top.x() - w / 2, top.y() - fm.descent() - 3), w);
      // Names pile up above their column, one line higher at each try. After eight moves the name
      // stays where it is, free or not.
      for (int i = 0; i < kTries && !clear(box); ++i) box.translate(0, -h);
      labels.push_back({PlacedLabel::Kind::BoringName, name, box, colour});
    };
    for (const CBoring* b : borings_->items) nameLabel(b, QString::fromStdString(b->name), PaletteColor(0));
    for (std::size_t i = 0; i < borings_->nearby.size(); ++i) {
      const CBoring* b = borings_->nearby[i];
      // The offsets run parallel to the nearby borings. If there are fewer of them, the rest count
      // as 0 and are labelled "+0 m".
      const double offset = i < borings_->nearbyOffsets.size() ? borings_->nearbyOffsets[i] : 0.0;
      nameLabel(b, NearbyName(b->name, offset), QColor(110, 110, 110));
    }
  }

  const SectionExtent e = Extent();
  for (const CrossingMark& c : crossings) {
    if (!Valid(c.distance)) continue;
    const QPointF top = ToScreen(c.distance, e.eMax);
    const double w = fm.horizontalAdvance(c.otherName);
    const QRectF right = boxAt(QPointF(top.x() + 3, top.y() + fm.ascent() + 2), w);
    const QRectF left = right.translated(-w - 8, 0);
    QRectF box = right;
    bool placed = false;
    // Goes down the crossing line row by row and tries the right side before the left on each row.
    // If all eight rows are taken on both sides, box keeps its first value, at the top on the
    // right.
    for (int i = 0; i < kTries && !placed; ++i) {
      for (const QRectF& candidate : {right.translated(0, i * h), left.translated(0, i * h)}) {
        if (clear(candidate)) {
          box = candidate;
          placed = true;
          break;
        }
      }
    }
    labels.push_back({PlacedLabel::Kind::CrossingName, c.otherName, box, PaletteColor(0)});
  }

  if (cross && borders) {
    for (const auto& line : cross->lines.lines) {
      const dvboring::CBorder* border = borders->FindById(line.borderId);
      if (!border) continue;
      std::vector<QPointF> points;
      for (const auto& pt : line.points) {
        if (Valid(pt.distance) && Valid(pt.elevation)) points.push_back(ToScreen(pt.distance, pt.elevation));
      }
      if (points.empty()) continue;
      const QString name = QString::fromStdString(border->name);
      const double w = fm.horizontalAdvance(name);
      const double raise = fm.ascent() / 2 - 1;
      const QColor colour = FromColorRef(border->color).darker(130);
      // Before the first point (when there are two or more) and after the last, on the other side of the point when
      // its own side is full.
      const auto beside = [&](const QPointF& at, bool before) {
        return boxAt(QPointF(before ? at.x() - 6 - w : at.x() + 6, at.y() + raise), w);
      };
      std::vector<std::pair<QRectF, QRectF>> ends;
      // A line with a single point gets its name once, after the point, since both ends would
      // otherwise name the same spot.
      if (points.size() > 1) ends.emplace_back(beside(points.front(), true), beside(points.front(), false));
      ends.emplace_back(beside(points.back(), false), beside(points.back(), true));
      for (const auto& [own, other] : ends) {
        QRectF box = own;
        bool placed = false;
        // The nearest free place: each line up or down tried on this side of the point, then on the other.
        for (int i = 0; i <= 2 * kTries && !placed; ++i) {
          // Negative steps go up the screen. The loop covers the point's own level and eight lines
          // each way, 17 levels on two sides, and if none is free the name stays beside its point
          // on its own side.
          const int step = (i + 1) / 2 * (i % 2 ? -1 : 1);  // 0, -1, +1, -2, +2, ...
          for (const QRectF& start : {own, other}) {
            const QRectF candidate = start.translated(0, step * h);
            if (!placed && clear(candidate)) {
              box = candidate;
              placed = true;
            }
          }
        }
        labels.push_back({PlacedLabel::Kind::LineName, name, box, colour});
      }
    }
  }
  return labels;
}

namespace {
// The sort is stable, so borings at the same distance keep their order in the list.
std::vector<SectionPoint> ByDistance(std::vector<SectionPoint> points) {
  std::stable_sort(points.begin(), points.end(),
                   [](const SectionPoint& a, const SectionPoint& b) { return a.distance < b.distance; });
  return points;
}
}  // namespace

// A given ground profile is used just as it is, without sorting or checking its points. Only when
// it is empty are the collars joined in order of distance.
std::vector<SectionPoint> CSectionGraph::GroundLine() const {
  if (!groundProfile.empty()) return groundProfile;
  std::vector<SectionPoint> points;
  if (!borings_) return points;
  for (const CBoring* b : borings_->items) {
    if (Valid(b->sectionDistance) && Valid(b->collarElevation)) points.push_back({b->sectionDistance, b->collarElevation});
  }
  return ByDistance(std::move(points));
}

// The level is the collar elevation less the water depth: 12.5 m and 3.2 m give 9.3 m. A boring
// without the chosen reading is left out, and the line runs straight between its neighbours.
std::vector<SectionPoint> CSectionGraph::WaterLine() const {
  std::vector<SectionPoint> points;
  if (!borings_) return points;
  for (const CBoring* b : borings_->items) {
    const double depth = dvboring::WaterDepthOf(*b, waterReading);
    if (Valid(b->sectionDistance) && Valid(b->collarElevation) && Valid(depth)) {
      points.push_back({b->sectionDistance, b->collarElevation - depth});
    }
  }
  return ByDistance(std::move(points));
}

void CSectionGraph::PaintGroundAndWater(QPainter& p) const {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setBrush(Qt::NoBrush);
  const auto polyline = [&](const std::vector<SectionPoint>& points) {
    QPolygonF line;
    for (const SectionPoint& pt : points) line << ToScreen(pt.distance, pt.elevation);
    return line;
  };
  if (showGround) {
    p.setPen(QPen(GroundColor(), 2));
    p.drawPolyline(polyline(GroundLine()));
  }
  if (showWater) {
    const QPolygonF water = polyline(WaterLine());
    p.setPen(QPen(WaterColor(), 1.5, Qt::DashLine));
    p.drawPolyline(water);
    p.setPen(QPen(WaterColor(), 1.2));
    for (const QPointF& at : water) {
      QPolygonF mark;  // ▽ with its tip on the level
      mark << at << at + QPointF(-5, -8) << at + QPointF(5, -8);
      p.drawPolygon(mark);
    }
  }
  p.restore();
}

void CSectionGraph::PaintLabels(QPainter& p) const {
  const QFontMetricsF fm(p.font());
  for (const PlacedLabel& l : LabelLayout(fm)) {
    if (l.kind == PlacedLabel::Kind::NValue) {
      // N values get no backing, since they stand beside their column and a box would cover what
      // lies there. The cached text is drawn from its top left corner, while drawText below wants
      // the baseline.
      p.setPen(l.color);
      p.drawStaticText(l.box.topLeft(), StaticText(l.text));
      continue;
    }
    // On a light backing, so that the text reads over the frame, the grid, the columns and the lines.
    p.fillRect(l.box, QColor(255, 255, 255, 210));
    p.setPen(l.color);
    p.drawText(QPointF(l.box.left() + 1, l.box.top() + fm.ascent()), l.text);
  }
}

void CSectionGraph::PaintDraft(QPainter& p) const {
  if (draft.empty()) return;
  QPolygonF polyline;
  for (const SectionPoint& pt : draft) {
    if (Valid(pt.distance) && Valid(pt.elevation)) polyline << ToScreen(pt.distance, pt.elevation);
  }
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(draftColor, 2, Qt::DashLine));
  p.setBrush(Qt::NoBrush);
  // A draft of a single point has no line to draw, but its circle still shows.
  p.drawPolyline(polyline);
  for (const QPointF& at : polyline) p.drawEllipse(at, 4, 4);
  p.setRenderHint(QPainter::Antialiasing, false);
}

// Builds the legend from what is drawn on the section: soil colours of its own borings, boundary
// lines, fills, then ground and water. The nearby borings add nothing. Soils are collected in
// order of first use, then sorted by their place in the type table and by N value within a type.
std::vector<CSectionGraph::LegendEntry> CSectionGraph::Legend() const {
  struct Keyed {
    LegendEntry entry;
    int typeOrder;   // index in the type table; types it lacks after, in order of first use
    double classN;   // the class's N value (its index when unset)
  };
  std::vector<Keyed> soilsUsed;
  std::vector<std::string> unknownTypes;
  const int knownTypes = soils ? static_cast<int>(soils->types.types.size()) : 0;
  if (borings_) {
    for (const CBoring* b : borings_->items) {
      for (const auto& s : b->drawSoils) {
        const QColor colour = IntervalColor(s);
        // The label is the type found by ClassifySoil, or the soil's own name when there is none.
        // Intervals with different names but the same type and class thus share one entry.
        const SoilClass found = soils ? ClassifySoil(*soils, s.soilName, s.soilSymbol) : SoilClass{};
        const std::string& type = found.type;
        const std::string shown = type.empty() ? s.soilName : type;
        QString label = QString::fromStdString(shown);
        // A type estimated from the symbol or the name is told apart from the table's.
        if (found.IsEstimated()) label += QString::fromUtf8("（%1）").arg(QString::fromUtf8(kEstimatedMark));
        // Classes are sorted by their N value, or by their index when they have none. An index
        // beyond the type's classes leaves the interval out of the legend. The limit is added to
        // the label only for a type with more than one class, where it is needed to tell the
        // entries apart.
        double classN = s.nRangeIndex;
        if (soils && s.nRangeIndex >= 0) {
          if (const CSoilType* t = soils->types.FindType(type)) {
            if (static_cast<std::size_t>(s.nRangeIndex) >= t->colorClasses.size()) continue;
            const auto& c = t->colorClasses[static_cast<std::size_t>(s.nRangeIndex)];
            if (!ff::IsMissing(c.nValue)) classN = c.nValue;
            if (t->colorClasses.size() > 1 && !ff::IsMissing(c.nValue)) label += QString(" (N>%1)").arg(c.nValue);
          }
        }
        // Label and colour must both agree. The same label in two colours therefore makes two
        // entries.
        const bool known = std::any_of(soilsUsed.begin(), soilsUsed.end(), [&](const Keyed& k) {
          return k.entry.label == label && k.entry.color == colour;
        });
        if (known) continue;
        int order = soils ? soils->types.TypeIndexOf(type) : -1;
        if (order < 0) {
          // Types the table lacks are numbered on from its end: with 12 known types, the first
          // unknown one gets 12 and the second 13. They are recognised by the shown name, so the
          // classes of one unknown type stay together.
          auto it = std::find(unknownTypes.begin(), unknownTypes.end(), shown);
          if (it == unknownTypes.end()) it = unknownTypes.insert(unknownTypes.end(), shown);
          order = knownTypes + static_cast<int>(it - unknownTypes.begin());
        }
        soilsUsed.push_back({{label, colour}, order, classN});
      }
    }
  }
  std::stable_sort(soilsUsed.begin(), soilsUsed.end(), [](const Keyed& a, const Keyed& b) {
    return a.typeOrder != b.typeOrder ? a.typeOrder < b.typeOrder : a.classN < b.classN;
  });
  std::vector<LegendEntry> entries;
  for (const Keyed& k : soilsUsed) entries.push_back(k.entry);
  if (cross && borders) {
    for (const dvboring::CBorder& border : borders->borders) {
      const int i = cross->lines.IndexOf(border.id);
      if (i < 0) continue;
      const auto& points = cross->lines.lines[static_cast<std::size_t>(i)].points;
      // A boundary whose points are all invalid leaves nothing on the picture and gets no entry.
      const bool drawn = std::any_of(points.begin(), points.end(),
                                     [](const dvboring::CBorderPos& p) { return Valid(p.distance) && Valid(p.elevation); });
      if (drawn) {
        entries.push_back({QString::fromStdString(border.name), FromColorRef(border.color), true,
                           border.style == dvboring::BorderStyle::Inferred});
      }
    }
    for (const dvboring::SectionFill& f : dvboring::FillsOf(*cross, *borders)) {
      const dvboring::CBorder* a = borders->FindById(f.borderId);
      const dvboring::CBorder* b = borders->FindById(f.nextId);
      entries.push_back({QString::fromStdString(a->name) + "～" + QString::fromStdString(b->name),
                         FromColorRef(f.color), false});
    }
  }
  // The ground needs two points to be visible as a line. Water needs only one, because a single
  // level is still drawn as a triangle.
  if (showGround && GroundLine().size() > 1) entries.push_back({"地表面", GroundColor(), true});
  if (showWater && !WaterLine().empty()) entries.push_back({"地下水位", WaterColor(), true, true});
  return entries;
}
