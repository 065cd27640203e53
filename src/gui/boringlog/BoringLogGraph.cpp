#include "boringlog/BoringLogGraph.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "ff/Missing.h"
#include "geo/LatLon.h"
#include "soil/SoilSetting.h"
#include "ui/Colors.h"

namespace {

constexpr double kTextMm = 2.3;   // body text height
constexpr double kSmallMm = 2.0;  // numbers and column titles
constexpr double kLineMm = 0.25;  // frame lines
constexpr double kThinMm = 0.1;   // grid lines
const QColor kGrid(170, 170, 170);
const QColor kHatch(45, 45, 45);

// Widths of the columns, mm; the description takes what the others leave of the page's width.
constexpr double kWidths[CBoringLogGraph::kColumnCount] = {6, 9, 9, 9, 14, 14, 8, 9, 0, 13, 10, 4.5, 4.5, 4.5, 10, 28};

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A layer's text as shown: line breaks that the file spells as "\n" or "¥n" (as many logs do) become real ones, and
// the breaks at its end go.
QString LayerText(const std::string& s) {
  QString text = Q(s);
  text.replace("\\n", "\n").replace(QString::fromUtf8("¥n"), "\n");
  while (text.endsWith('\n')) text.chop(1);
  return text;
}

QString Fixed(double v, int decimals = 2) { return ff::IsMissing(v) ? QString() : QString::number(v, 'f', decimals); }

// A count as written: whole numbers without decimals.
QString Count(double v) { return ff::IsMissing(v) ? QString() : QString::number(v, 'g', 6); }

QPen Pen(const QColor& colour, double mm, double s) { return QPen(colour, std::max(mm * s, 1.0)); }

void SetFont(QPainter& p, double mm, double s, bool bold = false) {
  QFont f = QGuiApplication::font();
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(mm * s))));
  f.setBold(bold);
  f.setStyleStrategy(QFont::PreferAntialias);
  p.setFont(f);
}

QRectF Mm(double left, double top, double right, double bottom, double s) {
  return QRectF(QPointF(left * s, top * s), QPointF(right * s, bottom * s));
}

// Text wrapped inside a rectangle and clipped to it: lines break where Japanese allows (no "。" at a line's start),
// inside a word only when it is longer than the line. Vertically centred when it fits, else from the top.
void BoxText(QPainter& p, const QRectF& box, QString text, Qt::Alignment hAlign, bool centre) {
  if (text.isEmpty() || box.width() <= 1 || box.height() <= 1) return;
  text.replace('\n', QChar::LineSeparator);
  QTextLayout layout(text, p.font(), p.device());
  QTextOption option(hAlign);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  double height = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(box.width());
    line.setPosition(QPointF(0, height));
    height += line.height();
    if (height > box.height() + line.height()) break;  // the rest would be clipped anyway
  }
  layout.endLayout();
  const double top = centre && height <= box.height() ? box.top() + (box.height() - height) / 2 : box.top();
  p.save();
  p.setClipRect(box, Qt::IntersectClip);
  layout.draw(&p, QPointF(box.left(), top));
  p.restore();
}

enum class Hatch { None, Clay, Sand, Gravel, Organic, Volcanic, Rock, Fill };

// The hatching of a soil type, by the words its name holds.
Hatch HatchOfType(const std::string& type) {
  const auto has = [&type](const char* word) { return type.find(word) != std::string::npos; };
  if (type.empty()) return Hatch::None;
  if (has("盛土") || has("埋土") || has("表土")) return Hatch::Fill;
  if (has("有機") || has("腐植") || has("泥炭")) return Hatch::Organic;
  if (has("火山灰") || has("ローム")) return Hatch::Volcanic;
  if (has("礫")) return Hatch::Gravel;
  if (has("砂")) return Hatch::Sand;
  if (has("粘") || has("シルト")) return Hatch::Clay;
  if (has("岩")) return Hatch::Rock;
  return Hatch::None;
}

// Draws a hatching over a rectangle (pixels), its pattern anchored to the page so that it runs on across intervals.
void PaintHatch(QPainter& p, Hatch hatch, const QRectF& r, double s) {
  if (hatch == Hatch::None || r.height() < 1) return;
  p.save();
  p.setClipRect(r, Qt::IntersectClip);
  p.setPen(Pen(kHatch, 0.12, s));
  p.setBrush(Qt::NoBrush);
  const auto from = [](double edge, double step) { return std::floor(edge / step) * step; };
  switch (hatch) {
    case Hatch::Clay: {  // horizontal lines
      const double step = 1.5 * s;
      for (double y = from(r.top(), step); y <= r.bottom(); y += step) p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
      break;
    }
    case Hatch::Sand: {  // dots in staggered rows
      const double step = 1.6 * s;
      p.setPen(Qt::NoPen);
      p.setBrush(kHatch);
      int row = static_cast<int>(std::floor(r.top() / step));
      for (double y = row * step; y <= r.bottom() + step; y += step, ++row) {
        const double shift = (row % 2) ? step / 2 : 0;
        for (double x = from(r.left(), step) + shift; x <= r.right() + step; x += step) {
          p.drawEllipse(QPointF(x, y), 0.22 * s, 0.22 * s);
        }
      }
      break;
    }
    case Hatch::Gravel: {  // small circles in staggered rows
      const double step = 3.0 * s;
      int row = static_cast<int>(std::floor(r.top() / step));
      for (double y = row * step; y <= r.bottom() + step; y += step, ++row) {
        const double shift = (row % 2) ? step / 2 : 0;
        for (double x = from(r.left(), step) + shift; x <= r.right() + step; x += step) {
          p.drawEllipse(QPointF(x, y), 0.8 * s, 0.6 * s);
        }
      }
      break;
    }
    case Hatch::Organic: {  // short horizontal strokes with a tick
      const double step = 2.0 * s;
      int row = static_cast<int>(std::floor(r.top() / step));
      for (double y = row * step; y <= r.bottom() + step; y += step, ++row) {
        const double shift = (row % 2) ? step : 0;
        for (double x = from(r.left(), 2 * step) + shift; x <= r.right() + step; x += 2 * step) {
          p.drawLine(QPointF(x, y), QPointF(x + 1.4 * s, y));
          p.drawLine(QPointF(x + 0.7 * s, y), QPointF(x + 0.7 * s, y - 0.7 * s));
        }
      }
      break;
    }
    case Hatch::Volcanic: {  // "v" marks
      const double step = 2.4 * s;
      int row = static_cast<int>(std::floor(r.top() / step));
      for (double y = row * step; y <= r.bottom() + step; y += step, ++row) {
        const double shift = (row % 2) ? step / 2 : 0;
        for (double x = from(r.left(), step) + shift; x <= r.right() + step; x += step) {
          p.drawLine(QPointF(x - 0.5 * s, y - 0.5 * s), QPointF(x, y + 0.4 * s));
          p.drawLine(QPointF(x, y + 0.4 * s), QPointF(x + 0.5 * s, y - 0.5 * s));
        }
      }
      break;
    }
    case Hatch::Rock: {  // bricks
      const double step = 2.0 * s, brick = 4.0 * s;
      int row = static_cast<int>(std::floor(r.top() / step));
      for (double y = row * step; y <= r.bottom() + step; y += step, ++row) {
        p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
        const double shift = (row % 2) ? brick / 2 : 0;
        for (double x = from(r.left(), brick) + shift; x <= r.right() + brick; x += brick) {
          p.drawLine(QPointF(x, y), QPointF(x, y + step));
        }
      }
      break;
    }
    case Hatch::Fill: {  // crossing diagonals
      const double step = 2.5 * s;
      const double h = r.height();
      for (double x = from(r.left() - h, step); x <= r.right(); x += step) {
        p.drawLine(QPointF(x, r.top()), QPointF(x + h, r.bottom()));
        p.drawLine(QPointF(x + h, r.top()), QPointF(x, r.bottom()));
      }
      break;
    }
    case Hatch::None:
      break;
  }
  p.restore();
}

const char* const kTitles[CBoringLogGraph::kColumnCount] = {
    "標尺\n(m)", "標高\n(m)", "深度\n(m)", "層厚\n(m)", "柱状図", "土質区分", "色調", "相対密度\n相対稠度", "記事",
    "孔内水位(m)\n/測定月日", "開始\n深度\n(m)", "0\n〜\n10", "10\n〜\n20", "20\n〜\n30", "打撃回数\n/貫入量\n(cm)", ""};

}  // namespace

CBoringLogGraph::CBoringLogGraph(CBoringLog log, const CSoilSetting* soils) : log_(std::move(log)), soils_(soils) {
  SoilsChanged();
}

void CBoringLogGraph::SoilsChanged() {
  intervals_.clear();
  if (soils_) intervals_ = log_.ColumnIntervals(*soils_);
}

QSizeF CBoringLogGraph::PageSizeMm() const { return paper_ == Paper::A3 ? QSizeF(297, 420) : QSizeF(210, 297); }

double CBoringLogGraph::MaxDepth() const {
  double depth = ff::IsMissing(log_.totalLength) ? 0.0 : log_.totalLength;
  for (const auto& l : log_.layers) {
    if (!ff::IsMissing(l.bottomDepth)) depth = std::max(depth, l.bottomDepth);
  }
  for (const auto& t : log_.penetrationTests) {
    if (!ff::IsMissing(t.depth)) depth = std::max(depth, t.depth + 0.45);
  }
  for (const auto& w : log_.groundWater) {
    if (!ff::IsMissing(w.depth)) depth = std::max(depth, w.depth);
  }
  return depth;
}

double CBoringLogGraph::MetresPerPage() const {
  const double body = PageSizeMm().height() - kMargin - kFooterHeight - BodyTopMm();
  return std::max(1.0, std::floor(body / kMmPerMetre));
}

int CBoringLogGraph::PageCount() const {
  const double pages = std::ceil(MaxDepth() / MetresPerPage() - 1e-9);
  return std::max(1, static_cast<int>(pages));
}

std::pair<double, double> CBoringLogGraph::PageDepthRange(int page) const {
  const double m = MetresPerPage();
  return {page * m, (page + 1) * m};
}

std::pair<double, double> CBoringLogGraph::ColumnMm(Column c) const {
  double fixed = 0;
  for (double w : kWidths) fixed += w;
  const double description = PageSizeMm().width() - 2 * kMargin - fixed;
  double left = kMargin;
  for (int i = 0; i < c; ++i) left += i == kDescription ? description : kWidths[i];
  return {left, left + (c == kDescription ? description : kWidths[c])};
}

double CBoringLogGraph::BodyTopMm() const { return kMargin + kHeaderHeight + kTitleRowHeight; }

double CBoringLogGraph::DepthYMm(int page, double depth) const {
  return BodyTopMm() + (depth - PageDepthRange(page).first) * kMmPerMetre;
}

double CBoringLogGraph::NValueXMm(double n) const {
  const auto [left, right] = ColumnMm(kNGraph);
  return left + std::clamp(n, 0.0, kNGraphMax) / kNGraphMax * (right - left);
}

bool CBoringLogGraph::AtGraphEdge(const CBoringLogPenetrationTest& t) {
  return !ff::IsMissing(t.nValue) && (t.nValue >= kNGraphMax || t.IsRefusal());
}

QString CBoringLogGraph::NText(const CBoringLogPenetrationTest& t) {
  if (AtGraphEdge(t) && !ff::IsMissing(t.totalBlows) && !ff::IsMissing(t.totalPenetration)) {
    return Count(t.totalBlows) + "/" + Count(t.totalPenetration);
  }
  return Count(t.nValue);
}

QColor CBoringLogGraph::SoilColour(const std::string& soilName, int nRangeIndex) const {
  if (!soils_ || nRangeIndex < 0) return Qt::white;
  return FromColorRef(soils_->ColorOf(soilName, nRangeIndex));
}

void CBoringLogGraph::PaintPage(QPainter& p, int page, double s) const {
  p.save();
  const QSizeF size = PageSizeMm();
  p.fillRect(QRectF(0, 0, size.width() * s, size.height() * s), Qt::white);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  PaintHeader(p, s);
  PaintColumnTitles(p, s);
  PaintBody(p, page, s);

  // Footer: scale, page number, boring name.
  const double top = size.height() - kMargin - kFooterHeight + 1.0, bottom = size.height() - kMargin + 1.0;
  const double left = kMargin, right = size.width() - kMargin;
  p.setPen(Qt::black);
  SetFont(p, kSmallMm, s);
  p.drawText(Mm(left, top, right, bottom, s), Qt::AlignLeft | Qt::AlignVCenter, "縮尺 1:100");
  p.drawText(Mm(left, top, right, bottom, s), Qt::AlignHCenter | Qt::AlignVCenter,
             QString("%1 / %2 ページ").arg(page + 1).arg(PageCount()));
  p.drawText(Mm(left, top, right, bottom, s), Qt::AlignRight | Qt::AlignVCenter, Q(log_.boringName));
  p.restore();
}

void CBoringLogGraph::PaintHeader(QPainter& p, double s) const {
  const double left = kMargin, right = PageSizeMm().width() - kMargin;
  p.setPen(Qt::black);
  SetFont(p, 5.0, s, true);
  p.drawText(Mm(left, kMargin, right, kMargin + 9, s), Qt::AlignCenter, "ボーリング柱状図");

  // A table of four rows: label, value, label, value.
  const double top = kMargin + 10, row = 5.0, label = 22.0;
  const double middle = (left + right) / 2;
  const auto date = [](const std::string& a, const std::string& b) {
    if (a.empty() && b.empty()) return QString();
    return Q(a) + " 〜 " + Q(b);
  };
  QString position;
  if (!ff::IsMissing(log_.latitude) && !ff::IsMissing(log_.longitude)) {
    CLatLon ll;
    ll.SetLatitudeDegrees(log_.latitude);
    ll.SetLongitudeDegrees(log_.longitude);
    position = "北緯 " + Q(ll.FormatLatitude(2)) + "  東経 " + Q(ll.FormatLongitude(2));
  }
  const auto metres = [](double v) { return ff::IsMissing(v) ? QString() : QString::number(v, 'f', 2) + " m"; };
  // The datum the file gives its position in; the position shown is always in JGD2011.
  const auto DatumText = [](geo::Datum datum) {
    if (datum == geo::Datum::Tokyo) return Q(geo::DatumName(datum)) + "（JGD2011 に変換して表示）";
    if (datum == geo::Datum::Unknown) return QString("記載なし（JGD2011 とみなす）");
    return Q(geo::DatumName(datum));
  };
  struct Cell {
    const char* label;
    QString value;
  };
  const Cell cells[4][2] = {
      {{"調査名", Q(log_.surveyName)}, {"測地系", DatumText(log_.datum)}},
      {{"ボーリング名", Q(log_.boringName)}, {"調査会社", Q(log_.surveyCompany)}},
      {{"調査期間", date(log_.surveyStart, log_.surveyEnd)}, {"孔口標高", metres(log_.collarElevation)}},
      {{"位置", position}, {"総掘進長", metres(log_.totalLength)}},
  };
  for (int r = 0; r < 4; ++r) {
    const double y0 = top + r * row, y1 = y0 + row;
    for (int c = 0; c < 2; ++c) {
      const Cell& cell = cells[r][c];
      if (!cell.label) continue;
      const double x0 = c == 0 ? left : middle;
      const double x1 = c == 0 && !cells[r][1].label ? right : (c == 0 ? middle : right);
      p.fillRect(Mm(x0, y0, x0 + label, y1, s), QColor(238, 238, 238));
      p.setPen(Pen(Qt::black, kThinMm * 2, s));
      p.drawRect(Mm(x0, y0, x0 + label, y1, s));
      p.drawRect(Mm(x0 + label, y0, x1, y1, s));
      SetFont(p, kSmallMm, s);
      p.drawText(Mm(x0, y0, x0 + label, y1, s), Qt::AlignCenter, cell.label);
      SetFont(p, kTextMm, s, c == 0 && r == 1);
      BoxText(p, Mm(x0 + label + 1.5, y0, x1 - 1, y1, s), cell.value, Qt::AlignLeft, true);
    }
  }
  p.setPen(Pen(Qt::black, kLineMm * 2, s));
  p.setBrush(Qt::NoBrush);
  p.drawRect(Mm(left, top, right, top + 4 * row, s));
}

void CBoringLogGraph::PaintColumnTitles(QPainter& p, double s) const {
  const double top = kMargin + kHeaderHeight, bottom = BodyTopMm();
  const double band = 6.0;  // the test group's shared title
  p.setPen(Pen(Qt::black, kLineMm, s));
  SetFont(p, kSmallMm, s);
  p.fillRect(Mm(ColumnMm(kScale).first, top, ColumnMm(kNGraph).second, bottom, s), QColor(246, 246, 246));
  for (int c = 0; c < kColumnCount; ++c) {
    const auto [l, r] = ColumnMm(static_cast<Column>(c));
    const bool inTest = c >= kTestDepth && c <= kTestTotal;
    const double y0 = inTest || c == kNGraph ? top + band : top;
    p.drawRect(Mm(l, y0, r, bottom, s));
    if (c == kNGraph) continue;
    BoxText(p, Mm(l + 0.3, y0 + 0.3, r - 0.3, bottom - 0.3, s), kTitles[c], Qt::AlignHCenter, true);
  }
  const double tl = ColumnMm(kTestDepth).first, tr = ColumnMm(kTestTotal).second;
  p.drawRect(Mm(tl, top, tr, top + band, s));
  p.drawText(Mm(tl, top, tr, top + band, s), Qt::AlignCenter, "標準貫入試験");
  const auto [gl, gr] = ColumnMm(kNGraph);
  p.drawRect(Mm(gl, top, gr, top + band, s));
  p.drawText(Mm(gl, top, gr, top + band, s), Qt::AlignCenter, "N値");
  // The graph's scale: 0, 10, … 50 above its grid lines.
  SetFont(p, 1.8, s);
  for (int n = 0; n <= 50; n += 10) {
    const double x = NValueXMm(n);
    const int align = n == 0 ? Qt::AlignLeft : n == 50 ? Qt::AlignRight : Qt::AlignHCenter;
    const double l = n == 0 ? x + 0.3 : n == 50 ? x - 6.3 : x - 3, r = n == 0 ? x + 6 : n == 50 ? x - 0.3 : x + 3;
    p.drawText(Mm(l, bottom - 4, r, bottom - 0.5, s), align | Qt::AlignVCenter, QString::number(n));
  }
}

void CBoringLogGraph::PaintBody(QPainter& p, int page, double s) const {
  const auto [topDepth, bottomDepth] = PageDepthRange(page);
  const double top = BodyTopMm(), bottom = DepthYMm(page, bottomDepth);
  const double left = ColumnMm(kScale).first, right = ColumnMm(kNGraph).second;
  p.save();
  p.setClipRect(Mm(left, top, right, bottom, s).adjusted(-2 * s, 0, 2 * s, 0));

  // Grid: the N-value graph's tens, a line per metre across the tests and the graph.
  p.setPen(Pen(kGrid, kThinMm, s));
  for (int n = 10; n < 50; n += 10) {
    p.drawLine(QPointF(NValueXMm(n) * s, top * s), QPointF(NValueXMm(n) * s, bottom * s));
  }
  for (double d = std::ceil(topDepth); d < bottomDepth; d += 1.0) {
    const double y = DepthYMm(page, d) * s;
    p.drawLine(QPointF(ColumnMm(kTestDepth).first * s, y), QPointF(right * s, y));
  }

  // The scale: a tick each 10 cm, longer at half metres, numbered at whole metres.
  p.setPen(Pen(Qt::black, kThinMm, s));
  SetFont(p, kSmallMm, s);
  const auto [sl, sr] = ColumnMm(kScale);
  for (int i = static_cast<int>(std::lround(topDepth * 10)); i <= std::lround(bottomDepth * 10); ++i) {
    const double y = DepthYMm(page, i / 10.0) * s;
    const double length = i % 10 == 0 ? sr - sl : i % 5 == 0 ? 2.0 : 1.0;
    p.drawLine(QPointF((sr - length) * s, y), QPointF(sr * s, y));
    if (i % 10 == 0 && i > std::lround(topDepth * 10)) {
      p.drawText(Mm(sl, DepthYMm(page, i / 10.0) - 3, sr - 0.4, DepthYMm(page, i / 10.0), s),
                 Qt::AlignRight | Qt::AlignBottom, QString::number(i / 10));
    }
  }

  PaintSoilColumn(p, page, s, topDepth, bottomDepth);

  // Layers: boundary lines and numbers at each bottom, texts inside.
  double layerTop = 0;
  const double numbersLeft = ColumnMm(kElevation).first, textsRight = ColumnMm(kDescription).second;
  for (const auto& layer : log_.layers) {
    if (ff::IsMissing(layer.bottomDepth)) continue;
    const double lt = layerTop, lb = layer.bottomDepth;
    layerTop = lb;
    if (lb <= topDepth || lt >= bottomDepth) continue;
    const double y0 = DepthYMm(page, std::max(lt, topDepth)), y1 = DepthYMm(page, std::min(lb, bottomDepth));
    const double yb = DepthYMm(page, lb);
    p.setPen(Pen(Qt::black, kLineMm, s));
    if (lb < bottomDepth) p.drawLine(QPointF(numbersLeft * s, yb * s), QPointF(textsRight * s, yb * s));
    if (lb <= bottomDepth) {
      SetFont(p, kSmallMm, s);
      const QString numbers[3] = {
          ff::IsMissing(log_.collarElevation) ? QString() : Fixed(log_.collarElevation - lb), Fixed(lb),
          Fixed(lb - lt)};
      const Column cols[3] = {kElevation, kDepth, kThickness};
      for (int i = 0; i < 3; ++i) {
        const auto [l, r] = ColumnMm(cols[i]);
        p.drawText(Mm(l, yb - 3, r - 0.6, yb, s), Qt::AlignRight | Qt::AlignBottom, numbers[i]);
      }
    }
    SetFont(p, kTextMm, s);
    const struct {
      Column column;
      const std::string& text;
      bool centre;
    } texts[] = {{kSoilName, layer.soilName, true},
                 {kColorTone, layer.colorTone, true},
                 {kConsistency, layer.consistency, true},
                 {kDescription, layer.description, false}};
    for (const auto& t : texts) {
      const auto [l, r] = ColumnMm(t.column);
      BoxText(p, Mm(l + 0.6, y0 + 0.5, r - 0.6, y1 - 0.3, s), LayerText(t.text),
              t.column == kDescription ? Qt::AlignLeft : Qt::AlignHCenter, t.centre);
    }
  }

  PaintWater(p, page, s, topDepth, bottomDepth);
  PaintTests(p, page, s, topDepth, bottomDepth);

  // Column frames.
  p.setPen(Pen(Qt::black, kLineMm, s));
  p.setBrush(Qt::NoBrush);
  for (int c = 0; c < kColumnCount; ++c) {
    const auto [l, r] = ColumnMm(static_cast<Column>(c));
    p.drawRect(Mm(l, top, r, bottom, s));
  }
  p.restore();
}

void CBoringLogGraph::PaintSoilColumn(QPainter& p, int page, double s, double topDepth, double bottomDepth) const {
  const auto [l, r] = ColumnMm(kSoilColumn);
  // Fills in the colours of the soil tables, split where the N-value colour range changes.
  double from = 0;
  for (const auto& interval : intervals_) {
    const double to = interval.depth;
    if (ff::IsMissing(to)) continue;
    if (to > topDepth && from < bottomDepth) {
      p.fillRect(Mm(l, DepthYMm(page, std::max(from, topDepth)), r, DepthYMm(page, std::min(to, bottomDepth)), s),
                 SoilColour(interval.soilName, interval.nRangeIndex));
    }
    from = to;
  }
  // Hatching of each layer whose soil type is known, and the boundaries.
  double layerTop = 0;
  for (const auto& layer : log_.layers) {
    if (ff::IsMissing(layer.bottomDepth)) continue;
    const double lt = layerTop, lb = layer.bottomDepth;
    layerTop = lb;
    if (lb <= topDepth || lt >= bottomDepth) continue;
    const Hatch hatch = soils_ ? HatchOfType(soils_->TypeNameOf(layer.soilName)) : Hatch::None;
    PaintHatch(p, hatch, Mm(l, DepthYMm(page, std::max(lt, topDepth)), r, DepthYMm(page, std::min(lb, bottomDepth)), s),
               s);
  }
}

void CBoringLogGraph::PaintWater(QPainter& p, int page, double s, double topDepth, double bottomDepth) const {
  const auto [l, r] = ColumnMm(kWater);
  std::vector<const CBoringLogWaterLevel*> levels;
  for (const auto& w : log_.groundWater) {
    if (!ff::IsMissing(w.depth) && w.depth >= topDepth && w.depth < bottomDepth) levels.push_back(&w);
  }
  std::stable_sort(levels.begin(), levels.end(), [](auto* a, auto* b) { return a->depth < b->depth; });
  double textsBottom = -1e9;  // levels close together get their texts one below the other
  for (const CBoringLogWaterLevel* level : levels) {
    const CBoringLogWaterLevel& w = *level;
    const double y = DepthYMm(page, w.depth);
    const double ty = std::max(y, textsBottom + 2.6);
    // A filled triangle standing on its point at the level, a line under the texts.
    QPainterPath mark;
    mark.moveTo(QPointF((l + 1.0) * s, (y - 2.0) * s));
    mark.lineTo(QPointF((l + 3.4) * s, (y - 2.0) * s));
    mark.lineTo(QPointF((l + 2.2) * s, y * s));
    mark.closeSubpath();
    p.fillPath(mark, QColor(0, 70, 200));
    p.setPen(Pen(QColor(0, 70, 200), kLineMm, s));
    p.drawLine(QPointF((l + 0.5) * s, y * s), QPointF((r - 0.5) * s, y * s));
    p.setPen(Qt::black);
    SetFont(p, 1.8, s);
    p.drawText(Mm(l + 3.6, ty - 2.6, r - 0.3, ty - 0.2, s), Qt::AlignRight | Qt::AlignBottom, Fixed(w.depth));
    BoxText(p, Mm(l + 0.3, ty + 0.2, r - 0.3, ty + 2.9, s), Q(w.date), Qt::AlignHCenter, false);
    textsBottom = ty + 2.9;
  }
}

void CBoringLogGraph::PaintTests(QPainter& p, int page, double s, double topDepth, double bottomDepth) const {
  // The graph's line runs through every test, so that it goes on across the page break (the body clips it).
  std::vector<QPointF> line;
  for (const auto& t : log_.penetrationTests) {
    if (ff::IsMissing(t.depth) || ff::IsMissing(t.nValue)) continue;
    line.emplace_back(NValueXMm(AtGraphEdge(t) ? kNGraphMax : t.nValue) * s, DepthYMm(page, t.depth) * s);
  }
  if (line.size() > 1) {
    p.setPen(Pen(kNColor, 0.25, s));
    p.drawPolyline(line.data(), static_cast<int>(line.size()));
  }
  std::vector<QPointF> points;
  SetFont(p, kSmallMm, s);
  for (const auto& t : log_.penetrationTests) {
    if (ff::IsMissing(t.depth) || t.depth < topDepth || t.depth >= bottomDepth) continue;
    const double y = DepthYMm(page, t.depth);
    p.setPen(Qt::black);
    const QString texts[5] = {Fixed(t.depth), Count(t.blows[0]), Count(t.blows[1]), Count(t.blows[2]), NText(t)};
    const Column cols[5] = {kTestDepth, kBlows1, kBlows2, kBlows3, kTestTotal};
    for (int i = 0; i < 5; ++i) {
      const auto [l, r] = ColumnMm(cols[i]);
      p.drawText(Mm(l, y - 1.6, r, y + 1.6, s), Qt::AlignCenter, texts[i]);
    }
    if (ff::IsMissing(t.nValue)) continue;
    const QPointF at(NValueXMm(AtGraphEdge(t) ? kNGraphMax : t.nValue) * s, y * s);
    points.push_back(at);
    if (AtGraphEdge(t)) {
      SetFont(p, 1.8, s);
      p.drawText(QRectF(at.x() - 12 * s, at.y() - 1.6 * s, 10.8 * s, 3.2 * s), Qt::AlignRight | Qt::AlignVCenter, NText(t));
      SetFont(p, kSmallMm, s);
    }
  }
  p.setPen(Qt::NoPen);
  p.setBrush(kNColor);
  for (const QPointF& at : points) p.drawEllipse(at, 0.8 * s, 0.8 * s);
  p.setBrush(Qt::NoBrush);
}

QImage CBoringLogGraph::RenderPage(int page, double dpi) const {
  const double s = dpi / 25.4;
  const QSizeF mm = PageSizeMm();
  QImage image(static_cast<int>(std::lround(mm.width() * s)), static_cast<int>(std::lround(mm.height() * s)),
               QImage::Format_RGB32);
  image.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
  image.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
  image.fill(Qt::white);
  QPainter p(&image);
  PaintPage(p, page, s);
  return image;
}

bool CBoringLogGraph::SavePdf(const QString& path) const {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  {
    QPdfWriter pdf(&file);
    pdf.setTitle("ボーリング柱状図：" + Q(log_.boringName));
    pdf.setCreator("DorvaneBoring");
    pdf.setResolution(300);
    pdf.setPageLayout(QPageLayout(QPageSize(paper_ == Paper::A3 ? QPageSize::A3 : QPageSize::A4),
                                  QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    QPainter p;
    if (!p.begin(&pdf)) return false;
    for (int page = 0; page < PageCount(); ++page) {
      if (page > 0) pdf.newPage();
      PaintPage(p, page, pdf.resolution() / 25.4);
    }
    p.end();
  }
  return file.commit();
}

QStringList CBoringLogGraph::PngPaths(const QString& path) const {
  const int pages = PageCount();
  if (pages == 1) return {path};
  const QFileInfo info(path);
  QStringList paths;
  for (int i = 1; i <= pages; ++i) paths << info.dir().filePath(QString("%1_%2.png").arg(info.completeBaseName()).arg(i));
  return paths;
}

QStringList CBoringLogGraph::SavePng(const QString& path, double dpi) const {
  const QStringList paths = PngPaths(path);
  for (int page = 0; page < paths.size(); ++page) {
    QSaveFile file(paths[page]);
    if (!file.open(QIODevice::WriteOnly) || !RenderPage(page, dpi).save(&file, "PNG") || !file.commit()) return {};
  }
  return paths;
}
