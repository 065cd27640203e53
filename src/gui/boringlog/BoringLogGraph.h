// CBoringLogGraph: the boring log sheet (柱状図) of one boring, laid out in millimetres of paper and painted into any
// QPainter (window, printer, PDF, PNG) at a chosen number of pixels per millimetre.
//
// What the sheet shows where comes from its layout in core (logsheet::BuildSheet): every column at the depths the
// file gives it. A page is A4 or A3 portrait: the header block (title and survey data) on every page, then the column
// titles, then the body down the depth at 1:100 (1 m of depth = 10 mm of paper), then the page number. Columns from
// left to right: scale, elevation, depth, thickness, soil column (colours of the soil tables, hatching per soil type;
// names the table lacks in the type of FallbackSoilType), soil name, colour tone, relative density/consistency,
// description (記事), ground water (markers at their depths, a list of the readings beside them), penetration test
// (depth, the texts of the 10 cm steps, the total) and the N-value graph (0 to 50). A boring deeper than one page's
// range goes on to more pages; a break that would cut a test row moves up to the row's top (logsheet::PageRanges).
//
// Texts that do not fit their interval are set smaller, then moved beside it with a leader line; what still does not
// fit is cut with a mark ("…").
#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "boring/Boring.h"
#include "boring/BoringLog.h"
#include "boring/BoringLogSheet.h"

class CSoilSetting;
class QPainter;

class CBoringLogGraph {
 public:
  enum class Paper { A4, A3 };
  /// The columns of the body, left to right.
  enum Column {
    kScale, kElevation, kDepth, kThickness, kSoilColumn, kSoilName, kColorTone, kConsistency, kDescription,
    kWater, kTestDepth, kBlows1, kBlows2, kBlows3, kTestTotal, kNGraph, kColumnCount
  };

  static constexpr double kMmPerMetre = 10.0;  ///< depth scale 1:100
  static constexpr double kMargin = 10.0;      ///< page margin, mm
  static constexpr double kHeaderHeight = 34.0;
  static constexpr double kTitleRowHeight = 16.0;
  static constexpr double kFooterHeight = 6.0;
  static constexpr double kNGraphMax = 50.0;
  /// A test row's texts reach this far above and below its depth, mm; a page break never cuts them.
  static constexpr double kTestRowHalfMm = 2.0;
  /// The N-value graph's points and lines.
  static inline const QColor kNColor{0, 0, 0};

  /// soils may be null: the soil column is then white.
  CBoringLogGraph(CBoringLog log, const CSoilSetting* soils);

  const CBoringLog& log() const { return log_; }
  const logsheet::Sheet& sheet() const { return sheet_; }
  void SetPaper(Paper paper);
  /// The soil tables were edited: the soil column's intervals and colours are taken again.
  void SoilsChanged();
  Paper paper() const { return paper_; }
  /// Paper size, mm (portrait).
  QSizeF PageSizeMm() const;
  /// Depth of the boring's deepest information: total length, interval bottoms, tests (plus their 45 cm), water.
  double MaxDepth() const;
  /// Metres of depth a page shows at most (whole metres that fit the body).
  double MetresPerPage() const;
  int PageCount() const;
  /// Depth range of a page, m: [top, bottom); less than MetresPerPage where a break moved above a test row.
  std::pair<double, double> PageDepthRange(int page) const;

  /// Left and right edge of a column, mm from the page's left edge.
  std::pair<double, double> ColumnMm(Column c) const;
  /// Top of the body (the depth of the page's range top), mm from the page's top edge.
  double BodyTopMm() const;
  /// Vertical position of a depth on a page, mm from the page's top edge (not limited to the page).
  double DepthYMm(int page, double depth) const;
  /// x of an N value in the N-value graph, mm (values of 50 and more at the right edge).
  double NValueXMm(double n) const;
  /// True when a test is drawn at the graph's right edge with its blows/penetration text: N of 50 or more, or a
  /// test stopped before 30 cm (its count over less than 30 cm stands for a larger N).
  static bool AtGraphEdge(const CBoringLogPenetrationTest& t);
  /// The test's N text: "12", or "blows/penetration" ("50/12") for a test at the graph's edge.
  static QString NText(const CBoringLogPenetrationTest& t);

  /// The soil column's fill of a soil type and N-value colour range (white without soil tables or when unknown).
  QColor SoilColour(const std::string& typeName, int nRangeIndex) const;
  /// The soil type a layer is drawn in (CSoilSetting::DrawTypeOf); "" without soil tables.
  std::string DrawType(const CBoringLogLayer& layer) const;
  /// True for a layer drawn in a type estimated from its symbol or name (ClassifySoil), which the sheet marks "推".
  bool IsEstimated(const CBoringLogLayer& layer) const;
  /// True when some layer of the log is drawn in an estimated type (the footer then explains the mark).
  bool HasEstimatedTypes() const;

  /// Paints one page with its top left corner at the painter's origin, pxPerMm pixels of the device per mm.
  void PaintPage(QPainter& p, int page, double pxPerMm) const;
  /// One page as an image (white background) at dpi.
  QImage RenderPage(int page, double dpi) const;

  /// Writes every page into one PDF file (300 dpi). False when the file cannot be written.
  bool SavePdf(const QString& path) const;
  /// Writes one PNG per page at dpi: the path itself for a single page, else "stem_1.png", "stem_2.png", … beside it.
  /// The files written are returned; empty when one could not be written.
  QStringList SavePng(const QString& path, double dpi) const;
  /// The PNG file names SavePng writes for path.
  QStringList PngPaths(const QString& path) const;

 private:
  void PaintHeader(QPainter& p, double s) const;
  void PaintColumnTitles(QPainter& p, double s) const;
  void PaintBody(QPainter& p, int page, double s) const;
  void PaintSoilColumn(QPainter& p, int page, double s, double top, double bottom) const;
  void PaintEstimatedMarks(QPainter& p, int page, double s, double top, double bottom) const;
  void PaintIntervals(QPainter& p, int page, double s, Column column, const std::vector<logsheet::Interval>& intervals,
                      bool fromTop) const;
  void PaintTests(QPainter& p, int page, double s, double top, double bottom) const;
  void PaintWater(QPainter& p, int page, double s, double top, double bottom) const;
  /// The page an interval's text goes on: the one that shows most of it.
  int HomePage(double top, double bottom) const;

  CBoringLog log_;
  logsheet::Sheet sheet_;
  std::vector<std::pair<double, double>> pages_;
  const CSoilSetting* soils_ = nullptr;
  std::vector<tagDRAWSOIL> intervals_;  ///< soil column fills, by soil type name
  Paper paper_ = Paper::A4;
};
