// Pictures of a section graph: PNG, SVG or PDF (A4 landscape), with the section name, the scale and a legend of the
// soil colours the columns use and the boundary lines.
#pragma once

#include <QString>

class CSectionGraph;
class QPainter;
class QRectF;

/// Draws the page: title, graph (fitted to its part of the page), legend and scale. `page` in painter coordinates;
/// `dpi` is the painter device's resolution, for the scale text.
void PaintSectionPage(QPainter& p, const QRectF& page, const CSectionGraph& graph, const QString& title, double dpi);

/// Writes the picture; the format follows the extension (.png, .svg, .pdf; anything else is PNG). False when the
/// file cannot be written.
bool SaveSectionPicture(const CSectionGraph& graph, const QString& title, const QString& path);
