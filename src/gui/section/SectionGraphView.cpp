/*
 * Shows a section graph through an off-screen image and turns mouse and wheel events into view
 * changes or signals. The wheel and a middle-button drag change the graph's zoom and pan and go
 * through Redraw, which marks the image stale; the next paint event has Picture draw it again.
 * Presses and releases of other buttons change nothing here and are only emitted.
 */
#include "SectionGraphView.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

CSectionGraphView::CSectionGraphView(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setMinimumSize(400, 300);
  // Qt no longer clears the background, so paintEvent must cover the whole widget, as the buffer
  // of the widget's full size does.
  setAttribute(Qt::WA_OpaquePaintEvent);
  graph_.SetAxisMargin(CSectionGraph::AxisMarginFor(QFontMetricsF(font())));
  graph_.SetArea(QRectF(rect()));
}

void CSectionGraphView::Redraw() {
  stale_ = true;
  update();
}

void CSectionGraphView::FitView() {
  graph_.Fit();
  Redraw();
}

const QImage& CSectionGraphView::Picture() {
  const qreal ratio = devicePixelRatioF();
  // Compared in device pixels: at ratio 1.5 a 400 x 300 widget needs a 600 x 450 buffer, so a
  // changed ratio redraws even when nothing is stale.
  if (stale_ || buffer_.size() != size() * ratio) {
    buffer_ = QImage(size() * ratio, QImage::Format_RGB32);
    buffer_.setDevicePixelRatio(ratio);
    QPainter p(&buffer_);
    graph_.SetArea(QRectF(rect()));
    graph_.Paint(p);
    stale_ = false;
  }
  return buffer_;
}

void CSectionGraphView::paintEvent(QPaintEvent*) {
  const QImage& picture = Picture();
  QPainter p(this);
  p.drawImage(0, 0, picture);
}

void CSectionGraphView::resizeEvent(QResizeEvent*) {
  graph_.SetArea(QRectF(rect()));
  stale_ = true;
}

void CSectionGraphView::wheelEvent(QWheelEvent* event) {
  // Ctrl zooms the distance axis alone, Shift the elevation axis alone (some systems turn a Shift wheel sideways).
  const QPoint delta = event->angleDelta();
  // Fine-grained wheels send parts of a 120 step. Deltas of 50, 50 and 50 add up to 150, which
  // gives one notch and keeps 30.
  wheelRemainder_ += delta.y() != 0 ? delta.y() : delta.x();
  const int notches = wheelRemainder_ / 120;
  wheelRemainder_ -= notches * 120;
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  const CSectionGraph::ZoomAxes axes = (modifiers & Qt::ControlModifier) ? CSectionGraph::ZoomAxes::Distance
                                       : (modifiers & Qt::ShiftModifier) ? CSectionGraph::ZoomAxes::Elevation
                                                                         : CSectionGraph::ZoomAxes::Both;
  if (notches != 0) {
    graph_.Zoom(notches, event->position(), axes);
    Redraw();
  }
  event->accept();
}

void CSectionGraphView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton) {
    panning_ = true;
    panFrom_ = event->position();
    setCursor(Qt::ClosedHandCursor);
    return;
  }
  emit pressed(event->position(), event->button(), event->modifiers());
}

void CSectionGraphView::mouseMoveEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  if (panning_) {
    graph_.Pan(at - panFrom_);
    // Each pan step covers just the movement since the last event.
    panFrom_ = at;
    Redraw();
  }
  const SectionPoint w = graph_.ToWorld(at);
  emit cursorMoved(w.distance, w.elevation, !rect().contains(at.toPoint()));
  if (event->buttons() & Qt::LeftButton) emit dragged(at, event->modifiers());
}

void CSectionGraphView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton) {
    panning_ = false;
    unsetCursor();
    return;
  }
  emit released(event->position(), event->button(), event->modifiers());
}

void CSectionGraphView::leaveEvent(QEvent*) { emit cursorMoved(0, 0, true); }

void CSectionGraphView::contextMenuEvent(QContextMenuEvent* event) {
  emit menuRequested(event->pos(), event->reason() == QContextMenuEvent::Mouse);
  event->accept();
}
