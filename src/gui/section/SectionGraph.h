// The section graph: one cross section drawn as distance along the section (to the right) against elevation (up),
// with the boring columns (soil colours, layer lines, N values) and the boundary lines of the section. It paints into
// any QPainter (the boundary input dialog, picture files, tests) and answers the questions the mouse editing asks:
// pixel <-> section coordinates, the point under the mouse, and the snapped position of a click.
#pragma once

#include <QColor>
#include <QFontMetricsF>
#include <QHash>
#include <QStaticText>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ff/Missing.h"
#include "section/Cross.h"
#include "section/SectionFrame.h"

class QPainter;
class CSoilSetting;
class CBoring;
struct tagDRAWSOIL;

namespace dvboring {
class CCross;
class CCrossBoring;
class CBorderMng;
}  // namespace dvboring

/// A point in section coordinates: metres along the section and elevation in metres.
struct SectionPoint {
  double distance = 0;
  double elevation = 0;
  bool operator==(const SectionPoint&) const = default;
};


class CSectionGraph {
 public:
  static constexpr double kMinScale = 0.1;
  static constexpr double kMaxScale = 10.0;
  static constexpr double kWheelFactor = 1.1;
  static constexpr double kHitPixels = 4.0;

  // What is drawn; the caller keeps each alive while the graph is used.
  const dvboring::CCross* cross = nullptr;
  const dvboring::CBorderMng* borders = nullptr;
  const CSoilSetting* soils = nullptr;

  /// Where another section crosses this one: a vertical line at the distance labelled with its name, and a mark at
  /// the elevation each border's line of the other section passes there (in the border's colour).
  struct CrossingMark {
    double distance = 0;
    QString otherName;
    struct Mark {
      double elevation = 0;
      QColor color;
    };
    std::vector<Mark> marks;
  };
  std::vector<CrossingMark> crossings;
  /// The ground surface (a line from collar to collar, in distance order) and the groundwater line (through each
  /// boring's water level below its collar, dashed, with a ▽ at each boring), drawn when set.
  bool showGround = true;
  bool showWater = true;
  static QColor GroundColor() { return QColor(120, 72, 24); }
  static QColor WaterColor() { return QColor(0, 110, 230); }
  /// The points of those lines in section coordinates (borings without the values left out). The ground surface is
  /// groundProfile where it is set (from the elevation files), else the collars; the water line takes the reading
  /// waterReading of each boring.
  std::vector<SectionPoint> GroundLine() const;
  std::vector<SectionPoint> WaterLine() const;
  std::vector<SectionPoint> groundProfile;
  dvboring::WaterReading waterReading = dvboring::WaterReading::Mean;
  /// A proposed line (a draft not applied yet), drawn dashed in draftColor; empty: none.
  std::vector<SectionPoint> draft;
  QColor draftColor = Qt::black;

  /// The frame from the borings: distance 0 .. the length rounded up to a metre; elevation from the lowest bottom
  /// (rounded down to a metre, then to a multiple of 5) to the top (rounded up to a metre, plus 1, rounded up to a
  /// multiple of 5).
  static SectionExtent ExtentOf(const dvboring::CCrossBoring& borings);
  /// The borings drawn (null: none); the frame is taken from them now. Call again when the list changes.
  void SetBorings(const dvboring::CCrossBoring* borings);
  const dvboring::CCrossBoring* borings() const { return borings_; }
  const SectionExtent& Extent() const { return extent_; }
  /// The fitted world rectangle: the extent widened by 15 % of its width left and right, 18 % of its height above
  /// and 2 % below. left/right in distance, top/bottom in elevation (top > bottom).
  struct WorldRect {
    double left, right, top, bottom;
  };
  WorldRect FittedWorld() const;

  /// Pixels kept free below the fitted world for the distance axis's ticks and labels (the default).
  static constexpr double kAxisMargin = 34.0;
  /// The margin for a font: the ticks, a line of labels and the line of the 距離(m) title.
  static double AxisMarginFor(const QFontMetricsF& fm);
  void SetAxisMargin(double pixels) { axisMargin_ = pixels; }
  double axisMargin() const { return axisMargin_; }
  /// The drawing area in painter coordinates; the fitted world fills it at scale 1 and no pan, less the axis margin
  /// at the bottom.
  void SetArea(const QRectF& area) { area_ = area; }
  const QRectF& area() const { return area_; }
  /// Back to the fitted view: scale 1, no pan.
  void Fit();
  /// The zoom of the distance axis (and of both, zoomed together).
  double scale() const { return scale_; }
  /// The zoom of the elevation axis.
  double scaleY() const { return scaleY_; }
  QPointF pan() const { return pan_; }
  enum class ZoomAxes { Both, Distance, Elevation };
  /// One wheel notch towards the user (notches > 0) multiplies the scale of the axes by 1.1, away divides; the point
  /// under the cursor stays where it is. Each scale stays within 0.1 .. 10.
  void Zoom(int notches, const QPointF& at, ZoomAxes axes = ZoomAxes::Both);

  /// The elevation range of the frame (top > bottom, metres) instead of the borings' own; missing values: the
  /// borings' range. What lies below the frame is not drawn.
  void SetElevationRange(double top, double bottom);
  double rangeTop() const { return rangeTop_; }
  double rangeBottom() const { return rangeBottom_; }
  /// The vertical exaggeration (the pixels of a metre of elevation over those of a metre of distance), the world
  /// centred in the drawing area at the largest size that fits; 0: the fitted world stretched over the area.
  void SetExaggeration(double ratio) { exaggeration_ = ratio > 0 ? ratio : 0.0; }
  double exaggeration() const { return exaggeration_; }
  /// Draws at fixed pixels per metre along each axis (a print at a scale), the world centred in the area; 0: none.
  void SetFixedScale(double pixelsPerMetreX, double pixelsPerMetreY);
  /// Pixels of one metre along each axis as drawn now (zoom included).
  double PixelsPerMetreX() const;
  double PixelsPerMetreY() const;
  /// Whether the fitted world (the frame and the room around it for names and labels) fits the drawing area at the
  /// mapping set (always, when fitted).
  bool WorldFits() const;
  void Pan(const QPointF& delta) { pan_ += delta; }

  QPointF ToScreen(double distance, double elevation) const;
  SectionPoint ToWorld(const QPointF& at) const;

  /// Index of the first point of the current border's line on this section closer than 4 pixels to `at`, or -1.
  int HitTest(const QPointF& at, int borderId) const;
  /// Where a point at `at` goes into the current border's line to lie on its nearest segment on screen: the index of
  /// that segment's second point (1 .. size - 1), or -1 when the line has fewer than two points.
  int NearestSegment(const QPointF& at, int borderId) const;
  /// The section's distance range: 0 .. the distance of its last boring (0 .. 0 without borings).
  double SectionLength() const;
  /// The candidates Shift snaps to: every point of the section's boundary lines, on every boring column with a
  /// collar elevation its top and the bottom of each drawn interval, and the crossing marks. The nearest on screen, ignoring one that is the
  /// raw position itself; nothing when there is none.
  std::optional<SectionPoint> SnapTarget(const QPointF& at) const;
  /// The section position of a click: snapped with Shift, else the raw position rounded to millimetres.
  SectionPoint ClickPosition(const QPointF& at, bool shift) const;

  /// True when a boring of the section has no collar elevation, or the section has none at all (the note below the
  /// graph).
  bool HasBoringOutsideFrame() const;
  /// Half width of a boring column in metres: the width of the fitted world / 120.
  double ColumnHalfWidth() const;
  /// The elevation a column is drawn from: the collar elevation, or (without one) just below the frame.
  double ColumnTop(const CBoring& b) const;

  /// The name of a boring near the section with its offset from the line in whole metres: "No.5 (+23 m)".
  static QString NearbyName(const std::string& name, double offset);
  /// The text of an N value: "%2.0lf" below 50, ">%.0lf" from 50 on.
  static QString NValueText(double n);
  /// The colour a drawn interval is filled with (white without soil tables or a class).
  QColor IntervalColor(const tagDRAWSOIL& interval) const;

  /// A text the graph draws: a boring's name, an N value, another section's name at its crossing, a border's name at
  /// an end of its line.
  struct PlacedLabel {
    enum class Kind { BoringName, NValue, CrossingName, LineName } kind = Kind::BoringName;
    QString text;
    QRectF box;  ///< where it is drawn; the baseline lies at box.top() + the font's ascent
    QColor color;
  };
  /// The labels as Paint places them for the font. Boring names are centred above their columns and N values sit
  /// right of them; a name that would overprint a label placed before it is raised a line at a time. Crossing names
  /// start just inside the top of the frame beside their line and border names beside the ends of their lines; each
  /// goes to the first place, a line at a time down (crossings) or up and down (borders), on the right or the left,
  /// that is clear of every label placed before it.
  std::vector<PlacedLabel> LabelLayout(const QFontMetricsF& fm) const;

  /// Draws the whole graph into the drawing area.
  void Paint(QPainter& p) const;

  /// A legend entry: what a colour stands for (a soil class or a fill between borders, or with line set a boundary
  /// line, dashed where it is inferred).
  struct LegendEntry {
    QString label;
    QColor color;
    bool line = false;
    bool dashed = false;
  };
  /// The soil colours the drawn columns use, grouped by soil type in the order of the type table (types it does not
  /// have after them, in order of first use), each type's classes in the order of their N values; then the boundary
  /// lines drawn on the section, by border name, and the fills between them ("A～B"); then the ground surface and the
  /// groundwater line when drawn.
  std::vector<LegendEntry> Legend() const;
  /// Where the axes are drawn: the frame's left and bottom edges, kept inside the drawing area when a zoom or pan
  /// takes them out of it (x of the elevation axis, y of the distance axis).
  QPointF AxisPosition() const;
  /// The pixels between the elevation axis and its labels: beyond the half width of a column drawn on the axis.
  double ElevationLabelGap() const;

  // The view's palette: frame and text, grid, N values.
  static QColor PaletteColor(int i);

 private:
  double MappedHeight() const { return std::max(1.0, area_.height() - axisMargin_); }
  void PaintAxes(QPainter& p, const SectionExtent& e) const;
  void PaintAxisLabels(QPainter& p, const SectionExtent& e) const;
  void PaintColumn(QPainter& p, const CBoring& b) const;
  void PaintLines(QPainter& p) const;
  void PaintFills(QPainter& p) const;
  void PaintCrossings(QPainter& p, const SectionExtent& e) const;
  void PaintDraft(QPainter& p) const;
  void PaintLabels(QPainter& p) const;
  void PaintGroundAndWater(QPainter& p) const;

  /// Laid-out N-value texts (a few dozen distinct ones are drawn thousands of times per paint).
  const QStaticText& StaticText(const QString& text) const;
  mutable QHash<QString, QStaticText> texts_;

  const dvboring::CCrossBoring* borings_ = nullptr;
  SectionExtent extent_;
  QRectF area_{0, 0, 800, 500};
  double axisMargin_ = kAxisMargin;
  double scale_ = 1.0;
  double scaleY_ = 1.0;
  QPointF pan_{0, 0};
  double rangeTop_ = ff::kMissing, rangeBottom_ = ff::kMissing;
  double exaggeration_ = 0;
  double fixedX_ = 0, fixedY_ = 0;
  /// Section coordinates at the area's top-left corner and pixels per metre, before zoom and pan.
  struct Mapping {
    double originD, originE, pxX, pxY;
  };
  Mapping BaseMapping() const;
  void ApplyRange();
};
