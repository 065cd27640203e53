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
#include "soil/SoilClass.h"
#include "soil/SoilSetting.h"
#include "ui/Colors.h"

namespace {

constexpr double kTextMm = 2.3;   // body text height
constexpr double kSmallMm = 2.0;  // numbers and column titles
constexpr double kSmallerMm = 1.7;  // texts of intervals too thin for the body text
constexpr double kLeaderMm = 0.9;   // room at a column's left for the leader lines of moved texts
constexpr double kLineMm = 0.25;  // frame lines
constexpr double kThinMm = 0.1;   // grid lines
const QColor kGrid(170, 170, 170);
const QColor kHatch(45, 45, 45);

// Widths of the columns, mm; the description takes what the others leave of the page's width.
constexpr double kWidths[CBoringLogGraph::kColumnCount] = {6, 9, 9, 9, 14, 14, 8, 9, 0, 13, 10, 5.5, 5.5, 5.5, 9, 26};

QString Q(const std::string& s) { return QString::fromStdString(s); }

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

QFont FontMm(double mm, double s, bool bold = false) {
  QFont f = QGuiApplication::font();
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(mm * s))));
  f.setBold(bold);
  f.setStyleStrategy(QFont::PreferAntialias);
  return f;
}

// Text laid out in lines of a width (pixels): breaks where Japanese allows, inside a word only when it is longer
// than the line. Returns the height in pixels.
double LayOut(QTextLayout& layout, QString text, const QFont& font, double width, Qt::Alignment align) {
  text.replace('\n', QChar::LineSeparator);
  layout.setText(text);
  layout.setFont(font);
  QTextOption option(align);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  double height = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(std::max(1.0, width));
    line.setPosition(QPointF(0, height));
    height += line.height();
  }
  layout.endLayout();
  return height;
}

// Text wrapped inside a rectangle (as LayOut breaks it) and clipped to it. Vertically centred when it fits, else from
// the top.
void BoxText(QPainter& p, const QRectF& box, const QString& text, Qt::Alignment hAlign, bool centre) {
  if (text.isEmpty() || box.width() <= 1 || box.height() <= 1) return;
  QTextLayout layout(QString(), p.font(), p.device());
  const double height = LayOut(layout, text, p.font(), box.width(), hAlign);
  const double top = centre && height <= box.height() ? box.top() + (box.height() - height) / 2 : box.top();
  p.save();
  p.setClipRect(box, Qt::IntersectClip);
  layout.draw(&p, QPointF(box.left(), top));
  p.restore();
}

// The height a text needs at mm in a width, both mm.
double TextHeightMm(QPainter& p, const QString& text, double widthMm, double mm, double s, Qt::Alignment align) {
  QTextLayout layout(QString(), FontMm(mm, s), p.device());
  return LayOut(layout, text, FontMm(mm, s), widthMm * s, align) / s;
}

// The mark of a text that had to be cut: "…" at the box's bottom right on white.
void CutMark(QPainter& p, const QRectF& box, double s) {
  const QFont font = FontMm(kSmallMm, s, true);
  const double w = QFontMetricsF(font).horizontalAdvance(QString::fromUtf8("…")) + 0.2 * s;
  const double h = std::min(box.height(), QFontMetricsF(font).height());
  const QRectF mark(box.right() - w, box.bottom() - h, w, h);
  p.save();
  p.fillRect(mark, Qt::white);
  p.setFont(font);
  p.setPen(Qt::black);
  p.drawText(mark, Qt::AlignCenter, QString::fromUtf8("…"));
  p.restore();
}

// A text at mm in a box (pixels), from its top, clipped to it; cut: the box is less than the text needs, marked.
void DrawTextBlock(QPainter& p, const QRectF& box, const QString& text, double mm, double s, Qt::Alignment align,
                   bool cut) {
  if (text.isEmpty() || box.width() <= 1 || box.height() <= 0.5) return;
  QTextLayout layout(QString(), FontMm(mm, s), p.device());
  LayOut(layout, text, FontMm(mm, s), box.width(), align);
  p.save();
  p.setClipRect(box, Qt::IntersectClip);
  layout.draw(&p, box.topLeft());
  p.restore();
  if (cut) CutMark(p, box, s);
}

// A short text in a box (pixels), centred: at mm where it fits, else smaller down to 55 % of mm (wrapped where it
// must), else at that size cut with a mark.
void FitText(QPainter& p, const QRectF& box, const QString& text, double s, double mm, bool bold,
             Qt::Alignment align) {
  if (text.isEmpty() || box.width() <= 1 || box.height() <= 1) return;
  const Qt::Alignment horizontal = align & Qt::AlignHorizontal_Mask;
  double size = mm;
  QTextLayout layout(QString(), FontMm(size, s, bold), p.device());
  double height = 0;
  for (;; size *= 0.9) {
    const QFont font = FontMm(size, s, bold);
    const bool oneLine = QFontMetricsF(font).horizontalAdvance(text) <= box.width();
    height = LayOut(layout, text, font, box.width(), horizontal);
    if ((oneLine || text.contains('\n') || size < mm * 0.7) && height <= box.height() + 0.5) break;
    if (size * 0.9 < mm * 0.55) break;
  }
  const bool cut = height > box.height() + 0.5;
  const double top = align & Qt::AlignTop || cut ? box.top() : box.top() + (box.height() - height) / 2;
  p.save();
  p.setClipRect(box, Qt::IntersectClip);
  layout.draw(&p, QPointF(box.left(), top));
  p.restore();
  if (cut) CutMark(p, box, s);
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

CBoringLogGraph::CBoringLogGraph(CBoringLog log, const CSoilSetting* soils)
    : log_(std::move(log)), sheet_(logsheet::BuildSheet(log_)), soils_(soils) {
  SoilsChanged();
  SetPaper(paper_);
}

void CBoringLogGraph::SetPaper(Paper paper) {
  paper_ = paper;
  pages_ = logsheet::PageRanges(sheet_, MetresPerPage(), kTestRowHalfMm / kMmPerMetre);
}

std::string CBoringLogGraph::DrawType(const CBoringLogLayer& layer) const {
  return soils_ ? soils_->DrawTypeOf(layer.soilName, layer.soilSymbol) : std::string();
}

bool CBoringLogGraph::IsEstimated(const CBoringLogLayer& layer) const {
  return soils_ && ClassifySoil(*soils_, layer.soilName, layer.soilSymbol).IsEstimated();
}

bool CBoringLogGraph::HasEstimatedTypes() const {
  return std::any_of(log_.layers.begin(), log_.layers.end(), [this](const CBoringLogLayer& l) {
    return !ff::IsMissing(l.bottomDepth) && IsEstimated(l);
  });
}

void CBoringLogGraph::SoilsChanged() {
  intervals_.clear();
  if (!soils_) return;
  // The column is built by soil type, so that a name the table lacks is drawn in its fallback type's colours.
  std::vector<tagSOIL> columnLayers;
  for (const auto& layer : log_.layers) {
    if (ff::IsMissing(layer.bottomDepth)) continue;
    tagSOIL& s = columnLayers.emplace_back();
    s.bottomDepth = layer.bottomDepth;
    s.soilName = DrawType(layer);
  }
  std::vector<tagBORING> tests;
  for (const auto& t : log_.penetrationTests) {
    if (!ff::IsMissing(t.depth)) tests.push_back({t.depth, t.nValue, t.nValue});
  }
  intervals_ = BuildColumnIntervals(columnLayers, tests, CSoilTypeRanges(soils_->types));
}

QSizeF CBoringLogGraph::PageSizeMm() const { return paper_ == Paper::A3 ? QSizeF(297, 420) : QSizeF(210, 297); }

double CBoringLogGraph::MaxDepth() const { return sheet_.maxDepth; }

double CBoringLogGraph::MetresPerPage() const {
  const double body = PageSizeMm().height() - kMargin - kFooterHeight - BodyTopMm();
  return std::max(1.0, std::floor(body / kMmPerMetre));
}

int CBoringLogGraph::PageCount() const { return static_cast<int>(pages_.size()); }

std::pair<double, double> CBoringLogGraph::PageDepthRange(int page) const {
  if (page >= 0 && page < PageCount()) return pages_[static_cast<std::size_t>(page)];
  // Past the last page: the pages go on at their full depth.
  const double m = MetresPerPage();
  const double end = pages_.empty() ? 0.0 : pages_.back().second;
  const double top = end + (page - PageCount()) * m;
  return {top, top + m};
}

int CBoringLogGraph::HomePage(double top, double bottom) const {
  int best = -1;
  double shown = 0;
  for (int page = 0; page < PageCount(); ++page) {
    const auto [t, b] = pages_[static_cast<std::size_t>(page)];
    const double part = std::min(bottom, b) - std::max(top, t);
    if (part > shown + 1e-9) {
      shown = part;
      best = page;
    }
  }
  return best;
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

QColor CBoringLogGraph::SoilColour(const std::string& typeName, int nRangeIndex) const {
  if (!soils_ || nRangeIndex < 0) return Qt::white;
  return FromColorRef(CSoilTypeRanges(soils_->types).ColorOf(typeName, nRangeIndex));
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
  QString legend = "縮尺 1:100";
  if (HasEstimatedTypes()) legend += QString::fromUtf8("　　推：推定した土質（土質名対応表にない土質名を土質記号・名称から分類）");
  p.drawText(Mm(left, top, right, bottom, s), Qt::AlignLeft | Qt::AlignVCenter, legend);
  p.drawText(Mm(left, top, right, bottom, s), Qt::AlignHCenter | Qt::AlignVCenter,
             QString("%1 / %2 ページ").arg(page + 1).arg(PageCount()));
  p.drawText(Mm(left, top, right, bottom, s), Qt::AlignRight | Qt::AlignVCenter, Q(log_.boringName));
  p.restore();
}

void CBoringLogGraph::PaintHeader(QPainter& p, double s) const {
  const double left = kMargin, right = PageSizeMm().width() - kMargin;
  p.setPen(Qt::black);
  SetFont(p, 5.0, s, true);
  p.drawText(Mm(left, kMargin, right, kMargin + 8, s), Qt::AlignCenter, "ボーリング柱状図");

  // A table of five rows: label, value, label, value.
  constexpr int kRows = 5;
  const double top = kMargin + 8.5, row = 4.9, label = 22.0;
  const double middle = (left + right) / 2;
  const auto date = [](const std::string& a, const std::string& b) {
    if (a.empty() && b.empty()) return QString();
    return Q(a) + " 〜 " + Q(b);
  };
  const auto position = [](double latitude, double longitude) {
    if (ff::IsMissing(latitude) || ff::IsMissing(longitude)) return QString();
    CLatLon ll;
    ll.SetLatitudeDegrees(latitude);
    ll.SetLongitudeDegrees(longitude);
    return "北緯 " + Q(ll.FormatLatitude(2)) + "  東経 " + Q(ll.FormatLongitude(2));
  };
  const auto metres = [](double v) { return ff::IsMissing(v) ? QString("—") : QString::number(v, 'f', 2) + " m"; };
  // The datum the file gives its position in; a Tokyo-datum position is shown as written and converted.
  QString datum = Q(geo::DatumName(log_.datum));
  if (log_.datum == geo::Datum::Unknown) datum = "記載なし（JGD2011 とみなす）";
  const bool converted = log_.datum == geo::Datum::Tokyo;
  const QString filePosition = position(log_.fileLatitude, log_.fileLongitude);
  const QString jgd = converted ? position(log_.latitude, log_.longitude) : (filePosition.isEmpty() ? "" : "同上");
  struct Cell {
    const char* label;
    QString value;
  };
  const Cell cells[kRows][2] = {
      {{"調査名", Q(log_.surveyName)}, {"発注機関", Q(log_.client)}},
      {{"ボーリング名", Q(log_.boringName)}, {"調査会社", Q(log_.surveyCompany)}},
      {{"調査位置", Q(log_.address)}, {"調査期間", date(log_.surveyStart, log_.surveyEnd)}},
      {{"位置（ファイル）", filePosition}, {"測地系", datum}},
      {{converted ? "位置（JGD2011 換算）" : "位置（JGD2011）", jgd},
       {"孔口標高／総掘進長", metres(log_.collarElevation) + " ／ " + metres(log_.totalLength)}},
  };
  for (int r = 0; r < kRows; ++r) {
    const double y0 = top + r * row, y1 = y0 + row;
    for (int c = 0; c < 2; ++c) {
      const Cell& cell = cells[r][c];
      const double x0 = c == 0 ? left : middle;
      const double x1 = c == 0 ? middle : right;
      p.fillRect(Mm(x0, y0, x0 + label, y1, s), QColor(238, 238, 238));
      p.setPen(Pen(Qt::black, kThinMm * 2, s));
      p.drawRect(Mm(x0, y0, x0 + label, y1, s));
      p.drawRect(Mm(x0 + label, y0, x1, y1, s));
      FitText(p, Mm(x0 + 0.3, y0, x0 + label - 0.3, y1, s), cell.label, s, kSmallMm, false, Qt::AlignCenter);
      FitText(p, Mm(x0 + label + 1.2, y0, x1 - 0.8, y1, s), cell.value, s, kTextMm, c == 0 && r == 1,
              Qt::AlignLeft | Qt::AlignVCenter);
    }
  }
  p.setPen(Pen(Qt::black, kLineMm * 2, s));
  p.setBrush(Qt::NoBrush);
  p.drawRect(Mm(left, top, right, top + kRows * row, s));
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
  for (long i = std::lround(topDepth * 10); i <= std::lround(bottomDepth * 10); ++i) {
    const double y = DepthYMm(page, static_cast<double>(i) / 10.0) * s;
    const double length = i % 10 == 0 ? sr - sl : i % 5 == 0 ? 2.0 : 1.0;
    p.drawLine(QPointF((sr - length) * s, y), QPointF(sr * s, y));
    if (i % 10 == 0 && i > std::lround(topDepth * 10)) {
      const double yMm = DepthYMm(page, static_cast<double>(i) / 10.0);
      p.drawText(Mm(sl, yMm - 3, sr - 0.4, yMm, s), Qt::AlignRight | Qt::AlignBottom, QString::number(i / 10));
    }
  }

  PaintSoilColumn(p, page, s, topDepth, bottomDepth);
  PaintEstimatedMarks(p, page, s, topDepth, bottomDepth);

  // Layers: boundary lines from the elevations to the soil names, and the numbers at each bottom.
  const double numbersLeft = ColumnMm(kElevation).first, namesRight = ColumnMm(kSoilName).second;
  for (const logsheet::Interval& layer : sheet_.layers) {
    const double lt = layer.top, lb = layer.bottom;
    if (lb <= topDepth || lt >= bottomDepth) continue;
    const double yb = DepthYMm(page, lb);
    p.setPen(Pen(Qt::black, kLineMm, s));
    if (lb < bottomDepth) p.drawLine(QPointF(numbersLeft * s, yb * s), QPointF(namesRight * s, yb * s));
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
  }
  PaintIntervals(p, page, s, kSoilName, sheet_.layers, false);
  PaintIntervals(p, page, s, kColorTone, sheet_.colorTones, false);
  PaintIntervals(p, page, s, kConsistency, sheet_.densityConsistency, false);
  PaintIntervals(p, page, s, kDescription, sheet_.notes, true);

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

void CBoringLogGraph::PaintIntervals(QPainter& p, int page, double s, Column column,
                                     const std::vector<logsheet::Interval>& intervals, bool fromTop) const {
  const auto [topDepth, bottomDepth] = PageDepthRange(page);
  const auto [l, r] = ColumnMm(column);
  // Boundaries of the column's own intervals (the soil names take the layers' lines).
  if (column != kSoilName) {
    p.setPen(Pen(Qt::black, kLineMm, s));
    for (const logsheet::Interval& i : intervals) {
      for (const double d : {i.top, i.bottom}) {
        if (d > topDepth + 1e-9 && d < bottomDepth - 1e-9) {
          p.drawLine(QPointF(l * s, DepthYMm(page, d) * s), QPointF(r * s, DepthYMm(page, d) * s));
        }
      }
    }
  }
  // Texts: each on the page that shows most of its interval, inside it where it fits (smaller if need be), else
  // beside it with a leader line.
  const double textLeft = l + kLeaderMm, textRight = r - 0.5;
  const Qt::Alignment align = column == kDescription ? Qt::AlignLeft : Qt::AlignHCenter;
  struct Item {
    QString text;
    double mm;
    double anchor;  // the interval's middle on the page, mm
  };
  std::vector<Item> items;
  std::vector<logsheet::Label> labels;
  for (const logsheet::Interval& i : intervals) {
    if (i.text.empty() || HomePage(i.top, i.bottom) != page) continue;
    const double y0 = DepthYMm(page, std::max(i.top, topDepth)), y1 = DepthYMm(page, std::min(i.bottom, bottomDepth));
    const QString text = Q(i.text);
    double mm = kTextMm;
    double height = TextHeightMm(p, text, (textRight - textLeft), mm, s, align);
    if (height > y1 - y0 - 0.4) {
      mm = kSmallerMm;
      height = TextHeightMm(p, text, (textRight - textLeft), mm, s, align);
    }
    logsheet::Label& label = labels.emplace_back();
    label.anchorTop = y0 + 0.2;
    label.anchorBottom = y1 - 0.2;
    label.height = height;
    label.fromTop = fromTop;
    items.push_back({text, mm, (y0 + y1) / 2});
  }
  logsheet::StackLabels(labels, BodyTopMm() + 0.2, DepthYMm(page, bottomDepth) - 0.2);
  for (std::size_t k = 0; k < labels.size(); ++k) {
    const logsheet::Label& label = labels[k];
    const QRectF box = Mm(textLeft, label.top, textRight, label.top + label.shown, s);
    if (label.Moved()) {
      p.fillRect(box, Qt::white);
      p.setPen(Pen(Qt::black, kThinMm, s));
      const double firstLine = label.top + std::min(label.shown, items[k].mm * 1.2) / 2;
      p.drawLine(QPointF((l + 0.15) * s, items[k].anchor * s), QPointF((textLeft - 0.1) * s, firstLine * s));
    }
    p.setPen(Qt::black);
    DrawTextBlock(p, box, items[k].text, items[k].mm, s, align, label.Cut());
  }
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
  // Hatching of each layer by its soil type (the fallback type for a name the tables lack).
  double layerTop = 0;
  for (const auto& layer : log_.layers) {
    if (ff::IsMissing(layer.bottomDepth)) continue;
    const double lt = layerTop, lb = layer.bottomDepth;
    layerTop = lb;
    if (lb <= topDepth || lt >= bottomDepth) continue;
    PaintHatch(p, HatchOfType(DrawType(layer)),
               Mm(l, DepthYMm(page, std::max(lt, topDepth)), r, DepthYMm(page, std::min(lb, bottomDepth)), s), s);
  }
}

void CBoringLogGraph::PaintEstimatedMarks(QPainter& p, int page, double s, double topDepth, double bottomDepth) const {
  const auto [l, r] = ColumnMm(kSoilColumn);
  SetFont(p, kSmallMm, s);
  double layerTop = 0;
  for (const auto& layer : log_.layers) {
    if (ff::IsMissing(layer.bottomDepth)) continue;
    const double lt = layerTop, lb = layer.bottomDepth;
    layerTop = lb;
    if (lb <= topDepth || lt >= bottomDepth || !IsEstimated(layer)) continue;
    // In the column's upper right corner, on white so that it reads over any colour and hatching.
    const double y = DepthYMm(page, std::max(lt, topDepth));
    const double h = std::min(kSmallMm * 1.3, DepthYMm(page, std::min(lb, bottomDepth)) - y);
    if (h <= 0.3) continue;
    const QRectF box = Mm(r - kSmallMm * 1.3, y, r, y + h, s);
    p.fillRect(box, Qt::white);
    p.setPen(Qt::black);
    p.drawText(box, Qt::AlignCenter, QString::fromUtf8("推"));
  }
}

void CBoringLogGraph::PaintWater(QPainter& p, int page, double s, double topDepth, double bottomDepth) const {
  const auto [l, r] = ColumnMm(kWater);
  const double markRight = l + 3.4, textLeft = l + 3.8, textRight = r - 0.2;
  constexpr double kWaterTextMm = 1.5;
  const double lineMm = kWaterTextMm * 1.25;
  // The readings of the page in depth order; those that found no water head the first page's list.
  std::vector<const logsheet::WaterRow*> rows;
  for (const auto& w : sheet_.water) {
    if (ff::IsMissing(w.depth) ? page == 0 : (w.depth >= topDepth && w.depth < bottomDepth)) rows.push_back(&w);
  }
  std::stable_partition(rows.begin(), rows.end(), [](const logsheet::WaterRow* w) { return ff::IsMissing(w->depth); });
  std::vector<logsheet::Label> labels;
  std::vector<QString> texts;
  for (const logsheet::WaterRow* w : rows) {
    QStringList lines{Q(w->depthText)};
    if (!w->date.empty()) lines << Q(w->date);
    if (!w->state.empty()) lines << Q(w->state);
    texts.push_back(lines.join('\n'));
    const double height = TextHeightMm(p, texts.back(), textRight - textLeft, kWaterTextMm, s, Qt::AlignLeft);
    const double y = ff::IsMissing(w->depth) ? BodyTopMm() + lineMm / 2 : DepthYMm(page, w->depth);
    logsheet::Label& label = labels.emplace_back();
    label.anchorTop = y - lineMm / 2;
    label.anchorBottom = label.anchorTop + height;
    label.height = height;
    label.fromTop = true;
  }
  logsheet::StackLabels(labels, BodyTopMm() + 0.2, DepthYMm(page, bottomDepth) - 0.2);
  const QColor blue(0, 70, 200);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const logsheet::Label& label = labels[k];
    const double firstLine = label.top + lineMm / 2;
    if (!ff::IsMissing(rows[k]->depth)) {
      // A filled triangle standing on its point at the level, a line under it.
      const double y = DepthYMm(page, rows[k]->depth);
      QPainterPath mark;
      mark.moveTo(QPointF((l + 1.0) * s, (y - 2.0) * s));
      mark.lineTo(QPointF((l + 3.4) * s, (y - 2.0) * s));
      mark.lineTo(QPointF((l + 2.2) * s, y * s));
      mark.closeSubpath();
      p.fillPath(mark, blue);
      p.setPen(Pen(blue, kLineMm, s));
      p.drawLine(QPointF((l + 0.5) * s, y * s), QPointF(markRight * s, y * s));
      // The list's entry is tied to its marker where it had to move.
      if (std::fabs(firstLine - y) > 0.3) {
        p.setPen(Pen(blue, kThinMm, s));
        p.drawLine(QPointF(markRight * s, y * s), QPointF((textLeft - 0.1) * s, firstLine * s));
      }
    }
    p.setPen(Qt::black);
    DrawTextBlock(p, Mm(textLeft, label.top, textRight, label.top + label.shown, s), texts[k], kWaterTextMm, s,
                  Qt::AlignLeft, label.Cut());
  }
}

void CBoringLogGraph::PaintTests(QPainter& p, int page, double s, double topDepth, double bottomDepth) const {
  // The graph's line runs through every test, so that it goes on across the page break (the body clips it).
  std::vector<QPointF> line;
  for (const auto& t : sheet_.penetrationTests) {
    if (ff::IsMissing(t.nValue)) continue;
    line.emplace_back(NValueXMm(t.atGraphEdge ? kNGraphMax : t.nValue) * s, DepthYMm(page, t.depth) * s);
  }
  if (line.size() > 1) {
    p.setPen(Pen(kNColor, 0.25, s));
    p.drawPolyline(line.data(), static_cast<int>(line.size()));
  }
  std::vector<QPointF> points;
  for (const auto& t : sheet_.penetrationTests) {
    if (t.depth < topDepth || t.depth >= bottomDepth) continue;
    const double y = DepthYMm(page, t.depth);
    const double y0 = y - kTestRowHalfMm + 0.3, y1 = y + kTestRowHalfMm - 0.3;
    p.setPen(Qt::black);
    const auto cell = [&](Column from, Column to, const std::string& text) {
      FitText(p, Mm(ColumnMm(from).first + 0.15, y0, ColumnMm(to).second - 0.15, y1, s), Q(text), s, kSmallMm, false,
              Qt::AlignCenter);
    };
    cell(kTestDepth, kTestDepth, Fixed(t.depth).toStdString());
    if (t.steps.size() == 1) {
      cell(kBlows1, kBlows3, t.steps[0]);  // an older file's count over 30 cm, across the three steps
    } else {
      const Column steps[3] = {kBlows1, kBlows2, kBlows3};
      for (std::size_t i = 0; i < t.steps.size() && i < 3; ++i) cell(steps[i], steps[i], t.steps[i]);
    }
    cell(kTestTotal, kTestTotal, t.total);
    if (ff::IsMissing(t.nValue)) continue;
    const QPointF at(NValueXMm(t.atGraphEdge ? kNGraphMax : t.nValue) * s, y * s);
    points.push_back(at);
    if (t.atGraphEdge) {
      SetFont(p, 1.8, s);
      p.drawText(QRectF(at.x() - 12 * s, at.y() - 1.6 * s, 10.8 * s, 3.2 * s), Qt::AlignRight | Qt::AlignVCenter,
                 Q(t.graphText));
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
