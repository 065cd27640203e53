/*
 * Stacks the pages of a log sheet in one tall widget inside a scroll area and paints the pages
 * that the exposed rectangle touches. PageOrigin gives the page positions to both the sizing and
 * the painting, so the two agree. A zoom change resizes the widget first and moves the scroll bars
 * after it, because their ranges follow its size. The graph is held by reference, so it has to
 * exist for as long as the view lays out or paints pages.
 */
#include "boringlog/BoringLogView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "boringlog/BoringLogGraph.h"

// The widget inside the scroll area: every page at the view's zoom, painted where it is exposed.
class CBoringLogView::Pages : public QWidget {
 public:
  Pages(const CBoringLogView& view, QWidget* parent) : QWidget(parent), view_(view) {
    // paintEvent fills the whole exposed rectangle itself, so Qt need not erase the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    p.fillRect(e->rect(), QColor(128, 128, 128));
    const CBoringLogGraph& graph = view_.graph_;
    const double s = view_.PixelsPerMm();
    const QSizeF mm = graph.PageSizeMm();
    const QSize pagePixels(static_cast<int>(std::lround(mm.width() * s)), static_cast<int>(std::lround(mm.height() * s)));
    for (int page = 0; page < graph.PageCount(); ++page) {
      const QRect r(view_.PageOrigin(page), pagePixels);
      if (!r.intersects(e->rect())) continue;
      p.save();
      p.setClipRect(r.intersected(e->rect()));
      p.translate(r.topLeft());
      graph.PaintPage(p, page, s);
      p.restore();
    }
  }

 private:
  const CBoringLogView& view_;
};

CBoringLogView::CBoringLogView(const CBoringLogGraph& graph, QWidget* parent) : QScrollArea(parent), graph_(graph) {
  pages_ = new Pages(*this, this);
  setWidget(pages_);
  setWidgetResizable(false);
  setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  setBackgroundRole(QPalette::Dark);
  UpdatePages();
}

double CBoringLogView::PixelsPerMm() const { return zoom_ * logicalDpiX() / 25.4; }

QPoint CBoringLogView::PageOrigin(int page) const {
  const double pageHeight = graph_.PageSizeMm().height() * PixelsPerMm();
  // The page height is rounded before it is multiplied, so the gaps stay exactly kGap: A4 at 96
  // dpi and zoom 1 is 1123 pixels high, which puts the pages at y = 12, 1147 and 2282.
  return QPoint(kGap, kGap + static_cast<int>(std::lround(page * (std::lround(pageHeight) + kGap))));
}

void CBoringLogView::UpdatePages() {
  const double s = PixelsPerMm();
  const QSizeF mm = graph_.PageSizeMm();
  const int width = static_cast<int>(std::lround(mm.width() * s)) + 2 * kGap;
  // The origin of the page after the last one is the full height, with the gap below the last page
  // included.
  const int height = PageOrigin(graph_.PageCount()).y();
  pages_->resize(width, height);
  pages_->update();
}

void CBoringLogView::SetZoom(double zoom) {
  zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
  if (zoom == zoom_) return;
  // Keep the point in the middle of the viewport where it is.
  const double fx = (horizontalScrollBar()->value() + viewport()->width() / 2.0) / std::max(1, pages_->width());
  const double fy = (verticalScrollBar()->value() + viewport()->height() / 2.0) / std::max(1, pages_->height());
  zoom_ = zoom;
  UpdatePages();
  // Example: 700 scrolled in a viewport 600 high over 2000 pixels gives fy = 0.5; at 2500 pixels
  // the new value is 1250 - 300 = 950.
  horizontalScrollBar()->setValue(static_cast<int>(fx * pages_->width() - viewport()->width() / 2.0));
  verticalScrollBar()->setValue(static_cast<int>(fy * pages_->height() - viewport()->height() / 2.0));
  emit zoomChanged(zoom_);
}

void CBoringLogView::wheelEvent(QWheelEvent* e) {
  if (e->modifiers() & Qt::ControlModifier) {
    if (e->angleDelta().y() > 0) ZoomIn();
    if (e->angleDelta().y() < 0) ZoomOut();
    e->accept();
    return;
  }
  QScrollArea::wheelEvent(e);
}
