#include "mapview/MapView.h"

#include <QGuiApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cmath>

#include "app/ManagerApp.h"
#include "ff/win/MessageBox.h"
#include "online/KunijibanAgent.h"
#include "ui/Colors.h"
#include "ui/FileDialogs.h"
#include "ui/ProgressDlg.h"

namespace {

constexpr int kSpriteHalf = 6;  ///< sprites cover radius 5 and its outline
const QColor kOutline(32, 32, 32);

/// The KuniJiban texts of a marker's documents: "ボーリングデータ：" and the available ones.
std::string MarkerInfoText(const online::KjMarkerInfo& info) {
  std::string items;
  const auto add = [&](bool available, const char* name) {
    if (!available) return;
    if (!items.empty()) items += ", ";
    items += name;
  };
  add(info.xml, "XML");
  add(info.columnar, "柱状図");
  add(info.soilMap, "土性図");
  return "ボーリングデータ：" + items;
}

/// Great-circle distance in kilometres on a sphere of radius 6378.137 km between two points in degrees.
double GreatCircleKm(double lon1, double lat1, double lon2, double lat2) {
  const double k = M_PI / 180.0;
  const double c = std::sin(lat1 * k) * std::sin(lat2 * k) + std::cos(lat1 * k) * std::cos(lat2 * k) * std::cos((lon2 - lon1) * k);
  return std::acos(std::clamp(c, -1.0, 1.0)) * 6378.137;
}

}  // namespace

/// Shows the KuniJiban agent's messages. Its background fetches report from worker threads: their messages are
/// queued to the user-interface thread (the only answer they could get is Ok).
struct CManagerView::Reporter : ff::win::IMessageSink {
  explicit Reporter(QObject* view) : owner(view) {}
  ff::win::MessageAnswer Show(const std::string& text, const std::string& caption, ff::win::MessageKind kind,
                              ff::win::MessageButtons buttons) override {
    if (QThread::currentThread() == owner->thread()) return ff::win::ShowMessage(text, kind, buttons, caption);
    QMetaObject::invokeMethod(owner, [text, caption, kind] { ff::win::ShowMessage(text, kind, ff::win::MessageButtons::Ok, caption); },
                              Qt::QueuedConnection);
    return ff::win::MessageAnswer::Ok;
  }
  QObject* owner;
};

CManagerView::CManagerView(CManagerApp& app, std::shared_ptr<online::FetchPool> pool, QWidget* parent)
    : QWidget(parent), app_(app), reporter_(std::make_unique<Reporter>(this)) {
  // Downloads finish on background threads; the repaint is queued to this widget's thread (and dropped once the
  // widget is gone).
  const auto repaint = [this] { QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection); };
  agent_ = std::make_unique<map::CMapAgent>(app.OnlineEnvironment(), pool, repaint);
  agent_->SetProxy(app.proxy);
  agent_->LoadPlaceholder();
  kunijiban_ = std::make_unique<online::CKunijibanAgent>(app.OnlineEnvironment(), std::move(pool), *reporter_, repaint);
  kunijiban_->SetProxy(app.proxy);
  askJpegPath = [this] { return ui::AskSaveFile(this, "jpeg", QString(), QString(), "JPEG File (*.jpg);;All Files (*)", "jpg"); };
  // Failed downloads come back by themselves once their delay has passed, also while nobody pans or zooms.
  retryTimer_ = new QTimer(this);
  retryTimer_->setInterval(1000);
  connect(retryTimer_, &QTimer::timeout, this, &CManagerView::RetryFailedDownloads);
  retryTimer_->start();
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(200, 150);
}

CManagerView::~CManagerView() {
  // The agents stop their downloads before the view they report to goes.
  kunijiban_.reset();
  agent_.reset();
}

bool CManagerView::LayerShown(Layer layer) const {
  switch (layer) {
    case Layer::Scale: return scaleShown;
    case Layer::Borings: return boringsShown;
    case Layer::Online: return onlineShown;
    case Layer::Legend: return legendShown;
  }
  return false;
}

void CManagerView::SetLayer(Layer layer, bool shown) {
  switch (layer) {
    case Layer::Scale: scaleShown = shown; break;
    case Layer::Borings: boringsShown = shown; break;
    case Layer::Online: onlineShown = shown; break;
    case Layer::Legend: legendShown = shown; break;
  }
  update();
  UpdateMarkersNote();
}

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
  if (frame_.size() != size()) frame_ = QImage(size(), QImage::Format_RGB32);
  {
    QPainter p(&frame_);
    PaintMap(p, size());
  }
  QPainter(this).drawImage(0, 0, frame_);
  UpdateMarkersNote();
}

void CManagerView::PaintMap(QPainter& p, const QSize& size) {
  PaintLayers(p, *agent_, size, kTiles | kAreaRect | kSections | kOnline | kBorings | kRubberBand);
}

void CManagerView::PaintLayers(QPainter& p, map::CMapAgent& agent, const QSize& size, unsigned layers) {
  map::CViewport& v = agent.viewport();
  v.window = {0, 0, size.width(), size.height()};
  if (layers & kTiles) {
    p.fillRect(QRect(QPoint(0, 0), size), agent.online() ? QColor(220, 220, 200) : Qt::white);
    PaintTiles(p, agent);
    if (scaleShown) PaintScaleBar(p, v, size);
  }
  if (layers & kAreaRect) PaintArea(p, v);
  if (layers & kSections) PaintSections(p, v);
  if ((layers & kOnline) && onlineShown) PaintOnline(p, v);
  if ((layers & kBorings) && boringsShown) PaintBorings(p, v);
  if (layers & kRubberBand) PaintHighlighted(p, v);  // marks of the window's own, like the rubber band
  if ((layers & kRubberBand) && areaDragging_) PaintRubberBand(p, v);
}

void CManagerView::SetHighlighted(std::vector<std::pair<double, double>> lonLats) {
  highlighted_ = std::move(lonLats);
  update();
}

void CManagerView::PaintHighlighted(QPainter& p, const map::CViewport& v) {
  if (highlighted_.empty()) return;
  // A ring around the symbol, drawn whether or not the borings layer is on.
  const int r = SymbolRadius(v.zoom) + 4;
  // Rings off the window are skipped: a table may select every one of a hundred thousand borings.
  const QRect shown = QRect(v.window.left, v.window.top, v.window.width(), v.window.height()).adjusted(-r - 2, -r - 2, r + 2, r + 2);
  std::vector<QPoint> centres;
  centres.reserve(highlighted_.size());
  for (const auto& [lon, lat] : highlighted_) {
    int x = 0, y = 0;
    v.LonLatToPixel(lon, lat, x, y);
    if (shown.contains(x, y)) centres.emplace_back(x, y);
  }
  p.setBrush(Qt::NoBrush);
  for (const QPen& pen : {QPen(Qt::white, 4), QPen(QColor(255, 200, 0), 2)}) {
    p.setPen(pen);
    for (const QPoint& c : centres) p.drawEllipse(c, r, r);
  }
}

void CManagerView::PaintTiles(QPainter& p, map::CMapAgent& agent) {
  const map::CViewport& v = agent.viewport();
  const int edge = v.TileEdge();
  p.setRenderHint(QPainter::SmoothPixmapTransform, edge != map::kTileSize);
  const QRect clip(0, 0, v.window.width(), v.window.height());
  for (const auto& cell : v.CoveringTiles()) {
    const QRect target(cell.left, cell.top, edge, edge);
    if (!target.intersects(clip)) continue;
    if (const QImage* image = agent.GetTile(v.zoom, cell.x, cell.y); image && !image->isNull()) {
      p.drawImage(target, *image);
    }
  }
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

std::array<QString, 3> CManagerView::ScaleBarLabels(double metres) {
  if (metres < 2000) {
    return {"0", QString::asprintf("%.0f", metres / 2), QString::asprintf("%.0fm", metres)};
  }
  return {"0", QString::asprintf(metres == 5000 ? "%.1f" : "%.0f", metres / 2000),
          QString::asprintf("%.0fkm", metres / 1000)};
}

void CManagerView::PaintScaleBar(QPainter& p, const map::CViewport& v, const QSize& size) {
  const int height = size.height();
  // The ground length of half the window's width along its bottom edge, rounded down to 1, 2 or 5 times a power
  // of ten.
  const map::LonLat left = v.PixelToLonLat(0, height);
  const map::LonLat middle = v.PixelToLonLat(size.width() / 2, height);
  const double k = M_PI / 180.0;
  const double w = (middle.lon - left.lon) * k * std::cos(left.lat * k) * 6370000.0;
  if (!(w > 0) || !std::isfinite(w)) return;
  const double power = std::pow(10.0, static_cast<int>(std::log10(w)));
  const double d = w / power;
  const double metres = power * (d < 2 ? 1 : d < 5 ? 2 : 5);
  const double endLon = left.lon + metres / (std::cos(left.lat * k) * 6370000.0) / k;
  int c = 0, unused = 0;
  v.LonLatToPixel(endLon, left.lat, c, unused);

  const int x0 = 10, y = height - 10, top = height - 15;
  for (const QPen& pen : {QPen(Qt::white, 3), QPen(Qt::black, 1)}) {
    p.setPen(pen);
    for (int i = 0; i < 3; ++i) p.drawLine(x0, y - i, x0 + c, y - i);
    for (const int x : {x0, x0 + c / 2, x0 + c}) p.drawLine(x, y, x, top);
  }
  QFont font("IPAGothic");
  font.setPointSize(12);
  p.setFont(font);
  const std::array<QString, 3> labels = ScaleBarLabels(metres);
  const int anchors[] = {x0, x0 + c / 2, x0 + c};
  for (int i = 0; i < 3; ++i) {
    // Anchored at the bottom centre, with a white halo one pixel around.
    const QRect box(anchors[i] - 100, top - 40, 200, 40);
    p.setPen(Qt::white);
    for (int dx = -1; dx <= 1; ++dx) {
      for (int dy = -1; dy <= 1; ++dy) {
        if (dx != 0 || dy != 0) p.drawText(box.translated(dx, dy), Qt::AlignHCenter | Qt::AlignBottom, labels[static_cast<std::size_t>(i)]);
      }
    }
    p.setPen(Qt::black);
    p.drawText(box, Qt::AlignHCenter | Qt::AlignBottom, labels[static_cast<std::size_t>(i)]);
  }
}

QRect CManagerView::AreaPixels(const map::CViewport& v) const {
  const CPrmArea& area = app_.doc.area;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  v.LonLatToPixel(area.corner1.LongitudeDegrees(), area.corner1.LatitudeDegrees(), x1, y1);
  v.LonLatToPixel(area.corner2.LongitudeDegrees(), area.corner2.LatitudeDegrees(), x2, y2);
  return QRect(QPoint(x1, y1), QPoint(x2, y2));
}

void CManagerView::PaintArea(QPainter& p, const map::CViewport& v) {
  const CPrmArea& area = app_.doc.area;
  if (!area.IsSet() || areaDragging_) return;
  p.setPen(QPen(FromColorRef(static_cast<std::uint32_t>(area.color)), 4));
  p.setBrush(Qt::NoBrush);
  p.drawRect(AreaPixels(v).normalized());
}

void CManagerView::PaintRubberBand(QPainter& p, const map::CViewport& v) {
  const CPrmArea& area = app_.doc.area;
  // A new rectangle from the press point, or the area as the edit would leave it.
  QRect band(pressPoint_, dragPoint_);
  if (areaPart_ != AreaPart::None) {
    const QRect corners = AreaPixels(v);
    int x1 = corners.left(), y1 = corners.top(), x2 = corners.right(), y2 = corners.bottom();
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
}

void CManagerView::PaintSections(QPainter& p, const map::CViewport& v) {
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

QColor CManagerView::DensityColour(int count) {
  if (count <= 1) return QColor(255, 220, 200);
  if (count == 2) return QColor(255, 160, 160);
  if (count <= 4) return QColor(255, 100, 100);
  if (count <= 6) return QColor(255, 50, 50);
  if (count <= 8) return QColor(255, 0, 0);
  if (count <= 10) return QColor(160, 0, 0);
  return QColor(128, 0, 0);
}

int CManagerView::RetryFailedDownloads() {
  int asked = agent_->RetryDueTiles();
  const map::CViewport& v = agent_->viewport();
  if (onlineShown && v.zoom >= 9 && v.zoom <= map::kMaxTileZoom) {
    kunijiban_->SetViewport(v);
    kunijiban_->SetProxy(agent_->proxy());
    asked += kunijiban_->RetryDueMarkers();
  }
  UpdateMarkersNote();
  return asked;
}

QString CManagerView::MissingMarkersNote() const {
  const map::CViewport& v = agent_->viewport();
  if (!onlineShown || v.zoom < 9 || v.zoom > map::kMaxTileZoom) return {};
  kunijiban_->SetViewport(v);
  const int missing = kunijiban_->MissingMarkerTiles();
  if (missing == 0) return {};
  return QString(" KuniJiban：%1 タイルのマーカーを取得できていません（自動で再取得します） ").arg(missing);
}

void CManagerView::UpdateMarkersNote() {
  const QString note = MissingMarkersNote();
  if (note == markersNote_) return;
  markersNote_ = note;
  emit markersNoteChanged(note);
}

void CManagerView::PaintOnline(QPainter& p, const map::CViewport& v) {
  if (v.zoom < 9 || v.zoom > map::kMaxTileZoom) return;
  kunijiban_->SetViewport(v);
  kunijiban_->SetProxy(agent_->proxy());  // the proxy dialog sets the map agent's copy
  // The tiles under the window's top-left and bottom-right pixels and those between.
  const map::LonLat topLeft = v.PixelToLonLat(v.window.left, v.window.top);
  const map::LonLat bottomRight = v.PixelToLonLat(v.window.right, v.window.bottom);
  const map::TileXY a = map::LonLatToTile(v.zoom, topLeft.lon, topLeft.lat);
  const map::TileXY b = map::LonLatToTile(v.zoom, bottomRight.lon, bottomRight.lat);
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return;
  const int last = (1 << v.zoom) - 1;
  const int x1 = std::clamp(static_cast<int>(a.x), 0, last), x2 = std::clamp(static_cast<int>(b.x), 0, last);
  const int y1 = std::clamp(static_cast<int>(a.y), 0, last), y2 = std::clamp(static_cast<int>(b.y), 0, last);
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
      const auto tile = kunijiban_->GetMarkers(v.zoom, x, y);  // starts the fetch when it was not requested yet
      if (!tile) continue;
      if (!tile->markers.empty()) {
        for (const auto& [id, m] : tile->markers) {
          int mx = 0, my = 0;
          v.LonLatToPixel(m.longitude, m.latitude, mx, my);
          p.setPen(QPen(Qt::black, 1));
          p.setBrush(Qt::white);
          p.drawEllipse(QPoint(mx, my), 5, 5);
          p.setPen(QPen(Qt::white, 1));
          p.setBrush(QColor(255, 0, 0));
          p.drawEllipse(QPoint(mx, my), 4, 4);
        }
        continue;
      }
      // A density tile: 16 x 16 cells, each filled one pixel short of its right and bottom edges. A short list
      // ends the tile at its first missing count.
      const std::vector<int>& density = tile->density;
      const std::size_t cells = std::min<std::size_t>(density.size(), 256);
      for (std::size_t at = 0; at < cells; ++at) {
        const int count = density[at];
        if (count <= 0) continue;
        const int k = static_cast<int>(at % 16), l = static_cast<int>(at / 16);
        int left = 0, top = 0, right = 0, bottom = 0;
        v.TileToPixel(x + k / 16.0, y + l / 16.0, left, top);
        v.TileToPixel(x + (k + 1) / 16.0, y + (l + 1) / 16.0, right, bottom);
        if (right - left > 1 && bottom - top > 1) {
          p.fillRect(QRect(left, top, right - left - 1, bottom - top - 1), DensityColour(count));
        }
      }
    }
  }
}

const CManagerView::Sprite& CManagerView::SymbolSprite(int r, QRgb fill) {
  for (const auto& s : sprites_) {
    if (s.r == r && s.fill == fill) return s;
  }
  Sprite sprite;
  sprite.r = r;
  sprite.fill = fill;
  sprite.image = QImage(2 * kSpriteHalf + 1, 2 * kSpriteHalf + 1, QImage::Format_ARGB32_Premultiplied);
  sprite.image.fill(Qt::transparent);
  {
    // Aliased, so every pixel is either the symbol's or fully transparent: stamping it equals drawing the circle.
    QPainter p(&sprite.image);
    p.setPen(QPen(kOutline, 1));
    p.setBrush(QColor::fromRgb(fill));
    p.drawEllipse(QPoint(kSpriteHalf, kSpriteHalf), r, r);
  }
  for (int y = 0; y < sprite.image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(sprite.image.constScanLine(y));
    for (int x = 0; x < sprite.image.width();) {
      if (qAlpha(row[x]) != 255) {
        ++x;
        continue;
      }
      Sprite::Run run{y - kSpriteHalf, x - kSpriteHalf, 0, static_cast<int>(sprite.pixels.size())};
      for (; x < sprite.image.width() && qAlpha(row[x]) == 255; ++x, ++run.length) sprite.pixels.push_back(row[x]);
      sprite.runs.push_back(run);
    }
  }
  sprites_.push_back(std::move(sprite));
  return sprites_.back();
}

void CManagerView::PaintBorings(QPainter& p, const map::CViewport& v) {
  const int r = SymbolRadius(v.zoom);
  const int width = v.window.width(), height = v.window.height();
  const bool names = v.zoom >= 16;
  QFont font("IPAGothic");
  font.setPointSize(9);
  p.setFont(font);
  // Symbols go straight into the pixels of an image painted without transformation or clipping (the off-screen
  // picture); anything else gets them through the painter.
  QImage* target = nullptr;
  if (p.device() && p.device()->devType() == QInternal::Image && p.transform().isIdentity() && !p.hasClipping()) {
    auto* image = static_cast<QImage*>(p.device());
    const QImage::Format f = image->format();
    if ((f == QImage::Format_RGB32 || f == QImage::Format_ARGB32_Premultiplied || f == QImage::Format_ARGB32) &&
        image->width() >= width && image->height() >= height) {
      target = image;
    }
  }
  uchar* bits = target ? target->bits() : nullptr;
  const qsizetype stride = target ? target->bytesPerLine() : 0;
  const auto stamp = [&](int x, int y, const Sprite& sprite) {
    if (!target) {
      p.drawImage(x - kSpriteHalf, y - kSpriteHalf, sprite.image);
      return;
    }
    for (const Sprite::Run& run : sprite.runs) {
      const int py = y + run.dy;
      if (py < 0 || py >= height) continue;
      int x0 = x + run.dx, x1 = x0 + run.length;
      const int skip = x0 < 0 ? -x0 : 0;
      x0 += skip;
      x1 = std::min(x1, width);
      if (x1 <= x0) continue;
      // Runs are a few pixels long: a plain loop beats a call to memcpy.
      auto* out = reinterpret_cast<QRgb*>(bits + py * stride) + x0;
      const QRgb* in = sprite.pixels.data() + run.offset + skip;
      for (int i = 0, count = x1 - x0; i < count; ++i) out[i] = in[i];
    }
  };

  // The pixel of a boring exactly as LonLatToPixel gives it: the tile coordinates at zoom z are the world fractions
  // times 2^z (exact in binary), so the cached fractions change nothing.
  const map::TileXY c = map::LonLatToTile(v.zoom, v.centreLon, v.centreLat);
  const double n = std::ldexp(1.0, v.zoom);
  const int edge = v.TileEdge();
  const int mx = v.MidX(), my = v.MidY();
  std::size_t order = 0;
  const auto pixel = [&](const CBoring& b, int& x, int& y) {
    if (order >= worldPos_.size()) worldPos_.resize(order + 1);
    WorldPos& w = worldPos_[order++];
    if (!w.set || w.packedLat != b.latLon.latitude || w.packedLon != b.latLon.longitude) {
      const map::TileXY t = map::LonLatToTile(0, b.latLon.LongitudeDegrees(), b.latLon.LatitudeDegrees());
      w = {b.latLon.latitude, b.latLon.longitude, t.x, t.y, true};
    }
    const double dx = (w.wx * n - c.x) * edge + 0.5, dy = (w.wy * n - c.y) * edge + 0.5;
    if (!(dx > -1e9 && dx < 1e9 && dy > -1e9 && dy < 1e9)) return false;
    x = static_cast<int>(dx) + mx;
    y = static_cast<int>(dy) + my;
    return true;
  };
  int lastX = -100000, lastY = -100000;
  const auto draw = [&](const CBoring& b, const Sprite& sprite) {
    int x = 0, y = 0;
    if (!pixel(b, x, y) || x < 0 || y < 0 || x >= width || y >= height) return;
    // A boring within two pixels of the one drawn just before it would only cover it.
    if (std::abs(x - lastX) <= 2 && std::abs(y - lastY) <= 2) return;
    lastX = x;
    lastY = y;
    stamp(x, y, sprite);
    if (names) {
      const QString name = QString::fromStdString(b.name);
      const QRect box(x - 150, y - r - 30, 300, 30);
      p.setPen(Qt::white);
      for (const QPoint d : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)}) {
        p.drawText(box.translated(d), Qt::AlignHCenter | Qt::AlignBottom, name);
      }
      p.setPen(Qt::black);
      p.drawText(box, Qt::AlignHCenter | Qt::AlignBottom, name);
    }
  };
  const CBoringFile& list = app_.mainList;
  const Sprite& imported = SymbolSprite(r, qRgb(0, 196, 196));
  const Sprite& online = SymbolSprite(r, qRgb(255, 0, 0));
  const Sprite& own = SymbolSprite(r, qRgb(255, 128, 64));
  for (int g = 1; g < static_cast<int>(list.GroupCount()); ++g) {
    const CBoringGroup& group = *list.GetGroup(g);
    if (!group.visible) continue;
    for (std::size_t i = 0; i < group.size(); ++i) draw(group[i], imported);
  }
  if (const CBoringGroup* first = list.GetGroup(0); first && first->visible) {
    for (std::size_t i = 0; i < first->size(); ++i) draw((*first)[i], (*first)[i].sourceKind == 2 ? online : own);
  }
  if (worldPos_.size() > order) worldPos_.resize(order);
}

CManagerView::AreaPart CManagerView::AreaPartAt(const QPoint& at) const {
  const CPrmArea& area = app_.doc.area;
  if (!area.IsSet()) return AreaPart::None;
  const QRect r = AreaPixels(agent_->viewport()).normalized();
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

void CManagerView::SetSectionTool(int section) {
  sectionTool_ = section;
  hoverGroup_ = hoverIndex_ = -1;
  setCursor(Qt::ArrowCursor);
  update();
}

void CManagerView::SetBoringInfoTool(bool on) {
  boringInfoTool_ = on;
  hoverGroup_ = hoverIndex_ = -1;
  setCursor(Qt::ArrowCursor);
}

std::optional<std::pair<int, int>> CManagerView::BoringNear(const QPoint& at, bool insideArea) const {
  const map::CViewport& v = agent_->viewport();
  if (insideArea) {
    const CPrmArea& area = app_.doc.area;
    if (!area.IsSet()) return std::nullopt;
    const map::LonLat ll = v.PixelToLonLat(at.x(), at.y());
    CLatLon point;
    point.SetLatitudeDegrees(ll.lat);
    point.SetLongitudeDegrees(ll.lon);
    if (!area.Contains(point)) return std::nullopt;
  }
  const double reach = SymbolRadius(v.zoom) + 2;
  const CBoringFile& list = app_.mainList;
  for (int g = 0; g < static_cast<int>(list.GroupCount()); ++g) {
    const CBoringGroup& group = *list.GetGroup(g);
    if (!group.visible) continue;
    for (std::size_t i = 0; i < group.size(); ++i) {
      int x = 0, y = 0;
      v.LonLatToPixel(group[i].latLon.LongitudeDegrees(), group[i].latLon.LatitudeDegrees(), x, y);
      if (std::hypot(x - at.x(), y - at.y()) < reach) return std::make_pair(g, static_cast<int>(i));
    }
  }
  return std::nullopt;
}

void CManagerView::UpdateHover(const QPoint& at) {
  if (sectionTool_ < 0 && !boringInfoTool_) return;
  const auto near = BoringNear(at, sectionTool_ >= 0);
  hoverGroup_ = near ? near->first : -1;
  hoverIndex_ = near ? near->second : -1;
  setCursor(near ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

bool CManagerView::ShowMarkerInfoAt(const QPoint& at) {
  kunijiban_->SetViewport(agent_->viewport());
  const auto id = kunijiban_->MarkerAt(at.x(), at.y());
  if (!id) return false;
  kunijiban_->SetProxy(agent_->proxy());
  const auto info = kunijiban_->FetchMarkerInfo(*id);
  if (!info) {
    ff::win::ShowMessage("ボーリング情報を取得できませんでした。\nネットワーク接続状態を確認してください。");
  } else if (!info->xml && !info->columnar && !info->soilMap) {
    // An answer that could not be read, or one that offers nothing: say so rather than show an empty list.
    ff::win::ShowMessage("ボーリング情報を取得できませんでした。");
  } else {
    ff::win::ShowMessage(MarkerInfoText(*info), ff::win::MessageKind::Information);
  }
  return true;
}

void CManagerView::FinishAreaDrag(const QPoint& at) {
  CPrmArea& area = app_.doc.area;
  const map::CViewport& v = agent_->viewport();
  const auto from = v.PixelToLonLat(pressPoint_.x(), pressPoint_.y());
  const auto to = v.PixelToLonLat(at.x(), at.y());
  if (areaPart_ == AreaPart::None && (at - pressPoint_).manhattanLength() < 3) {
    // A click without a drag leaves the area as it was.
    areaDragging_ = false;
    update();
    return;
  }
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
  const QPoint at = e->position().toPoint();
  if (sectionTool_ >= 0 && sectionTool_ < static_cast<int>(app_.doc.crosses.crosses.size())) {
    dvboring::CCross& section = app_.doc.crosses.crosses[static_cast<std::size_t>(sectionTool_)];
    if (e->button() == Qt::RightButton) {
      if (section.BoringCount() == 0) return;
      dvboring::CCross after = section;
      after.RemoveBoring(-1);
      if (!dvboring::ConfirmBoringRemoval(section, after, app_.mainList, app_.doc.crosses.borders)) return;
      section.RemoveBoring(-1);
      update();
      emit sectionEdited(sectionTool_);
      return;
    }
    UpdateHover(at);
    if (e->button() == Qt::LeftButton && hoverGroup_ >= 0) {
      section.AddBoring(hoverGroup_, hoverIndex_, app_.mainList);
      update();
      emit sectionEdited(sectionTool_);
      return;
    }
    if (e->button() == Qt::LeftButton && BoringNear(at, false)) {
      // A boring outside the area cannot join a section: say why rather than ignore the click.
      emit statusNote(app_.doc.area.IsSet()
                          ? QString("範囲の外のボーリングは断面に追加できません。範囲内のボーリングをクリックしてください。")
                          : QString("範囲が設定されていないため、ボーリングを断面に追加できません。"));
      return;
    }
  }
  if (boringInfoTool_ && e->button() == Qt::LeftButton) {
    UpdateHover(at);
    if (hoverGroup_ >= 0) {
      emit boringPicked(hoverGroup_, hoverIndex_);
      return;
    }
  }
  if (e->button() != Qt::LeftButton) return;
  if (areaTool_) {
    pressPoint_ = dragPoint_ = at;
    areaPart_ = AreaPartAt(pressPoint_);
    areaDragging_ = true;
    return;
  }
  if (onlineShown && !AnyTool() && agent_->viewport().zoom > 8 && ShowMarkerInfoAt(at)) return;
  panning_ = true;
  pressPoint_ = at;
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
  } else {
    UpdateHover(at);
  }
  const auto ll = agent_->viewport().PixelToLonLat(at.x(), at.y());
  emit cursorMoved(ll.lon, ll.lat, false);
}

void CManagerView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const QPoint at = e->position().toPoint();
  if (areaTool_ && areaDragging_) FinishAreaDrag(at);
  if (panning_) {
    agent_->viewport().PlacePointAt(pressLon_, pressLat_, at.x(), at.y());
    panning_ = false;
    update();
  }
}

void CManagerView::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  panning_ = false;
  const QPoint at = e->position().toPoint();
  agent_->ReloadTileAt(at.x(), at.y());
  update();
}

QMenu* CManagerView::CreateContextMenu(std::optional<QPoint> at) {
  if (sectionTool_ >= 0) return nullptr;
  auto* menu = new QMenu(this);
  if (const auto near = at ? BoringNear(*at, false) : std::nullopt) {
    const auto [group, index] = *near;
    menu->addAction("柱状図を表示", this, [this, group, index] { emit logRequested(group, index); });
    menu->addSeparator();
  }
  menu->addAction("jpegファイルに保存", this, &CManagerView::SaveJpegCommand);
  menu->addAction("クリップボードにコピー", this, &CManagerView::CopyToClipboard);
  return menu;
}

void CManagerView::contextMenuEvent(QContextMenuEvent* e) {
  QMenu* menu = CreateContextMenu(e->pos());
  if (!menu) return;
  menu->exec(e->globalPos());
  menu->deleteLater();
}

void CManagerView::wheelEvent(QWheelEvent* e) {
  QPoint at = e->position().toPoint();
  if (!rect().contains(at)) at = rect().center();
  if (agent_->ZoomByWheel(e->angleDelta().y() > 0, at.x(), at.y())) {
    update();
    emit viewChanged();
  }
}

void CManagerView::leaveEvent(QEvent*) { emit cursorMoved(0, 0, true); }

QImage CManagerView::RenderWindow() {
  QImage image(size(), QImage::Format_RGB32);
  QPainter p(&image);
  PaintLayers(p, *agent_, size(), kTiles | kAreaRect | kOnline | kBorings);
  return image;
}

QImage CManagerView::RenderArea() {
  pictureCancelled_ = false;
  const CPrmArea& area = app_.doc.area;
  if (!area.IsSet()) return {};
  const map::CViewport& view = agent_->viewport();
  const QRect pixels = AreaPixels(view).normalized();
  // The picture is the area's pixel rectangle: its right and bottom edges are where the second corner lies.
  const int width = pixels.width() - 1, height = pixels.height() - 1;
  constexpr int kJpegLimit = 65500;
  if (width <= 0 || height <= 0 || width > kJpegLimit || height > kJpegLimit) return {};
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) return {};

  // A map agent of its own covers the picture, centred on the area; the view's viewport stays as it is.
  map::CMapAgent picture(agent_->env(), nullptr);
  picture.SetProxy(agent_->proxy());
  picture.SetOnline(agent_->online());
  picture.SetMapKind(agent_->mapKind());
  map::CViewport& v = picture.viewport();
  v = view;
  v.window = {0, 0, width, height};
  const map::LonLat centre = view.PixelToLonLat((pixels.left() + pixels.left() + width) / 2.0,
                                                (pixels.top() + pixels.top() + height) / 2.0);
  v.centreLon = centre.lon;
  v.centreLat = centre.lat;
  // Every tile of the picture and one tile around it, from the disk cache or downloaded now.
  const map::TileXY a = map::LonLatToTile(v.zoom, v.PixelToLonLat(0, 0).lon, v.PixelToLonLat(0, 0).lat);
  const map::LonLat far = v.PixelToLonLat(width, height);
  const map::TileXY b = map::LonLatToTile(v.zoom, far.lon, far.lat);
  if (std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(b.x) && std::isfinite(b.y)) {
    const int last = (1 << v.zoom) - 1;
    const int tx1 = std::clamp(static_cast<int>(std::floor(a.x)) - 1, 0, last);
    const int ty1 = std::clamp(static_cast<int>(std::floor(a.y)) - 1, 0, last);
    const int tx2 = std::clamp(static_cast<int>(std::floor(b.x)) + 1, 0, last);
    const int ty2 = std::clamp(static_cast<int>(std::floor(b.y)) + 1, 0, last);
    std::vector<std::pair<int, int>> tiles, missing;
    std::error_code ec;
    for (int ty = ty1; ty <= ty2; ++ty) {
      for (int tx = tx1; tx <= tx2; ++tx) {
        tiles.emplace_back(tx, ty);
        if (picture.online() && !std::filesystem::exists(picture.TileFilePath(v.zoom, tx, ty), ec)) {
          missing.emplace_back(tx, ty);
        }
      }
    }
    if (!missing.empty() && !FetchTilesWithProgress(v.zoom, missing)) {
      pictureCancelled_ = true;
      return {};
    }
    // Tiles in the disk cache now are drawn; a tile that could not be fetched stays the placeholder.
    for (const auto& [tx, ty] : tiles) {
      if (std::filesystem::exists(picture.TileFilePath(v.zoom, tx, ty), ec)) picture.LoadTileNow(v.zoom, tx, ty);
    }
  }
  QPainter p(&image);
  PaintLayers(p, picture, QSize(width, height), kTiles | kOnline | kBorings);
  kunijiban_->SetViewport(view);
  return image;
}

bool CManagerView::FetchTilesWithProgress(int zoom, const std::vector<std::pair<int, int>>& tiles) {
  // The downloads run on the map's download pool; the window keeps painting and answering meanwhile. キャンセル
  // drops the picture at once: the running downloads are told to stop and nobody waits for them.
  CProgressDlg progress("JPEG保存", this);
  progress.SetLine1("地図タイルを取得しています...");
  progress.SetRange(static_cast<int>(tiles.size()));
  const auto batch = agent_->FetchTilesInBackground(zoom, tiles);
  int shown = 0;
  while (shown < batch->total && !progress.Cancelled()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const int done = batch->finished.load();
    while (shown < done) {
      progress.Step();
      ++shown;
    }
    if (shown < batch->total) std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  if (!progress.Cancelled()) return true;
  batch->cancelled = true;
  return false;
}

bool CManagerView::SaveJpeg(const QString& path, bool areaOnly) {
  const QImage image = areaOnly ? RenderArea() : RenderWindow();
  if (image.isNull() || !image.save(path, "JPG")) return false;
  ff::win::ShowMessage("JPEG 保存しました", ff::win::MessageKind::Information);
  return true;
}

void CManagerView::SaveJpegCommand() {
  const auto answer = ff::win::ShowMessage(
      "選択範囲に限定して出力しますか？\n\n「はい」　紫の領域ラインで画像がカットされます\n「いいえ」画面全域をそのままJPEG保存します",
      ff::win::MessageKind::Question, ff::win::MessageButtons::YesNoCancel, "JPEG保存の範囲");
  if (answer == ff::win::MessageAnswer::Cancel) return;
  const bool areaOnly = answer == ff::win::MessageAnswer::Yes;
  if (areaOnly && !app_.doc.area.IsSet()) {
    ff::win::ShowMessage("範囲が設定されていないため、選択範囲のJPEG保存はできません。\n範囲選択で範囲を設定してください。");
    return;
  }
  const QString path = askJpegPath ? askJpegPath() : QString();
  if (path.isEmpty()) return;
  // A picture the user cancelled while its tiles were fetched ends quietly.
  if (!SaveJpeg(path, areaOnly) && !pictureCancelled_) {
    ff::win::ShowMessage("JPEGファイルを保存できませんでした。\nファイル名=" + path.toStdString());
  }
}

void CManagerView::CopyToClipboard() { QGuiApplication::clipboard()->setImage(RenderWindow()); }

void CManagerView::FitToArea() {
  const CPrmArea& area = app_.doc.area;
  if (!area.IsSet()) return;
  map::CViewport& v = agent_->viewport();
  v.window = {0, 0, width(), height()};
  const double west = area.corner1.LongitudeDegrees(), north = area.corner1.LatitudeDegrees();
  const double east = area.corner2.LongitudeDegrees(), south = area.corner2.LatitudeDegrees();
  const map::LonLat wnw = v.PixelToLonLat(v.window.left, v.window.top);
  const map::LonLat wse = v.PixelToLonLat(v.window.right, v.window.bottom);
  const double areaWidth = GreatCircleKm(west, north, east, north);
  const double areaHeight = GreatCircleKm(west, north, west, south);
  const double windowWidth = GreatCircleKm(wnw.lon, wnw.lat, wse.lon, wnw.lat);
  const double windowHeight = GreatCircleKm(wnw.lon, wnw.lat, wnw.lon, wse.lat);
  if (!(areaWidth > 0) && !(areaHeight > 0)) return;
  const double ratio = std::min(areaHeight > 0 ? windowHeight / (areaHeight * 1.1) : HUGE_VAL,
                                areaWidth > 0 ? windowWidth / (areaWidth * 1.1) : HUGE_VAL);
  if (!std::isfinite(ratio) || !(ratio > 0)) return;

  // Steps of the scale table across zoom levels (each level doubles the size), as the wheel takes them: past 1.5
  // into the next level at 0.82, below 0.82 into the level before at 1.5.
  const auto& steps = map::CViewport::kScaleSteps;
  const int lastStep = static_cast<int>(steps.size()) - 1;
  int zoom = v.zoom;
  int step = 3;  // a scale that is not a step counts as 1.0
  for (int i = 0; i < static_cast<int>(steps.size()); ++i) {
    if (std::fabs(steps[static_cast<std::size_t>(i)] - v.scale) < 1e-13) step = i;
  }
  const double size0 = std::ldexp(v.scale, v.zoom);
  const auto fits = [&](int z, int s) {
    return ratio * size0 / std::ldexp(steps[static_cast<std::size_t>(s)], z) >= 1.0;
  };
  if (ratio > 1) {
    for (;;) {
      int z = zoom, s = step + 1;
      if (s > lastStep) {
        if (zoom >= map::CViewport::kMaxZoom) break;
        z = zoom + 1, s = 1;
      }
      if (!fits(z, s)) break;
      zoom = z, step = s;
    }
  } else {
    while (!fits(zoom, step)) {
      if (step - 1 >= 1) {
        --step;
      } else if (zoom > map::CViewport::kMinZoom) {
        --zoom, step = lastStep;
      } else {
        break;
      }
    }
  }
  zoom = std::clamp(zoom, map::CViewport::kMinZoom, map::CViewport::kMaxZoom);
  v.zoom = zoom;
  v.scale = steps[static_cast<std::size_t>(step)];
  // Centre on the middle of the area's pixel rectangle.
  const QRect corners = AreaPixels(v);
  const map::LonLat centre =
      v.PixelToLonLat((corners.left() + corners.right()) / 2.0, (corners.top() + corners.bottom()) / 2.0);
  v.centreLon = centre.lon;
  v.centreLat = centre.lat;
  update();
  emit viewChanged();
}

void CManagerView::CentreOn(double longitude, double latitude) {
  map::CViewport& v = agent_->viewport();
  if (v.zoom < 16) v.zoom = 16;
  v.centreLon = longitude;
  v.centreLat = latitude;
  update();
  emit viewChanged();
}
