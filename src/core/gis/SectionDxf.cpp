/*
 * Turns one boring section into the bytes of a DXF drawing and writes them to disk.
 * WriteSectionDxf settles the vertical exaggeration first, then the print scale that depends on
 * it, and hands both to a SectionDrawing, which adds the parts one after another to a single
 * drawing. Distances stay in metres and elevations are multiplied by the exaggeration, while
 * texts, ticks and symbols are sized in paper millimetres. The steps for columns, ground, water
 * and boundaries record what they drew, and the legend is built from those records, so it has to
 * come after them.
 */
#include "gis/SectionDxf.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "boring/Boring.h"
#include "boring/BoringLogSheet.h"
#include "ff/File.h"
#include "ff/Text.h"
#include "gis/DxfDrawing.h"
#include "section/Cross.h"
#include "section/Crossings.h"
#include "section/SectionFrame.h"
#include "soil/SoilClass.h"
#include "soil/SoilSetting.h"

namespace gis {

// ForSection has to run first: it fills out.items, whose borings then get the drawSoils intervals
// that Columns draws.
void PrepareSectionBorings(const dvboring::CCross& cross, const CBoringFile& mainList, const CSoilSetting& soils,
                           dvboring::CCrossBoring& out) {
  out.ForSection(cross, mainList);
  for (CBoring* b : out.items) b->BuildDrawSoils(soils);
}

std::string DxfLayerName(const std::string& text) {
  std::string name = text;
  for (char& c : name) {
    // Read as unsigned because the bytes of Japanese text in UTF-8 are 0x80 and above; as negative
    // signed values they would pass for control characters and be replaced.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || std::string_view("<>/\\\":;?*|=`").find(c) != std::string_view::npos) c = '_';
  }
  return name.empty() ? "_" : name;
}

namespace {

constexpr const char* kTopsoil = "表土";
constexpr std::uint32_t kBlack = 0x000000;

bool Valid(double v) { return !ff::IsMissing(v) && std::isfinite(v); }

// Swaps red and blue and leaves green in place: 0x00C08040 becomes 0x4080C0.
std::uint32_t Rgb(std::uint32_t colorRef) {  // 0x00BBGGRR to 0xRRGGBB
  return ((colorRef & 0xFFu) << 16) | (colorRef & 0xFF00u) | ((colorRef >> 16) & 0xFFu);
}

/// A tick label: whole metres, never "-0".
std::string Label(double v) { return ff::Format("%.0f", std::fabs(v) < 0.5 ? 0.0 : v); }

// Values from 50 up, less a small tolerance, get a ">" in front: 12 gives "12", 50 gives ">50".
std::string NText(double n) { return n < 50.0 - ff::kEps ? ff::Format("%.0f", n) : ff::Format(">%.0f", n); }

}  // namespace

// Example: 400 m by 30 m at exaggeration 5 is 400 mm wide at 1:1000, too wide; at 1:2000 it is 200
// by 75 mm, so 2000 is returned.
int SectionPrintScale(double length, double height, double exaggeration) {
  // A3 landscape inside its margins, with room for the legend beside the frame and the title block below it.
  constexpr double kWidthMm = 300, kHeightMm = 200;
  // Must stay in ascending order, as the first scale that fits is returned.
  static const int scales[] = {50, 100, 200, 250, 500, 1000, 2000, 2500, 5000, 10000, 20000, 25000, 50000, 100000};
  for (int s : scales) {
    if (length * 1000.0 / s <= kWidthMm && height * exaggeration * 1000.0 / s <= kHeightMm) return s;
  }
  return scales[std::size(scales) - 1];
}

dxf::Pattern SoilPattern(const std::string& type, double mm) {
  using dxf::LineFamily;
  using logsheet::Pattern;
  // The log sheet's pattern of the type, in lines a DXF hatch can hold.
  switch (logsheet::PatternOfType(type)) {
    case Pattern::Topsoil:
      return {"DV_TOPSOIL", {LineFamily(135, 2.0 * mm, 0, {1.2 * mm, -0.8 * mm})}};
    case Pattern::Fill:
      return {"DV_FILL", {LineFamily(45, 2.5 * mm), LineFamily(135, 2.5 * mm)}};
    case Pattern::Organic:
      return {"DV_ORGANIC", {LineFamily(0, 2.0 * mm), LineFamily(90, 1.5 * mm, 0, {0.6 * mm, -1.4 * mm})}};
    case Pattern::Volcanic:
      return {"DV_VOLCANIC", {LineFamily(0, 1.6 * mm, 0.8 * mm, {0.0, -1.6 * mm}), LineFamily(45, 3.2 * mm)}};
    case Pattern::Rock:
      return {"DV_ROCK", {LineFamily(45, 2.0 * mm)}};
    case Pattern::Gravel:
      // Small crosses: a short dash and its perpendicular through its middle.
      return {"DV_GRAVEL",
              {LineFamily(0, 3.0 * mm, 1.5 * mm, {0.8 * mm, -2.2 * mm}),
               LineFamily(90, 3.0 * mm, 1.5 * mm, {0.8 * mm, -2.2 * mm}, {0.4 * mm, -0.4 * mm})}};
    case Pattern::Sand:
      return {"DV_SAND", {LineFamily(0, 1.2 * mm, 0.6 * mm, {0.0, -1.2 * mm})}};
    case Pattern::Silt:
      return {"DV_SILT", {LineFamily(0, 1.5 * mm, 0.75 * mm, {1.5 * mm, -0.8 * mm})}};
    case Pattern::Clay:
      return {"DV_CLAY", {LineFamily(0, 1.5 * mm)}};
    case Pattern::None:
      break;
  }
  // The empty line list tells Columns and Legend to leave out the pattern hatch and keep the solid
  // fill.
  return {};
}

namespace {

struct Sheet {
  double k = 1;   ///< vertical exaggeration
  double mm = 1;  ///< drawing units (metres) per paper millimetre at the print scale
};

// Builds the drawing of one section. It keeps references to its inputs, which must outlive it.
// Draw is for one call per object: a second would add the ground and water rows to the legend
// again.
class SectionDrawing {
 public:
  SectionDrawing(const dvboring::CCross& cross, const dvboring::CCrossBoring& borings,
                 const dvboring::CBorderMng& borders, const CSoilSetting& soils, const SectionDxfOptions& options,
                 const Sheet& sheet, int scale)
      : cross_(cross), borings_(borings), borders_(borders), soils_(soils), options_(options), sheet_(sheet),
        scale_(scale), e_(dvboring::SectionExtentOf(borings)) {
    frame_ = d_.Layer("軸", kBlack);
    grid_ = d_.Layer("グリッド", 0xC8C8C8);
    title_ = d_.Layer("表題", kBlack);
    boring_ = d_.Layer("ボーリング", kBlack);
    n_ = d_.Layer("N値", 0x0000FF);
    pattern_ = d_.Layer("土質模様", kBlack);
    legend_ = d_.Layer("凡例", kBlack);
    // Line types are scaled by the same factor as the texts, so dashes keep their size on paper at
    // any print scale.
    d_.SetLinetypeScale(sheet.mm);
  }

  dxf::Drawing& Draw() {
    Frame();
    Columns();
    GroundAndWater();
    Lines();
    Crossings();
    Legend();
    TitleBlock();
    return d_;
  }

 private:
  // Paper offsets are added to the result, not inside the argument, or the exaggeration would
  // stretch them too.
  double Y(double elevation) const { return elevation * sheet_.k; }
  double Mm(double paper) const { return paper * sheet_.mm; }

  void Frame() {
    d_.Polyline(frame_, {{e_.dMin, Y(e_.eMin)}, {e_.dMax, Y(e_.eMin)}, {e_.dMax, Y(e_.eMax)}, {e_.dMin, Y(e_.eMax)}},
                true);
    // Labelled steps at least 20 mm (distance) and 10 mm (elevation) apart on paper.
    const double dMajor = std::max(dvboring::NiceStep(e_.dMax - e_.dMin, 8), dvboring::NiceStep(Mm(20), 1));
    // Mm(10) is a length on the exaggerated axis; dividing by k turns it into metres of elevation.
    // At 1:500 and k = 2, 10 mm is 5 units or 2.5 m.
    const double eMajor =
        std::max(dvboring::NiceStep(e_.eMax - e_.eMin, 6), dvboring::NiceStep(Mm(10) / sheet_.k, 1));
    const double dMinor = dvboring::MinorStep(dMajor), eMinor = dvboring::MinorStep(eMajor);
    for (const double d : dvboring::TickValues(e_.dMin, e_.dMax, dMinor, ff::kEps, ff::kEps)) {
      const bool major = dvboring::MultipleOf(d, dMajor);
      const double tick = major ? Mm(2) : Mm(1);
      d_.Polyline(frame_, {{d, Y(e_.eMin)}, {d, Y(e_.eMin) - tick}});
      if (!major) continue;
      d_.Polyline(grid_, {{d, Y(e_.eMin)}, {d, Y(e_.eMax)}});
      d_.Text(frame_, {d, Y(e_.eMin) - tick - Mm(1)}, Label(d), Mm(2.5), dxf::HAlign::Center, dxf::VAlign::Top);
    }
    for (const double v : dvboring::TickValues(e_.eMin, e_.eMax, eMinor, ff::kEps, ff::kEps)) {
      const bool major = dvboring::MultipleOf(v, eMajor);
      const double tick = major ? Mm(2) : Mm(1);
      d_.Polyline(frame_, {{e_.dMin, Y(v)}, {e_.dMin - tick, Y(v)}});
      if (!major) continue;
      d_.Polyline(grid_, {{e_.dMin, Y(v)}, {e_.dMax, Y(v)}});
      d_.Text(frame_, {e_.dMin - tick - Mm(1), Y(v)}, Label(v), Mm(2.5), dxf::HAlign::Right, dxf::VAlign::Middle);
    }
    // Nine millimetres down clears the labels, which start 3 mm below the frame and are 2.5 mm
    // high.
    d_.Text(frame_, {e_.dMax, Y(e_.eMin) - Mm(9)}, "距離(m)", Mm(2.5), dxf::HAlign::Right, dxf::VAlign::Top);
    d_.Text(frame_, {e_.dMin, Y(e_.eMax) + Mm(2)}, "標高(m)", Mm(2.5), dxf::HAlign::Center, dxf::VAlign::Bottom);
  }

  /// The layer of a soil type in one of its colours: the type's name for its first colour, "type (2)" ... after.
  /// (name: the layer's name, "砂質土" or "砂質土_推定"; type: the soil type its pattern follows.)
  std::string SoilLayer(const std::string& name, const std::string& type, std::uint32_t rgb) {
    // The separator keeps a name that ends in digits from running into the colour number and
    // matching another pair.
    const std::string key = name + '\x1f' + std::to_string(rgb);
    if (const auto it = soilLayers_.find(key); it != soilLayers_.end()) return it->second;
    // Counts the colours met under this layer name: the first keeps the plain name, the next ones
    // become "砂質土 (2)", "砂質土 (3)".
    const int n = ++coloursOfType_[name];
    const std::string layer = d_.Layer(n == 1 ? name : name + " (" + std::to_string(n) + ")", rgb);
    soilLayers_[key] = layer;
    // Reached once per name and colour, so each soil layer has one legend row, in order of first
    // appearance.
    legendSoils_.push_back({type, layer});
    return layer;
  }

  void Columns() {
    const double w = Mm(2.5);
    for (const CBoring* b : borings_.items) {
      if (!Valid(b->sectionDistance)) continue;
      const double x = b->sectionDistance;
      // Without a collar elevation the column hangs below the frame, starting 4 % of the section's
      // height under its bottom: at -2 m for a frame from 0 to 50 m.
      const double top = Valid(b->collarElevation) ? b->collarElevation : e_.eMin - 0.04 * (e_.eMax - e_.eMin);
      // previous is the bottom of the last interval drawn, layerTop the top of the current soil
      // layer, which can span several intervals.
      double previous = 0, layerTop = 0;
      for (const tagDRAWSOIL& s : b->drawSoils) {
        // Skipping leaves previous as it is, so the next valid interval reaches up over the gap.
        if (!Valid(s.depth)) continue;
        // found.type stays unmarked throughout, because SoilPattern and the topsoil test need the
        // bare type; the marked or substituted name below serves for the layer alone.
        const SoilClass found = ClassifySoil(soils_, s.soilName, s.soilSymbol);
        // A type estimated from the symbol or the name has layers of its own, told apart from the table's.
        const std::string type = found.IsEstimated() ? found.type + "_" + kEstimatedMark
                                 : !found.type.empty() ? found.type
                                 : !s.soilName.empty() ? s.soilName
                                                       : "土質不明";
        const std::uint32_t rgb =
            Rgb(s.nRangeIndex >= 0 ? soils_.ColorOf(s.soilName, s.soilSymbol, s.nRangeIndex) : 0xFFFFFFu);
        // Depths are subtracted before the exaggeration: with top 12, k = 2 and an interval from 3
        // to 5.5 m, the box runs from Y 18 down to 13.
        const std::vector<dxf::Pt> box{{x - w, Y(top - s.depth)}, {x + w, Y(top - s.depth)},
                                       {x + w, Y(top - previous)}, {x - w, Y(top - previous)}};
        d_.Hatch(SoilLayer(type, found.type, rgb), box, {"SOLID", {}});
        if (const dxf::Pattern p = SoilPattern(found.type, sheet_.mm); !p.lines.empty()) d_.Hatch(pattern_, box, p);
        d_.Polyline(boring_, box, true);
        // The topsoil cross spans the whole layer, so it waits for the last interval: with 0 to
        // 0.3 and 0.3 to 0.8, the second closing the layer, one cross runs from 0 to 0.8.
        if (s.isLayerBottom) {
          if (found.type == kTopsoil) {
            d_.Polyline(boring_, {{x - w, Y(top - layerTop)}, {x + w, Y(top - s.depth)}});
            d_.Polyline(boring_, {{x + w, Y(top - layerTop)}, {x - w, Y(top - s.depth)}});
          }
          // Moves on for every soil type, or a topsoil cross further down would start too high.
          layerTop = s.depth;
        }
        previous = s.depth;
      }
      // The outline follows the boring's total length where it is valid and may reach below the
      // last interval; otherwise it ends there.
      const double length = Valid(b->totalLength) ? b->totalLength : previous;
      d_.Polyline(boring_, {{x - w, Y(top)}, {x + w, Y(top)}, {x + w, Y(top - length)}, {x - w, Y(top - length)}},
                  true);
      d_.Text(boring_, {x, Y(top) + Mm(1.5)}, b->name, Mm(2.5), dxf::HAlign::Center, dxf::VAlign::Bottom);
      for (const tagBORING& t : b->nValues) {
        if (!Valid(t.depth) || !Valid(t.nValue)) continue;
        d_.Text(n_, {x + w + Mm(0.8), Y(top - t.depth)}, NText(t.nValue), Mm(2.0), dxf::HAlign::Left,
                dxf::VAlign::Middle);
      }
    }
  }

  void Lines() {
    for (const auto& line : cross_.lines.lines) {
      const dvboring::CBorder* border = borders_.FindById(line.borderId);
      if (!border) continue;
      std::vector<dxf::Pt> points;
      for (const auto& p : line.points) {
        // Dropped points leave no gap in the line: their neighbours are joined straight.
        if (Valid(p.distance) && Valid(p.elevation)) points.push_back({p.distance, Y(p.elevation)});
      }
      if (points.size() < 2) continue;
      // An inferred boundary is drawn dashed: its layer's line type.
      const std::string layer = d_.Layer("境界線_" + border->name, Rgb(border->color),
                                         border->style == dvboring::BorderStyle::Inferred ? "DASHED" : "Continuous");
      // Several lines can share a border, which still gets one legend row.
      if (std::none_of(legendBorders_.begin(), legendBorders_.end(),
                       [&](const auto& l) { return l.second == layer; })) {
        legendBorders_.emplace_back(border->name, layer);
      }
      d_.Polyline(layer, points);
      // The line's name at both of its ends, outside the line.
      d_.Text(layer, {points.front().x - Mm(1), points.front().y}, border->name, Mm(2.0), dxf::HAlign::Right,
              dxf::VAlign::Middle);
      // The first point is taken as the left end and the last as the right; the points are not
      // sorted here.
      d_.Text(layer, {points.back().x + Mm(1), points.back().y}, border->name, Mm(2.0), dxf::HAlign::Left,
              dxf::VAlign::Middle);
    }
  }

  void GroundAndWater() {
    std::vector<std::pair<double, double>> ground = options_.ground, water;
    for (const CBoring* b : borings_.items) {
      if (!Valid(b->sectionDistance) || !Valid(b->collarElevation)) continue;
      // Tests the option and not ground, which is no longer empty after the first boring;
      // otherwise the surface would stop at one collar.
      if (options_.ground.empty()) ground.emplace_back(b->sectionDistance, b->collarElevation);
      // The depth counts down from the collar: collar 12 m and depth 3.5 m give a level of 8.5 m.
      const double depth = dvboring::WaterDepthOf(*b, options_.water);
      if (Valid(depth)) water.emplace_back(b->sectionDistance, b->collarElevation - depth);
    }
    const auto byDistance = [](auto& points) {
      // The polyline joins points in sequence, so unsorted borings would make it run back and
      // forth.
      std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    };
    byDistance(ground);
    byDistance(water);
    const auto polyline = [&](const std::vector<std::pair<double, double>>& points) {
      std::vector<dxf::Pt> out;
      for (const auto& [d, e] : points) out.push_back({d, Y(e)});
      return out;
    };
    if (ground.size() >= 2) {
      const std::string layer = d_.Layer("地表面", 0x784818);
      d_.Polyline(layer, polyline(ground));
      legendLines_.emplace_back("地表面", layer);
    }
    if (!water.empty()) {
      const std::string layer = d_.Layer("地下水位", 0x006EE6, "DASHED");
      // A single reading still gets its mark and legend row, just no line.
      if (water.size() >= 2) d_.Polyline(layer, polyline(water));
      for (const auto& [d, e] : water) {  // ▽ with its tip on the level
        d_.Polyline(layer, {{d, Y(e)}, {d - Mm(1.5), Y(e) + Mm(2.5)}, {d + Mm(1.5), Y(e) + Mm(2.5)}}, true);
      }
      legendLines_.emplace_back("地下水位", layer);
    }
  }

  void Crossings() {
    if (options_.crossings.empty()) return;
    const std::string layer = d_.Layer("交差断面", 0x808080, "DASHED");
    for (const SectionDxfCrossing& c : options_.crossings) {
      // The tolerance keeps crossings that lie on the frame's edge in spite of rounding.
      if (!Valid(c.distance) || c.distance < e_.dMin - ff::kEps || c.distance > e_.dMax + ff::kEps) continue;
      d_.Polyline(layer, {{c.distance, Y(e_.eMin)}, {c.distance, Y(e_.eMax)}});
      // Six millimetres up clears the elevation axis title, which ends about 4.5 mm above the
      // frame.
      d_.Text(layer, {c.distance, Y(e_.eMax) + Mm(6)}, c.name, Mm(2.5), dxf::HAlign::Center, dxf::VAlign::Bottom);
    }
  }

  void Legend() {
    const double x = e_.dMax + Mm(12);
    // y is the top of the next row; each row takes 6 mm, of which the sample box fills 4.
    double y = Y(e_.eMax);
    d_.Text(legend_, {x, y}, "凡例", Mm(3.5), dxf::HAlign::Left, dxf::VAlign::Top);
    y -= Mm(7);
    for (const LegendSoil& s : legendSoils_) {
      const std::vector<dxf::Pt> box{{x, y - Mm(4)}, {x + Mm(8), y - Mm(4)}, {x + Mm(8), y}, {x, y}};
      d_.Hatch(s.layer, box, {"SOLID", {}});
      if (const dxf::Pattern p = SoilPattern(s.type, sheet_.mm); !p.lines.empty()) d_.Hatch(pattern_, box, p);
      d_.Polyline(legend_, box, true);
      // Shows the layer name, not the type, so second colours and estimated types can be told
      // apart.
      d_.Text(legend_, {x + Mm(10), y - Mm(2)}, s.layer, Mm(2.5), dxf::HAlign::Left, dxf::VAlign::Middle);
      y -= Mm(6);
    }
    std::vector<std::pair<std::string, std::string>> lines = legendBorders_;
    lines.insert(lines.end(), legendLines_.begin(), legendLines_.end());
    for (const auto& [name, layer] : lines) {
      d_.Polyline(layer, {{x, y - Mm(2)}, {x + Mm(8), y - Mm(2)}});
      d_.Text(legend_, {x + Mm(10), y - Mm(2)}, name, Mm(2.5), dxf::HAlign::Left, dxf::VAlign::Middle);
      y -= Mm(6);
    }
  }

  void TitleBlock() {
    // Three rows under the frame's right end: the drawing's name, its scales, its exaggeration.
    const double right = e_.dMax + Mm(60), top = Y(e_.eMin) - Mm(16), left = right - Mm(130);
    // The block reaches from 70 mm left of the frame's right end to 60 mm right of it, with rows
    // 10, 8 and 8 mm high.
    const double rows[4] = {top, top - Mm(10), top - Mm(18), top - Mm(26)};
    d_.Polyline(title_, {{left, rows[3]}, {right, rows[3]}, {right, rows[0]}, {left, rows[0]}}, true);
    d_.Polyline(title_, {{left, rows[1]}, {right, rows[1]}});
    d_.Polyline(title_, {{left, rows[2]}, {right, rows[2]}});
    d_.Text(title_, {left + Mm(3), rows[0] - Mm(5)}, "断面図：" + cross_.name, Mm(5), dxf::HAlign::Left,
            dxf::VAlign::Middle);
    // The vertical scale is the horizontal one divided by the exaggeration: 1:1000 at 5 gives
    // 1:200.
    d_.Text(title_, {left + Mm(3), rows[1] - Mm(4)},
            "縮尺 水平 1:" + std::to_string(scale_) + "　鉛直 1:" + ff::Format("%.4g", scale_ / sheet_.k) +
                "（1 mm = " + ff::Format("%g", sheet_.mm) + " 図面単位で印刷）",
            Mm(2.5), dxf::HAlign::Left, dxf::VAlign::Middle);
    d_.Text(title_, {left + Mm(3), rows[2] - Mm(4)},
            ff::Format("鉛直倍率 %g 倍（X：距離 m、Y：標高 m の %g 倍）", sheet_.k, sheet_.k), Mm(2.5),
            dxf::HAlign::Left, dxf::VAlign::Middle);
  }

  struct LegendSoil {
    std::string type, layer;
  };

  const dvboring::CCross& cross_;
  const dvboring::CCrossBoring& borings_;
  const dvboring::CBorderMng& borders_;
  const CSoilSetting& soils_;
  const SectionDxfOptions& options_;
  Sheet sheet_;
  int scale_;
  SectionExtent e_;
  dxf::Drawing d_;
  std::string frame_, grid_, title_, boring_, n_, pattern_, legend_;
  std::map<std::string, std::string> soilLayers_;
  // Counted by layer name, so an estimated type numbers its colours apart from the table's.
  std::map<std::string, int> coloursOfType_;
  std::vector<LegendSoil> legendSoils_;
  std::vector<std::pair<std::string, std::string>> legendBorders_;
  std::vector<std::pair<std::string, std::string>> legendLines_;  ///< the ground surface and the groundwater line
};

}  // namespace

// This section can be either side of a crossing, so both are tested and the matching side gives
// the distance. If 0 and 2 cross at 35 m along 0 and 80 m along 2, section 2 gets a mark at 80
// named after section 0.
std::vector<SectionDxfCrossing> CrossingsOf(const dvboring::CCrossAry& crosses, std::size_t section,
                                            const CBoringFile& mainList) {
  std::vector<SectionDxfCrossing> marks;
  for (const auto& c : dvboring::FindCrossings(dvboring::PlansOf(crosses, mainList))) {
    const auto a = static_cast<std::size_t>(c.sectionA), b = static_cast<std::size_t>(c.sectionB);
    if (a == section && b < crosses.crosses.size()) marks.push_back({c.distanceA, crosses.crosses[b].name});
    if (b == section && a < crosses.crosses.size()) marks.push_back({c.distanceB, crosses.crosses[a].name});
  }
  return marks;
}

bool WriteSectionDxf(const std::filesystem::path& path, const dvboring::CCross& cross,
                     const dvboring::CCrossBoring& borings, const dvboring::CBorderMng& borders,
                     const CSoilSetting& soils, const SectionDxfOptions& options, std::string& error) {
  error.clear();
  const SectionExtent e = dvboring::SectionExtentOf(borings);
  Sheet sheet;
  sheet.k = options.exaggeration > 0 ? options.exaggeration : dvboring::PictureExaggeration(e);
  // Y and the vertical scale in the title need a finite, positive factor; this must be settled
  // before the print scale is chosen from it.
  if (!Valid(sheet.k) || sheet.k <= 0) sheet.k = 1;
  const int scale = options.scale > 0 ? options.scale : SectionPrintScale(e.dMax - e.dMin, e.eMax - e.eMin, sheet.k);
  sheet.mm = scale / 1000.0;
  SectionDrawing drawing(cross, borings, borders, soils, options, sheet, scale);
  const std::string bytes = drawing.Draw().Bytes();
  if (!ff::WriteFileAtomic(path, bytes)) {
    error = "DXF の書き込みに失敗しました。\nファイル名=" + path.string();
    return false;
  }
  return true;
}

}  // namespace gis
