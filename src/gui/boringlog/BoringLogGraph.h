// CBoringLogGraph: the boring log sheet (柱状図) of one boring, laid out in millimetres of paper and painted into any
// QPainter (window, printer, PDF, PNG) at a chosen number of pixels per millimetre.
//
// What the sheet shows where comes from its layout in core (logsheet::BuildSheet): every column at the depths the
// file gives it. A page is A4 or A3 portrait: the header block (title, survey data, equipment, people) on every page,
// then the column titles, then the body down the depth at the chosen scale (1:50 to 1:500; by default 1:100, smaller
// for very deep borings: logsheet::DefaultScale), then the footer with the scale, the legend of the soil patterns on
// the page and the page number. Columns from left to right: scale, elevation, depth, thickness, soil column (one
// pattern per soil type, SheetSoilType; filled in the type's base colour, white, or the N-value colour classes),
// soil name, colour tone, relative density, relative consistency, description (記事), ground water (markers at
// their depths, a list of the readings with state and kind beside them), samples, in-situ tests, laboratory tests,
// penetration test (depth, the texts of the 10 cm steps, the total), the N-value graph (0 to 50) and the drilling
// days. Columns the file leaves empty can be left out (SetHideEmptyColumns). A boring deeper than one page's range
// goes on to more pages; a break that would cut a test row moves up to the row's top (logsheet::PageRanges).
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
#include <functional>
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
    kScale, kElevation, kDepth, kThickness, kSoilColumn, kSoilName, kColorTone, kDensity, kConsistency,
    kDescription, kWater, kSample, kInSitu, kLabTest, kTestDepth, kBlows1, kBlows2, kBlows3, kTestTotal, kNGraph,
    kDrilling, kColumnCount
  };
  using Fill = logsheet::Fill;
  /// scale 0: chosen by logsheet::DefaultScale.
  static constexpr int kAutoScale = 0;
  static constexpr double kMargin = 10.0;      ///< page margin, mm
  static constexpr double kHeaderHeight = 34.0;
  static constexpr double kTitleRowHeight = 16.0;
  static constexpr double kFooterHeight = 6.0;
  static constexpr double kNGraphMax = logsheet::kGraphMax;
  /// A test row's texts reach this far above and below its depth, mm; a page break never cuts them.
  static constexpr double kTestRowHalfMm = 2.0;
  /// The N-value graph's points and lines.
  static inline const QColor kNColor{0, 0, 0};

  /// soils may be null: the soil column is then white.
  CBoringLogGraph(CBoringLog log, const CSoilSetting* soils);

  const CBoringLog& log() const { return log_; }
  const logsheet::Sheet& sheet() const { return sheet_; }
  void SetPaper(Paper paper);
  /// The depth scale 1:scale (50, 100, 200 or 500), or kAutoScale.
  void SetScale(int scale);
  /// The scale drawn: the one set, or the one chosen for the boring.
  int Scale() const { return scale_; }
  bool AutoScale() const { return autoScale_; }
  /// Millimetres of paper per metre of depth at the scale drawn.
  double MmPerMetre() const { return 1000.0 / scale_; }
  void SetFill(Fill fill) { fill_ = fill; }
  Fill fill() const { return fill_; }
  /// Leaves out the columns the file gives nothing for (色調, 相対密度, 相対稠度, 試料採取, 原位置試験, 室内試験,
  /// 掘進月日); the description takes their width.
  void SetHideEmptyColumns(bool hide);
  bool HidesEmptyColumns() const { return hideEmpty_; }
  /// False for a column left out.
  bool Shown(Column c) const { return shown_[c]; }
  /// The patterns of the soil column on a page, in depth order of first use (None left out).
  std::vector<logsheet::Pattern> PatternsOnPage(int page) const;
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
  /// True when a test is drawn at the graph's right edge: N of 50 or more, also after conversion of a test stopped
  /// before 30 cm (30 × blows / penetration).
  static bool AtGraphEdge(const CBoringLogPenetrationTest& t);
  /// The test's N text: "12", or "blows/penetration" ("50/12", "2/25") for a test at the graph's edge or one
  /// converted from less than 30 cm; "貫入不能" for 0 blows over 0 cm.
  static QString NText(const CBoringLogPenetrationTest& t);

  /// The soil column's fill of a soil type and N-value colour range (white without soil tables or when unknown).
  QColor SoilColour(const std::string& typeName, int nRangeIndex) const;
  /// The fill of a soil type in the type's base colour (its first colour class); white when unknown.
  QColor TypeColour(const std::string& typeName) const;
  /// The soil type a layer is drawn in (SheetSoilType).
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
  /// Writes the pages of several sheets into one PDF file, one after the other (each on its own paper); progress is
  /// told after each sheet (done, total). False when the file cannot be written.
  static bool SavePdf(const QString& path, const std::vector<const CBoringLogGraph*>& sheets,
                      const std::function<void(int, int)>& progress = {});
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
  void PaintSpanningSteps(QPainter& p, int page, double s, double top, double bottom) const;
  /// Per test: whether its row's texts are written on the page (a row that would overlap the one written above it,
  /// as tests 1 m apart do at 1:500, shows its point only).
  std::vector<bool> TestTextsWritten(int page) const;
  void PaintLayerNumbers(QPainter& p, int page, double s, double top, double bottom) const;
  void PaintMarks(QPainter& p, int page, double s, double top, double bottom) const;
  void PaintFooter(QPainter& p, int page, double s) const;
  void UpdateLayout();
  void PaintWater(QPainter& p, int page, double s, double top, double bottom) const;
  /// The page an interval's text goes on: the one that shows most of it.
  int HomePage(double top, double bottom) const;

  CBoringLog log_;
  logsheet::Sheet sheet_;
  std::vector<std::pair<double, double>> pages_;
  const CSoilSetting* soils_ = nullptr;
  std::vector<tagDRAWSOIL> intervals_;  ///< soil column fills, by soil type name
  Paper paper_ = Paper::A4;
  int scale_ = 100;
  bool autoScale_ = true;
  Fill fill_ = Fill::TypeColour;
  bool hideEmpty_ = true;
  bool shown_[kColumnCount];
};
