// CMapTool: what the map view does with the mouse and the keys. The view owns one tool of each kind and forwards its
// events to the active one; what that tool does not take (a left press away from what it acts on, and the drag that
// follows) goes to the pan tool, the default, so that the map pans and zooms with any tool on. A tool names its
// cursor and may draw an overlay above the layers of the window (the area's rubber band). Tools read the project
// through IMapProject and change it only through its commands.
//
// CBoringHoverTool: the base of the tools that pick borings of the main list; it tracks the boring under the cursor
// and shows the pointing hand over it.
#pragma once

#include <QPoint>
#include <utility>

class CManagerView;
class IMapProject;
class QKeyEvent;
class QMouseEvent;
class QPainter;

namespace map {
struct CViewport;
}

class CMapTool {
 public:
  CMapTool(CManagerView& view, IMapProject& project) : view_(view), project_(project) {}
  virtual ~CMapTool() = default;
  CMapTool(const CMapTool&) = delete;
  CMapTool& operator=(const CMapTool&) = delete;

  /// The tool becomes the active one (also when it already was: it starts afresh) or stops being it.
  virtual void Activate() {}
  virtual void Deactivate() {}
  /// The mouse and key events: true when the tool took the event, false to leave it to the pan tool.
  virtual bool Press(const QMouseEvent&) { return false; }
  virtual bool Move(const QMouseEvent&) { return false; }
  virtual bool Release(const QMouseEvent&) { return false; }
  virtual bool DoubleClick(const QMouseEvent&) { return false; }
  virtual bool Key(const QKeyEvent&) { return false; }
  virtual void Leave() {}

  /// The cursor when the tool becomes active.
  virtual Qt::CursorShape cursor() const { return Qt::ArrowCursor; }
  /// Draws the tool's overlay above the window's layers (pictures leave it out).
  virtual void PaintOverlay(QPainter&, const map::CViewport&) {}
  /// True while the overlay stands for the project's area, which is then not drawn.
  virtual bool HidesArea() const { return false; }
  /// The context menu may open while the tool is active.
  virtual bool AllowsContextMenu() const { return true; }
  /// The boring the tool marks under the cursor: group and index, or -1, -1.
  virtual std::pair<int, int> hoveredBoring() const { return {-1, -1}; }

 protected:
  CManagerView& view_;
  IMapProject& project_;
};

class CBoringHoverTool : public CMapTool {
 public:
  using CMapTool::CMapTool;
  void Activate() override { hover_ = {-1, -1}; }
  /// Marks the boring under the cursor (the pan tool has the move while it drags).
  bool Move(const QMouseEvent& event) override;
  std::pair<int, int> hoveredBoring() const override { return hover_; }

 protected:
  /// Marks the boring drawn under a window pixel (CManagerView::BoringNear, within the area when insideArea),
  /// with the pointing hand over it; true when there is one.
  bool HoverAt(const QPoint& at);
  /// Only borings inside the project's area can be picked.
  virtual bool InsideAreaOnly() const { return false; }
  std::pair<int, int> hover_{-1, -1};
};
