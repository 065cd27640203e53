/*
 * Turns a CBoringLog into the rows of a paged log sheet and works out parts of its layout.
 * BuildSheet drops entries that have nothing to place or show, tidies their texts and last sets
 * maxDepth from the log's total length and the rows it kept. PageRanges needs that finished sheet,
 * since it reads maxDepth and the penetration rows to choose page breaks. DefaultScale,
 * PatternOfType and StackLabels work on plain values and need no sheet. Nothing is kept between
 * calls.
 */
#include "boring/BoringLogSheet.h"

#include <algorithm>
#include <cmath>

#include "boring/BoringTable.h"
#include "ff/Text.h"

namespace logsheet {

namespace {

constexpr double kEps = 1e-9;
// The format writes a reading that found no water as this depth.
constexpr double kNoWaterDepth = -99.0;

// A count or a penetration as written: whole numbers without decimals, else one decimal (millimetres of format 4.0
// converted to centimetres).
std::string Number(double v) {
  if (std::fabs(v - std::round(v)) < 1e-6) return ff::Format("%.0f", v);
  return ff::Format("%.1f", v);
}

// A layer's or note's text as shown: the breaks that files spell "\n" or "¥n" become real ones, spaces around each
// line and the breaks at the ends go.
std::string SheetText(const std::string& text) {
  std::string s = text;
  for (const std::string_view from : {std::string_view("\\n"), std::string_view("¥n")}) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + 1)) s.replace(at, from.size(), "\n");
  }
  std::string out;
  std::size_t start = 0;
  // The last line sets start to size + 1, which ends the loop. Blank lines inside the text vanish
  // too, not just those at its ends.
  while (start <= s.size()) {
    const std::size_t end = std::min(s.find('\n', start), s.size());
    const std::string_view line = ff::Trim(std::string_view(s).substr(start, end - start));
    if (!line.empty()) {
      if (!out.empty()) out += '\n';
      out += line;
    }
    start = end + 1;
  }
  return out;
}

// keepPoints: an entry whose bottom equals its top stays (a note at one depth).
std::vector<Interval> Column(const std::vector<CBoringLogInterval>& entries, bool keepPoints = false) {
  std::vector<Interval> out;
  for (const CBoringLogInterval& e : entries) {
    if (ff::IsMissing(e.top) || ff::IsMissing(e.bottom)) continue;
    const bool point = std::fabs(e.bottom - e.top) <= kEps;
    // A point stays only with keepPoints; an entry from 3.0 to 2.5 is dropped in either case.
    if (point ? !keepPoints : e.bottom < e.top) continue;
    std::string text = SheetText(e.text);
    if (text.empty()) continue;
    out.push_back({e.top, e.bottom, std::move(text), {}});
  }
  std::stable_sort(out.begin(), out.end(), [](const Interval& a, const Interval& b) { return a.top < b.top - kEps; });
  return out;
}

bool Empty(double blows, double penetration) { return ff::IsMissing(blows) && ff::IsMissing(penetration); }

TestRow Row(const CBoringLogPenetrationTest& t) {
  TestRow row;
  row.depth = t.depth;
  const bool laterStepsEmpty = Empty(t.blows[1], t.penetrations[1]) && Empty(t.blows[2], t.penetrations[2]);
  const double pen0 = t.penetrations[0];
  // Older files count over 30 cm in the first step: a count whose penetration is longer than the step (or not
  // given, with the total's blows) and nothing in the two steps after it.
  const bool singleSpan =
      laterStepsEmpty && !ff::IsMissing(t.blows[0]) &&
      ((!ff::IsMissing(pen0) && pen0 > 10.0 + kEps) ||
       (ff::IsMissing(pen0) && t.blows[0] == t.totalBlows &&
        (ff::IsMissing(t.totalPenetration) || t.totalPenetration > 10.0 + kEps)));
  // With 25 blows over 30 cm in the first step the row gets a single step, "25"; otherwise it gets
  // three, some of them possibly empty. Users of the row must therefore go by the number of steps.
  if (singleSpan) {
    row.steps.push_back(StepText(t.blows[0], ff::IsMissing(pen0) ? t.totalPenetration : pen0, 30.0));
  } else {
    for (int s = 0; s < 3; ++s) row.steps.push_back(StepText(t.blows[s], t.penetrations[s]));
  }
  row.total = StepText(t.totalBlows, t.totalPenetration, 30.0);
  row.remarks = OneLine(t.remarks);
  const double blows = t.totalBlows, penetration = t.totalPenetration;
  const bool both = !ff::IsMissing(blows) && !ff::IsMissing(penetration);
  const std::string count = both ? Number(blows) + "/" + Number(penetration) : std::string();
  // This case comes before the short-drive branch, which would otherwise take 0 blows over 0 cm
  // and put a point at the graph's edge.
  if (both && blows == 0 && penetration == 0) {
    // The sampler could not be driven at all: no N-value and no point.
    row.total = "貫入不能";
    row.graphText = "貫入不能";
  } else if (both && penetration < 30.0 - kEps) {
    // Stopped before 30 cm: the blows stand for the N-value over 30 cm; a count over 0 cm is off the graph.
    row.converted = true;
    // 50 blows over 15 cm give 30 x 50 / 15 = 100. The graph position is capped at kGraphMax,
    // while nValue keeps the full value and graphText the measured count.
    row.nValue = ConvertedNValue(blows, penetration);
    row.graphN = ff::IsMissing(row.nValue) ? kGraphMax : std::min(row.nValue, kGraphMax);
    row.atGraphEdge = row.graphN >= kGraphMax;
    row.graphText = count;
  } else if (!ff::IsMissing(t.nValue)) {
    row.nValue = t.nValue;
    row.graphN = std::min(t.nValue, kGraphMax);
    row.atGraphEdge = t.nValue >= kGraphMax;
    if (row.atGraphEdge) row.graphText = both ? count : Number(t.nValue);
  }
  return row;
}

// A drilling day's date as the column writes it: month and day of a whole date.
std::string DayText(const std::string& date) {
  if (date.size() == 10 && date[4] == '-' && date[7] == '-') return date.substr(5, 2) + "/" + date.substr(8, 2);
  return date;
}

std::string YmdText(const std::string& date) {
  // The date comes packed as year, month and day digits: 20210400 gives 2021, 4 and 0 and is shown
  // as "2021-04". A result of 0 means there is no date to show.
  const std::int32_t ymd = boringtable::ParseSurveyDate(date);
  if (ymd == 0) return {};
  const int y = ymd / 10000, m = ymd / 100 % 100, d = ymd % 100;
  if (m == 0) return ff::Format("%04d", y);
  if (d == 0) return ff::Format("%04d-%02d", y, m);
  return ff::Format("%04d-%02d-%02d", y, m, d);
}

}  // namespace

TestRow RowOf(const CBoringLogPenetrationTest& test) { return Row(test); }

std::string StepText(double blows, double penetration, double nominal) {
  if (ff::IsMissing(blows)) return {};
  if (blows == 0 && penetration == 0) return {};
  const bool ownLength = !ff::IsMissing(penetration) && std::fabs(penetration - nominal) > 1e-6;
  // Tested before the nominal length is considered, so that 0 blows over a full 30 cm still reads
  // "自沈/30" and not "0".
  if (blows == 0 && !ff::IsMissing(penetration) && penetration > 0) return "自沈/" + Number(penetration);
  if (!ownLength) return Number(blows);
  return Number(blows) + "/" + Number(penetration);
}

std::string OneLine(const std::string& text) {
  std::string out = SheetText(text);
  std::replace(out.begin(), out.end(), '\n', ' ');
  return out;
}

Sheet BuildSheet(const CBoringLog& log) {
  Sheet sheet;
  // top holds the deepest bottom so far: bottoms 2.0, 1.5 and 4.0 give layers 0 to 2 and 2 to 4. A
  // skipped layer leaves no gap, as the next one starts at the same top.
  double top = 0;
  for (const CBoringLogLayer& layer : log.layers) {
    if (ff::IsMissing(layer.bottomDepth)) continue;
    const double bottom = layer.bottomDepth;
    if (bottom > top + kEps) sheet.layers.push_back({top, bottom, SheetText(layer.soilName), layer.soilSymbol});
    top = std::max(top, bottom);
  }
  sheet.colorTones = Column(log.colorTones);
  sheet.densities = Column(log.densities);
  sheet.consistencies = Column(log.consistencies);
  sheet.notes = Column(log.notes, true);
  sheet.surveyPeriod = SurveyPeriod(log.surveyStart, log.surveyEnd);

  for (const CBoringLogSample& s : log.samples) {
    const double from = ff::IsMissing(s.top) ? s.bottom : s.top;
    if (ff::IsMissing(from)) continue;
    const double to = ff::IsMissing(s.bottom) || s.bottom < from ? from : s.bottom;
    sheet.samples.push_back({from, to, OneLine(s.number), OneLine(s.method), OneLine(s.labTests)});
  }
  std::stable_sort(sheet.samples.begin(), sheet.samples.end(),
                   [](const SampleRow& a, const SampleRow& b) { return a.top < b.top - kEps; });
  for (const CBoringLogInSituTest& t : log.inSituTests) {
    const double from = ff::IsMissing(t.top) ? t.bottom : t.top;
    if (ff::IsMissing(from)) continue;
    const double to = ff::IsMissing(t.bottom) || t.bottom < from ? from : t.bottom;
    std::string kind = OneLine(t.name);
    if (t.kind == CBoringLogInSituTest::Kind::Loading) kind = "孔内水平載荷試験";
    if (t.kind == CBoringLogInSituTest::Kind::Permeability) kind = "透水試験";
    if (kind.empty()) kind = "原位置試験";
    sheet.inSituTests.push_back({from, to, std::move(kind), OneLine(t.result)});
  }
  std::stable_sort(sheet.inSituTests.begin(), sheet.inSituTests.end(),
                   [](const InSituRow& a, const InSituRow& b) { return a.top < b.top - kEps; });
  for (const CBoringLogDrillingDay& d : log.drilling) {
    if (!ff::IsMissing(d.depth) && !d.date.empty()) sheet.drilling.push_back({d.depth, DayText(d.date)});
  }

  for (const CBoringLogPenetrationTest& t : log.penetrationTests) {
    if (!ff::IsMissing(t.depth)) sheet.penetrationTests.push_back(Row(t));
  }

  for (const CBoringLogWaterLevel& w : log.groundWater) {
    // A no-water reading gets a missing depth in its row, so it sorts last and does not affect
    // maxDepth.
    const bool noWater = !ff::IsMissing(w.depth) && w.depth <= kNoWaterDepth;
    if (ff::IsMissing(w.depth) && w.date.empty() && w.state.empty()) continue;
    WaterRow& row = sheet.water.emplace_back();
    row.depth = noWater ? ff::kMissing : w.depth;
    row.depthText = noWater || ff::IsMissing(w.depth) ? "水位なし" : ff::FormatFixed(w.depth, 2);
    row.date = w.date;
    row.state = w.state;
    row.kind = w.kind;
  }
  std::stable_sort(sheet.water.begin(), sheet.water.end(), [](const WaterRow& a, const WaterRow& b) {
    // Rows without a depth go last and count as equal among themselves, which a valid sort order
    // requires.
    if (ff::IsMissing(a.depth) || ff::IsMissing(b.depth)) return !ff::IsMissing(a.depth) && ff::IsMissing(b.depth);
    return a.depth < b.depth;
  });

  double deepest = ff::IsMissing(log.totalLength) ? 0.0 : log.totalLength;
  for (const auto* column : {&sheet.layers, &sheet.colorTones, &sheet.densities, &sheet.consistencies, &sheet.notes}) {
    for (const Interval& i : *column) deepest = std::max(deepest, i.bottom);
  }
  for (const SampleRow& s : sheet.samples) deepest = std::max(deepest, s.bottom);
  for (const InSituRow& t : sheet.inSituTests) deepest = std::max(deepest, t.bottom);
  // A test row has just one depth; 0.45 m is added to it, so a test at 20.00 makes the sheet at
  // least 20.45 m deep.
  for (const TestRow& t : sheet.penetrationTests) deepest = std::max(deepest, t.depth + 0.45);
  for (const WaterRow& w : sheet.water) {
    if (!ff::IsMissing(w.depth)) deepest = std::max(deepest, w.depth);
  }
  sheet.maxDepth = deepest;
  return sheet;
}

std::string SurveyPeriod(const std::string& start, const std::string& end) {
  const std::string from = YmdText(start), to = YmdText(end);
  if (from.empty() && to.empty()) return {};
  return from + "～" + to;
}

Pattern PatternOfType(const std::string& type) {
  const auto has = [&type](const char* word) { return type.find(word) != std::string::npos; };
  if (type.empty()) return Pattern::None;
  // The first hit wins, so the order of these tests is part of the result: 砂岩 is Rock because 岩 is
  // tested before 砂, 砂礫 is Gravel, シルト質砂 is Sand and 火山灰質粘性土 is Volcanic. Moving a line changes
  // the pattern of such mixed names.
  if (has("表土")) return Pattern::Topsoil;
  if (has("盛土") || has("埋土")) return Pattern::Fill;
  if (has("有機") || has("腐植") || has("泥炭")) return Pattern::Organic;
  if (has("火山灰") || has("ローム")) return Pattern::Volcanic;
  if (has("岩")) return Pattern::Rock;
  if (has("礫")) return Pattern::Gravel;
  if (has("砂")) return Pattern::Sand;
  if (has("シルト")) return Pattern::Silt;
  if (has("粘")) return Pattern::Clay;
  return Pattern::None;
}

const char* PatternName(Pattern pattern) {
  switch (pattern) {
    case Pattern::None: return "";
    case Pattern::Topsoil: return "表土";
    case Pattern::Fill: return "盛土";
    case Pattern::Organic: return "有機質土";
    case Pattern::Volcanic: return "火山灰質土";
    case Pattern::Gravel: return "礫質土";
    case Pattern::Sand: return "砂質土";
    case Pattern::Silt: return "シルト";
    case Pattern::Clay: return "粘性土";
    case Pattern::Rock: return "岩";
  }
  return "";
}

int DefaultScale(double maxDepth, double metresPerPageAt100, int maxPages) {
  const double perPage = std::max(metresPerPageAt100, 0.5);
  for (const int scale : {100, 200}) {
    // With 25 m per page at 1:100 and 2 pages, 60 m does not fit into 50 m but fits into the 100 m
    // of 1:200. The 500 below is returned without a check.
    if (maxDepth <= perPage * scale / 100.0 * maxPages + kEps) return scale;
  }
  return 500;
}

std::vector<std::pair<double, double>> PageRanges(const Sheet& sheet, double metresPerPage, double rowHalf) {
  std::vector<std::pair<double, double>> pages;
  const double m = std::max(metresPerPage, 0.5);
  double top = 0;
  // Runs at least once, so a sheet of depth 0 still gets a page. It stops at kMaxLogPages even
  // when the depth is not yet covered.
  do {
    double bottom = top + m;
    // Move the break above every row it would cut; a moved break can cut the row above it in turn.
    for (bool moved = true; moved;) {
      moved = false;
      for (const TestRow& t : sheet.penetrationTests) {
        const double rowTop = t.depth - rowHalf, rowBottom = t.depth + rowHalf;
        if (!(rowTop < bottom - kEps && rowBottom > bottom + kEps)) continue;
        // Takes the row's top to the next 0.1 m above it: a test at 24.87 with rowHalf 0.5 moves a
        // break at 25 to 24.3. The added 1e-6 keeps a 24.3 stored slightly too low from falling to
        // 24.2.
        const double at = std::floor(rowTop * 10.0 + 1e-6) / 10.0;
        // A row that begins at or above the page's top is cut after all, since moving the break
        // there would leave a page without height. bottom can just shrink here, so the repeated
        // scan comes to an end.
        if (at > top + kEps && at < bottom - kEps) {
          bottom = at;
          moved = true;
        }
      }
    }
    pages.emplace_back(top, bottom);
    top = bottom;
  } while (top < sheet.maxDepth - kEps && pages.size() < kMaxLogPages);
  return pages;
}

// Places labels near their anchors without overlap, in three passes. The labels must come ordered
// from top to bottom, since each is compared with its neighbours. In an area from 0 to 10, two
// labels of height 3 both anchored at 8 to 10 start at 7; the down pass moves the second to 10,
// the up pass brings it back to 7 and the first to 4.
void StackLabels(std::vector<Label>& labels, double areaTop, double areaBottom) {
  const double area = std::max(0.0, areaBottom - areaTop);
  for (Label& l : labels) {
    const double h = std::min(l.height, area);
    const double room = l.anchorBottom - l.anchorTop;
    double top = l.anchorTop + (room - h) / 2;
    if (l.fromTop && h <= room) top = l.anchorTop;
    l.top = std::clamp(top, areaTop, areaBottom - h);
    l.shown = h;
  }
  // Down: no label starts above the end of the one before it.
  for (std::size_t i = 1; i < labels.size(); ++i) {
    labels[i].top = std::max(labels[i].top, labels[i - 1].top + labels[i - 1].shown);
  }
  // Up: none ends below the area or the start of the one after it.
  for (std::size_t i = labels.size(); i-- > 0;) {
    const double limit = i + 1 < labels.size() ? labels[i + 1].top : areaBottom;
    labels[i].top = std::min(labels[i].top, limit - labels[i].shown);
  }
  // Down again from the area's top; what passes the bottom is cut.
  double end = areaTop;
  for (Label& l : labels) {
    // Matters when the labels together are taller than the area: three of height 4 in an area from
    // 0 to 10 end at tops 0, 4 and 8, the last shown 2 high. A label with no room left gets a
    // shown height of 0.
    l.top = std::max(l.top, end);
    l.shown = std::max(0.0, std::min(l.shown, areaBottom - l.top));
    end = l.top + l.shown;
  }
}

}  // namespace logsheet
