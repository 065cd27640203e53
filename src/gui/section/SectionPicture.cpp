/*
 * Draws a section graph on a page in two ways and saves either one as a file. The sheet has a
 * fixed scale: SheetGraph lays out a copy of the graph from millimetre sizes, and nothing is
 * painted unless the section fits. The page works the other way round, fitting the graph into the
 * space left by title and legend and then stating the scale that came out. Both save functions
 * paint into a memory buffer and hand the finished bytes to the atomic file write. The caller's
 * graph is never changed, since area and scale are set on copies.
 */
#include "SectionPicture.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <cmath>
#include <filesystem>
#include <string_view>

#include "SectionGraph.h"
#include "ff/File.h"

// At 96 dpi, 10 pixels per metre are 10 * 25.4 / 96 = 2.65 mm of paper per metre of ground, which
// gives "1:378".
QString DrawnScaleText(double pixelsPerMetre, double dpi) {
  // Written as negated comparisons so that NaN also ends here; the divisions below need both
  // values above zero.
  if (!(pixelsPerMetre > 0) || !(dpi > 0)) return "-";
  // Millimetres of paper per metre of ground, and the metres per metre of paper that the scale states.
  const double millimetres = pixelsPerMetre * 25.4 / dpi;
  return QString("1:%1").arg(static_cast<long long>(std::llround(1000.0 / millimetres)));
}

namespace {

constexpr double kSheetMargin = 10;      // mm around the sheet
constexpr double kLegendWidth = 45;      // mm, right of the graph
constexpr double kTitleBlockWidth = 130;  // mm
constexpr double kTitleRow = 7;          // mm per row of the title block
constexpr int kTitleRows = 4;

double PixelsPerMm(double dpi) { return dpi / 25.4; }

/// The graph's part of the sheet in millimetres from the paper's top-left corner.
QRectF SheetGraphAreaMm(const SectionSheet& sheet) {
  const double w = SheetWidthMm(sheet), h = SheetHeightMm(sheet);
  // On A4 the bottom is 210 - 10 - 28 - 4 = 168 and the right edge 297 - 10 - 45 - 4 = 238, so the
  // graph gets 228 x 150 mm. The 4 mm gaps separate it from the title block and the legend.
  const double bottom = h - kSheetMargin - kTitleRow * kTitleRows - 4;
  return QRectF(QPointF(kSheetMargin, kSheetMargin + 8), QPointF(w - kSheetMargin - kLegendWidth - 4, bottom));
}

/// The graph set up for the sheet at `dpi`: its area, axis margin and the fixed scale.
CSectionGraph SheetGraph(const CSectionGraph& source, const QRectF& page, const SectionSheet& sheet, double dpi,
                         const QFont& font, const QPaintDevice* device) {
  CSectionGraph graph = source;
  const double ppm = PixelsPerMm(dpi);
  const QRectF mm = SheetGraphAreaMm(sheet);
  graph.SetArea(QRectF(page.left() + mm.left() * ppm, page.top() + mm.top() * ppm, mm.width() * ppm,
                       mm.height() * ppm));
  // Measured on the target device, because the same point size takes more pixels at a higher
  // resolution.
  graph.SetAxisMargin(CSectionGraph::AxisMarginFor(QFontMetricsF(font, device)));
  graph.Fit();
  graph.SetExaggeration(0);
  // 1:N: a metre of ground is 1000 / N millimetres of paper.
  graph.SetFixedScale(1000.0 / sheet.horizontal * ppm, 1000.0 / sheet.vertical * ppm);
  return graph;
}

void PaintLegend(QPainter& p, const std::vector<CSectionGraph::LegendEntry>& legend, double x, double y,
                 double bottom, const QFontMetricsF& fm) {
  const double line = fm.height();
  p.setPen(Qt::black);
  p.drawText(QPointF(x, y + fm.ascent()), "凡例");
  y += line * 1.4;
  for (const auto& e : legend) {
    // Entries that would pass the bottom are left out without a notice, so a long legend cannot
    // run into what lies below it.
    if (y + line > bottom) break;
    if (e.line) {
      // The coloured pen is confined to this line sample; the swatch frames and labels rely on the
      // black pen set above.
      p.save();
      p.setPen(QPen(e.color, std::max(1.0, line / 8), e.dashed ? Qt::DashLine : Qt::SolidLine));
      p.drawLine(QPointF(x, y + line * 0.45), QPointF(x + line * 1.6, y + line * 0.45));
      p.restore();
    } else {
      p.fillRect(QRectF(x, y, line * 1.6, line * 0.9), e.color);
      p.drawRect(QRectF(x, y, line * 1.6, line * 0.9));
    }
    p.drawText(QPointF(x + line * 2.1, y + fm.ascent() * 0.85), e.label);
    y += line * 1.2;
  }
}

}  // namespace

const std::vector<int>& SheetHorizontalScales() {
  // The print dialog preselects 1000 here and 100 in the vertical list by value, so those entries
  // have to stay.
  static const std::vector<int> scales = {100, 200, 250, 500, 1000, 2000, 2500, 5000, 10000};
  return scales;
}

const std::vector<int>& SheetVerticalScales() {
  static const std::vector<int> scales = {50, 100, 200, 250, 500, 1000, 2000};
  return scales;
}

double SheetWidthMm(const SectionSheet& sheet) { return sheet.a3 ? 420.0 : 297.0; }
double SheetHeightMm(const SectionSheet& sheet) { return sheet.a3 ? 297.0 : 210.0; }

// Runs the same SheetGraph layout as PaintSectionSheet without painting, so a caller can ask
// before opening a file or printer. The font is measured at the page's 300 dpi, where 9 points are
// 37.5 pixels, because the room for text counts in the fit. PaintSectionSheet tests again at its
// own resolution.
bool SectionFitsSheet(const CSectionGraph& source, const SectionSheet& sheet) {
  if (sheet.horizontal <= 0 || sheet.vertical <= 0) return false;
  QFont font;
  font.setPointSizeF(9);
  constexpr double kDpi = 300;
  QImage device(1, 1, QImage::Format_RGB32);  // for the font's size at the resolution
  device.setDotsPerMeterX(static_cast<int>(std::lround(kDpi / 0.0254)));
  device.setDotsPerMeterY(static_cast<int>(std::lround(kDpi / 0.0254)));
  const QRectF page(0, 0, SheetWidthMm(sheet) * PixelsPerMm(kDpi), SheetHeightMm(sheet) * PixelsPerMm(kDpi));
  return SheetGraph(source, page, sheet, kDpi, font, &device).WorldFits();
}

bool PaintSectionSheet(QPainter& p, const QRectF& page, const CSectionGraph& source, const QString& title,
                       const SectionSheet& sheet, double dpi) {
  if (sheet.horizontal <= 0 || sheet.vertical <= 0 || !(dpi > 0)) return false;
  p.save();
  QFont font = p.font();
  font.setPointSizeF(9);
  p.setFont(font);
  const CSectionGraph graph = SheetGraph(source, page, sheet, dpi, font, p.device());
  // Tested before the first fill, which keeps a refused page untouched. The painter state saved
  // above has to be restored on this way out too.
  if (!graph.WorldFits()) {
    p.restore();
    return false;
  }
  const double ppm = PixelsPerMm(dpi);
  // Turns sheet millimetres into painter coordinates, including the offset of the page.
  const auto mm = [&](double x, double y) { return QPointF(page.left() + x * ppm, page.top() + y * ppm); };
  const QFontMetricsF fm(font, p.device());
  p.fillRect(page, Qt::white);
  const double w = SheetWidthMm(sheet), h = SheetHeightMm(sheet);
  // Half a millimetre is about 11.8 pixels at 600 dpi; the lower limit of 1 keeps the frame
  // visible at coarse resolutions.
  p.setPen(QPen(Qt::black, std::max(1.0, 0.5 * ppm)));
  p.drawRect(QRectF(mm(kSheetMargin / 2, kSheetMargin / 2), mm(w - kSheetMargin / 2, h - kSheetMargin / 2)));

  graph.Paint(p);

  const QRectF area = SheetGraphAreaMm(sheet);
  PaintLegend(p, graph.Legend(), mm(area.right() + 4, 0).x(), mm(0, area.top()).y(), mm(0, area.bottom()).y(), fm);

  // Title block at the bottom right: site, drawing, the scale drawn, paper.
  const QRectF block(mm(w - kSheetMargin - kTitleBlockWidth, h - kSheetMargin - kTitleRow * kTitleRows),
                     mm(w - kSheetMargin, h - kSheetMargin));
  p.setPen(QPen(Qt::black, std::max(1.0, 0.35 * ppm)));
  p.setBrush(Qt::NoBrush);
  p.drawRect(block);
  // The cast keeps the fraction: 250 over 100 is 2.5, where whole-number division would state 2.
  const double exaggeration = static_cast<double>(sheet.horizontal) / sheet.vertical;
  // kTitleRows also sets the block's height and the bottom of the graph area, so a further row
  // takes 7 mm from the graph and can make a section stop fitting.
  const QString rows[kTitleRows][2] = {
      {"件名", sheet.site},
      {"図面", "断面図　" + title},
      {"縮尺", QString("水平 1:%1　鉛直 1:%2（鉛直倍率 %3 倍）")
                   .arg(sheet.horizontal)
                   .arg(sheet.vertical)
                   .arg(QString::number(exaggeration, 'g', 4))},
      {"用紙", QString(sheet.a3 ? "A3" : "A4") + " 横"}};
  const double rowHeight = kTitleRow * ppm, labelWidth = 18 * ppm;
  p.setPen(Qt::black);
  for (int r = 0; r < kTitleRows; ++r) {
    const double top = block.top() + r * rowHeight;
    // The block's frame already draws the top edge of the first row.
    if (r > 0) p.drawLine(QPointF(block.left(), top), QPointF(block.right(), top));
    p.drawText(QRectF(block.left() + ppm, top, labelWidth - 2 * ppm, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
               rows[r][0]);
    p.drawText(QRectF(block.left() + labelWidth + ppm, top, block.width() - labelWidth - 2 * ppm, rowHeight),
               Qt::AlignLeft | Qt::AlignVCenter, rows[r][1]);
  }
  p.drawLine(QPointF(block.left() + labelWidth, block.top()), QPointF(block.left() + labelWidth, block.bottom()));
  p.restore();
  return true;
}

bool SaveSectionSheetPdf(const CSectionGraph& graph, const QString& title, const SectionSheet& sheet,
                         const QString& path) {
  if (!SectionFitsSheet(graph, sheet)) return false;
  // Made in memory and saved whole or not at all, as the pictures are.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly)) return false;
  {
    // The writer and its painter live in this inner block so that both are finished before the
    // buffer is closed and its bytes are used.
    QPdfWriter pdf(&buffer);
    pdf.setTitle("断面図：" + title);
    pdf.setCreator("DorvaneBoring");
    pdf.setResolution(600);
    // With zero margins the writer's width and height span the whole paper, which the sheet's
    // millimetre positions are measured from.
    pdf.setPageLayout(QPageLayout(QPageSize(sheet.a3 ? QPageSize::A3 : QPageSize::A4), QPageLayout::Landscape,
                                  QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    QPainter p;
    if (!p.begin(&pdf)) return false;
    const bool painted =
        PaintSectionSheet(p, QRectF(QPointF(0, 0), QSizeF(pdf.width(), pdf.height())), graph, title, sheet,
                          pdf.resolution());
    p.end();
    // Leaves before the file write, so an existing file at the path stays as it was.
    if (!painted) return false;
  }
  buffer.close();
  if (bytes.isEmpty()) return false;
  return ff::WriteFileAtomic(std::filesystem::path(path.toStdString()),
                             std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

void PaintSectionPage(QPainter& p, const QRectF& page, const CSectionGraph& source, const QString& title, double dpi) {
  p.save();
  p.fillRect(page, Qt::white);
  QFont font = p.font();
  font.setPointSizeF(9);
  p.setFont(font);
  const QFontMetricsF fm(font, p.device());
  const double line = fm.height();
  const double margin = line;

  QFont titleFont = font;
  titleFont.setPointSizeF(14);
  titleFont.setBold(true);
  p.setFont(titleFont);
  p.setPen(Qt::black);
  const double titleHeight = QFontMetricsF(titleFont).height();
  p.drawText(QRectF(page.left() + margin, page.top() + margin, page.width() - 2 * margin, titleHeight),
             Qt::AlignLeft | Qt::AlignVCenter, "断面図：" + title);
  p.setFont(font);

  const auto legend = source.Legend();
  double legendWidth = fm.horizontalAdvance("凡例") + 2 * line;
  // PaintLegend starts a label 2.1 line heights from the left, so 3 line heights plus the text
  // leave 0.9 to spare.
  for (const auto& e : legend) legendWidth = std::max(legendWidth, fm.horizontalAdvance(e.label) + 3 * line);
  // The cap keeps one very long label from taking the graph's room; such a label may then run past
  // the legend's width.
  legendWidth = std::min(legendWidth, page.width() / 3);

  const double top = page.top() + margin + titleHeight + line;
  // Keeps one and a half lines free above the bottom margin for the scale text.
  const double bottom = page.bottom() - margin - line * 1.5;
  // The three margins are the left one, the gap between graph and legend, and the right one.
  const QRectF graphArea(page.left() + margin, top, page.width() - 3 * margin - legendWidth, bottom - top);
  CSectionGraph graph = source;
  graph.SetAxisMargin(CSectionGraph::AxisMarginFor(QFontMetricsF(font, p.device())));
  graph.SetArea(graphArea);
  graph.Fit();
  graph.Paint(p);

  // Legend: a swatch and the soil class per colour used.
  PaintLegend(p, legend, graphArea.right() + margin, top, bottom, fm);

  // The scale the graph is drawn at, from its pixels per metre along each axis and the device's resolution.
  const double resolution = dpi > 0 ? dpi : 96.0;
  const QString scale = QString("縮尺　水平 %1　鉛直 %2　（距離・標高の単位 m）")
                            .arg(DrawnScaleText(graph.PixelsPerMetreX(), resolution),
                                 DrawnScaleText(graph.PixelsPerMetreY(), resolution));
  p.drawText(QPointF(page.left() + margin, page.bottom() - margin), scale);
  p.restore();
}

bool SaveSectionPicture(const CSectionGraph& graph, const QString& title, const QString& path) {
  // Each picture is made in memory and then saved whole or not at all by the program's atomic save, which sees
  // every failed write (a full disk) that Qt's writers do not always report.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly)) return false;
  // Lower case makes "A.PDF" a PDF too. A name without an extension gives an empty suffix and
  // takes the PNG branch.
  const QString suffix = QFileInfo(path).suffix().toLower();
  const QSize size(1600, 1000);
  if (suffix == "pdf") {
    QPdfWriter pdf(&buffer);
    pdf.setTitle("断面図：" + title);
    pdf.setCreator("DorvaneBoring");
    pdf.setResolution(300);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                                  QPageLayout::Millimeter));
    QPainter p;
    if (!p.begin(&pdf)) return false;
    // Width and height are those of the area inside the 10 mm margins, and the painter's origin is
    // that area's corner, so the page starts at 0, 0.
    PaintSectionPage(p, QRectF(QPointF(0, 0), QSizeF(pdf.width(), pdf.height())), graph, title, pdf.resolution());
    p.end();
  } else if (suffix == "svg") {
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    // A view box equal to the size makes one painter unit one pixel of the picture.
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle("断面図：" + title);
    svg.setResolution(96);
    QPainter p;
    if (!p.begin(&svg)) return false;
    PaintSectionPage(p, QRectF(QPointF(0, 0), size), graph, title, 96);
    p.end();
  } else {
    QImage image(size, QImage::Format_RGB32);
    // Matches the 96 passed to PaintSectionPage: point-sized fonts follow the image's resolution,
    // so 9 points come out as 12 pixels, and the stated scale uses the same value.
    image.setDotsPerMeterX(3780);  // 96 dpi
    image.setDotsPerMeterY(3780);
    {
      // The painter has to end before the image is saved, hence the inner block.
      QPainter p(&image);
      PaintSectionPage(p, QRectF(QPointF(0, 0), size), graph, title, 96);
    }
    if (!image.save(&buffer, "PNG")) return false;
  }
  buffer.close();
  // An empty result counts as a failure and does not replace the file.
  if (bytes.isEmpty()) return false;
  return ff::WriteFileAtomic(std::filesystem::path(path.toStdString()),
                             std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}
