/*
 * Turns a left drag into a new, moved or resized project area. Press fixes the grabbed part and
 * the start point, Move records the pointer and repaints, and Finish converts both points to
 * degrees and hands the changed area to the project. Until then the project keeps its old area,
 * and PaintOverlay works out the preview from the same part and drag distance.
 */
#include "mapview/AreaTool.h"

#include <QMouseEvent>
#include <QPainter>

#include "mapview/MapLayers.h"
#include "mapview/MapProject.h"
#include "mapview/MapView.h"

// With a left edge at pixel 100 and a right edge at 200, x = 98 grabs West and x = 203 grabs East.
// The sides are tested before top and bottom, so a corner counts as West or East.
CAreaTool::Part CAreaTool::PartAt(const QPoint& at) const {
  const CPrmArea& area = project_.area();
  if (!area.IsSet()) return Part::None;
  const QRect r = CMapLayers::AreaPixels(area, view_.agent().viewport()).normalized();
  const QRect inner = r.adjusted(5, 5, -5, -5), outer = r.adjusted(-5, -5, 5, 5);
  if (inner.contains(at)) return Part::Move;
  if (!outer.contains(at)) return Part::None;
  if (at.x() <= r.left() + 5) return Part::West;
  if (at.x() < r.right() - 5) return at.y() <= r.top() + 5 ? Part::North : Part::South;
  return Part::East;
}

bool CAreaTool::Press(const QMouseEvent& event) {
  if (event.button() != Qt::LeftButton) return false;
  press_ = drag_ = event.position().toPoint();
  part_ = PartAt(press_);
  dragging_ = true;
  return true;
}

bool CAreaTool::Move(const QMouseEvent& event) {
  const QPoint at = event.position().toPoint();
  if (dragging_) {
    drag_ = at;
    view_.update();
    return true;
  }
  switch (PartAt(at)) {
    case Part::Move: view_.setCursor(Qt::SizeAllCursor); break;
    case Part::West:
    case Part::East: view_.setCursor(Qt::SizeHorCursor); break;
    case Part::North:
    case Part::South: view_.setCursor(Qt::SizeVerCursor); break;
    case Part::None: view_.setCursor(Qt::CrossCursor); break;
  }
  return false;
}

bool CAreaTool::Release(const QMouseEvent& event) {
  if (event.button() != Qt::LeftButton || !dragging_) return false;
  Finish(event.position().toPoint());
  return true;
}

void CAreaTool::Finish(const QPoint& at) {
  // Cleared before the early return, so that a mere click also ends the drag and removes the band.
  dragging_ = false;
  view_.update();
  if (part_ == Part::None && (at - press_).manhattanLength() < 3) return;  // a click leaves the area as it was
  const map::CViewport& v = view_.agent().viewport();
  const auto from = v.PixelToLonLat(press_.x(), press_.y());
  const auto to = v.PixelToLonLat(at.x(), at.y());
  CPrmArea area = project_.area();
  if (part_ == Part::None) {
    area.corner1.SetLatitudeDegrees(from.lat);
    area.corner1.SetLongitudeDegrees(from.lon);
    area.corner2.SetLatitudeDegrees(to.lat);
    area.corner2.SetLongitudeDegrees(to.lon);
  } else {
    const double dLon = to.lon - from.lon, dLat = to.lat - from.lat;
    const auto shift = [](CLatLon& c, double lon, double lat) {
      // A coordinate that did not move is left alone instead of being passed through degrees and
      // back.
      if (lon != 0.0) c.SetLongitudeDegrees(c.LongitudeDegrees() + lon);
      if (lat != 0.0) c.SetLatitudeDegrees(c.LatitudeDegrees() + lat);
    };
    // The edges rely on corner1 holding the west and north sides and corner2 the east and south.
    switch (part_) {
      case Part::Move: shift(area.corner1, dLon, dLat), shift(area.corner2, dLon, dLat); break;
      case Part::West: shift(area.corner1, dLon, 0); break;
      case Part::East: shift(area.corner2, dLon, 0); break;
      case Part::North: shift(area.corner1, 0, dLat); break;
      case Part::South: shift(area.corner2, 0, dLat); break;
      case Part::None: break;
    }
  }
  // A rectangle drawn up or to the left, or an edge pulled past its opposite, reaches this call
  // with its corners swapped.
  area.Normalize();
  project_.EditArea(area);
  emit view_.areaChanged();
}

void CAreaTool::PaintOverlay(QPainter& p, const map::CViewport& v) {
  if (!dragging_) return;
  // A new rectangle from the press point, or the area as the edit would leave it.
  QRect band(press_, drag_);
  if (part_ != Part::None) {
    // Not normalized, so x1 and y1 belong to corner1 and the cases match those in Finish;
    // PaintAreaRect sorts the sides.
    const QRect corners = CMapLayers::AreaPixels(project_.area(), v);
    int x1 = corners.left(), y1 = corners.top(), x2 = corners.right(), y2 = corners.bottom();
    const QPoint d = drag_ - press_;
    switch (part_) {
      case Part::Move: x1 += d.x(), x2 += d.x(), y1 += d.y(), y2 += d.y(); break;
      case Part::West: x1 += d.x(); break;
      case Part::East: x2 += d.x(); break;
      case Part::North: y1 += d.y(); break;
      case Part::South: y2 += d.y(); break;
      case Part::None: break;
    }
    band = QRect(QPoint(x1, y1), QPoint(x2, y2));
  }
  CMapLayers::PaintAreaRect(p, project_.area(), band);
}
