// CAreaTool: draws and edits the project's area while the area dialog is open. A left drag from outside the area
// draws a new rectangle; a drag from inside moves the area, from near an edge moves that edge. The rubber band shows
// the result while the mouse is held; at the release the area changes through the project's live edit and the view
// emits areaChanged. A click without a drag away from the area changes nothing.
#pragma once

#include "mapview/MapTool.h"

class CAreaTool final : public CMapTool {
 public:
  /// The part of the area a press grabs.
  enum class Part { None, Move, West, East, North, South };
  using CMapTool::CMapTool;

  /// The part of the project's area at a window pixel: within 5 pixels of an edge that edge, inside it the whole.
  Part PartAt(const QPoint& at) const;

  void Activate() override { dragging_ = false; }
  void Deactivate() override { dragging_ = false; }
  bool Press(const QMouseEvent& event) override;
  bool Move(const QMouseEvent& event) override;
  bool Release(const QMouseEvent& event) override;
  Qt::CursorShape cursor() const override { return Qt::CrossCursor; }
  void PaintOverlay(QPainter& painter, const map::CViewport& v) override;
  bool HidesArea() const override { return dragging_; }

 private:
  void Finish(const QPoint& at);

  bool dragging_ = false;
  Part part_ = Part::None;
  QPoint press_, drag_;
};
