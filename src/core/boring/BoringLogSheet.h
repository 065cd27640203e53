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
  /// ("1/17"), "自沈/35" for no blows over a penetration. One text only for an older file's count over a single
  /// longer span, which the sheet writes across the three step columns.
  std::vector<std::string> steps;
  std::string total;  ///< the blows, or "blows/penetration" when the penetration is not 30 cm
  double nValue = ff::kMissing;  ///< the N-value graph's value (the total blows); missing when none
  bool atGraphEdge = false;      ///< drawn at the graph's right edge with its text (N of 50 or more, or a refusal)
  std::string graphText;         ///< the text beside a point at the edge: "blows/penetration" ("50/12")
};

/// One ground water reading of the list beside the markers.
struct WaterRow {
  double depth = ff::kMissing;  ///< m; missing for a reading that found no water
  std::string depthText;        ///< "5.05", or "水位なし"
  std::string date;             ///< as the log gives it
  std::string state;            ///< 作業前, 作業後, … where given
};

struct Sheet {
  std::vector<Interval> layers;              ///< 土質区分 (soil name, symbol in code)
  std::vector<Interval> colorTones;          ///< 色調
  std::vector<Interval> densityConsistency;  ///< 相対密度/相対稠度
  std::vector<Interval> notes;               ///< 記事
  std::vector<TestRow> penetrationTests;     ///< in file order
  std::vector<WaterRow> water;               ///< by depth, readings without water last
  double maxDepth = 0;  ///< deepest information: total length, interval bottoms, tests (plus 45 cm), water
};

/// The sheet of a log. Intervals are in depth order (by top, then file order); an entry without a bottom, with its
/// bottom not below its top, or without text is left out (a layer keeps its boundary without a name).
Sheet BuildSheet(const CBoringLog& log);

/// The text of a 10 cm step: "" without blows, the blows where the penetration is 10 cm or not given, else
/// "blows/penetration"; no blows over a penetration is "自沈/penetration". nominal is the step's length in cm.
std::string StepText(double blows, double penetration, double nominal = 10.0);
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
