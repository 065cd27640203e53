#include "mapview/MapView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <cmath>

#include "app/ManagerApp.h"
#include "ui/Colors.h"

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

CManagerView::ScaleBar CManagerView::ScaleBarFor(double groundMetres) {
  ScaleBar bar;
  if (!(groundMetres > 0) || !std::isfinite(groundMetres)) return bar;
  const int power = static_cast<int>(std::log10(groundMetres));
  const double d = groundMetres / std::pow(10.0, power);
  bar.metres = std::pow(10.0, power) * (d < 2 ? 1 : d < 5 ? 2 : 5);
  const double l = bar.metres;
  if (l < 2000) {
    bar.middle = QString::asprintf("%.0f", l / 2);
    bar.end = QString::asprintf("%.0fm", l);
  } else {
    bar.middle = l == 5000 ? QString::asprintf("%.1f", l / 2000) : QString::asprintf("%.0f", l / 2000);
    bar.end = QString::asprintf("%.0fkm", l / 1000);
  }
  return bar;
}

void CManagerView::PaintScaleBar(QPainter& p, const QSize& size) {
  constexpr double kEarth = 6370000.0;
  const map::CViewport& v = agent_->viewport();
  const auto left = v.PixelToLonLat(0, size.height());
  const auto centre = v.PixelToLonLat(size.width() / 2.0, size.height());
  const double cosLat = std::cos(left.lat * M_PI / 180.0);
  const ScaleBar bar = ScaleBarFor((centre.lon - left.lon) * M_PI / 180.0 * cosLat * kEarth);
  if (bar.metres <= 0) return;
  int c = 0, unusedY = 0;
  v.LonLatToPixel(left.lon + bar.metres / (cosLat * kEarth) * 180.0 / M_PI, left.lat, c, unusedY);
  const int x0 = 10, y = size.height() - 10, top = size.height() - 15;

  p.setRenderHint(QPainter::Antialiasing, false);
  for (const auto& pen : {QPen(Qt::white, 3), QPen(Qt::black, 1)}) {
    p.setPen(pen);
    for (int k = 0; k < 3; ++k) p.drawLine(x0, y - k, x0 + c, y - k);
    for (const int x : {x0, x0 + c / 2, x0 + c}) p.drawLine(x, y, x, top);
  }
  QFont font(kGothicFamily);
  font.setPointSize(12);
  p.setFont(font);
  const QFontMetrics metrics(font);
  const std::pair<int, QString> labels[] = {{x0, "0"}, {x0 + c / 2, bar.middle}, {x0 + c, bar.end}};
  for (const auto& [x, text] : labels) {
    // Anchored at the bottom centre, with a one-pixel white halo.
    const QPoint anchor(x - metrics.horizontalAdvance(text) / 2, top - metrics.descent());
    p.setPen(Qt::white);
    for (int dx = -1; dx <= 1; ++dx) {
      for (int dy = -1; dy <= 1; ++dy) {
        if (dx != 0 || dy != 0) p.drawText(anchor + QPoint(dx, dy), text);
      }
    }
    p.setPen(Qt::black);
    p.drawText(anchor, text);
  }
}

void CManagerView::PaintArea(QPainter& p) {
  const CPrmArea& area = app_.doc.area;
  if (areaDragging_) {
    // The rubber band: a new rectangle from the press point, or the area as the edit would leave it.
    QRect band(pressPoint_, dragPoint_);
    if (areaPart_ != AreaPart::None) {
      const map::CViewport& v = agent_->viewport();
      int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
      v.LonLatToPixel(area.corner1.LongitudeDegrees(), area.corner1.LatitudeDegrees(), x1, y1);
      v.LonLatToPixel(area.corner2.LongitudeDegrees(), area.corner2.LatitudeDegrees(), x2, y2);
      const QPoint d = dragPoint_ - pressPoint_;
      switch (areaPart_) {
        case AreaPart::Move: x1 += d.x(), x2 += d.x(), y1 += d.y(), y2 += d.y(); break;
        case AreaPart::West: x1 += d.x(); break;
        case AreaPart::East: x2 += d.x(); break;
        case AreaPart::North: y1 += d.y(); break;
        case AreaPart::South: y2 += d.y(); break;
        case AreaPart::None: break;
      }
      band = QRect(QPoint(x1, y1), QPoint(x2, y2));
    }
    p.setPen(QPen(FromColorRef(static_cast<std::uint32_t>(area.color)), 4));
    p.setBrush(Qt::NoBrush);
    p.drawRect(band.normalized());
    return;
  }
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
  QFont font(kGothicFamily);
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

CManagerView::AreaPart CManagerView::AreaPartAt(const QPoint& at) const {
  const CPrmArea& area = app_.doc.area;
  if (!area.IsSet()) return AreaPart::None;
  const map::CViewport& v = agent_->viewport();
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  v.LonLatToPixel(area.corner1.LongitudeDegrees(), area.corner1.LatitudeDegrees(), x1, y1);
  v.LonLatToPixel(area.corner2.LongitudeDegrees(), area.corner2.LatitudeDegrees(), x2, y2);
  const QRect r = QRect(QPoint(x1, y1), QPoint(x2, y2)).normalized();
  const QRect inner = r.adjusted(5, 5, -5, -5), outer = r.adjusted(-5, -5, 5, 5);
  if (inner.contains(at)) return AreaPart::Move;
  if (!outer.contains(at)) return AreaPart::None;
  if (at.x() <= r.left() + 5) return AreaPart::West;
  if (at.x() < r.right() - 5) return at.y() <= r.top() + 5 ? AreaPart::North : AreaPart::South;
  return AreaPart::East;
}

void CManagerView::SetAreaTool(bool on) {
  areaTool_ = on;
  areaDragging_ = false;
  setCursor(on ? Qt::CrossCursor : Qt::ArrowCursor);
  update();
}

void CManagerView::FinishAreaDrag(const QPoint& at) {
  CPrmArea& area = app_.doc.area;
  const map::CViewport& v = agent_->viewport();
  const auto from = v.PixelToLonLat(pressPoint_.x(), pressPoint_.y());
  const auto to = v.PixelToLonLat(at.x(), at.y());
  if (areaPart_ == AreaPart::None) {
    area.corner1.SetLatitudeDegrees(from.lat);
    area.corner1.SetLongitudeDegrees(from.lon);
    area.corner2.SetLatitudeDegrees(to.lat);
    area.corner2.SetLongitudeDegrees(to.lon);
  } else {
    const double dLon = to.lon - from.lon, dLat = to.lat - from.lat;
    const auto shift = [](CLatLon& c, double lon, double lat) {
      if (lon != 0.0) c.SetLongitudeDegrees(c.LongitudeDegrees() + lon);
      if (lat != 0.0) c.SetLatitudeDegrees(c.LatitudeDegrees() + lat);
    };
    switch (areaPart_) {
      case AreaPart::Move: shift(area.corner1, dLon, dLat), shift(area.corner2, dLon, dLat); break;
      case AreaPart::West: shift(area.corner1, dLon, 0); break;
      case AreaPart::East: shift(area.corner2, dLon, 0); break;
      case AreaPart::North: shift(area.corner1, 0, dLat); break;
      case AreaPart::South: shift(area.corner2, 0, dLat); break;
      case AreaPart::None: break;
    }
  }
  area.Normalize();
  areaDragging_ = false;
  update();
  emit areaChanged();
}

void CManagerView::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  if (areaTool_) {
    pressPoint_ = dragPoint_ = e->position().toPoint();
    areaPart_ = AreaPartAt(pressPoint_);
    areaDragging_ = true;
    return;
  }
  panning_ = true;
  pressPoint_ = e->position().toPoint();
  const auto ll = agent_->viewport().PixelToLonLat(pressPoint_.x(), pressPoint_.y());
  pressLon_ = ll.lon;
  pressLat_ = ll.lat;
}

void CManagerView::mouseMoveEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  if (areaTool_) {
    if (areaDragging_) {
      dragPoint_ = at;
      update();
    } else {
      switch (AreaPartAt(at)) {
        case AreaPart::Move: setCursor(Qt::SizeAllCursor); break;
        case AreaPart::West:
        case AreaPart::East: setCursor(Qt::SizeHorCursor); break;
        case AreaPart::North:
        case AreaPart::South: setCursor(Qt::SizeVerCursor); break;
        case AreaPart::None: setCursor(Qt::CrossCursor); break;
      }
    }
  }
  if (panning_) {
    agent_->viewport().PlacePointAt(pressLon_, pressLat_, at.x(), at.y());
    update();
  }
  const auto ll = agent_->viewport().PixelToLonLat(at.x(), at.y());
  emit cursorMoved(ll.lon, ll.lat, false);
}

void CManagerView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  if (areaTool_ && areaDragging_) FinishAreaDrag(e->position().toPoint());
  panning_ = false;
}

void CManagerView::wheelEvent(QWheelEvent* e) {
  const QPoint at = e->position().toPoint();
  if (agent_->ZoomByWheel(e->angleDelta().y() > 0, at.x(), at.y())) {
    update();
    emit viewChanged();
  }
}

void CManagerView::leaveEvent(QEvent*) { emit cursorMoved(0, 0, true); }
