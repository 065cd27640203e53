#include "gis/SectionDxf.h"

#include <cpl_conv.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <regex>
#include <vector>

#include "boring/Boring.h"
#include "ff/Text.h"
#include "gis/GdalSupport.h"
#include "gis/GeoPackage.h"
#include "section/Cross.h"
#include "section/SectionFrame.h"
#include "soil/SoilClass.h"
#include "soil/SoilSetting.h"

namespace gis {

void PrepareSectionBorings(const dvboring::CCross& cross, const CBoringFile& mainList, const CSoilSetting& soils,
                           dvboring::CCrossBoring& out) {
  out.ForSection(cross, mainList);
  for (CBoring* b : out.items) b->BuildDrawSoils(soils);
}

std::string DxfLayerName(const std::string& text) {
  std::string name = text;
  for (char& c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || std::string_view("<>/\\\":;?*|=`").find(c) != std::string_view::npos) c = '_';
  }
  return name.empty() ? "_" : name;
}

namespace {

constexpr const char* kTopsoil = "表土";
constexpr const char* kBlack = "#000000";
constexpr const char* kFont = "MS Gothic";

bool Valid(double v) { return !ff::IsMissing(v) && std::isfinite(v); }

/// GDAL's DXF header template with the version set to AutoCAD 2007 (strings in UTF-8), the Japanese code page and
/// metric units, in GDAL's memory file system; removed with the object.
class HeaderTemplate {
 public:
  HeaderTemplate() {
    const char* source = CPLFindFile("gdal", "header.dxf");
    if (!source) return;
    VSILFILE* in = VSIFOpenL(source, "rb");
    if (!in) return;
    std::string text;
    char buffer[65536];
    for (std::size_t n; (n = VSIFReadL(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
    VSIFCloseL(in);
    const auto set = [&](const char* variable, const char* value) {
      const std::regex pattern(std::string("(\\") + variable + "\\r?\\n *[0-9]+\\r?\\n)[^\\r\\n]*");
      text = std::regex_replace(text, pattern, std::string("$1") + value, std::regex_constants::format_first_only);
    };
    set("$ACADVER", "AC1021");
    set("$DWGCODEPAGE", "ANSI_932");
    set("$MEASUREMENT", "     1");
    set("$INSUNITS", "     6");
    static std::atomic<int> serial{0};
    path_ = "/vsimem/dvboring-dxf-header-" + std::to_string(++serial) + ".dxf";
    VSILFILE* out = VSIFOpenL(path_.c_str(), "wb");
    if (!out || VSIFWriteL(text.data(), 1, text.size(), out) != text.size()) path_.clear();
    if (out) VSIFCloseL(out);
  }
  ~HeaderTemplate() {
    if (!path_.empty()) VSIUnlink(path_.c_str());
  }
  HeaderTemplate(const HeaderTemplate&) = delete;
  HeaderTemplate& operator=(const HeaderTemplate&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

std::string DxfText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"') {
      out += "＂";
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size()) {
      const unsigned code = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3Fu);
      switch (code) {
        case 0xA0: out += ' '; break;
        case 0xA2: out += "￠"; break;
        case 0xA3: out += "￡"; break;
        case 0xA5: out += "￥"; break;
        case 0xA6: out += "￤"; break;
        case 0xAC: out += "￢"; break;
        case 0xAF: out += "￣"; break;
        case 0xB0: out += "゜"; break;
        case 0xB1: out += "＋－"; break;
        case 0xB5: out += "μ"; break;
        case 0xD7: out += "✕"; break;
        case 0xF7: out += "／"; break;
        default: out += '?'; break;
      }
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

namespace {

struct Pt {
  double x, y;
};

/// Entities of the one OGR layer the DXF driver writes; the DXF layer is the feature's "Layer" field.
class Entities {
 public:
  explicit Entities(OGRLayer* layer)
      : layer_(layer), feature_(layer->GetLayerDefn()), layerField_(feature_.GetFieldIndex("Layer")) {}

  void Polyline(const std::string& dxfLayer, const std::vector<Pt>& points, const std::string& color,
                bool closed = false) {
    if (points.size() < 2) return;
    OGRLineString* line = closed ? new OGRLinearRing() : new OGRLineString();
    for (const Pt& p : points) line->addPoint(p.x, p.y);
    if (closed) line->closeRings();
    Write(dxfLayer, "PEN(c:" + color + ")", line);
  }
  /// A solid hatch with its outline as a closed polyline.
  void HatchedBox(const std::string& dxfLayer, double x0, double y0, double x1, double y1, const std::string& fill) {
    auto* ring = new OGRLinearRing();
    ring->addPoint(x0, y0);
    ring->addPoint(x1, y0);
    ring->addPoint(x1, y1);
    ring->addPoint(x0, y1);
    ring->closeRings();
    auto* polygon = new OGRPolygon();
    polygon->addRingDirectly(ring);
    Write(dxfLayer, "BRUSH(fc:" + fill + ")", polygon);
    Polyline(dxfLayer, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, kBlack, true);
  }
  /// anchor: OGR's label anchor (1 bottom left .. 9 top right, 4 left middle, 6 right middle).
  void Text(const std::string& dxfLayer, double x, double y, const std::string& text, double height,
            const std::string& color, int anchor) {
    const std::string safe = DxfText(text);
    Write(dxfLayer,
          ff::Format("LABEL(f:\"%s\",t:\"%s\",s:%.6gg,c:%s,p:%d)", kFont, safe.c_str(), height, color.c_str(),
                     anchor),
          new OGRPoint(x, y));
  }
  bool ok() const { return ok_; }

 private:
  void Write(const std::string& dxfLayer, const std::string& style, OGRGeometry* geometry) {
    feature_.SetFID(OGRNullFID);
    feature_.SetField(layerField_, DxfLayerName(dxfLayer).c_str());
    feature_.SetStyleString(style.c_str());
    feature_.SetGeometryDirectly(geometry);
    if (layer_->CreateFeature(&feature_) != OGRERR_NONE) ok_ = false;
  }

  OGRLayer* layer_;
  OGRFeature feature_;
  int layerField_;
  bool ok_ = true;
};

/// A tick label: whole metres, never "-0".
std::string Label(double v) { return ff::Format("%.0f", std::fabs(v) < 0.5 ? 0.0 : v); }

std::string NText(double n) { return n < 50.0 - ff::kEps ? ff::Format("%.0f", n) : ff::Format(">%.0f", n); }

void Draw(Entities& out, const dvboring::CCross& cross, const dvboring::CCrossBoring& borings,
          const dvboring::CBorderMng& borders, const CSoilSetting& soils, double k) {
  const SectionExtent e = dvboring::SectionExtentOf(borings);
  const dvboring::SectionWorld world = dvboring::FittedWorldOf(e);
  const auto Y = [k](double elevation) { return elevation * k; };
  const double h = (e.dMax - e.dMin) / 120.0;  // text height
  const std::string axes = "軸";

  // Title and the scale it is drawn in.
  out.Text("表題", e.dMin, Y(e.eMax) + 4.2 * h, "断面図：" + cross.name, 2.0 * h, kBlack, 1);
  out.Text("表題", e.dMin, Y(e.eMax) + 2.2 * h,
           ff::Format("鉛直倍率 %g 倍（X：距離 m、Y：標高 m の %g 倍）", k, k), h, kBlack, 1);

  // Frame, grid at the labelled ticks, ticks and labels.
  out.Polyline(axes, {{e.dMin, Y(e.eMin)}, {e.dMax, Y(e.eMin)}, {e.dMax, Y(e.eMax)}, {e.dMin, Y(e.eMax)}}, kBlack,
               true);
  const double dMajor = dvboring::NiceStep(e.dMax - e.dMin, 8), eMajor = dvboring::NiceStep(e.eMax - e.eMin, 6);
  const double dMinor = dvboring::MinorStep(dMajor), eMinor = dvboring::MinorStep(eMajor);
  for (double d = std::ceil(e.dMin / dMinor - ff::kEps) * dMinor; d <= e.dMax + ff::kEps; d += dMinor) {
    const bool major = dvboring::MultipleOf(d, dMajor);
    const double tick = major ? 0.8 * h : 0.4 * h;
    out.Polyline(axes, {{d, Y(e.eMin)}, {d, Y(e.eMin) - tick}}, kBlack);
    if (!major) continue;
    out.Polyline("グリッド", {{d, Y(e.eMin)}, {d, Y(e.eMax)}}, "#c8c8c8");
    out.Text(axes, d, Y(e.eMin) - tick - 0.3 * h, Label(d), h, kBlack, 8);
  }
  for (double v = std::ceil(e.eMin / eMinor - ff::kEps) * eMinor; v <= e.eMax + ff::kEps; v += eMinor) {
    const bool major = dvboring::MultipleOf(v, eMajor);
    const double tick = major ? 0.8 * h : 0.4 * h;
    out.Polyline(axes, {{e.dMin, Y(v)}, {e.dMin - tick, Y(v)}}, kBlack);
    if (!major) continue;
    out.Polyline("グリッド", {{e.dMin, Y(v)}, {e.dMax, Y(v)}}, "#c8c8c8");
    out.Text(axes, e.dMin - tick - 0.3 * h, Y(v), Label(v), h, kBlack, 6);
  }
  out.Text(axes, e.dMax, Y(e.eMin) - 3.2 * h, "距離(m)", h, kBlack, 9);
  out.Text(axes, e.dMin, Y(e.eMax) + 0.5 * h, "標高(m)", h, kBlack, 3);

  // Columns: an interval per soil colour on its soil type's layer, the outline, the name and the N values.
  const double w = (world.right - world.left) / 120.0;
  for (const CBoring* b : borings.items) {
    if (!Valid(b->sectionDistance)) continue;
    const double x = b->sectionDistance;
    const double top = Valid(b->collarElevation) ? b->collarElevation : e.eMin - 0.04 * (e.eMax - e.eMin);
    double previous = 0, layerTop = 0;
    for (const tagDRAWSOIL& s : b->drawSoils) {
      if (!Valid(s.depth)) continue;
      const SoilClass found = ClassifySoil(soils, s.soilName, s.soilSymbol);
      const std::string& type = found.type;
      // A type estimated from the symbol or the name has a layer of its own, told apart from the table's.
      const std::string layer = found.IsEstimated()       ? type + "_" + kEstimatedMark
                                : !type.empty()           ? type
                                : !s.soilName.empty()     ? s.soilName
                                                          : "土質不明";
      out.HatchedBox(layer, x - w, Y(top - s.depth), x + w, Y(top - previous),
                     ColorText(s.nRangeIndex >= 0 ? soils.ColorOf(s.soilName, s.soilSymbol, s.nRangeIndex) : 0xFFFFFFu));
      if (s.isLayerBottom) {
        if (type == kTopsoil) {
          out.Polyline(layer, {{x - w, Y(top - layerTop)}, {x + w, Y(top - s.depth)}}, kBlack);
          out.Polyline(layer, {{x + w, Y(top - layerTop)}, {x - w, Y(top - s.depth)}}, kBlack);
        }
        layerTop = s.depth;
      }
      previous = s.depth;
    }
    const double length = Valid(b->totalLength) ? b->totalLength : previous;
    out.Polyline("ボーリング", {{x - w, Y(top)}, {x + w, Y(top)}, {x + w, Y(top - length)}, {x - w, Y(top - length)}},
                 kBlack, true);
    out.Text("ボーリング", x, Y(top) + 0.5 * h, b->name, h, kBlack, 2);
    for (const tagBORING& t : b->nValues) {
      if (!Valid(t.depth) || !Valid(t.nValue)) continue;
      out.Text("N値", x + w + 0.3 * h, Y(top - t.depth), NText(t.nValue), 0.8 * h, "#0000ff", 4);
    }
  }

  // Boundary lines, one layer per border.
  for (const auto& line : cross.lines.lines) {
    const dvboring::CBorder* border = borders.FindById(line.borderId);
    if (!border) continue;
    std::vector<Pt> points;
    for (const auto& p : line.points) {
      if (Valid(p.distance) && Valid(p.elevation)) points.push_back({p.distance, Y(p.elevation)});
    }
    out.Polyline("境界線_" + border->name, points, ColorText(border->color));
  }
}

}  // namespace

bool WriteSectionDxf(const std::filesystem::path& path, const dvboring::CCross& cross,
                     const dvboring::CCrossBoring& borings, const dvboring::CBorderMng& borders,
                     const CSoilSetting& soils, const SectionDxfOptions& options, std::string& error) {
  error.clear();
  detail::EnsureGdal();
  const double k = options.exaggeration > 0 ? options.exaggeration
                                            : dvboring::PictureExaggeration(dvboring::SectionExtentOf(borings));
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("DXF");
  const HeaderTemplate header;
  if (!driver || header.path().empty()) {
    error = "DXF を書き込めません（GDAL の DXF ドライバーまたはそのヘッダーのひな形が見つかりません）。";
    return false;
  }
  detail::TempBeside temp(path);
  if (temp.path().empty()) {
    error = "ファイルを作成できません。\nファイル名=" + path.string();
    return false;
  }
  detail::GdalErrors gdalErrors;
  bool ok = false;
  {
    CPLStringList dsOptions;
    dsOptions.SetNameValue("HEADER", header.path().c_str());
    GDALDatasetUniquePtr ds(driver->Create(temp.path().c_str(), 0, 0, 0, GDT_Unknown, dsOptions.List()));
    OGRLayer* layer = ds ? ds->CreateLayer("entities", nullptr, wkbUnknown, nullptr) : nullptr;
    if (layer) {
      Entities entities(layer);
      Draw(entities, cross, borings, borders, soils, k);
      ok = entities.ok();
    }
    ds.reset();  // the driver puts header, entities and trailer together now
  }
  ok = ok && !gdalErrors.Any() && temp.Commit();
  if (!ok) {
    error = "DXF の書き込みに失敗しました。\nファイル名=" + path.string();
    if (gdalErrors.Any()) error += "\n" + gdalErrors.Text();
  }
  return ok;
}

}  // namespace gis
