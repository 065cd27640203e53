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

namespace {

/// "1:N" with N rounded to two significant figures, as a drawing's scale is usually given.
QString ScaleText(double metres, double millimetres) {
  if (!(metres > 0) || !(millimetres > 0)) return "-";
  const double n = metres * 1000.0 / millimetres;
  const double power = std::pow(10.0, std::floor(std::log10(n)) - 1);
  return QString("1:%1").arg(static_cast<long long>(std::round(n / power) * power));
}

}  // namespace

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
  for (const auto& e : legend) legendWidth = std::max(legendWidth, fm.horizontalAdvance(e.label) + 3 * line);
  legendWidth = std::min(legendWidth, page.width() / 3);

  const double top = page.top() + margin + titleHeight + line;
  const double bottom = page.bottom() - margin - line * 1.5;
  const QRectF graphArea(page.left() + margin, top, page.width() - 3 * margin - legendWidth, bottom - top);
  CSectionGraph graph = source;
  graph.SetAxisMargin(CSectionGraph::AxisMarginFor(QFontMetricsF(font, p.device())));
  graph.SetArea(graphArea);
  graph.Fit();
  graph.Paint(p);

  // Legend: a swatch and the soil class per colour used.
  double y = top;
  const double x = graphArea.right() + margin;
  p.setPen(Qt::black);
  p.drawText(QPointF(x, y + fm.ascent()), "凡例");
  y += line * 1.4;
  for (const auto& e : legend) {
    if (y + line > bottom) break;
    if (e.line) {
      p.save();
      p.setPen(QPen(e.color, std::max(1.0, line / 8)));
      p.drawLine(QPointF(x, y + line * 0.45), QPointF(x + line * 1.6, y + line * 0.45));
      p.restore();
    } else {
      p.fillRect(QRectF(x, y, line * 1.6, line * 0.9), e.color);
      p.drawRect(QRectF(x, y, line * 1.6, line * 0.9));
    }
    p.drawText(QPointF(x + line * 2.1, y + fm.ascent() * 0.85), e.label);
    y += line * 1.2;
  }

  // Scale of the printed graph, from the device's resolution.
  const CSectionGraph::WorldRect w = graph.FittedWorld();
  const double mmPerUnit = 25.4 / (dpi > 0 ? dpi : 96.0);
  const QString scale = QString("縮尺　水平 %1　鉛直 %2　（距離・標高の単位 m）")
                            .arg(ScaleText(w.right - w.left, graphArea.width() * mmPerUnit),
                                 ScaleText(w.top - w.bottom, graphArea.height() * mmPerUnit));
  p.drawText(QPointF(page.left() + margin, page.bottom() - margin), scale);
  p.restore();
}

bool SaveSectionPicture(const CSectionGraph& graph, const QString& title, const QString& path) {
  // Each picture is made in memory and then saved whole or not at all by the program's atomic save, which sees
  // every failed write (a full disk) that Qt's writers do not always report.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly)) return false;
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
    PaintSectionPage(p, QRectF(QPointF(0, 0), QSizeF(pdf.width(), pdf.height())), graph, title, pdf.resolution());
    p.end();
  } else if (suffix == "svg") {
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle("断面図：" + title);
    svg.setResolution(96);
    QPainter p;
    if (!p.begin(&svg)) return false;
    PaintSectionPage(p, QRectF(QPointF(0, 0), size), graph, title, 96);
    p.end();
  } else {
    QImage image(size, QImage::Format_RGB32);
    image.setDotsPerMeterX(3780);  // 96 dpi
    image.setDotsPerMeterY(3780);
    {
      QPainter p(&image);
      PaintSectionPage(p, QRectF(QPointF(0, 0), size), graph, title, 96);
    }
    if (!image.save(&buffer, "PNG")) return false;
  }
  buffer.close();
  if (bytes.isEmpty()) return false;
  return ff::WriteFileAtomic(std::filesystem::path(path.toStdString()),
                             std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}
