#include "mapview/MapLayers.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QRegularExpression>

#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "mapview/MapProject.h"
#include "online/KunijibanAgent.h"
#include "ui/Colors.h"

namespace {

constexpr int kSpriteHalf = 6;  ///< sprites cover radius 5 and its outline
const QColor kOutline(32, 32, 32);

}  // namespace

CMapLayers::CMapLayers(const IMapProject& project, online::CKunijibanAgent& kunijiban)
    : project_(project), kunijiban_(kunijiban) {}

CMapLayers::~CMapLayers() {
  // A worker still building reports to this object: it ends first.
  if (worker_.joinable()) worker_.join();
}

void CMapLayers::Paint(QPainter& p, map::CMapAgent& agent, const QSize& size, unsigned layers) {
  map::CViewport& v = agent.viewport();
  v.window = {0, 0, size.width(), size.height()};
  if (layers & kTiles) {
    p.fillRect(QRect(QPoint(0, 0), size), agent.online() ? QColor(220, 220, 200) : Qt::white);
    PaintTiles(p, agent);
    if (layers & kScale) PaintScaleBar(p, v, size);
  }
  if ((layers & kArea) && project_.area().IsSet()) PaintAreaRect(p, project_.area(), AreaPixels(project_.area(), v));
  if (layers & kSections) PaintSections(p, v);
  if (layers & kOnline) PaintOnline(p, agent);
  if (layers & kBorings) PaintBorings(p, v);
  if (layers & kMarks) PaintCatalogMarkers(p, v);
  if (layers & kMarks) PaintMarks(p, v);
}

void CMapLayers::PaintCatalogMarkers(QPainter& p, const map::CViewport& v) {
  if (catalogMarkers.empty()) return;
  // A diamond, so that a catalogue boring is told from the round symbols of the lists and the KuniJiban markers.
  const int r = SymbolRadius(v.zoom) + 1;
  const QRect shown =
      QRect(v.window.left, v.window.top, v.window.width(), v.window.height()).adjusted(-r - 2, -r - 2, r + 2, r + 2);
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(Qt::white, 1));
  p.setBrush(QColor::fromRgba(kCatalogColour));
  for (const auto& [lon, lat] : catalogMarkers) {
    int x = 0, y = 0;
    v.LonLatToPixel(lon, lat, x, y);
    if (!shown.contains(x, y)) continue;
    const QPoint diamond[4] = {{x, y - r}, {x + r, y}, {x, y + r}, {x - r, y}};
    p.drawPolygon(diamond, 4);
  }
  p.restore();
}

void CMapLayers::PaintMarks(QPainter& p, const map::CViewport& v) {
  if (highlighted.empty()) return;
  // A ring around the symbol, drawn whether or not the borings layer is on.
  const int r = SymbolRadius(v.zoom) + 4;
  // Rings off the window are skipped: a table may select every one of a hundred thousand borings.
  const QRect shown = QRect(v.window.left, v.window.top, v.window.width(), v.window.height()).adjusted(-r - 2, -r - 2, r + 2, r + 2);
  // The margin above is the ring's radius plus 2, half the width of the wider pen, so a ring that
  // only reaches into the window is still drawn.
  std::vector<QPoint> centres;
  centres.reserve(highlighted.size());
  for (const auto& [lon, lat] : highlighted) {
    int x = 0, y = 0;
    v.LonLatToPixel(lon, lat, x, y);
    if (shown.contains(x, y)) centres.emplace_back(x, y);
  }
  p.setBrush(Qt::NoBrush);
  // White goes round all centres before the coloured pen, so that the halo of one ring cannot
  // cover the coloured line of a neighbour.
  for (const QPen& pen : {QPen(Qt::white, 4), QPen(QColor(255, 200, 0), 2)}) {
    p.setPen(pen);
    for (const QPoint& c : centres) p.drawEllipse(c, r, r);
  }
}

void CMapLayers::PaintTiles(QPainter& p, map::CMapAgent& agent) {
  const map::CViewport& v = agent.viewport();
  const int edge = v.TileEdge();
  // Smoothing is needed only when tiles are drawn at another size than their own; it is switched
  // off at the end so that later layers do not inherit it.
  p.setRenderHint(QPainter::SmoothPixmapTransform, edge != map::kTileSize);
  const QRect clip(0, 0, v.window.width(), v.window.height());
  for (const auto& cell : v.CoveringTiles()) {
    const QRect target(cell.left, cell.top, edge, edge);
    if (!target.intersects(clip)) continue;
    // The pointer holds only until the tile cache next changes, so the image is drawn before the
    // next GetTile.
    if (const QImage* image = agent.GetTile(v.zoom, cell.x, cell.y); image && !image->isNull()) {
      p.drawImage(target, *image);
    }
  }
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

// Metres below 2000, kilometres from there. For lengths of 1, 2 or 5 times a power of ten, only
// 5000 has a half with a fraction of a kilometre: 1000 gives 0, 500, 1000m and 5000 gives 0, 2.5,
// 5km.
std::array<QString, 3> CMapLayers::ScaleBarLabels(double metres) {
  if (metres < 2000) {
    return {"0", QString::asprintf("%.0f", metres / 2), QString::asprintf("%.0fm", metres)};
  }
  return {"0", QString::asprintf(metres == 5000 ? "%.1f" : "%.0f", metres / 2000),
          QString::asprintf("%.0fkm", metres / 1000)};
}

void CMapLayers::PaintScaleBar(QPainter& p, const map::CViewport& v, const QSize& size) {
  const int height = size.height();
  // The ground length of half the window's width along its bottom edge, rounded down to 1, 2 or 5 times a power
  // of ten.
  const map::LonLat left = v.PixelToLonLat(0, height);
  const map::LonLat middle = v.PixelToLonLat(size.width() / 2, height);
  const double k = M_PI / 180.0;
  // A degree of longitude shrinks with the cosine of the latitude; 6370000 is the earth's radius
  // in metres.
  const double w = (middle.lon - left.lon) * k * std::cos(left.lat * k) * 6370000.0;
  if (!(w > 0) || !std::isfinite(w)) return;
  // For w = 3400 the power is 1000 and d is 3.4, so the bar stands for 2000 metres.
  const double power = std::pow(10.0, static_cast<int>(std::log10(w)));
  const double d = w / power;
  const double metres = power * (d < 2 ? 1 : d < 5 ? 2 : 5);
  // The reverse of the formula for w. As the left end lies at pixel 0, the pixel c of the other
  // end is also the bar's length.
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

// The corners keep their order: left and top are corner1's pixel, right and bottom corner2's,
// which the area tool's rubber band relies on. A caller that needs a proper rectangle must
// normalize it.
QRect CMapLayers::AreaPixels(const CPrmArea& area, const map::CViewport& v) {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  v.LonLatToPixel(area.corner1.LongitudeDegrees(), area.corner1.LatitudeDegrees(), x1, y1);
  v.LonLatToPixel(area.corner2.LongitudeDegrees(), area.corner2.LatitudeDegrees(), x2, y2);
  return QRect(QPoint(x1, y1), QPoint(x2, y2));
}

void CMapLayers::PaintAreaRect(QPainter& p, const CPrmArea& area, const QRect& pixels) {
  p.setPen(QPen(FromColorRef(static_cast<std::uint32_t>(area.color)), 4));
  p.setBrush(Qt::NoBrush);
  p.drawRect(pixels.normalized());
}

void CMapLayers::PaintSections(QPainter& p, const map::CViewport& v) {
  const int r = SymbolRadius(v.zoom);
  for (const auto& cross : project_.sections().crosses) {
    std::vector<QPoint> points;
    for (int i = 0; i < cross.BoringCount(); ++i) {
      if (const CBoring* b = cross.BoringAt(i, project_.borings())) {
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
    // The name at the line's ends, on a light backing.
    const auto [first, last] = SectionEndLabels(cross.name);
    const QFontMetricsF fm(p.font());
    const auto label = [&](const QString& text, const QPoint& end, const QPoint& inner) {
      if (text.isEmpty()) return;
      const QRectF box = SectionEndLabelBox(end, inner, r, QSizeF(fm.horizontalAdvance(text) + 4, fm.height()));
      p.fillRect(box, QColor(255, 255, 255, 220));
      p.setPen(QColor(0, 0, 0));
      p.drawText(box, Qt::AlignCenter, text);
    };
    const QPoint second = points.size() > 1 ? points[1] : points.front();
    const QPoint beforeLast = points.size() > 1 ? points[points.size() - 2] : points.back();
    label(first, points.front(), second);
    if (points.size() > 1) label(last, points.back(), beforeLast);
  }
}

std::pair<QString, QString> CMapLayers::SectionEndLabels(const std::string& name) {
  const QString text = QString::fromStdString(name).trimmed();
  const QStringList parts = text.split(QRegularExpression("[-－]"));
  if (parts.size() == 2 && !parts[0].trimmed().isEmpty() && !parts[1].trimmed().isEmpty()) {
    return {parts[0].trimmed(), parts[1].trimmed()};
  }
  return {text, text};
}

QRectF CMapLayers::SectionEndLabelBox(const QPoint& end, const QPoint& inner, int r, const QSizeF& size) {
  // Along the line outwards from the end; straight up when the line has no direction (one boring).
  QPointF out(end - inner);
  const double length = std::hypot(out.x(), out.y());
  out = length > 0 ? out / length : QPointF(0, -1);
  // Far enough that the box's nearest corner stays clear of the symbol.
  const double reach = r + 4 + std::abs(out.x()) * size.width() / 2 + std::abs(out.y()) * size.height() / 2;
  const QPointF centre = QPointF(end) + out * reach;
  return QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
}

// The higher the count, the stronger the red: 3 and 4 share a step, 11 and above the last.
// PaintOnline skips counts of zero or less.
QColor CMapLayers::DensityColour(int count) {
  if (count <= 1) return QColor(255, 220, 200);
  if (count == 2) return QColor(255, 160, 160);
  if (count <= 4) return QColor(255, 100, 100);
  if (count <= 6) return QColor(255, 50, 50);
  if (count <= 8) return QColor(255, 0, 0);
  if (count <= 10) return QColor(160, 0, 0);
  return QColor(128, 0, 0);
}

void CMapLayers::PaintOnline(QPainter& p, map::CMapAgent& agent) {
  const map::CViewport& v = agent.viewport();
  if (v.zoom < 9 || v.zoom > map::kMaxTileZoom) return;
  kunijiban_.SetViewport(v);
  kunijiban_.SetProxy(agent.proxy());  // the proxy dialog sets the map agent's copy
  // The tiles under the window's top-left and bottom-right pixels and those between.
  const map::LonLat topLeft = v.PixelToLonLat(v.window.left, v.window.top);
  const map::LonLat bottomRight = v.PixelToLonLat(v.window.right, v.window.bottom);
  const map::TileXY a = map::LonLatToTile(v.zoom, topLeft.lon, topLeft.lat);
  const map::TileXY b = map::LonLatToTile(v.zoom, bottomRight.lon, bottomRight.lat);
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return;
  // Zoom z has 2^z tiles a side, so at zoom 9 the last index is 511; the clamp keeps a window that
  // reaches past the edge of the map on existing tiles.
  const int last = (1 << v.zoom) - 1;
  const int x1 = std::clamp(static_cast<int>(a.x), 0, last), x2 = std::clamp(static_cast<int>(b.x), 0, last);
  const int y1 = std::clamp(static_cast<int>(a.y), 0, last), y2 = std::clamp(static_cast<int>(b.y), 0, last);
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
      const auto tile = kunijiban_.GetMarkers(v.zoom, x, y);  // starts the fetch when it was not requested yet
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
        // Counts run row by row: index 35 is column 3 of row 2.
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

void CMapLayers::TakeRuns(Sprite& sprite) {
  for (int y = 0; y < sprite.image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(sprite.image.constScanLine(y));
    for (int x = 0; x < sprite.image.width();) {
      if (qAlpha(row[x]) != 255) {
        ++x;
        continue;
      }
      Sprite::Run run{y - sprite.half, x - sprite.half, 0, static_cast<int>(sprite.pixels.size())};
      for (; x < sprite.image.width() && qAlpha(row[x]) == 255; ++x, ++run.length) sprite.pixels.push_back(row[x]);
      sprite.runs.push_back(run);
    }
  }
}

const CMapLayers::Sprite& CMapLayers::SymbolSprite(int r, QRgb fill) {
  for (const auto& s : sprites_) {
    if (s.r == r && s.fill == fill) return s;
  }
  Sprite sprite;
  sprite.r = r;
  sprite.half = kSpriteHalf;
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
  TakeRuns(sprite);
  sprites_.push_back(std::move(sprite));
  return sprites_.back();
}

QString CMapLayers::ClusterLabel(std::size_t count) {
  if (count < 10000) return QString::number(count);
  if (count < 100000) return QString::number(static_cast<double>(count / 1000) / 10.0, 'f', 1) + "万";
  return QString::number(count / 10000) + "万";
}

const CMapLayers::Sprite& CMapLayers::ClusterSprite(std::size_t count) {
  // Counts of 10,000 and more share the sprite of their label.
  const std::size_t key = count < 10000 ? count : count < 100000 ? count / 1000 * 1000 : count / 10000 * 10000;
  if (const auto found = clusterSprites_.find(key); found != clusterSprites_.end()) return found->second;
  const QString label = ClusterLabel(count);
  QFont font("IPAGothic");
  font.setPixelSize(10);
  font.setBold(true);
  // One size for every count that fits (up to "9999", "9.9万"), the count's order of magnitude in the fill.
  const int r = std::max(12, QFontMetrics(font).horizontalAdvance(label) / 2 + 3);
  const QColor fill = count < 100 ? QColor(0, 160, 160) : count < 1000 ? QColor(0, 128, 128)
                      : count < 10000 ? QColor(0, 96, 128) : QColor(0, 64, 128);
  Sprite sprite;
  sprite.r = r;
  sprite.half = r + 1;
  sprite.image = QImage(2 * sprite.half + 1, 2 * sprite.half + 1, QImage::Format_ARGB32_Premultiplied);
  sprite.image.fill(Qt::transparent);
  {
    // The disc aliased (each pixel opaque or clear, as the boring symbols) and the count smoothed inside it.
    QPainter p(&sprite.image);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(fill);
    p.drawEllipse(QPoint(sprite.half, sprite.half), r, r);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, sprite.image.width(), sprite.image.height()), Qt::AlignCenter, label);
  }
  TakeRuns(sprite);
  return clusterSprites_.emplace(key, std::move(sprite)).first->second;
}

std::pair<int, int> CMapLayers::BoringIndex::BoringOf(std::uint32_t ref) const {
  const auto after = std::upper_bound(groupStarts.begin(), groupStarts.end(), ref,
                                      [](std::uint32_t r, const auto& start) { return r < start.second; });
  if (after == groupStarts.begin()) return {-1, -1};
  const auto& start = *(after - 1);
  return {start.first, static_cast<int>(ref - start.second)};
}

std::uint64_t CMapLayers::ListKey(const CBoringFile& list) const {
  // The groups, their sizes and visibility, and the count of list changes told; the positions too while the list
  // is small enough to be indexed at the paint (a boring moved without a notice is then still seen).
  std::uint64_t h = 1469598103934665603ull;
  const auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  mix(generation_);
  std::size_t total = 0;
  for (int g = 0; g < static_cast<int>(list.GroupCount()); ++g) {
    const CBoringGroup& group = *list.GetGroup(g);
    mix(reinterpret_cast<std::uintptr_t>(&group));
    mix(group.size());
    mix(group.visible);
    total += group.size();
  }
  if (total <= kSyncIndexLimit) {
    for (int g = 0; g < static_cast<int>(list.GroupCount()); ++g) {
      const CBoringGroup& group = *list.GetGroup(g);
      if (!group.visible) continue;
      for (std::size_t i = 0; i < group.size(); ++i) {
        std::uint64_t a = 0, b = 0;
        std::memcpy(&a, &group[i].latLon.latitude, sizeof a);
        std::memcpy(&b, &group[i].latLon.longitude, sizeof b);
        mix(a);
        mix(b);
        mix(static_cast<std::uint64_t>(group[i].sourceKind));
      }
    }
  }
  return h;
}

CMapLayers::IndexInput CMapLayers::TakeInput(const CBoringFile& list) const {
  IndexInput in;
  in.key = ListKey(list);
  const auto take = [&](int g, bool first) {
    const CBoringGroup* group = list.GetGroup(g);
    if (!group || !group->visible) return;
    in.groupStarts.emplace_back(g, static_cast<std::uint32_t>(in.positions.size()));
    for (std::size_t i = 0; i < group->size(); ++i) {
      const CBoring& b = (*group)[i];
      in.positions.push_back(b.latLon);
      in.symbols.push_back(!first ? 0 : b.sourceKind == 2 ? 1 : 2);
    }
  };
  // Drawing order: the groups after the first, then the first (the project's own borings on top).
  for (int g = 1; g < static_cast<int>(list.GroupCount()); ++g) take(g, false);
  take(0, true);
  return in;
}

std::shared_ptr<const CMapLayers::BoringIndex> CMapLayers::BuildIndex(IndexInput input) {
  auto index = std::make_shared<BoringIndex>();
  std::vector<map::CPointIndex::Point> points;
  points.reserve(input.positions.size());
  for (std::size_t i = 0; i < input.positions.size(); ++i) {
    const CLatLon& ll = input.positions[i];
    if (ff::IsMissing(ll.latitude) || ff::IsMissing(ll.longitude)) continue;
    const map::TileXY t = map::LonLatToTile(0, ll.LongitudeDegrees(), ll.LatitudeDegrees());
    points.push_back({t.x, t.y, static_cast<std::uint32_t>(i)});
  }
  index->points = map::CPointIndex(std::move(points));
  index->groupStarts = std::move(input.groupStarts);
  index->symbols = std::move(input.symbols);
  index->key = input.key;
  return index;
}

std::size_t CMapLayers::BoringCount() const {
  const CBoringFile& list = project_.borings();
  std::size_t total = 0;
  for (int g = 0; g < static_cast<int>(list.GroupCount()); ++g) total += list.GetGroup(g)->size();
  return total;
}

void CMapLayers::StartBuild() {
  if (worker_.joinable()) worker_.join();  // one build at a time; an older one is of no use any more
  IndexInput input = TakeInput(project_.borings());
  pendingKey_ = input.key;
  std::promise<std::shared_ptr<const BoringIndex>> promise;
  pending_ = promise.get_future();
  worker_ = std::thread([this, input = std::move(input), promise = std::move(promise)]() mutable {
    promise.set_value(BuildIndex(std::move(input)));
    if (onIndexReady) onIndexReady();  // after the value is there: the paint it asks for finds it
  });
}

void CMapLayers::ListsChanged() {
  ++generation_;
  // Nothing has asked for the index yet (the borings are not shown): it is built when something does.
  if (!index_ && !pending_.valid()) return;
  if (BoringCount() > kSyncIndexLimit) StartBuild();  // a small list is indexed by the next paint
}

const CMapLayers::BoringIndex* CMapLayers::Index() {
  const CBoringFile& list = project_.borings();
  const std::uint64_t key = ListKey(list);
  if (pending_.valid() && pending_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    auto built = pending_.get();
    if (built->key == key) index_ = std::move(built);
  }
  if (index_ && index_->key == key) return index_.get();
  // A large list is indexed by a worker; meanwhile the previous index is drawn (or nothing, the first time).
  if (pending_.valid() && pendingKey_ == key) return index_.get();
  if (BoringCount() > kSyncIndexLimit) {
    StartBuild();
    return index_.get();
  }
  index_ = BuildIndex(TakeInput(list));
  return index_.get();
}

void CMapLayers::WaitForIndex() {
  // A build for lists changed since it began is dropped by Index, which starts the one for the lists as they are.
  for (Index(); pending_.valid(); Index()) pending_.wait();
}

namespace {

/// Window pixels of world fractions at a viewport, exactly as map::CViewport::LonLatToPixel rounds them: the tile
/// coordinates at zoom z are the world fractions times 2^z (exact in binary).
struct PixelOf {
  explicit PixelOf(const map::CViewport& v)
      : c(map::LonLatToTile(v.zoom, v.centreLon, v.centreLat)), n(std::ldexp(1.0, v.zoom)), edge(v.TileEdge()),
        mx(v.MidX()), my(v.MidY()) {}
  bool operator()(double wx, double wy, int& x, int& y) const {
    const double dx = (wx * n - c.x) * edge + 0.5, dy = (wy * n - c.y) * edge + 0.5;
    if (!(dx > -1e9 && dx < 1e9 && dy > -1e9 && dy < 1e9)) return false;
    x = static_cast<int>(dx) + mx;
    y = static_cast<int>(dy) + my;
    return true;
  }
  /// The world fraction of a window pixel.
  double WorldX(double x) const { return ((x - mx) / edge + c.x) / n; }
  double WorldY(double y) const { return ((y - my) / edge + c.y) / n; }
  map::TileXY c;
  double n;
  int edge, mx, my;
};

/// The squares of a level that a window rectangle (pixels, inclusive) touches.
struct SquareRange {
  std::uint32_t x0, x1, y0, y1;
};
SquareRange SquaresOf(const PixelOf& px, int level, double left, double top, double right, double bottom) {
  return {map::CPointIndex::SquareOf(px.WorldX(left), level), map::CPointIndex::SquareOf(px.WorldX(right), level),
          map::CPointIndex::SquareOf(px.WorldY(top), level), map::CPointIndex::SquareOf(px.WorldY(bottom), level)};
}

}  // namespace

std::optional<std::pair<int, int>> CMapLayers::BoringAt(const map::CViewport& v, int x, int y) {
  const BoringIndex* index = Index();
  if (!index || index->points.empty()) return std::nullopt;
  const CBoringFile& list = project_.borings();
  const double reach = SymbolRadius(v.zoom) + 2;
  const PixelOf px(v);
  const int level = SquareLevel(v.zoom);
  const bool clusters = v.zoom < kSinglesFromZoom;
  const SquareRange squares = SquaresOf(px, level, x - reach - 1, y - reach - 1, x + reach + 1, y + reach + 1);
  std::optional<std::pair<int, int>> best;
  for (std::uint32_t sy = squares.y0; sy <= squares.y1; ++sy) {
    for (std::uint32_t sx = squares.x0; sx <= squares.x1; ++sx) {
      const auto [first, last] = index->points.Square(level, sx, sy);
      if (clusters && last - first > kMaxSingles) continue;  // drawn as a cluster mark
      for (std::size_t i = first; i < last; ++i) {
        const map::CPointIndex::Point& point = index->points[i];
        int bx = 0, by = 0;
        if (!px(point.wx, point.wy, bx, by) || std::hypot(bx - x, by - y) >= reach) continue;
        const auto boring = index->BoringOf(point.ref);
        if (!list.GetBoring(boring.first, boring.second)) continue;  // an index still being replaced
        if (!best || boring < *best) best = boring;
      }
    }
  }
  return best;
}

void CMapLayers::PaintBorings(QPainter& p, const map::CViewport& v) {
  clusters_.clear();
  const BoringIndex* index = Index();
  if (!index || index->points.empty()) return;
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
      p.drawImage(x - sprite.half, y - sprite.half, sprite.image);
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

  // The squares of the window with a margin of the largest mark, each a run of the index.
  const PixelOf px(v);
  const int level = SquareLevel(v.zoom);
  const bool clusters = v.zoom < kSinglesFromZoom;
  constexpr int kMargin = 24;
  const SquareRange squares = SquaresOf(px, level, v.window.left - kMargin, v.window.top - kMargin,
                                        v.window.left + width + kMargin, v.window.top + height + kMargin);
  singles_.clear();
  index->points.ForEachSquare(level, squares.x0, squares.x1, squares.y0, squares.y1,
                              [&](std::uint32_t, std::uint32_t, std::size_t first, std::size_t last) {
    if (!clusters || last - first <= kMaxSingles) {
      for (std::size_t i = first; i < last; ++i) singles_.push_back(static_cast<std::uint32_t>(i));
      return;
    }
    const auto [wx, wy] = index->points.Mean(first, last);
    ClusterMark mark;
    mark.count = last - first;
    if (px(wx, wy, mark.x, mark.y)) clusters_.push_back(mark);
  });
  // Single borings in drawing order, as the list holds them.
  std::sort(singles_.begin(), singles_.end(),
            [&](std::uint32_t a, std::uint32_t b) { return index->points[a].ref < index->points[b].ref; });

  const CBoringFile& list = project_.borings();
  const Sprite* sprites[] = {&SymbolSprite(r, qRgb(0, 196, 196)), &SymbolSprite(r, qRgb(255, 0, 0)),
                             &SymbolSprite(r, qRgb(255, 128, 64))};
  // The cluster marks first: a single boring beside one stays in sight over the mark's edge.
  for (const ClusterMark& mark : clusters_) stamp(mark.x, mark.y, ClusterSprite(mark.count));
  int lastX = -100000, lastY = -100000;
  for (const std::uint32_t i : singles_) {
    const map::CPointIndex::Point& point = index->points[i];
    int x = 0, y = 0;
    if (!px(point.wx, point.wy, x, y) || x < 0 || y < 0 || x >= width || y >= height) continue;
    // A boring within two pixels of the one drawn just before it would only cover it.
    if (std::abs(x - lastX) <= 2 && std::abs(y - lastY) <= 2) continue;
    lastX = x;
    lastY = y;
    stamp(x, y, *sprites[std::min<std::size_t>(index->symbols[point.ref], 2)]);
    if (names) {
      const auto [g, k] = index->BoringOf(point.ref);
      const CBoring* b = list.GetBoring(g, k);
      if (!b) continue;  // an index still being replaced
      const QString name = QString::fromStdString(b->name);
      const QRect box(x - 150, y - r - 30, 300, 30);
      p.setPen(Qt::white);
      for (const QPoint d : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)}) {
        p.drawText(box.translated(d), Qt::AlignHCenter | Qt::AlignBottom, name);
      }
      p.setPen(Qt::black);
      p.drawText(box, Qt::AlignHCenter | Qt::AlignBottom, name);
    }
  }
}
