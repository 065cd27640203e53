/*
 * Pans by keeping one map position under the cursor: Press stores the longitude and latitude
 * pressed, and Move and Release place that position at the new cursor pixel.
 */
#include "mapview/PanTool.h"

#include <QMouseEvent>

#include "mapview/MapView.h"

bool CPanTool::Press(const QMouseEvent& event) {
  if (event.button() != Qt::LeftButton) return false;
  const QPoint at = event.position().toPoint();
  map::CViewport& v = view_.agent().viewport();
  // Only the active pan tool looks for a marker, so a press left over by another tool pans
  // instead.
  if (&view_.tool() == this && view_.LayerShown(CManagerView::Layer::Online) && v.zoom > 8 &&
      view_.ShowMarkerInfoAt(at)) {
    return true;
  }
  panning_ = true;
  const map::LonLat ll = v.PixelToLonLat(at.x(), at.y());
  lon_ = ll.lon;
  lat_ = ll.lat;
  return true;
}

bool CPanTool::Move(const QMouseEvent& event) {
  if (!panning_) return false;
  const QPoint at = event.position().toPoint();
  view_.agent().viewport().PlacePointAt(lon_, lat_, at.x(), at.y());
  view_.update();
  return true;
}

bool CPanTool::Release(const QMouseEvent& event) {
  if (event.button() != Qt::LeftButton || !panning_) return false;
  const QPoint at = event.position().toPoint();
  view_.agent().viewport().PlacePointAt(lon_, lat_, at.x(), at.y());
  panning_ = false;
  view_.update();
  return true;
}
