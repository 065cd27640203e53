// The drawing area of the boundary input dialog: the section graph, double-buffered, with wheel zoom and pan by the
// middle button. Left and right presses, moves and releases are passed on to the dialog, which edits the lines.
#pragma once

#include <QImage>
#include <QWidget>

#include "SectionGraph.h"

class CSectionGraphView : public QWidget {
  Q_OBJECT

 public:
  explicit CSectionGraphView(QWidget* parent = nullptr);
  CSectionGraph& graph() { return graph_; }
  const CSectionGraph& graph() const { return graph_; }
  /// Draws again from the data (after an edit); the buffered picture is dropped.
  void Redraw();
  /// Back to the fitted view.
  void FitView();
  /// The buffered picture as the window shows it (drawn now when stale).
  const QImage& Picture();

 signals:
  /// The mouse moved: the section position, or outside == true when it left the drawing area.
  void cursorMoved(double distance, double elevation, bool outside);
  void pressed(QPointF at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
  void dragged(QPointF at, Qt::KeyboardModifiers modifiers);
  void released(QPointF at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
  /// The context menu is asked for at `at` (widget pixels), by the mouse's right button or else by the keyboard.
  void menuRequested(QPoint at, bool byMouse);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  CSectionGraph graph_;
  QImage buffer_;
  bool stale_ = true;
  bool panning_ = false;
  QPointF panFrom_;
  int wheelRemainder_ = 0;
};
