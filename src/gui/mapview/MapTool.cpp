/*
 * Stores the boring found near the cursor, or -1, -1, and sets the cursor shape to match; Move
 * never claims the event.
 */
#include "mapview/MapTool.h"

#include <QMouseEvent>

#include "mapview/MapView.h"

bool CBoringHoverTool::Move(const QMouseEvent& event) {
  HoverAt(event.position().toPoint());
  return false;
}

bool CBoringHoverTool::HoverAt(const QPoint& at) {
  const auto near = view_.BoringNear(at, InsideAreaOnly());
  hover_ = near ? *near : std::make_pair(-1, -1);
  view_.setCursor(near ? Qt::PointingHandCursor : Qt::ArrowCursor);
  return near.has_value();
}
