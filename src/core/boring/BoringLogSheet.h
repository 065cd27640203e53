// The layout of the boring log sheet (柱状図) in depths and texts, without any drawing: what each column shows at
// which depths, the texts of the penetration tests as the sheet writes them, the ground water list, the page breaks,
// and the placement of labels that do not fit their intervals. The painter (CBoringLogGraph) draws from it and
// `dvbtool log --sheet` prints it.
//
// Columns the file gives with depths of their own (記事, 色調, 相対密度/相対稠度) are intervals of their own; they
// never hang on the soil layers.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "boring/BoringLog.h"
#include "ff/Missing.h"

namespace logsheet {

/// One interval of a column: top and bottom in m below the collar, the text shown in it (line breaks as '\n').
struct Interval {
  double top = 0;
  double bottom = 0;
  std::string text;
  std::string code;  ///< the soil layers' 土質記号 as the file gives it; empty for other columns
};

/// One penetration test as the sheet writes it.
struct TestRow {
  double depth = ff::kMissing;  ///< start depth, m
  /// The 10 cm steps (0-10, 10-20, 20-30): the blows, "blows/penetration" where the penetration is not 10 cm
  /// ("1/17"), "自沈/35" for no blows over a penetration, "" for a step not run (0 blows over 0 cm). One text only
  /// for an older file's count over a single longer span, which the sheet writes across the three step columns.
  std::vector<std::string> steps;
  /// The blows, or "blows/penetration" when the penetration is not 30 cm; "貫入不能" for 0 blows over 0 cm.
  std::string total;
  /// The N-value: the total blows, or for a test stopped before 30 cm the blows converted to 30 cm
  /// (30 × blows / penetration, "2/25" is 2.4); missing when none can be given (no blows, 貫入不能, blows over 0 cm).
  double nValue = ff::kMissing;
  bool converted = false;        ///< nValue was converted from a penetration under 30 cm
  /// Where the graph's point lies: nValue capped at the graph's end (GraphMax), the end itself for blows over 0 cm;
  /// missing for no point (no blows, 貫入不能).
  double graphN = ff::kMissing;
  bool atGraphEdge = false;      ///< the point lies at the graph's right edge (N of 50 or more)
  /// The text beside the point: "blows/penetration" for a converted or capped test ("2/25", "50/12"), the N-value
  /// at the edge otherwise, "貫入不能"; "" for a point inside the graph that needs no text.
  std::string graphText;
  std::string remarks;           ///< the test's 備考 on one line (貫入不能, モンケン自沈, …)
};

/// One ground water reading of the list beside the markers.
struct WaterRow {
  double depth = ff::kMissing;  ///< m; missing for a reading that found no water
  std::string depthText;        ///< "5.05", or "水位なし"
  std::string date;             ///< as the log gives it
  std::string state;            ///< 作業開始時, 作業中, … where given
  std::string kind;             ///< 清水位、不圧, … where given
};

/// One sample of the 試料採取 column; the laboratory tests the file names for it go to the 室内試験 column.
struct SampleRow {
  double top = 0;
  double bottom = 0;  ///< equal to top when the file gives one depth only
  std::string number;
  std::string method;
  std::string labTests;  ///< "" when the file names none
};

/// One mark of the 原位置試験 column.
struct InSituRow {
  double top = 0;
  double bottom = 0;   ///< equal to top for a test at one depth (孔内水平載荷試験)
  std::string kind;    ///< 孔内水平載荷試験, 透水試験, or the other test's own name
  std::string result;  ///< as written; "" when not given
};

/// One day of the 掘進月日 column: the depth the hole reached that day.
struct DrillingRow {
  double depth = 0;
  std::string date;  ///< "MM/DD" where the date is whole, else as written
};

struct Sheet {
  std::vector<Interval> layers;         ///< 土質区分 (soil name, symbol in code)
  std::vector<Interval> colorTones;     ///< 色調
  std::vector<Interval> densities;      ///< 相対密度
  std::vector<Interval> consistencies;  ///< 相対稠度
  /// 記事; a note whose top equals its bottom is kept as one at that depth (top == bottom).
  std::vector<Interval> notes;
  std::vector<TestRow> penetrationTests;  ///< in file order
  std::vector<WaterRow> water;            ///< by depth, readings without water last
  std::vector<SampleRow> samples;         ///< by top
  std::vector<InSituRow> inSituTests;     ///< by top
  std::vector<DrillingRow> drilling;      ///< in file order
  std::string surveyPeriod;               ///< the header's 調査期間 as the boring table writes it (SurveyPeriod)
  double maxDepth = 0;  ///< deepest information: total length, interval bottoms, tests (plus 45 cm), water
};

/// The N-value graph's right end: a test of this N or more is drawn at the edge.
constexpr double kGraphMax = 50.0;

/// The sheet of a log. Intervals are in depth order (by top, then file order); an entry without a bottom, with its
/// bottom not below its top (except a note at one depth), or without text is left out (a layer keeps its boundary
/// without a name). Samples, in-situ tests and drilling days without a depth are left out.
Sheet BuildSheet(const CBoringLog& log);

/// One penetration test as the sheet writes it (as BuildSheet does for each test with a depth).
TestRow RowOf(const CBoringLogPenetrationTest& test);

/// The text of a 10 cm step: "" without blows or for a step not run (0 blows over 0 cm), the blows where the
/// penetration is the step's length or not given, else "blows/penetration"; no blows over a penetration is
/// "自沈/penetration". nominal is the step's length in cm.
std::string StepText(double blows, double penetration, double nominal = 10.0);
/// The survey period as the boring table shows its dates: "1999-02-01～1999-02-20", "～1999-02" (an unknown start
/// such as "0000-00-00" left out), "" when neither date is known.
std::string SurveyPeriod(const std::string& start, const std::string& end);

/// The pattern of the soil column for a soil type (the type the layer is drawn in): one per soil or rock type.
enum class Pattern { None, Topsoil, Fill, Organic, Volcanic, Gravel, Sand, Silt, Clay, Rock };
/// The pattern of a type name, by the words it holds; None for an empty or unknown type.
Pattern PatternOfType(const std::string& type);
/// The legend's name of a pattern ("礫", "砂", …); "" for None.
const char* PatternName(Pattern pattern);

/// How the soil column is filled under its patterns: in each type's base colour, white (black and white), or in the
/// N-value colour classes of the soil tables.
enum class Fill { TypeColour, Mono, NClass };

/// The depth scales of the sheet, as the denominators of 1:n.
inline constexpr int kScales[] = {50, 100, 200, 500};
/// The scale a sheet gets by default: 1:100 while the boring fits on maxPages pages at it, else 1:200 while it fits
/// at that, else 1:500. metresPerPageAt100 is what a page shows at 1:100.
int DefaultScale(double maxDepth, double metresPerPageAt100, int maxPages = 5);
/// A text on one line: line breaks (also "\n" and "¥n" written out in the file) become spaces.
std::string OneLine(const std::string& text);

/// The depth ranges [top, bottom) of the pages: each at most metresPerPage deep and starting where the one before
/// ends. A break that would cut a test row (rowHalf m above to rowHalf m below its depth) moves up to the row's top,
/// rounded down to 0.1 m; a row taller than a page is left where it falls. At most kMaxLogPages pages, whatever
/// depth the log gives: what lies deeper is on none.
inline constexpr std::size_t kMaxLogPages = 1000;
std::vector<std::pair<double, double>> PageRanges(const Sheet& sheet, double metresPerPage, double rowHalf);

/// A label to place beside its interval in one column (any unit, growing downwards).
struct Label {
  double anchorTop = 0;     ///< the interval's part on the page
  double anchorBottom = 0;
  double height = 0;        ///< the height its text needs
  bool fromTop = false;     ///< placed at the interval's top where it fits (else centred)
  double top = 0;           ///< out: where the label starts
  double shown = 0;         ///< out: the height it gets; less than height where the text had to be cut
  bool Moved() const { return top < anchorTop - 1e-9 || top + shown > anchorBottom + 1e-9; }
  bool Cut() const { return shown < height - 1e-9; }
};
/// Places labels in anchor order without overlap inside [areaTop, areaBottom]: each centred on its interval and
/// inside it where it fits, else pushed down and then up by its neighbours; what still does not fit is cut
/// (shown < height).
void StackLabels(std::vector<Label>& labels, double areaTop, double areaBottom);

}  // namespace logsheet
