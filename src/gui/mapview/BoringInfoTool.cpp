/*
 * Turns a left press that hits a boring into boringPicked, sent with hover_'s pair.
 */
#include "mapview/BoringInfoTool.h"

#include <QMouseEvent>

#include "mapview/MapView.h"

bool CBoringInfoTool::Press(const QMouseEvent& event) {
  if (event.button() != Qt::LeftButton || !HoverAt(event.position().toPoint())) return false;
  emit view_.boringPicked(hover_.first, hover_.second);
  return true;
}
