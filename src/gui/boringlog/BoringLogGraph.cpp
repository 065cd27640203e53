/*
 * Paints a boring log as a column sheet on A4 or A3 pages and saves it as PDF or PNG. Positions
 * are worked out in millimetres of paper and multiplied by s, the pixels per millimetre, when
 * drawn, so one set of painters serves each resolution. The constructor builds the sheet's rows
 * from the log, the setters settle scale, page ranges and columns, and PaintPage draws from that
 * state. The N-class intervals are kept between calls, so SoilsChanged has to run after an edit of
 * the soil tables. Crowded texts are moved apart by StackLabels and tied to their depth by a
 * leader.
 */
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
#include "soil/SheetSoilType.h"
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
constexpr double kWidths[CBoringLogGraph::kColumnCount] = {5, 9, 8, 7,  12, 13, 7,   8,   8, 0, 13,
                                                           9, 10, 8, 8, 4.5, 4.5, 4.5, 8, 20, 8};
constexpr double kMarkTextMm = 1.5;  // texts of the sample, test and drilling columns

QString Q(const std::string& s) { return QString::fromStdString(s); }

QString Fixed(double v, int decimals = 2) { return ff::IsMissing(v) ? QString() : QString::number(v, 'f', decimals); }

// A count as written: whole numbers without decimals.
QString Count(double v) { return ff::IsMissing(v) ? QString() : QString::number(v, 'g', 6); }

// A pen is at least one pixel wide, so thin lines stay visible at low resolution: 0.1 mm at 96 dpi
// would be 0.38 pixels and is drawn as 1, while at 300 dpi it is 1.18.
QPen Pen(const QColor& colour, double mm, double s) { return QPen(colour, std::max(mm * s, 1.0)); }

// Sizes the font in pixels, not points, so that the text height depends on s alone and not on the
// device's own resolution. A 2.0 mm text at 300 dpi, where s is 11.81, gets 24 pixels; the lower
// bound of 1 is there because Qt refuses a pixel size of zero.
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
  // QTextLayout does not break a line at a newline character; the Unicode line separator makes it
  // do so.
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
  // A text taller than the box starts at its top, so the clip cuts its end and not its beginning.
  const double top = centre && height <= box.height() ? box.top() + (box.height() - height) / 2 : box.top();
  p.save();
  // IntersectClip narrows the clip already set, here and in the other text helpers; replacing it
  // would let text escape the page body.
  p.setClipRect(box, Qt::IntersectClip);
  layout.draw(&p, QPointF(box.left(), top));
  p.restore();
}

// The height a text needs at mm in a width, both mm.
double TextHeightMm(QPainter& p, const QString& text, double widthMm, double mm, double s, Qt::Alignment align) {
  // Measures on the painter's device with the font DrawTextBlock uses, so the height given to
  // StackLabels is the one the text takes when it is drawn.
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
  // The sizes tried fall by a tenth each time: from 2.0 mm to 1.8, 1.62, 1.46, 1.31 and 1.18,
  // where the next, 1.06, would be below 55 %. A text without line breaks of its own must fit on
  // one line until the size is below 70 % of mm, here from 1.31 on; only then is wrapping
  // accepted.
  for (;; size *= 0.9) {
    const QFont font = FontMm(size, s, bold);
    const bool oneLine = QFontMetricsF(font).horizontalAdvance(text) <= box.width();
    height = LayOut(layout, text, font, box.width(), horizontal);
    if ((oneLine || text.contains('\n') || size < mm * 0.7) && height <= box.height() + 0.5) break;
    if (size * 0.9 < mm * 0.55) break;
  }
  const bool cut = height > box.height() + 0.5;
  // A cut text starts at the top whatever the alignment, so that its first lines are the ones that
  // stay readable.
  const double top = align & Qt::AlignTop || cut ? box.top() : box.top() + (box.height() - height) / 2;
  p.save();
  p.setClipRect(box, Qt::IntersectClip);
  layout.draw(&p, QPointF(box.left(), top));
  p.restore();
  if (cut) CutMark(p, box, s);
}

using Hatch = logsheet::Pattern;

// Draws a pattern over a rectangle (pixels), anchored to the page so that it runs on across intervals.
void PaintHatch(QPainter& p, Hatch hatch, const QRectF& r, double s) {
  if (hatch == Hatch::None || r.height() < 1) return;
  p.save();
  p.setClipRect(r, Qt::IntersectClip);
  p.setPen(Pen(kHatch, 0.12, s));
  p.setBrush(Qt::NoBrush);
  // Rounds an edge down to a multiple of the step, counted from the page's origin: with a step of
  // 6 pixels an edge at 20 starts at 18. Counting from the interval's own edge instead would shift
  // the pattern at a layer boundary.
  const auto from = [](double edge, double step) { return std::floor(edge / step) * step; };
  switch (hatch) {
    case Hatch::Clay: {  // horizontal lines
      const double step = 1.5 * s;
      for (double y = from(r.top(), step); y <= r.bottom(); y += step) p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
      break;
    }
    case Hatch::Silt: {  // dashed horizontal lines, staggered
      const double step = 1.5 * s, dash = 1.6 * s;
      // The row number is counted from the page's top too, so the odd rows that are shifted are
      // the same ones in neighbouring intervals.
      int row = static_cast<int>(std::floor(r.top() / step));
      for (double y = row * step; y <= r.bottom(); y += step, ++row) {
        const double shift = (row % 2) ? dash : 0;
        // Starts a whole dash and gap further left, so that a shifted row still reaches the left
        // edge; the clip removes what lies outside.
        for (double x = from(r.left(), 2 * dash) - 2 * dash + shift; x <= r.right(); x += 2 * dash) {
          p.drawLine(QPointF(x, y), QPointF(x + dash, y));
        }
      }
      break;
    }
    case Hatch::Topsoil: {  // short upright strokes in staggered rows
      const double step = 1.8 * s;
      int row = static_cast<int>(std::floor(r.top() / step));
      // One more row is drawn below the edge because its marks reach upwards into the box; the
      // clip takes off the rest. Sand, gravel, organic, volcanic and rock do the same.
      for (double y = row * step; y <= r.bottom() + step; y += step, ++row) {
        const double shift = (row % 2) ? step / 2 : 0;
        for (double x = from(r.left(), step) + shift; x <= r.right() + step; x += step) {
          p.drawLine(QPointF(x, y - 0.5 * s), QPointF(x, y + 0.5 * s));
        }
      }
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
      // The diagonals fall at 45 degrees, so one that starts up to a box height left of the box
      // still crosses it. For a box 20 pixels high the first starts at least 20 to the left.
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
    "標尺\n(m)", "標高\n(m)", "深度\n(m)", "層厚\n(m)", "柱状図", "土質区分", "色調", "相対\n密度", "相対\n稠度", "記事",
    "孔内水位(m)\n/測定月日", "試料\n採取", "原位置\n試験", "室内\n試験", "開始\n深度\n(m)", "0\n〜\n10",
    "10\n〜\n20", "20\n〜\n30", "打撃回数\n/貫入量\n(cm)", "", "掘進\n月日"};

// The columns that are left out when the file gives nothing for them.
bool Optional(CBoringLogGraph::Column c) {
  using G = CBoringLogGraph;
  // A column missing from this list is shown even when the file gives nothing for it. A new
  // optional column also needs its case in SetHideEmptyColumns, whose default counts it as filled
  // and would keep it on the page.
  return c == G::kColorTone || c == G::kDensity || c == G::kConsistency || c == G::kSample || c == G::kInSitu ||
         c == G::kLabTest || c == G::kDrilling;
}

}  // namespace

// log_ is filled by the move before BuildSheet reads it, which holds only while log_ is declared
// ahead of sheet_ in the class. soils is not owned, may be null (type colours are then white) and
// has to outlive the graph.
CBoringLogGraph::CBoringLogGraph(CBoringLog log, const CSoilSetting* soils)
    : log_(std::move(log)), sheet_(logsheet::BuildSheet(log_)), soils_(soils) {
  SoilsChanged();
  SetHideEmptyColumns(true);
  UpdateLayout();
}

void CBoringLogGraph::SetPaper(Paper paper) {
  paper_ = paper;
  UpdateLayout();
}

// A scale outside logsheet::kScales switches to the automatic choice, and scale_ is then set by
// UpdateLayout.
void CBoringLogGraph::SetScale(int scale) {
  autoScale_ = std::find(std::begin(logsheet::kScales), std::end(logsheet::kScales), scale) == std::end(logsheet::kScales);
  if (!autoScale_) scale_ = scale;
  UpdateLayout();
}

// The widths of hidden columns go to the description through ColumnMm. That is a change across the
// page only, so the page ranges stay valid and UpdateLayout is not needed.
void CBoringLogGraph::SetHideEmptyColumns(bool hide) {
  hideEmpty_ = hide;
  bool lab = false;
  for (const auto& sample : sheet_.samples) lab = lab || !sample.labTests.empty();
  for (int c = 0; c < kColumnCount; ++c) {
    const auto column = static_cast<Column>(c);
    bool filled = true;
    switch (column) {
      case kColorTone: filled = !sheet_.colorTones.empty(); break;
      case kDensity: filled = !sheet_.densities.empty(); break;
      case kConsistency: filled = !sheet_.consistencies.empty(); break;
      case kSample: filled = !sheet_.samples.empty(); break;
      case kInSitu: filled = !sheet_.inSituTests.empty(); break;
      case kLabTest: filled = lab; break;
      case kDrilling: filled = !sheet_.drilling.empty(); break;
      default: break;
    }
    shown_[c] = !hide || !Optional(column) || filled;
  }
}

// Has to run after each change that affects the height of the body or the depth of a page, such as
// paper or scale; PageCount and PageDepthRange read the result.
void CBoringLogGraph::UpdateLayout() {
  if (autoScale_) {
    // MetresPerPage depends on the scale in force, and DefaultScale is asked with what a page
    // holds at 1:100, so scale_ is set to 100 first. Without this the choice would depend on the
    // scale used before.
    scale_ = 100;
    scale_ = logsheet::DefaultScale(sheet_.maxDepth, MetresPerPage());
  }
  // Both lengths are taken after scale_ is final. The half height of a test row is turned from
  // millimetres into metres of depth: 3 mm at 1:100, where a metre is 10 mm, would be 0.3 m.
  pages_ = logsheet::PageRanges(sheet_, MetresPerPage(), kTestRowHalfMm / MmPerMetre());
}

std::string CBoringLogGraph::DrawType(const CBoringLogLayer& layer) const {
  return SheetSoilType(soils_, layer.soilName, layer.soilSymbol);
}

// The colour of the type's first class stands for the whole type. White is the answer without
// tables, for an unknown type and for a type without classes.
QColor CBoringLogGraph::TypeColour(const std::string& typeName) const {
  if (!soils_) return Qt::white;
  const CSoilType* type = soils_->types.FindType(typeName);
  if (!type || type->colorClasses.empty()) return Qt::white;
  return FromColorRef(type->ColorOf(0));
}

std::vector<logsheet::Pattern> CBoringLogGraph::PatternsOnPage(int page) const {
  const auto [topDepth, bottomDepth] = PageDepthRange(page);
  std::vector<logsheet::Pattern> out;
  double top = 0;
  for (const auto& layer : log_.layers) {
    if (ff::IsMissing(layer.bottomDepth)) continue;
    const double lt = top, lb = layer.bottomDepth;
    // A layer runs from the deepest bottom so far to its own, and one that ends no deeper has no
    // thickness and is skipped. With bottoms 2, 5, 4 and 7 the third is left out and the fourth
    // runs from 5 to 7. PaintSoilColumn uses the same rule, so the legend lists what is drawn.
    top = std::max(top, lb);
    if (lb <= topDepth || lt >= bottomDepth || lb <= lt) continue;
    const logsheet::Pattern pattern = logsheet::PatternOfType(DrawType(layer));
    if (pattern != logsheet::Pattern::None && std::find(out.begin(), out.end(), pattern) == out.end()) {
      out.push_back(pattern);
    }
  }
  return out;
}

bool CBoringLogGraph::IsEstimated(const CBoringLogLayer& layer) const {
  return soils_ && ClassifySoil(*soils_, layer.soilName, layer.soilSymbol).IsEstimated();
}

// Looks at the whole log and not at a page, so the footer's note appears on each page even if the
// marked layer is on another. Layers without a bottom depth are not drawn and do not count.
bool CBoringLogGraph::HasEstimatedTypes() const {
  return std::any_of(log_.layers.begin(), log_.layers.end(), [this](const CBoringLogLayer& l) {
    return !ff::IsMissing(l.bottomDepth) && IsEstimated(l);
  });
}

// Rebuilds the cached intervals, split where the N-value class changes. Patterns and type colours
// read the tables afresh at each painting, but the N-class fill shows the old classes until this
// is called.
void CBoringLogGraph::SoilsChanged() {
  intervals_.clear();
  if (!soils_) return;
  // The column is built by soil type, so that a name the table lacks is drawn in its fallback type's colours.
  std::vector<tagSOIL> columnLayers;
  for (const auto& layer : log_.layers) {
    if (ff::IsMissing(layer.bottomDepth)) continue;
    tagSOIL& s = columnLayers.emplace_back();
    s.bottomDepth = layer.bottomDepth;
    // soilName carries the type's name here, because CSoilTypeRanges looks up by type.
    // PaintSoilColumn hands it on to SoilColour as such.
    s.soilName = DrawType(layer);
  }
  // The N-values as the graph shows them (a test stopped before 30 cm converted to 30 cm).
  std::vector<tagBORING> tests;
  for (const auto& t : sheet_.penetrationTests) {
    // The recorded value wins, and graphN stands in only where it is missing.
    const double n = ff::IsMissing(t.nValue) ? t.graphN : t.nValue;
    tests.push_back({t.depth, n, n});
  }
  intervals_ = BuildColumnIntervals(columnLayers, tests, CSoilTypeRanges(soils_->types));
}

QSizeF CBoringLogGraph::PageSizeMm() const { return paper_ == Paper::A3 ? QSizeF(297, 420) : QSizeF(210, 297); }

double CBoringLogGraph::MaxDepth() const { return sheet_.maxDepth; }

// Only whole metres are used: a body of 207 mm at 10 mm per metre gives 20. The lower bound of 1
// keeps a page from having no depth.
double CBoringLogGraph::MetresPerPage() const {
  const double body = PageSizeMm().height() - kMargin - kFooterHeight - BodyTopMm();
  return std::max(1.0, std::floor(body / MmPerMetre()));
}

int CBoringLogGraph::PageCount() const { return static_cast<int>(pages_.size()); }

std::pair<double, double> CBoringLogGraph::PageDepthRange(int page) const {
  if (page >= 0 && page < PageCount()) return pages_[static_cast<std::size_t>(page)];
  // Past the last page: the pages go on at their full depth.
  const double m = MetresPerPage();
  // With three pages ending at 60 m and 20 m to a page, page index 3 is 60 to 80 m and index 4 is
  // 80 to 100 m.
  const double end = pages_.empty() ? 0.0 : pages_.back().second;
  const double top = end + (page - PageCount()) * m;
  return {top, top + m};
}

// Finds the page with the largest share of a depth range. With a break at 20 m, 18 to 23 belongs
// to the second page (3 m against 2), while 18 to 22 is a tie and stays on the first, as a later
// page has to show more by over 1e-9. A range without thickness or outside the pages gives -1.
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

// The description takes the page width less the margins and the other shown columns. A hidden
// column has width 0 and so both edges at the same place, which lets callers use kDrilling's right
// edge as the table's even when that column is hidden.
std::pair<double, double> CBoringLogGraph::ColumnMm(Column c) const {
  double fixed = 0;
  for (int i = 0; i < kColumnCount; ++i) fixed += shown_[i] ? kWidths[i] : 0.0;
  const double description = PageSizeMm().width() - 2 * kMargin - fixed;
  const auto width = [&](int i) { return i == kDescription ? description : shown_[i] ? kWidths[i] : 0.0; };
  double left = kMargin;
  for (int i = 0; i < c; ++i) left += width(i);
  return {left, left + width(c)};
}

double CBoringLogGraph::BodyTopMm() const { return kMargin + kHeaderHeight + kTitleRowHeight; }

// The result is not limited to the body: a depth above or below the page's range lands outside it.
// PaintTests needs this for the graph line that crosses a page break, and relies on the clip set
// in PaintBody.
double CBoringLogGraph::DepthYMm(int page, double depth) const {
  return BodyTopMm() + (depth - PageDepthRange(page).first) * MmPerMetre();
}

double CBoringLogGraph::NValueXMm(double n) const {
  const auto [left, right] = ColumnMm(kNGraph);
  return left + std::clamp(n, 0.0, kNGraphMax) / kNGraphMax * (right - left);
}

bool CBoringLogGraph::AtGraphEdge(const CBoringLogPenetrationTest& t) { return logsheet::RowOf(t).atGraphEdge; }

QString CBoringLogGraph::NText(const CBoringLogPenetrationTest& t) {
  const logsheet::TestRow row = logsheet::RowOf(t);
  return row.graphText.empty() ? Count(row.nValue) : Q(row.graphText);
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
  PaintFooter(p, page, s);
  p.restore();
}

void CBoringLogGraph::PaintFooter(QPainter& p, int page, double s) const {
  // Footer: scale, the legend of the page's soil patterns, boring name and page number.
  const QSizeF size = PageSizeMm();
  const double top = size.height() - kMargin - kFooterHeight + 1.0, bottom = size.height() - kMargin + 1.0;
  const double left = kMargin, right = size.width() - kMargin;
  p.setPen(Qt::black);
  SetFont(p, kSmallMm, s);
  QString scale = QString("縮尺 1:%1").arg(scale_);
  if (HasEstimatedTypes()) scale += QString::fromUtf8("　推：推定した土質");
  p.drawText(Mm(left, top, right, bottom, s), Qt::AlignLeft | Qt::AlignVCenter, scale);
  const QString pageText = Q(log_.boringName) + QString("　%1 / %2 ページ").arg(page + 1).arg(PageCount());
  p.drawText(Mm(left, top, right, bottom, s), Qt::AlignRight | Qt::AlignVCenter, pageText);
  const QFontMetricsF metrics(p.font());
  double x = left + metrics.horizontalAdvance(scale) / s + 4;
  // The legend gets what lies between the scale text and the page text, with 4 mm and 3 mm of air.
  // Text widths come in pixels and are divided by s.
  const double limit = right - metrics.horizontalAdvance(pageText) / s - 3;
  const double y0 = top + 0.8, y1 = bottom - 0.8;
  for (const logsheet::Pattern pattern : PatternsOnPage(page)) {
    const QString name = QString::fromUtf8(logsheet::PatternName(pattern));
    const double textWidth = metrics.horizontalAdvance(name) / s;
    // The legend stops at the first pattern that does not fit, so those after it are left out too,
    // even shorter ones.
    if (x + 6 + textWidth > limit) break;
    // The swatch in the fill of the first layer of the page that has the pattern.
    QColor fill = Qt::white;
    if (fill_ == Fill::TypeColour) {
      for (const auto& layer : log_.layers) {
        const std::string type = DrawType(layer);
        if (logsheet::PatternOfType(type) == pattern) {
          fill = TypeColour(type);
          break;
        }
      }
    }
    const QRectF swatch = Mm(x, y0, x + 5, y1, s);
    p.fillRect(swatch, fill);
    PaintHatch(p, pattern, swatch, s);
    p.setPen(Pen(Qt::black, kThinMm, s));
    p.setBrush(Qt::NoBrush);
    p.drawRect(swatch);
    p.setPen(Qt::black);
    p.drawText(Mm(x + 5.8, top, x + 6 + textWidth + 1, bottom, s), Qt::AlignLeft | Qt::AlignVCenter, name);
    x += 6 + textWidth + 3;
  }
}

void CBoringLogGraph::PaintHeader(QPainter& p, double s) const {
  const double left = kMargin, right = PageSizeMm().width() - kMargin;
  p.setPen(Qt::black);
  SetFont(p, 5.0, s, true);
  p.drawText(Mm(left, kMargin, right, kMargin + 8, s), Qt::AlignCenter, "ボーリング柱状図");

  // A table of seven rows: label, value, label, value.
  constexpr int kRows = 7;
  // Seven rows of 3.6 mm are 25.2 mm, so the table ends 33.7 mm below the upper margin.
  // kHeaderHeight has to be at least that, or the column titles would cover the last rows; a
  // further row needs more header height as well.
  const double top = kMargin + 8.5, row = 3.6, label = 22.0;
  const double middle = (left + right) / 2;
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
  // A Tokyo-datum position is shown converted. Otherwise the cell says that it is the same as the
  // one above, or stays empty when the file gives no position.
  const QString jgd = converted ? position(log_.latitude, log_.longitude) : (filePosition.isEmpty() ? "" : "同上");
  struct Cell {
    const char* label;
    QString value;
  };
  // Items joined with their names, those the file leaves out left out.
  const auto items = [](std::initializer_list<std::pair<const char*, const std::string*>> list) {
    QStringList parts;
    for (const auto& [name, value] : list) {
      if (!value->empty()) parts << QString::fromUtf8(name) + Q(*value);
    }
    return parts.join("　");
  };
  const Cell cells[kRows][2] = {
      {{"事業工事名", Q(log_.projectName)}, {"発注機関", Q(log_.client)}},
      {{"調査名", Q(log_.surveyName)}, {"調査会社", Q(log_.surveyCompany)}},
      {{"ボーリング名", Q(log_.boringName)}, {"調査期間", Q(sheet_.surveyPeriod)}},
      {{"調査位置", Q(log_.address)},
       {"孔口標高／総掘進長", metres(log_.collarElevation) + " ／ " + metres(log_.totalLength)}},
      {{"位置（ファイル）", filePosition}, {"測地系", datum}},
      {{converted ? "位置（JGD2011 換算）" : "位置（JGD2011）", jgd},
       {"角度／方向／勾配",
        items({{"角度 ", &log_.angle}, {"方向 ", &log_.direction}, {"地盤勾配 ", &log_.groundSlope}})}},
      {{"使用機種",
        items({{"試錐機 ", &log_.drillingRig}, {"エンジン ", &log_.engine}, {"ポンプ ", &log_.pump},
               {"ハンマー ", &log_.hammer}})},
       {"担当者", items({{"現場代理人 ", &log_.siteAgent}, {"コア鑑定者 ", &log_.coreExaminer},
                         {"ボーリング責任者 ", &log_.boringChief}})}},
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
      // Row 2 on the left is the boring's name, the one value set in bold. Moving the rows of
      // cells means changing this test as well.
      FitText(p, Mm(x0 + label + 1.2, y0, x1 - 0.8, y1, s), cell.value, s, kSmallMm, c == 0 && r == 2,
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
  // The background runs from the first column's left edge to the last one's right edge; it depends
  // on kScale and kDrilling standing at the ends of the column order.
  p.fillRect(Mm(ColumnMm(kScale).first, top, ColumnMm(kDrilling).second, bottom, s), QColor(246, 246, 246));
  for (int c = 0; c < kColumnCount; ++c) {
    if (!shown_[c]) continue;
    const auto [l, r] = ColumnMm(static_cast<Column>(c));
    // The columns of the penetration test are recognised by their place between kTestDepth and
    // kTestTotal, so a column put between them in the enum joins the group. Their own titles start
    // 6 mm lower, under the shared one.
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
    // The labels 0 and 50 begin or end 0.3 mm beside their line, towards the graph's inside; the
    // others are centred on theirs in a box of 6 mm.
    const double l = n == 0 ? x + 0.3 : n == 50 ? x - 6.3 : x - 3, r = n == 0 ? x + 6 : n == 50 ? x - 0.3 : x + 3;
    p.drawText(Mm(l, bottom - 4, r, bottom - 0.5, s), align | Qt::AlignVCenter, QString::number(n));
  }
}

void CBoringLogGraph::PaintBody(QPainter& p, int page, double s) const {
  const auto [topDepth, bottomDepth] = PageDepthRange(page);
  const double top = BodyTopMm(), bottom = DepthYMm(page, bottomDepth);
  const double left = ColumnMm(kScale).first, right = ColumnMm(kDrilling).second;
  p.save();
  // The clip is exact at the top and bottom, where the graph line would otherwise run into the
  // titles or the footer, but 2 mm wider at the sides, so that frame lines and points on the edges
  // are drawn whole.
  p.setClipRect(Mm(left, top, right, bottom, s).adjusted(-2 * s, 0, 2 * s, 0));

  // Depth steps of the scale and the grid: ticks, and the numbered metres, at the scale drawn.
  const int tickCm = scale_ <= 100 ? 10 : scale_ <= 200 ? 50 : 100;
  // At 1:500 a metre is 2 mm, too little for numbers 2 mm high, so only each fifth one is
  // numbered, 10 mm apart.
  const int numberEvery = scale_ <= 200 ? 100 : 500;  // cm
  const double gridMetres = scale_ <= 200 ? 1.0 : 5.0;

  // Grid: the N-value graph's tens, a line per metre (five at 1:500) across the tests and the graph.
  p.setPen(Pen(kGrid, kThinMm, s));
  const double graphLeft = ColumnMm(kTestDepth).first, graphRight = ColumnMm(kNGraph).second;
  for (int n = 10; n < 50; n += 10) {
    p.drawLine(QPointF(NValueXMm(n) * s, top * s), QPointF(NValueXMm(n) * s, bottom * s));
  }
  // The first line is the next full step from the page's top, 13 m for a page from 12.5 m; one at
  // the bottom is left to the frame.
  for (double d = std::ceil(topDepth / gridMetres) * gridMetres; d < bottomDepth; d += gridMetres) {
    const double y = DepthYMm(page, d) * s;
    p.drawLine(QPointF(graphLeft * s, y), QPointF(graphRight * s, y));
  }

  // The scale: a tick each step, longer at half metres, numbered at whole metres (each 5 m at 1:500).
  p.setPen(Pen(Qt::black, kThinMm, s));
  SetFont(p, kSmallMm, s);
  const auto [sl, sr] = ColumnMm(kScale);
  // The loop counts in whole centimetres, so that the remainder tests below are exact. From 12.34
  // m with ticks of 10 cm the first is 1240; the 1e-6 keeps a depth that is a multiple, but comes
  // out a hair above it, from losing its first tick.
  const long firstCm = std::lround(std::ceil(topDepth * 100.0 / tickCm - 1e-6) * tickCm);
  for (long cm = firstCm; cm <= std::lround(bottomDepth * 100); cm += tickCm) {
    const double yMm = DepthYMm(page, static_cast<double>(cm) / 100.0);
    const double length = cm % numberEvery == 0 ? sr - sl : cm % 50 == 0 ? 2.0 : 1.0;
    p.drawLine(QPointF((sr - length) * s, yMm * s), QPointF(sr * s, yMm * s));
    // A number stands above its tick, so the one at the page's top depth would lie outside the
    // body and is left out.
    if (cm % numberEvery == 0 && cm > std::lround(topDepth * 100)) {
      p.drawText(Mm(sl, yMm - 3, sr - 0.4, yMm, s), Qt::AlignRight | Qt::AlignBottom, QString::number(cm / 100));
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
    // A layer that goes on to the page's bottom gets no line here, as the column frames close it
    // there.
    if (lb < bottomDepth) p.drawLine(QPointF(numbersLeft * s, yb * s), QPointF(namesRight * s, yb * s));
  }
  PaintLayerNumbers(p, page, s, topDepth, bottomDepth);
  PaintIntervals(p, page, s, kSoilName, sheet_.layers, false);
  if (shown_[kColorTone]) PaintIntervals(p, page, s, kColorTone, sheet_.colorTones, false);
  if (shown_[kDensity]) PaintIntervals(p, page, s, kDensity, sheet_.densities, false);
  if (shown_[kConsistency]) PaintIntervals(p, page, s, kConsistency, sheet_.consistencies, false);
  PaintIntervals(p, page, s, kDescription, sheet_.notes, true);

  PaintWater(p, page, s, topDepth, bottomDepth);
  PaintMarks(p, page, s, topDepth, bottomDepth);
  PaintTests(p, page, s, topDepth, bottomDepth);

  // Column frames.
  p.setPen(Pen(Qt::black, kLineMm, s));
  p.setBrush(Qt::NoBrush);
  // The frames come after the contents because moved texts are laid on white, which could blot out
  // parts of lines drawn earlier.
  for (int c = 0; c < kColumnCount; ++c) {
    if (!shown_[c]) continue;
    const auto [l, r] = ColumnMm(static_cast<Column>(c));
    p.drawRect(Mm(l, top, r, bottom, s));
  }
  // An older file's count over 30 cm is written across the three step columns, over their lines.
  PaintSpanningSteps(p, page, s, topDepth, bottomDepth);
  p.restore();
}

void CBoringLogGraph::PaintLayerNumbers(QPainter& p, int page, double s, double topDepth, double bottomDepth) const {
  // Elevation, depth and thickness of each layer above its bottom line; those of thin layers stacked without
  // overlap (below the column titles) and tied to their line by a leader.
  const double lineMm = kSmallMm * 1.25;
  std::vector<logsheet::Label> labels;
  std::vector<const logsheet::Interval*> layers;
  for (const logsheet::Interval& layer : sheet_.layers) {
    // A bottom exactly on a page break belongs to the page it closes, so its numbers stand at that
    // page's foot and are not repeated on the next.
    if (layer.bottom <= topDepth || layer.bottom > bottomDepth + 1e-9) continue;
    const double yb = DepthYMm(page, layer.bottom);
    logsheet::Label& label = labels.emplace_back();
    // The numbers stand on their line: with a line height of 2.5 mm they take from 2.7 to 0.2 mm
    // above it.
    label.anchorTop = yb - lineMm - 0.2;
    label.anchorBottom = yb - 0.2;
    label.height = lineMm;
    layers.push_back(&layer);
  }
  // From here labels[k] and layers[k] belong together, so StackLabels has to leave the labels in
  // their order; the same holds for the other painters that stack.
  logsheet::StackLabels(labels, BodyTopMm() + 0.3, DepthYMm(page, bottomDepth) - 0.1);
  SetFont(p, kSmallMm, s);
  const Column cols[3] = {kElevation, kDepth, kThickness};
  for (std::size_t k = 0; k < labels.size(); ++k) {
    const logsheet::Interval& layer = *layers[k];
    const logsheet::Label& label = labels[k];
    const double yb = DepthYMm(page, layer.bottom);
    // A bottom at 3.20 m under a collar at 12.50 m has the elevation 9.30; without a collar
    // elevation that cell stays empty and the other two are still written.
    const QString numbers[3] = {
        ff::IsMissing(log_.collarElevation) ? QString() : Fixed(log_.collarElevation - layer.bottom),
        Fixed(layer.bottom), Fixed(layer.bottom - layer.top)};
    for (int i = 0; i < 3; ++i) {
      const auto [l, r] = ColumnMm(cols[i]);
      const QRectF box = Mm(l + kLeaderMm, label.top, r - 0.6, label.top + label.shown, s);
      if (label.Moved()) {
        p.fillRect(box, Qt::white);
        p.setPen(Pen(Qt::black, kThinMm, s));
        p.drawLine(QPointF((l + 0.15) * s, yb * s), QPointF((l + kLeaderMm) * s, (label.top + label.shown / 2) * s));
      }
      p.setPen(Qt::black);
      FitText(p, box, numbers[i], s, kSmallMm, false, Qt::AlignRight | Qt::AlignVCenter);
    }
  }
}

void CBoringLogGraph::PaintMarks(QPainter& p, int page, double s, double topDepth, double bottomDepth) const {
  struct Mark {
    double top, bottom;
    QString text;
  };
  // Marks at their depths (a bar over a range, a tick at one depth) and their texts beside them, moved apart with
  // leader lines where they crowd.
  const auto paint = [&](Column column, const std::vector<Mark>& marks, const QColor& colour) {
    if (!shown_[column]) return;
    const auto [l, r] = ColumnMm(column);
    const double barRight = l + 1.4, textLeft = l + 1.9, textRight = r - 0.3;
    std::vector<logsheet::Label> labels;
    std::vector<const Mark*> shown;
    for (const Mark& m : marks) {
      // A mark of a single depth right at the page's top is kept, which is why the first test is
      // strict.
      if (m.bottom < topDepth || m.top >= bottomDepth) continue;
      const double y0 = DepthYMm(page, std::max(m.top, topDepth)), y1 = DepthYMm(page, std::min(m.bottom, bottomDepth));
      // Too thin for a bar, such as 5 cm at 1:100, which is 0.5 mm: a tick at the upper depth
      // shows it instead.
      if (y1 - y0 < 0.6) {
        p.setPen(Pen(colour, kLineMm * 1.5, s));
        p.drawLine(QPointF((l + 0.2) * s, y0 * s), QPointF(barRight * s, y0 * s));
      } else {
        p.fillRect(Mm(l + 0.4, y0, barRight, y1, s), colour);
      }
      // A mark that begins on this page has its text here. One that comes down from the page above
      // repeats it only where this page shows most of it: with a break at 20 m, a sample from 19
      // to 24 m is labelled on both pages, one from 17 to 21 m only on the first.
      if (m.text.isEmpty() || (m.top < topDepth && page > 0 && HomePage(m.top, m.bottom) != page)) continue;
      logsheet::Label& label = labels.emplace_back();
      label.anchorTop = y0 - 0.2;
      label.anchorBottom = std::max(y1, y0 + 0.1) + 0.2;
      label.height = TextHeightMm(p, m.text, textRight - textLeft, kMarkTextMm, s, Qt::AlignLeft);
      label.fromTop = true;
      shown.push_back(&m);
    }
    logsheet::StackLabels(labels, BodyTopMm() + 0.2, DepthYMm(page, bottomDepth) - 0.2);
    for (std::size_t k = 0; k < labels.size(); ++k) {
      const logsheet::Label& label = labels[k];
      const double anchor = DepthYMm(page, std::max(shown[k]->top, topDepth));
      if (label.Moved()) {
        p.setPen(Pen(colour, kThinMm, s));
        p.drawLine(QPointF(barRight * s, anchor * s), QPointF((textLeft - 0.1) * s, (label.top + 0.9) * s));
      }
      p.setPen(Qt::black);
      DrawTextBlock(p, Mm(textLeft, label.top, textRight, label.top + label.shown, s), shown[k]->text, kMarkTextMm,
                    s, Qt::AlignLeft, label.Cut());
    }
  };
  std::vector<Mark> samples, lab, inSitu, drilling;
  for (const logsheet::SampleRow& sample : sheet_.samples) {
    QStringList lines;
    if (!sample.number.empty()) lines << Q(sample.number);
    lines << (sample.bottom > sample.top ? Fixed(sample.top) + "～" + Fixed(sample.bottom) : Fixed(sample.top));
    if (!sample.method.empty()) lines << Q(sample.method);
    samples.push_back({sample.top, sample.bottom, lines.join('\n')});
    if (!sample.labTests.empty()) lab.push_back({sample.top, sample.bottom, Q(sample.labTests)});
  }
  for (const logsheet::InSituRow& test : sheet_.inSituTests) {
    QString kind = Q(test.kind);
    kind.replace("孔内水平載荷試験", "水平載荷").replace("透水試験", "透水");
    QStringList lines{kind};
    lines << (test.bottom > test.top ? Fixed(test.top) + "～" + Fixed(test.bottom) : Fixed(test.top));
    if (!test.result.empty()) lines << Q(test.result);
    inSitu.push_back({test.top, test.bottom, lines.join('\n')});
  }
  for (const logsheet::DrillingRow& day : sheet_.drilling) drilling.push_back({day.depth, day.depth, Q(day.date)});
  paint(kSample, samples, QColor(0, 0, 0));
  paint(kInSitu, inSitu, QColor(170, 40, 40));
  paint(kLabTest, lab, QColor(40, 110, 40));
  paint(kDrilling, drilling, QColor(0, 0, 0));
}

void CBoringLogGraph::PaintIntervals(QPainter& p, int page, double s, Column column,
                                     const std::vector<logsheet::Interval>& intervals, bool fromTop) const {
  const auto [topDepth, bottomDepth] = PageDepthRange(page);
  const auto [l, r] = ColumnMm(column);
  // Boundaries of the column's own intervals (the soil names take the layers' lines).
  if (column != kSoilName) {
    p.setPen(Pen(Qt::black, kLineMm, s));
    for (const logsheet::Interval& i : intervals) {
      if (i.bottom <= i.top) {
        // A note at one depth: a short tick at the column's left edge.
        if (i.top >= topDepth && i.top < bottomDepth) {
          const double y = DepthYMm(page, i.top) * s;
          p.drawLine(QPointF(l * s, y), QPointF((l + 1.5) * s, y));
        }
        continue;
      }
      // Both ends are drawn, since these intervals need not follow one another without gaps. Ends
      // on the page's edges are left to the frame.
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
    if (i.text.empty()) continue;
    const bool point = i.bottom <= i.top;
    // A note at one depth counts from the page's top up to, but not including, its bottom, so on a
    // page break it appears once, on the later page. A range has to overlap the page by more than
    // an edge.
    if (point ? !(i.top >= topDepth && i.top < bottomDepth) : i.bottom <= topDepth || i.top >= bottomDepth) continue;
    // A layer's name goes on every page it fills 10 mm of; other texts on the page that shows most of them.
    const double part = (std::min(i.bottom, bottomDepth) - std::max(i.top, topDepth)) * MmPerMetre();
    const int home = point ? page : HomePage(i.top, i.bottom);
    // At 1:100 a layer from 18 to 22 m fills 20 mm on each side of a break at 20 m and is named on
    // both pages; a description is written once.
    if (home != page && !(column == kSoilName && part >= 10.0)) continue;
    const double y0 = DepthYMm(page, std::max(i.top, topDepth)), y1 = DepthYMm(page, std::min(i.bottom, bottomDepth));
    const QString text = Q(i.text);
    double mm = kTextMm;
    double height = TextHeightMm(p, text, (textRight - textLeft), mm, s, align);
    // One smaller size is tried, from 2.3 down to 1.7 mm, with 0.2 mm kept free above and below.
    // If that is still too tall, StackLabels has to find the room, or show less of it.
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
      // The leader ends at the middle of the first text line, 1.38 mm below the top for the 2.3 mm
      // size, or at half of what is shown if that is less.
      const double firstLine = label.top + std::min(label.shown, items[k].mm * 1.2) / 2;
      p.drawLine(QPointF((l + 0.15) * s, items[k].anchor * s), QPointF((textLeft - 0.1) * s, firstLine * s));
    }
    p.setPen(Qt::black);
    DrawTextBlock(p, box, items[k].text, items[k].mm, s, align, label.Cut());
  }
}

void CBoringLogGraph::PaintSoilColumn(QPainter& p, int page, double s, double topDepth, double bottomDepth) const {
  const auto [l, r] = ColumnMm(kSoilColumn);
  if (fill_ == Fill::NClass) {
    // Fills in the N-value colour classes of the soil tables, split where the class changes.
    double from = 0;
    for (const auto& interval : intervals_) {
      const double to = interval.depth;
      if (ff::IsMissing(to)) continue;
      if (to > topDepth && from < bottomDepth) {
        p.fillRect(Mm(l, DepthYMm(page, std::max(from, topDepth)), r, DepthYMm(page, std::min(to, bottomDepth)), s),
                   SoilColour(interval.soilName, interval.nRangeIndex));
      }
      // Moves on through intervals above the page as well, since an interval holds only its lower
      // depth and starts where the one before ended.
      from = to;
    }
  }
  // One pattern per layer by its soil type, over the type's base colour (or white).
  double layerTop = 0;
  for (const auto& layer : log_.layers) {
    if (ff::IsMissing(layer.bottomDepth)) continue;
    const double lt = layerTop, lb = layer.bottomDepth;
    layerTop = std::max(layerTop, lb);
    if (lb <= topDepth || lt >= bottomDepth || lb <= lt) continue;
    const QRectF box = Mm(l, DepthYMm(page, std::max(lt, topDepth)), r, DepthYMm(page, std::min(lb, bottomDepth)), s);
    const std::string type = DrawType(layer);
    if (fill_ == Fill::TypeColour) p.fillRect(box, TypeColour(type));
    PaintHatch(p, logsheet::PatternOfType(type), box, s);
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
    // The mark is 2.6 mm high but not higher than the part of the layer on this page: 20 cm at
    // 1:100 leave it 2 mm, and 2 cm, being 0.2 mm, leave it out.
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
    // A reading exactly on a page break goes to the page that begins there, so it is listed once.
    if (ff::IsMissing(w.depth) ? page == 0 : (w.depth >= topDepth && w.depth < bottomDepth)) rows.push_back(&w);
  }
  // Only moves the readings without a depth to the front; both groups keep the order they have in
  // sheet_.water.
  std::stable_partition(rows.begin(), rows.end(), [](const logsheet::WaterRow* w) { return ff::IsMissing(w->depth); });
  std::vector<logsheet::Label> labels;
  std::vector<QString> texts;
  for (const logsheet::WaterRow* w : rows) {
    QStringList lines{Q(w->depthText)};
    if (!w->date.empty()) lines << Q(w->date);
    if (!w->state.empty()) lines << Q(w->state);
    if (!w->kind.empty()) lines << Q(w->kind);
    texts.push_back(lines.join('\n'));
    const double height = TextHeightMm(p, texts.back(), textRight - textLeft, kWaterTextMm, s, Qt::AlignLeft);
    const double y = ff::IsMissing(w->depth) ? BodyTopMm() + lineMm / 2 : DepthYMm(page, w->depth);
    logsheet::Label& label = labels.emplace_back();
    // The first line of the text is centred on the water level, half of 1.875 mm above it, and the
    // rest hangs below. A reading without depth starts at the top of the body.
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
    if (ff::IsMissing(t.graphN)) continue;
    line.emplace_back(NValueXMm(t.graphN) * s, DepthYMm(page, t.depth) * s);
  }
  if (line.size() > 1) {
    p.setPen(Pen(kNColor, 0.25, s));
    p.drawPolyline(line.data(), static_cast<int>(line.size()));
  }
  std::vector<QPointF> points;
  // PaintSpanningSteps asks the same question, so both leave out the same rows.
  const std::vector<bool> written = TestTextsWritten(page);
  for (std::size_t k = 0; k < sheet_.penetrationTests.size(); ++k) {
    const auto& t = sheet_.penetrationTests[k];
    if (t.depth < topDepth || t.depth >= bottomDepth) continue;
    const double y = DepthYMm(page, t.depth);
    const double y0 = y - kTestRowHalfMm + 0.3, y1 = y + kTestRowHalfMm - 0.3;
    if (!written[k]) {
      // Too close to the row above at this scale: the point only.
      if (!ff::IsMissing(t.graphN)) points.emplace_back(NValueXMm(t.graphN) * s, y * s);
      continue;
    }
    p.setPen(Qt::black);
    const auto cell = [&](Column from, Column to, const std::string& text) {
      FitText(p, Mm(ColumnMm(from).first + 0.15, y0, ColumnMm(to).second - 0.15, y1, s), Q(text), s, kSmallMm, false,
              Qt::AlignCenter);
    };
    cell(kTestDepth, kTestDepth, Fixed(t.depth).toStdString());
    if (t.steps.size() != 1) {  // a single count over 30 cm is written after the column lines
      const Column steps[3] = {kBlows1, kBlows2, kBlows3};
      for (std::size_t i = 0; i < t.steps.size() && i < 3; ++i) cell(steps[i], steps[i], t.steps[i]);
    }
    cell(kTestTotal, kTestTotal, t.total);
    const auto [gl, gr] = ColumnMm(kNGraph);
    // The 備考 in the half of the graph away from the point.
    if (!t.remarks.empty()) {
      // The remark goes to the right half when the point is in the left one, and to the left half
      // otherwise, also when there is no point, because the text of such a test stands at the
      // right edge.
      const bool right = ff::IsMissing(t.graphN) ? false : t.graphN < kNGraphMax / 2;
      const double x0 = right ? (gl + gr) / 2 + 0.5 : gl + 0.5, x1 = right ? gr - 0.5 : (gl + gr) / 2 - 0.5;
      const QRectF box = Mm(x0, y + 0.9, x1, y + kTestRowHalfMm + 0.6, s);
      SetFont(p, kMarkTextMm, s);
      const double w = std::min(box.width(), QFontMetricsF(p.font()).horizontalAdvance(Q(t.remarks)));
      // Only the width of the text is cleared, so the grid lines and the graph line stay visible
      // beside it.
      p.fillRect(QRectF(right ? box.right() - w : box.left(), box.top(), w, box.height()), Qt::white);
      const Qt::Alignment align = right ? Qt::AlignRight : Qt::AlignLeft;
      p.drawText(box, static_cast<int>(align | Qt::AlignVCenter), Q(t.remarks));
    }
    if (ff::IsMissing(t.graphN)) {
      // No point (貫入不能): its text at the graph's edge.
      if (!t.graphText.empty()) {
        SetFont(p, 1.8, s);
        p.drawText(Mm(gr - 12, y - 1.6, gr - 0.6, y + 1.6, s), Qt::AlignRight | Qt::AlignVCenter, Q(t.graphText));
      }
      continue;
    }
    const QPointF at(NValueXMm(t.graphN) * s, y * s);
    points.push_back(at);
    if (t.graphText.empty()) continue;
    SetFont(p, 1.8, s);
    if (t.atGraphEdge) {
      // At the edge there is no room to the right, so the text ends 1.2 mm left of the point: the
      // box is 10.8 mm wide and starts 12 mm before it.
      p.drawText(QRectF(at.x() - 12 * s, at.y() - 1.6 * s, 10.8 * s, 3.2 * s), Qt::AlignRight | Qt::AlignVCenter,
                 Q(t.graphText));
    } else {
      // A converted test inside the graph: its count to the right of the point.
      p.drawText(QRectF(at.x() + 1.2 * s, at.y() - 1.6 * s, 10.8 * s, 3.2 * s), Qt::AlignLeft | Qt::AlignVCenter,
                 Q(t.graphText));
    }
  }
  // Points are collected and drawn last, so that neither the line nor the white ground of a remark
  // covers them.
  p.setPen(Qt::NoPen);
  p.setBrush(kNColor);
  for (const QPointF& at : points) p.drawEllipse(at, 0.8 * s, 0.8 * s);
  p.setBrush(Qt::NoBrush);
}


// Decides from the top down which tests have room for their texts. A row needs kTestRowHalfMm
// above and below its depth, so it has to lie twice that below the last row written, less 0.05 mm
// for rounding. A row left out does not move end: with rows 6 mm high and tests 4 mm apart, the
// first, third and fifth are written. The tests have to be in depth order.
std::vector<bool> CBoringLogGraph::TestTextsWritten(int page) const {
  const auto [topDepth, bottomDepth] = PageDepthRange(page);
  std::vector<bool> written(sheet_.penetrationTests.size(), false);
  double end = -1e9;  // mm: the bottom of the last row written
  for (std::size_t k = 0; k < written.size(); ++k) {
    const auto& t = sheet_.penetrationTests[k];
    if (t.depth < topDepth || t.depth >= bottomDepth) continue;
    const double y = DepthYMm(page, t.depth);
    if (y - kTestRowHalfMm < end - 0.05) continue;
    written[k] = true;
    end = y + kTestRowHalfMm;
  }
  return written;
}

void CBoringLogGraph::PaintSpanningSteps(QPainter& p, int page, double s, double topDepth, double bottomDepth) const {
  const std::vector<bool> written = TestTextsWritten(page);
  for (std::size_t k = 0; k < sheet_.penetrationTests.size(); ++k) {
    const auto& t = sheet_.penetrationTests[k];
    if (!written[k] || t.steps.size() != 1 || t.steps[0].empty() || t.depth < topDepth || t.depth >= bottomDepth) {
      continue;
    }
    const double y = DepthYMm(page, t.depth);
    const QRectF box = Mm(ColumnMm(kBlows1).first + 0.15, y - kTestRowHalfMm + 0.3, ColumnMm(kBlows3).second - 0.15,
                          y + kTestRowHalfMm - 0.3, s);
    // The text's own width, cleared of the column lines it crosses.
    const QFont font = FontMm(kSmallMm, s);
    const double w = std::min(box.width(), QFontMetricsF(font).horizontalAdvance(Q(t.steps[0])) + 0.6 * s);
    const double h = std::min(box.height(), QFontMetricsF(font).height());
    p.fillRect(QRectF(box.center().x() - w / 2, box.center().y() - h / 2, w, h), Qt::white);
    p.setPen(Qt::black);
    FitText(p, box, Q(t.steps[0]), s, kSmallMm, false, Qt::AlignCenter);
  }
}

QImage CBoringLogGraph::RenderPage(int page, double dpi) const {
  // A4 at 300 dpi gives 11.81 pixels per millimetre and an image of 2480 by 3508 pixels.
  const double s = dpi / 25.4;
  const QSizeF mm = PageSizeMm();
  QImage image(static_cast<int>(std::lround(mm.width() * s)), static_cast<int>(std::lround(mm.height() * s)),
               QImage::Format_RGB32);
  // The resolution is stored in the image, 11811 dots per metre for 300 dpi, so that a program
  // that honours it prints the sheet at the paper's true size.
  image.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
  image.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
  image.fill(Qt::white);
  QPainter p(&image);
  PaintPage(p, page, s);
  return image;
}

bool CBoringLogGraph::SavePdf(const QString& path) const { return SavePdf(path, {this}); }

// Writes the sheets into one document, each starting on a new page. QSaveFile writes beside the
// target and replaces it only at commit, so each early return leaves an existing file as it was.
// progress, if given, gets the number of sheets done and the total after each sheet.
bool CBoringLogGraph::SavePdf(const QString& path, const std::vector<const CBoringLogGraph*>& sheets,
                              const std::function<void(int, int)>& progress) {
  if (sheets.empty()) return false;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  {
    // The writer has to be done with the file and destroyed before commit closes it, so it lives
    // in its own block.
    QPdfWriter pdf(&file);
    pdf.setTitle(sheets.size() == 1 ? "ボーリング柱状図：" + Q(sheets[0]->log_.boringName)
                                    : QString("ボーリング柱状図（%1 本）").arg(sheets.size()));
    pdf.setCreator("DorvaneBoring");
    pdf.setResolution(300);
    const auto layout = [](Paper paper) {
      return QPageLayout(QPageSize(paper == Paper::A3 ? QPageSize::A3 : QPageSize::A4), QPageLayout::Portrait,
                         QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    };
    // A page takes the layout that is set before it begins, so the first sheet's is set before the
    // painter starts and the others' before newPage. The page margins are zero, as PaintPage
    // leaves its own.
    pdf.setPageLayout(layout(sheets[0]->paper_));
    QPainter p;
    if (!p.begin(&pdf)) return false;
    bool first = true;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
      const CBoringLogGraph& g = *sheets[i];
      for (int page = 0; page < g.PageCount(); ++page) {
        if (!first) {
          pdf.setPageLayout(layout(g.paper_));
          pdf.newPage();
        }
        first = false;
        g.PaintPage(p, page, pdf.resolution() / 25.4);
      }
      if (progress) progress(static_cast<int>(i + 1), static_cast<int>(sheets.size()));
    }
    p.end();
  }
  return file.commit();
}

// A single page keeps the path as given. With three pages, "B.1.png" becomes "B.1_1.png" to
// "B.1_3.png" in the same folder: completeBaseName drops only the last suffix, and the new one is
// .png whatever the old was.
QStringList CBoringLogGraph::PngPaths(const QString& path) const {
  const int pages = PageCount();
  if (pages == 1) return {path};
  const QFileInfo info(path);
  QStringList paths;
  for (int i = 1; i <= pages; ++i) paths << info.dir().filePath(QString("%1_%2.png").arg(info.completeBaseName()).arg(i));
  return paths;
}

// Stops at the first page that fails and returns an empty list. Pages already committed stay on
// disk; the failed one leaves an earlier file of that name untouched.
QStringList CBoringLogGraph::SavePng(const QString& path, double dpi) const {
  const QStringList paths = PngPaths(path);
  for (int page = 0; page < paths.size(); ++page) {
    QSaveFile file(paths[page]);
    if (!file.open(QIODevice::WriteOnly) || !RenderPage(page, dpi).save(&file, "PNG") || !file.commit()) return {};
  }
  return paths;
}
