// CManagerView: the map view of the main window. It draws, in this order, the tiles with the scale bar, the
// project's area, the cross-section lines and the borings of the main list, and turns the mouse into panning and
// wheel zoom. Positions are window pixels of the map agent's viewport.
#pragma once

#include <QWidget>
#include <memory>

#include "map/MapAgent.h"
#include "project/ProjectRecords.h"

class CManagerApp;

class CManagerView : public QWidget {
  Q_OBJECT

 public:
  CManagerView(CManagerApp& app, std::shared_ptr<online::FetchPool> pool, QWidget* parent = nullptr);
  ~CManagerView() override;

  map::CMapAgent& agent() { return *agent_; }
  bool scaleShown = true;
  bool boringsShown = false;

  /// The part of the area a press at a window pixel grabs while the area tool is on.
  enum class AreaPart { None, Move, West, East, North, South };
  AreaPart AreaPartAt(const QPoint& at) const;
  /// The area tool: on while the area dialog is open.
  void SetAreaTool(bool on);
  bool areaTool() const { return areaTool_; }
  /// The symbol radius of a boring at a zoom level: 3, 4 from zoom 14, 5 from zoom 16.
  static int SymbolRadius(int zoom) { return zoom >= 16 ? 5 : zoom >= 14 ? 4 : 3; }

  /// The scale bar for a ground length of half the window width: its length in metres and its middle and end
  /// labels.
  struct ScaleBar {
    double metres = 0;
    QString middle, end;
  };
  static ScaleBar ScaleBarFor(double groundMetres);
  /// The family that stands for the Japanese gothic face of labels.
  static constexpr const char* kGothicFamily = "IPAGothic";

  /// Draws every layer into painter over a window of the given size.
  void PaintMap(QPainter& painter, const QSize& size);
  /// Copies the project's map record into the view (zoom, scale, centre, base map) and the view into one.
  void ApplyMapRecord(const CPrmMap& map);
  void CaptureMapRecord(CPrmMap& map) const;

 signals:
  /// The mouse moved over the map: its position (decimal degrees), or outside = true.
  void cursorMoved(double longitude, double latitude, bool outside);
  /// Zoom or scale changed.
  void viewChanged();
  /// The area tool changed the project's area.
  void areaChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void PaintTiles(QPainter& p);
  void PaintScaleBar(QPainter& p, const QSize& size);
  void PaintArea(QPainter& p);
  void PaintSections(QPainter& p);
  void PaintBorings(QPainter& p);

  CManagerApp& app_;
  std::unique_ptr<map::CMapAgent> agent_;
  void FinishAreaDrag(const QPoint& at);

  bool panning_ = false;
  bool areaTool_ = false;
  bool areaDragging_ = false;
  AreaPart areaPart_ = AreaPart::None;
  QPoint dragPoint_;
  QPoint pressPoint_;
  double pressLon_ = 0, pressLat_ = 0;
};
