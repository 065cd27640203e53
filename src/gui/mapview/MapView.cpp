#include "mapview/MapView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <cmath>

#include "app/ManagerApp.h"

namespace {

QColor FromColorRef(std::uint32_t c) {
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

}  // namespace

CManagerView::CManagerView(CManagerApp& app, std::shared_ptr<online::FetchPool> pool, QWidget* parent)
    : QWidget(parent), app_(app) {
  // Downloads finish on background threads; the repaint is queued to this widget's thread (and dropped once the
  // widget is gone).
  agent_ = std::make_unique<map::CMapAgent>(app.OnlineEnvironment(), std::move(pool), [this] {
    QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
  });
  agent_->SetProxy(app.proxy);
  agent_->LoadPlaceholder();
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(200, 150);
}

CManagerView::~CManagerView() = default;

void CManagerView::ApplyMapRecord(const CPrmMap& m) {
  map::CViewport& v = agent_->viewport();
  v.zoom = std::clamp(m.zoom, map::CViewport::kMinZoom, map::CViewport::kMaxZoom);
  v.scale = m.magnification > 0 ? m.magnification : 1.0;
  v.centreLon = m.centerLongitude;
  v.centreLat = m.centerLatitude;
  if (m.baseMapKind != agent_->mapKind()) agent_->SetMapKind(m.baseMapKind);
  update();
  emit viewChanged();
}

void CManagerView::CaptureMapRecord(CPrmMap& m) const {
  const map::CViewport& v = agent_->viewport();
  m.zoom = v.zoom;
  m.magnification = v.scale;
  m.centerLongitude = v.centreLon;
  m.centerLatitude = v.centreLat;
  m.baseMapKind = agent_->mapKind();
}

void CManagerView::paintEvent(QPaintEvent*) {
  // Drawn off screen first (the widget is opaque), then copied in one go.
  QImage frame(size(), QImage::Format_RGB32);
  {
    QPainter p(&frame);
    PaintMap(p, size());
  }
  QPainter(this).drawImage(0, 0, frame);
}

void CManagerView::PaintMap(QPainter& p, const QSize& size) {
  map::CViewport& v = agent_->viewport();
  v.window = {0, 0, size.width(), size.height()};
  p.fillRect(QRect(QPoint(0, 0), size), agent_->online() ? QColor(220, 220, 200) : Qt::white);
  PaintTiles(p);
  if (scaleShown) PaintScaleBar(p, size);
  PaintArea(p);
  PaintSections(p);
  if (boringsShown) PaintBorings(p);
}

void CManagerView::PaintTiles(QPainter& p) {
  const map::CViewport& v = agent_->viewport();
  const int edge = v.TileEdge();
  p.setRenderHint(QPainter::SmoothPixmapTransform, edge != map::kTileSize);
  for (const auto& cell : v.CoveringTiles()) {
    if (const QImage* image = agent_->GetTile(v.zoom, cell.x, cell.y); image && !image->isNull()) {
      p.drawImage(QRect(cell.left, cell.top, edge, edge), *image);
    }
  }
}

void CManagerView::PaintScaleBar(QPainter& p, const QSize& size) {
  const map::CViewport& v = agent_->viewport();
  const auto left = v.PixelToLonLat(0, size.height());
  const auto centre = v.PixelToLonLat(size.width() / 2.0, size.height());
  const double w = std::fabs(centre.lon - left.lon) * M_PI / 180.0 * std::cos(left.lat * M_PI / 180.0) * 6370000.0;
  if (!(w > 0) || !std::isfinite(w)) return;
  const int power = static_cast<int>(std::floor(std::log10(w)));
  const double d = w / std::pow(10.0, power);
  const double metres = std::pow(10.0, power) * (d < 2 ? 1 : d < 5 ? 2 : 5);
  const int pixels = static_cast<int>(metres / w * (size.width() / 2.0));
  const QString label = metres >= 1000 ? QString("%1 km").arg(metres / 1000.0) : QString("%1 m").arg(metres);
  const int x = 10, y = size.height() - 12;
  p.setPen(QPen(Qt::black, 2));
  p.drawLine(x, y, x + pixels, y);
  p.drawLine(x, y - 5, x, y);
  p.drawLine(x + pixels, y - 5, x + pixels, y);
  p.drawText(QRect(x, y - 22, pixels, 18), Qt::AlignHCenter | Qt::AlignBottom, label);
}

void CManagerView::PaintArea(QPainter& p) {
  const CPrmArea& area = app_.doc.area;
  if (!area.IsSet()) return;
  const map::CViewport& v = agent_->viewport();
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  v.LonLatToPixel(area.corner1.LongitudeDegrees(), area.corner1.LatitudeDegrees(), x1, y1);
  v.LonLatToPixel(area.corner2.LongitudeDegrees(), area.corner2.LatitudeDegrees(), x2, y2);
  p.setPen(QPen(FromColorRef(static_cast<std::uint32_t>(area.color)), 4));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRect(QPoint(x1, y1), QPoint(x2, y2)).normalized());
}

void CManagerView::PaintSections(QPainter& p) {
  const map::CViewport& v = agent_->viewport();
  const int r = SymbolRadius(v.zoom);
  for (const auto& cross : app_.doc.crosses.crosses) {
    std::vector<QPoint> points;
    for (int i = 0; i < cross.BoringCount(); ++i) {
      if (const CBoring* b = cross.BoringAt(i, app_.mainList)) {
        int x = 0, y = 0;
        v.LonLatToPixel(b->latLon.LongitudeDegrees(), b->latLon.LatitudeDegrees(), x, y);
        points.emplace_back(x, y);
      }
    }
    if (points.empty()) continue;
    const QColor colour = FromColorRef(cross.color);
    for (std::size_t i = 1; i < points.size(); ++i) {
      p.setPen(QPen(Qt::black, 5));
      p.drawLine(points[i - 1], points[i]);
      p.setPen(QPen(colour, 3));
      p.drawLine(points[i - 1], points[i]);
    }
    p.setPen(QPen(QColor(32, 32, 32), 1));
    p.setBrush(colour);
    for (const auto& pt : points) p.drawEllipse(pt, r + 2, r + 2);
  }
}

void CManagerView::PaintBorings(QPainter& p) {
  const map::CViewport& v = agent_->viewport();
  const int r = SymbolRadius(v.zoom);
  const QRect window(0, 0, v.window.width(), v.window.height());
  p.setPen(QPen(QColor(32, 32, 32), 1));
  QFont font("IPAGothic");
  font.setPointSize(9);
  p.setFont(font);
  QPoint last(-100000, -100000);
  const auto draw = [&](const CBoring& b, const QColor& fill) {
    int x = 0, y = 0;
    v.LonLatToPixel(b.latLon.LongitudeDegrees(), b.latLon.LatitudeDegrees(), x, y);
    if (!window.contains(x, y)) return;
    // A boring within two pixels of the one drawn just before it would only cover it.
    if (std::abs(x - last.x()) <= 2 && std::abs(y - last.y()) <= 2) return;
    last = QPoint(x, y);
    p.setBrush(fill);
    p.drawEllipse(QPoint(x, y), r, r);
    if (v.zoom >= 16) {
      const QString name = QString::fromStdString(b.name);
      const QRect box(x - 150, y - r - 30, 300, 30);
      p.setPen(Qt::white);
      for (const QPoint d : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)}) {
        p.drawText(box.translated(d), Qt::AlignHCenter | Qt::AlignBottom, name);
      }
      p.setPen(Qt::black);
      p.drawText(box, Qt::AlignHCenter | Qt::AlignBottom, name);
      p.setPen(QPen(QColor(32, 32, 32), 1));
    }
  };
  const CBoringFile& list = app_.mainList;
  for (int g = 1; g < static_cast<int>(list.GroupCount()); ++g) {
    const CBoringGroup& group = *list.GetGroup(g);
    if (!group.visible) continue;
    for (std::size_t i = 0; i < group.size(); ++i) draw(group[i], QColor(0, 196, 196));
  }
  if (const CBoringGroup* first = list.GetGroup(0); first && first->visible) {
    for (std::size_t i = 0; i < first->size(); ++i) {
      draw((*first)[i], (*first)[i].sourceKind == 2 ? QColor(255, 0, 0) : QColor(255, 128, 64));
    }
  }
}

void CManagerView::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  panning_ = true;
  pressPoint_ = e->position().toPoint();
  const auto ll = agent_->viewport().PixelToLonLat(pressPoint_.x(), pressPoint_.y());
  pressLon_ = ll.lon;
  pressLat_ = ll.lat;
}

void CManagerView::mouseMoveEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  if (panning_) {
    agent_->viewport().PlacePointAt(pressLon_, pressLat_, at.x(), at.y());
    update();
  }
  const auto ll = agent_->viewport().PixelToLonLat(at.x(), at.y());
  emit cursorMoved(ll.lon, ll.lat, false);
}

void CManagerView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) panning_ = false;
}

void CManagerView::wheelEvent(QWheelEvent* e) {
  const QPoint at = e->position().toPoint();
  if (agent_->ZoomByWheel(e->angleDelta().y() > 0, at.x(), at.y())) {
    update();
    emit viewChanged();
  }
}

void CManagerView::leaveEvent(QEvent*) { emit cursorMoved(0, 0, true); }
