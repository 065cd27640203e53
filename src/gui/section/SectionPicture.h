// Pictures of a section graph: PNG, SVG or PDF (A4 landscape), with the section name, the scale and a legend of the
// soil colours the columns use and the boundary lines.
#pragma once

#include <QString>
#include <vector>

class CSectionGraph;
class QPainter;
class QPagedPaintDevice;
class QRectF;

/// A printed sheet of a section at a standard scale: the graph drawn at 1:horizontal along the distance and
/// 1:vertical along the elevation, on A4 or A3 landscape, with a legend and a title block stating the scale drawn.
struct SectionSheet {
  int horizontal = 1000;
  int vertical = 100;
  bool a3 = false;
  QString site;  ///< the site's name for the title block (may be empty)
};
/// The scale denominators offered for each axis.
const std::vector<int>& SheetHorizontalScales();
const std::vector<int>& SheetVerticalScales();
/// The paper's size in millimetres (landscape: width > height).
double SheetWidthMm(const SectionSheet& sheet);
double SheetHeightMm(const SectionSheet& sheet);
/// Whether the section (its frame with the room for names and labels) fits the sheet's drawing area at its scale.
bool SectionFitsSheet(const CSectionGraph& graph, const SectionSheet& sheet);
/// Draws the sheet into `page` (painter coordinates of the whole paper at `dpi`); false, and nothing drawn, when the
/// section does not fit.
bool PaintSectionSheet(QPainter& p, const QRectF& page, const CSectionGraph& graph, const QString& title,
                       const SectionSheet& sheet, double dpi);
/// Writes the sheet as a one-page PDF; false when it does not fit or the file cannot be written.
bool SaveSectionSheetPdf(const CSectionGraph& graph, const QString& title, const SectionSheet& sheet,
                         const QString& path);
/// The scale of a drawing with `pixelsPerMetre` at `dpi`, as "1:N" (N rounded to a whole number).
QString DrawnScaleText(double pixelsPerMetre, double dpi);

/// Draws the page: title, graph (fitted to its part of the page), legend and scale. `page` in painter coordinates;
/// `dpi` is the painter device's resolution, for the scale text.
void PaintSectionPage(QPainter& p, const QRectF& page, const CSectionGraph& graph, const QString& title, double dpi);

/// Writes the picture; the format follows the extension (.png, .svg, .pdf; anything else is PNG). False when the
/// file cannot be written.
bool SaveSectionPicture(const CSectionGraph& graph, const QString& title, const QString& path);
