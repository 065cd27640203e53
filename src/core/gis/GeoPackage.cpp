/*
 * Turns a project's borings, sections, boundary lines, boundary surfaces and area into rows in
 * plane rectangular coordinates and writes them as the layers of one GeoPackage. There are two
 * ways through: CollectGpkgContent gathers everything in memory for WriteGeoPackage, while
 * WriteSiteGeoPackage reads the borings in parallel batches and writes one batch while the next is
 * being read. Both choose borings with PicksOf, fill rows with AddBoring and AddSiteShapes, and
 * write through WriteThrough, which runs a Writer inside one transaction on a temporary file. In
 * the Writer, Begin comes first, then any number of Borings calls, then Site, because the styles
 * Site writes use the soil colours met in the borings. A cancel or failure leaves the target as it
 * was.
 */
#include "gis/GeoPackage.h"

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <atomic>
#include <functional>
#include <future>
#include <thread>

#include "boring/BoringFile.h"
#include "boring/BoringLog.h"
#include "boring/BoringReader.h"
#include "ff/Text.h"
#include "geo/Coodinate.h"
#include "gis/GdalSupport.h"
#include "project/ManagerDoc.h"
#include "scene3d/Scene3D.h"
#include "section/Cross.h"
#include "soil/SoilClass.h"
#include "soil/SoilSetting.h"

namespace gis {

// One entry per distinct colour, in the order the colours first appear. The first layer with a
// colour names it, by its soil type or, if that is empty, by its soil name; later layers of the
// same colour change nothing, even when their soil differs. Layers without a colour are left out.
std::vector<SoilColour> SoilColoursOf(const std::vector<LayerRow>& layers) {
  std::vector<SoilColour> colours;
  std::set<std::string> seen;
  for (const LayerRow& l : layers) {
    if (l.color.empty() || !seen.insert(l.color).second) continue;
    colours.push_back({l.color, !l.soilType.empty() ? l.soilType : l.soilName});
  }
  return colours;
}

// Zones 1 to 19 map to the consecutive JGD2011 codes 6669 to 6687, so zone 9 gives 6677. Any other
// zone gives 0, which WriteThrough takes as a wrong zone before it creates a file.
int PlaneRectangularEpsg(int zone) { return zone >= 1 && zone <= 19 ? 6668 + zone : 0; }

// The input holds red in its lowest byte and blue in its third, the reverse of the text's order:
// 0x00336699 becomes "#996633". The byte above blue is ignored. The buffer fits exactly the seven
// characters and the terminator.
std::string ColorText(std::uint32_t colorRef) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", colorRef & 0xFFu, (colorRef >> 8) & 0xFFu,
                (colorRef >> 16) & 0xFFu);
  return text;
}

namespace {

// A number counts only if it is neither the program's missing marker nor NaN or infinite.
// Rows::Number uses the same test to decide between a value and NULL.
bool Valid(double v) { return !ff::IsMissing(v) && std::isfinite(v); }

/// The N value of the deepest test that has one.
double DeepestN(const CBoringLog& log) {
  // Depths are compared instead of taking the last entry, so the tests may come in any order.
  // Tests without a depth or without an N value are passed over: with N 12 at 5 m and no N at 6 m
  // the result is 12. Of two tests at the same depth the later one counts, and without a usable
  // test the result stays kMissing.
  double deepest = ff::kMissing, n = ff::kMissing;
  for (const auto& t : log.penetrationTests) {
    if (!Valid(t.depth) || !Valid(t.nValue)) continue;
    if (!Valid(deepest) || t.depth >= deepest) {
      deepest = t.depth;
      n = t.nValue;
    }
  }
  return n;
}

// Appends one boring with its column intervals and tests to out. Ids count from 1 within out, so
// they are unique only inside that content; Writer::Borings shifts them to the file's keys. The
// position comes from the list entry and is kept even after the boring's own file was read.
void AddBoring(const CBoring& listed, const std::string& group, bool inArea, const Geo::Coodinate& conv,
               const CSoilSetting& soils, GpkgContent& out) {
  const auto xy = conv.BlToXy(listed.latLon.LongitudeDegrees(), listed.latLon.LatitudeDegrees());
  BoringRow row;
  row.id = static_cast<std::int64_t>(out.borings.size()) + 1;
  row.name = listed.name;
  row.east = xy.y;  // survey y is the easting
  row.north = xy.x;
  row.collarElevation = listed.collarElevation;
  row.totalLength = listed.totalLength;
  row.group = group;
  row.filePath = listed.xmlPath;
  row.inArea = inArea;

  // The row already holds the list's values at this point, so a file that cannot be read still
  // yields a boring, just without intervals and tests, and its path and reason go to unreadable.
  // When the read succeeds, the file's values replace those of the list, except that an empty name
  // keeps the listed one.
  CBoringXmlFile record;
  CBoringLog log;
  if (const BoringReadResult r = ReadBoring(listed.xmlPath, &record, &log); !r) {
    out.unreadable.push_back(listed.xmlPath + "（" + r.UserText() + "）");
    out.borings.push_back(std::move(row));
    return;
  }
  row.name = record.name.empty() ? listed.name : record.name;
  row.surveyName = log.surveyName;
  row.surveyStart = log.surveyStart;
  row.surveyEnd = log.surveyEnd;
  row.collarElevation = record.collarElevation;
  row.totalLength = record.totalLength;
  row.deepestN = DeepestN(log);
  const double collar = Valid(row.collarElevation) ? row.collarElevation : ff::kMissing;

  // The log gives only the lower end of each interval, so the upper end is carried over from the
  // interval before, starting at the ground. An entry without a depth is skipped and leaves top
  // alone: depths 2.0, missing, 5.5 give the intervals 0 to 2.0 and 2.0 to 5.5. With a collar at
  // 10 m their elevations run 10 to 8 and 8 to 4.5.
  double top = 0;
  for (const tagDRAWSOIL& s : log.ColumnIntervals(soils)) {
    if (!Valid(s.depth)) continue;
    LayerRow layer;
    layer.boringId = row.id;
    layer.boring = row.name;
    layer.east = row.east;
    layer.north = row.north;
    layer.topDepth = top;
    layer.bottomDepth = s.depth;
    // Depths are stored in any case, but elevations exist only with a collar elevation. The writer
    // later checks the elevation to decide whether the row gets a geometry.
    if (Valid(collar)) {
      layer.topElevation = collar - top;
      layer.bottomElevation = collar - s.depth;
    }
    layer.soilName = s.soilName;
    const SoilClass found = ClassifySoil(soils, s.soilName, s.soilSymbol);
    layer.soilType = found.type;
    layer.typeFound = SoilTypeFoundCode(found.found);
    layer.color = ColorText(soils.ColorOf(s.soilName, s.soilSymbol, s.nRangeIndex));
    out.layers.push_back(std::move(layer));
    top = s.depth;
  }
  for (const auto& t : log.penetrationTests) {
    // A test needs only a depth to be kept. One without an N value still gets its row here,
    // although DeepestN ignores it.
    if (!Valid(t.depth)) continue;
    TestRow test;
    test.boringId = row.id;
    test.boring = row.name;
    test.east = row.east;
    test.north = row.north;
    test.depth = t.depth;
    if (Valid(collar)) test.elevation = collar - t.depth;
    test.blows = t.totalBlows;
    test.penetration = t.totalPenetration;
    test.nValue = t.nValue;
    test.convertedN = ConvertedNValue(t.totalBlows, t.totalPenetration);
    out.tests.push_back(std::move(test));
  }
  // The row is moved away last because the loops above still read its id, name and position.
  out.borings.push_back(std::move(row));
}

}  // namespace

namespace {

/// A boring to write, with its group's name.
struct Pick {
  // Both pointers lead into the boring list, so picks stay usable only while that list lives and
  // is not changed.
  const CBoring* boring;
  const std::string* group;
  bool inArea;
};

/// The borings to write, in list order: a file listed in two groups (the project's own and an imported one) is
/// written once, where it is listed first. Found through the sorted paths, which take a few bytes a boring.
std::vector<Pick> PicksOf(const CManagerDoc& doc, const CBoringFile& mainList, bool allBorings) {
  // The area is copied because Normalize changes it and the document is const. Without a set area
  // no boring is inside one, so with allBorings false the result is empty.
  CPrmArea area = doc.area;
  const bool hasArea = area.IsSet();
  if (hasArea) area.Normalize();
  std::vector<Pick> picks;
  for (int g = 0; g < static_cast<int>(mainList.GroupCount()); ++g) {
    const CBoringGroup& group = *mainList.GetGroup(g);
    for (std::size_t i = 0; i < group.size(); ++i) {
      const CBoring& b = group[i];
      const bool inArea = hasArea && area.Contains(b.latLon);
      // This filter runs before duplicates are looked for, so when only the area is wanted,
      // "listed first" means first among the listings that lie inside it.
      if (!allBorings && !inArea) continue;
      picks.push_back({&b, &group.name, inArea});
    }
  }
  // Indexes are sorted in place of the picks, which leaves the list order untouched. Borings
  // without a path stay out of the comparison; otherwise all of them would count as one file and
  // only the first would be written.
  std::vector<std::uint32_t> byPath;
  byPath.reserve(picks.size());
  for (std::size_t k = 0; k < picks.size(); ++k) {
    if (!picks[k].boring->xmlPath.empty()) byPath.push_back(static_cast<std::uint32_t>(k));
  }
  // The sort must be stable: among equal paths the earlier pick then stands first, and it is the
  // one that survives.
  std::stable_sort(byPath.begin(), byPath.end(), [&](std::uint32_t a, std::uint32_t b) {
    return picks[a].boring->xmlPath < picks[b].boring->xmlPath;
  });
  std::vector<bool> again(picks.size(), false);
  // Each entry equal to its neighbour before it is marked, so a run of any length keeps just its
  // first. Paths a, b, a at picks 0, 1, 2 sort to 0, 2, 1; pick 2 equals pick 0 and is dropped.
  for (std::size_t k = 1; k < byPath.size(); ++k) {
    if (picks[byPath[k]].boring->xmlPath == picks[byPath[k - 1]].boring->xmlPath) again[byPath[k]] = true;
  }
  // Closes the gaps in place. kept never passes k, so no pick is overwritten before it was looked
  // at.
  std::size_t kept = 0;
  for (std::size_t k = 0; k < picks.size(); ++k) {
    if (!again[k]) picks[kept++] = picks[k];
  }
  picks.resize(kept);
  return picks;
}

/// The sections with their boundary lines, and the area.
void AddSiteShapes(const CManagerDoc& doc, const CBoringFile& mainList, const Geo::Coodinate& conv, GpkgContent& out) {
  CPrmArea area = doc.area;
  const bool hasArea = area.IsSet();
  if (hasArea) area.Normalize();
  // Sections and their boundary lines, mapped along the plan line as the transfer maps them.
  for (const auto& cross : doc.crosses.crosses) {
    SectionRow section;
    section.name = cross.name;
    section.color = ColorText(cross.color);
    for (const auto& [east, north] : cross.PlanPolyline(mainList)) section.line.push_back({east, north});
    // A section without two plan points has no line to draw, and skipping it here drops its
    // boundary lines too.
    if (section.line.size() < 2) continue;
    // ForSection has to run before PlanLine is asked for any line, and a new object per section
    // keeps one section's borings out of the next.
    dvboring::CCrossBoring borings;
    borings.ForSection(cross, mainList);
    for (const auto& line : cross.lines.lines) {
      const dvboring::CBorder* border = doc.crosses.borders.FindById(line.borderId);
      // A line whose border is not in the document's list has neither name nor colour to give and
      // is left out. The surfaces further down differ: they bring their own colour and are kept
      // with an empty name.
      if (!border) continue;
      BoundaryRow row;
      row.border = border->name;
      row.section = cross.name;
      row.color = ColorText(border->color);
      for (const auto& p : borings.PlanLine(line)) {
        // Points without an elevation are left out, so the line runs straight between the points
        // on either side. If fewer than two remain, the boundary is dropped.
        if (Valid(p.elevation)) row.line.push_back({p.east, p.north, p.elevation});
      }
      if (row.line.size() >= 2) out.boundaries.push_back(std::move(row));
    }
    out.sections.push_back(std::move(section));
  }

  // The boundary surfaces, as the 3D view draws them.
  {
    // The surfaces are built from the curtains of all sections together, so this needs the whole
    // document and cannot be done section by section in the loop above. A section for which
    // CurtainOf yields nothing is passed over.
    std::vector<scene3d::Curtain> curtains;
    for (int i = 0; i < static_cast<int>(doc.crosses.crosses.size()); ++i) {
      scene3d::Curtain c;
      if (scene3d::CurtainOf(doc, mainList, i, c)) curtains.push_back(std::move(c));
    }
    std::vector<scene3d::BorderInput> borders;
    for (const dvboring::CBorder& b : doc.crosses.borders.borders) borders.push_back({b.id, b.name, b.color});
    for (const scene3d::BoundarySurface& surface : scene3d::BuildBoundarySurfaces(curtains, borders, {}, scene3d::AreaPlan(doc))) {
      SurfaceRow row;
      const dvboring::CBorder* border = doc.crosses.borders.FindById(surface.borderId);
      row.border = border ? border->name : std::string();
      row.color = ColorText(surface.color);
      for (const auto& t : surface.triangles) {
        std::array<XYZ, 3> corners;
        // A triangle holds indexes into the surface's shared points. They are resolved here, so
        // each row carries its own coordinates and no longer depends on the surface.
        for (std::size_t k = 0; k < 3; ++k) {
          const scene3d::Vec3& p = surface.points[t[k]];
          corners[k] = {p.x, p.y, p.z};
        }
        row.triangles.push_back(corners);
      }
      out.surfaces.push_back(std::move(row));
    }
  }

  // The area: its four corners and points along its edges (a rectangle of latitude and longitude is not quite one
  // in plane coordinates).
  if (hasArea) {
    AreaRow row;
    row.color = ColorText(static_cast<std::uint32_t>(area.color));
    const double north = area.corner1.LatitudeDegrees(), west = area.corner1.LongitudeDegrees();
    const double south = area.corner2.LatitudeDegrees(), east = area.corner2.LongitudeDegrees();
    // Longitude comes first in each pair, as BlToXy takes it. The first corner is repeated as the
    // fifth so that edge c can run from c to c + 1 for all four edges.
    const double corners[5][2] = {{west, north}, {east, north}, {east, south}, {west, south}, {west, north}};
    constexpr int kSteps = 16;
    for (int c = 0; c < 4; ++c) {
      // k stops short of kSteps because the end of an edge is the start of the next one, and
      // writing both would double each corner. Four edges of 16 points make 64, and the copy of
      // the first point added after the loop closes the ring with 65.
      for (int k = 0; k < kSteps; ++k) {
        const double t = static_cast<double>(k) / kSteps;
        const double lon = corners[c][0] + (corners[c + 1][0] - corners[c][0]) * t;
        const double lat = corners[c][1] + (corners[c + 1][1] - corners[c][1]) * t;
        const auto xy = conv.BlToXy(lon, lat);
        // The conversion returns survey axes, x to the north and y to the east, while the rows
        // hold east first; hence the swap, as in AddBoring.
        row.ring.push_back({xy.y, xy.x});
      }
    }
    row.ring.push_back(row.ring.front());
    out.area = std::move(row);
  }
}

}  // namespace

// Returns false only on a cancel, and out then holds just the borings read up to there. Files that
// cannot be read do not stop it; they are listed in out.unreadable. The cancel is asked for before
// each boring, not during the site shapes at the end.
bool CollectGpkgContent(const CManagerDoc& doc, const CBoringFile& mainList, const CSoilSetting& soils,
                        bool allBorings, ff::win::IProgress* progress, GpkgContent& out) {
  out = GpkgContent();
  out.zone = doc.jobsite.zone;
  const Geo::Coodinate conv(static_cast<std::uint32_t>(doc.jobsite.zone));
  const std::vector<Pick> picks = PicksOf(doc, mainList, allBorings);
  if (progress) {
    progress->SetLine1("ボーリングデータ読込み中");
    progress->SetRange(static_cast<int>(picks.size()));
  }
  for (std::size_t i = 0; i < picks.size(); ++i) {
    if (progress) {
      progress->SetLine2(picks[i].boring->name + ff::Format(" （ %zu個目 / %zu個中 ）", i + 1, picks.size()));
      if (progress->Cancelled()) return false;
    }
    AddBoring(*picks[i].boring, *picks[i].group, picks[i].inArea, conv, soils, out);
    if (progress) progress->Step();
  }
  AddSiteShapes(doc, mainList, conv, out);
  return true;
}

// ---- writing

namespace {

// A column of a layer. Its position in the list given to MakeLayer is the index under which the
// Writer sets it, so inserting or moving a column means changing those numbers as well. Width 0
// sets no limit.
struct FieldSpec {
  const char* name;
  OGRFieldType type;
  int width = 0;
  OGRFieldSubType subType = OFSTNone;
};

// Gives nullptr as soon as the layer or one of its columns cannot be made. The layer belongs to
// the dataset and must not be deleted by the caller. The geometry column's name "geom" has to
// match the one Site writes into the style rows, since a style is found by table and column.
OGRLayer* MakeLayer(GDALDataset& ds, const char* name, const OGRSpatialReference* srs, OGRwkbGeometryType type,
                    std::initializer_list<FieldSpec> fields, const char* fid = "fid") {
  CPLStringList options;
  options.SetNameValue("FID", fid);
  if (type != wkbNone) options.SetNameValue("GEOMETRY_NAME", "geom");
  OGRLayer* layer = ds.CreateLayer(name, const_cast<OGRSpatialReference*>(srs), type, options.List());
  if (!layer) return nullptr;
  for (const FieldSpec& f : fields) {
    OGRFieldDefn defn(f.name, f.type);
    defn.SetWidth(f.width);
    defn.SetSubType(f.subType);
    if (layer->CreateField(&defn) != OGRERR_NONE) return nullptr;
  }
  return layer;
}

/// Reports the rows written, a step per kRowsPerStep, and asks for a cancel at each step.
struct Ticker {
  static constexpr std::size_t kRowsPerStep = 2000;
  ff::win::IProgress* progress = nullptr;
  std::size_t rows = 0;
  bool cancelled = false;
  // False means a cancel and makes the insert that called it fail, which ends the write. With
  // kRowsPerStep at 2000, rows 1 to 1999 pass without a question and row 2000 steps and asks.
  // Without a progress nothing is counted and nothing is cancelled.
  bool Tick() {
    if (!progress || ++rows % kRowsPerStep != 0) return true;
    progress->Step();
    cancelled = progress->Cancelled();
    return !cancelled;
  }
};

/// One feature reused for every row of a layer.
class Rows {
 public:
  // The feature keeps its values from one row to the next, so each row must set every column it
  // cares about, or it repeats the value of the row before. This is why Number writes NULL for a
  // missing value and does not simply skip it.
  Rows(OGRLayer* layer, Ticker& ticker) : layer_(layer), feature_(layer->GetLayerDefn()), ticker_(ticker) {}
  Rows& Text(int i, const std::string& value) {
    feature_.SetField(i, value.c_str());
    return *this;
  }
  Rows& Number(int i, double value) {
    if (Valid(value)) {
      feature_.SetField(i, value);
    } else {
      feature_.SetFieldNull(i);
    }
    return *this;
  }
  Rows& Key(int i, std::int64_t value) {
    feature_.SetField(i, static_cast<GIntBig>(value));
    return *this;
  }
  Rows& Flag(int i, bool value) {
    feature_.SetField(i, value ? 1 : 0);
    return *this;
  }
  // The feature takes ownership of the geometry and frees the one it held. Passing nullptr is how
  // a row without a geometry gets rid of the previous row's.
  Rows& Geometry(OGRGeometry* geometry) {
    feature_.SetGeometryDirectly(geometry);
    return *this;
  }
  bool Insert() {
    // CreateFeature stores the key it assigned in the feature. Without this reset the next row
    // would ask for the same key again and not get a new one.
    feature_.SetFID(OGRNullFID);
    return layer_->CreateFeature(&feature_) == OGRERR_NONE && ticker_.Tick();
  }

 private:
  OGRLayer* layer_;
  OGRFeature feature_;
  Ticker& ticker_;
};

// The caller owns the new line and hands it on to Rows::Geometry, which passes it to the feature.
OGRLineString* VerticalLine(double east, double north, double top, double bottom) {
  auto* line = new OGRLineString();
  line->addPoint(east, north, top);
  line->addPoint(east, north, bottom);
  return line;
}

/// The seven layers of a GeoPackage being written: made first, then filled with rows in any number of calls
/// (a streamed write adds the borings' rows batch by batch). Borings get their key in the order written; the soil
/// colours met on the way name the 3D rules of the layers' style.
class Writer {
 public:
  /// finalPath: where the file will be, which the styles' relations name.
  Writer(Ticker& ticker, std::string finalPath) : ticker_(ticker), finalPath_(std::move(finalPath)) {}

  // Must succeed before Borings or Site is called, since both use the Rows made here without a
  // check. The layers are made one after another and the chain stops at the first that fails.
  // failure is filled only for the coordinate system; the reason for a failed layer comes from
  // GDAL's collected messages.
  bool Begin(GDALDataset& ds, int zone, std::string& failure) {
    if (srs_.importFromEPSG(PlaneRectangularEpsg(zone)) != OGRERR_NONE) {
      failure = "座標系（平面直角座標系 " + std::to_string(zone) + " 系）を設定できません。";
      return false;
    }
    // EPSG defines these systems with the northing first. The traditional order makes GDAL take x
    // as east and y as north, which is how all geometries here are built.
    srs_.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    const auto make = [&](std::unique_ptr<Rows>& rows, OGRLayer* layer) {
      if (layer) rows = std::make_unique<Rows>(layer, ticker_);
      return layer != nullptr;
    };
    return make(borings_, MakeLayer(ds, "borings", &srs_, wkbPoint25D,
                                    {{"boring_id", OFTInteger64},
                                     {"name", OFTString},
                                     {"survey_name", OFTString},
                                     {"survey_start", OFTString},
                                     {"survey_end", OFTString},
                                     {"collar_elevation", OFTReal},
                                     {"total_length", OFTReal},
                                     {"deepest_n", OFTReal},
                                     {"group_name", OFTString},
                                     {"file_path", OFTString},
                                     {"in_area", OFTInteger, 0, OFSTBoolean}})) &&
           make(layers_, MakeLayer(ds, "boring_layers", &srs_, wkbLineString25D,
                                   {{"boring_id", OFTInteger64},
                                    {"boring_name", OFTString},
                                    {"top_depth", OFTReal},
                                    {"bottom_depth", OFTReal},
                                    {"top_elevation", OFTReal},
                                    {"bottom_elevation", OFTReal},
                                    {"soil_name", OFTString},
                                    {"soil_type", OFTString},
                                    {"color", OFTString, 7},
                                    {"soil_type_found", OFTString}})) &&
           make(tests_, MakeLayer(ds, "penetration_tests", &srs_, wkbPoint25D,
                                  {{"boring_id", OFTInteger64},
                                   {"boring_name", OFTString},
                                   {"depth", OFTReal},
                                   {"elevation", OFTReal},
                                   {"blows", OFTReal},
                                   {"penetration_cm", OFTReal},
                                   {"n_value", OFTReal},
                                   {"n_converted", OFTReal}})) &&
           make(sections_, MakeLayer(ds, "sections", &srs_, wkbLineString, {{"name", OFTString}, {"color", OFTString, 7}})) &&
           make(boundaries_, MakeLayer(ds, "boundary_lines", &srs_, wkbLineString25D,
                                       {{"border_name", OFTString}, {"section_name", OFTString}, {"color", OFTString, 7}})) &&
           make(area_, MakeLayer(ds, "area", &srs_, wkbPolygon, {{"color", OFTString, 7}})) &&
           make(surfaces_, MakeLayer(ds, "boundary_surfaces", &srs_, wkbMultiPolygon25D,
                                     {{"border_name", OFTString}, {"color", OFTString, 7}})) &&
           make(styles_, MakeLayer(ds, "layer_styles", nullptr, wkbNone,
                                   {{"f_table_catalog", OFTString, 256},
                                    {"f_table_schema", OFTString, 256},
                                    {"f_table_name", OFTString, 256},
                                    {"f_geometry_column", OFTString, 256},
                                    {"styleName", OFTString, 30},
                                    {"styleQML", OFTString},
                                    {"styleSLD", OFTString},
                                    {"useAsDefault", OFTInteger, 0, OFSTBoolean},
                                    {"description", OFTString},
                                    {"owner", OFTString, 30},
                                    {"ui", OFTString, 30},
                                    {"update_time", OFTDateTime}},
                                   "id"));
  }

  /// The borings' rows: their points, column intervals and tests. The content's keys (1, 2, ... within it) become
  /// the file's, following those written before.
  bool Borings(const GpkgContent& c) {
    // If three borings were written before, base is 3 and the content's boring 1 becomes 4; its
    // intervals and tests get the same shift and so still point to it. In a streamed write every
    // content holds a single boring with id 1, so this shift is what keeps the keys apart.
    const std::int64_t base = written_;
    written_ += static_cast<std::int64_t>(c.borings.size());
    Rows& points = *borings_;
    for (const BoringRow& b : c.borings) {
      // Without a collar elevation the point has no height to give: it is written in 2D.
      auto* point = Valid(b.collarElevation) ? new OGRPoint(b.east, b.north, b.collarElevation)
                                             : new OGRPoint(b.east, b.north);
      points.Key(0, base + b.id).Text(1, b.name).Text(2, b.surveyName).Text(3, b.surveyStart).Text(4, b.surveyEnd);
      points.Number(5, b.collarElevation).Number(6, b.totalLength).Number(7, b.deepestN);
      points.Text(8, b.group).Text(9, b.filePath).Flag(10, b.inArea).Geometry(point);
      if (!points.Insert()) return false;
    }
    Rows& intervals = *layers_;
    for (const LayerRow& l : c.layers) {
      intervals.Key(0, base + l.boringId).Text(1, l.boring).Number(2, l.topDepth).Number(3, l.bottomDepth);
      intervals.Number(4, l.topElevation).Number(5, l.bottomElevation);
      intervals.Text(6, l.soilName).Text(7, l.soilType).Text(8, l.color).Text(9, l.typeFound);
      // Without elevations the interval has no place in space: the row keeps its depths and soil
      // but has no geometry. The tests below are handled alike.
      intervals.Geometry(Valid(l.topElevation) ? VerticalLine(l.east, l.north, l.topElevation, l.bottomElevation)
                                               : nullptr);
      if (!intervals.Insert()) return false;
    }
    // SoilColoursOf removes repeats within one content, and coloursSeen_ those across contents, so
    // a colour keeps the name it got first in the whole file.
    for (const SoilColour& colour : SoilColoursOf(c.layers)) {
      if (coloursSeen_.insert(colour.color).second) soilColours_.push_back(colour);
    }
    Rows& tests = *tests_;
    for (const TestRow& t : c.tests) {
      tests.Key(0, base + t.boringId).Text(1, t.boring).Number(2, t.depth).Number(3, t.elevation);
      tests.Number(4, t.blows).Number(5, t.penetration).Number(6, t.nValue).Number(7, t.convertedN);
      tests.Geometry(Valid(t.elevation) ? new OGRPoint(t.east, t.north, t.elevation) : nullptr);
      if (!tests.Insert()) return false;
    }
    return true;
  }

  /// The sections, boundary lines, area and styles.
  bool Site(const GpkgContent& c) {
    for (const SectionRow& s : c.sections) {
      auto* line = new OGRLineString();
      for (const XY& p : s.line) line->addPoint(p.east, p.north);
      sections_->Text(0, s.name).Text(1, s.color).Geometry(line);
      if (!sections_->Insert()) return false;
    }
    for (const BoundaryRow& b : c.boundaries) {
      auto* line = new OGRLineString();
      for (const XYZ& p : b.line) line->addPoint(p.east, p.north, p.z);
      boundaries_->Text(0, b.border).Text(1, b.section).Text(2, b.color).Geometry(line);
      if (!boundaries_->Insert()) return false;
    }
    if (c.area) {
      auto* ring = new OGRLinearRing();
      for (const XY& p : c.area->ring) ring->addPoint(p.east, p.north);
      auto* polygon = new OGRPolygon();
      polygon->addRingDirectly(ring);
      area_->Text(0, c.area->color).Geometry(polygon);
      if (!area_->Insert()) return false;
    }
    for (const SurfaceRow& surface : c.surfaces) {
      auto* multi = new OGRMultiPolygon();
      for (const auto& t : surface.triangles) {
        auto* ring = new OGRLinearRing();
        for (const XYZ& p : t) ring->addPoint(p.east, p.north, p.z);
        // A polygon ring has to end where it starts, so the first corner is added again as a
        // fourth point.
        ring->addPoint(t[0].east, t[0].north, t[0].z);
        auto* polygon = new OGRPolygon();
        // The Directly calls hand ownership over, ring to polygon and polygon to multipolygon, so
        // nothing here is freed by hand.
        polygon->addRingDirectly(ring);
        multi->addGeometryDirectly(polygon);
      }
      surfaces_->Text(0, surface.border).Text(1, surface.color).Geometry(multi);
      if (!surfaces_->Insert()) return false;
    }
    // The styles, in the table and columns QGIS looks its default style up in.
    for (const char* layer : {"borings", "boring_layers", "penetration_tests", "sections", "boundary_lines", "area",
                              "boundary_surfaces"}) {
      styles_->Text(0, "").Text(1, "").Text(2, layer).Text(3, "geom").Text(4, layer);
      styles_->Text(5, LayerStyleQml(layer, soilColours_, finalPath_));
      styles_->Text(6, "").Flag(7, true).Text(8, "DorvaneBoring").Text(9, "").Text(10, "");
      if (!styles_->Insert()) return false;
    }
    return true;
  }

 private:
  Ticker& ticker_;
  std::string finalPath_;
  OGRSpatialReference srs_;
  std::unique_ptr<Rows> borings_, layers_, tests_, sections_, boundaries_, area_, surfaces_, styles_;
  std::int64_t written_ = 0;
  std::vector<SoilColour> soilColours_;
  std::set<std::string> coloursSeen_;
};

/// Writes a GeoPackage to path through its temporary beside it: fill gets the dataset in one transaction, after
/// the layers were made, and says whether it wrote every row. False with the reason in error.
bool WriteThrough(const std::filesystem::path& path, int zone, Ticker& ticker,
                  const std::function<bool(Writer&)>& fill, std::string& error) {
  // The steps depend on their order: the zone is checked before a file is made, the temporary is
  // created before GDAL is used, and GdalErrors lives past the closing of the dataset so that
  // errors raised then are still collected.
  error.clear();
  detail::EnsureGdal();
  if (PlaneRectangularEpsg(zone) == 0) {
    error = "平面直角座標系の系番号が正しくありません（" + std::to_string(zone) + "）。";
    return false;
  }
  detail::TempBeside temp(path);
  if (temp.path().empty()) {
    error = "ファイルを作成できません。\nファイル名=" + path.string();
    return false;
  }
  detail::GdalErrors gdalErrors;
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GPKG");
  if (!driver) {
    error = "GeoPackage を書き込めません（GDAL に GPKG ドライバーがありません）。";
    return false;
  }
  std::string failure;
  bool ok = false;
  {
    // The driver creates its file itself and refuses one that exists: the name was only reserved.
    std::error_code ec;
    std::filesystem::remove(temp.path(), ec);
    GDALDatasetUniquePtr ds(driver->Create(temp.path().c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    if (ds && ds->StartTransaction() == OGRERR_NONE) {
      std::error_code absEc;
      // The path is made absolute so that the styles' relations name the target and not the
      // temporary file, whatever the current folder is later. If that fails, the path is used as
      // given.
      const std::filesystem::path absolute = std::filesystem::absolute(path, absEc).lexically_normal();
      Writer writer(ticker, absEc ? path.string() : absolute.string());
      ok = writer.Begin(*ds, zone, failure) && fill(writer);
      // After a failed Begin, a fill that returned false or a failed commit, the transaction is
      // rolled back.
      ok = ok && ds->CommitTransaction() == OGRERR_NONE;
      if (!ok) ds->RollbackTransaction();
    }
    ds.reset();  // closes the file: the spatial indexes are built now
  }
  // The dataset is closed by now, so the file on disk is complete when Commit syncs and renames
  // it. A single GDAL failure, even one raised while closing, keeps the target from being
  // replaced; the temporary's destructor then removes what was written.
  ok = ok && !gdalErrors.Any() && temp.Commit();
  // A cancel also leaves ok false, so it is asked first and gets its own message instead of that
  // of a failed write.
  if (ticker.cancelled) {
    error = "GeoPackage の書き出しを中止しました。ファイルは書き込んでいません。\nファイル名=" + path.string();
  } else if (!ok) {
    error = "GeoPackage の書き込みに失敗しました。\nファイル名=" + path.string();
    if (!failure.empty()) error += "\n" + failure;
    if (gdalErrors.Any()) error += "\n" + gdalErrors.Text();
  }
  return ok;
}

}  // namespace

bool WriteGeoPackage(const std::filesystem::path& path, const GpkgContent& content, std::string& error,
                     ff::win::IProgress* progress) {
  Ticker ticker;
  ticker.progress = progress;
  if (progress) {
    progress->SetLine1("GeoPackage 書き込み中");
    progress->SetLine2(path.filename().string());
    const std::size_t rows = content.borings.size() + content.layers.size() + content.tests.size() +
                             content.sections.size() + content.boundaries.size() + 7;
    // One step per full kRowsPerStep rows, as the ticker counts them, plus one for the remainder:
    // 4500 rows give a range of 3.
    progress->SetRange(static_cast<int>(rows / Ticker::kRowsPerStep + 1));
  }
  return WriteThrough(path, content.zone, ticker,
                      [&](Writer& w) { return w.Borings(content) && w.Site(content); }, error);
}

bool WriteSiteGeoPackage(const std::filesystem::path& path, const CManagerDoc& doc, const CBoringFile& mainList,
                         const CSoilSetting& soils, bool allBorings, ff::win::IProgress* progress, GpkgSummary& summary,
                         std::string& error) {
  summary = GpkgSummary();
  summary.zone = doc.jobsite.zone;
  const Geo::Coodinate conv(static_cast<std::uint32_t>(doc.jobsite.zone));
  const std::vector<Pick> picks = PicksOf(doc, mainList, allBorings);
  // Rounds up, so a partly filled last batch counts too: with batches of 100, 250 picks would make
  // 3. Without picks there are none, and the range is just the step for the site shapes.
  const std::size_t batches = (picks.size() + kStreamBatch - 1) / kStreamBatch;
  if (progress) {
    progress->SetLine1("GeoPackage 書き出し中");
    progress->SetRange(static_cast<int>(batches + 1));
  }
  // A batch's borings read on every core, in pick order.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  // Workers draw the next index from a shared counter, so a slow file holds up only its own
  // worker. Each result goes to the slot of its pick, which keeps the list order whichever worker
  // finishes first. conv, soils and picks are shared by all workers, so AddBoring may only read
  // them. first must lie below picks.size().
  const auto read = [&](std::size_t first) {
    const std::size_t count = std::min(kStreamBatch, picks.size() - first);
    std::vector<GpkgContent> parts(count);
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
      for (std::size_t k; (k = next.fetch_add(1)) < count;) {
        const Pick& pick = picks[first + k];
        AddBoring(*pick.boring, *pick.group, pick.inArea, conv, soils, parts[k]);
      }
    };
    std::vector<std::thread> threads;
    // Counting starts at 1 because the calling thread works as well, and no more threads start
    // than there are borings: with 8 cores and 3 borings, two threads and the caller.
    for (unsigned t = 1; t < std::min<std::size_t>(cores, count); ++t) threads.emplace_back(work);
    work();
    for (auto& t : threads) t.join();
    return parts;
  };
  Ticker ticker;  // no steps per row: the progress steps per batch
  // GDAL's spatial index thread is meant for one layer written after the other; with the three boring layers filled
  // by turns it made the write slower and its memory larger (measured with bench_gis), so the indexes are built when
  // the file closes.
  struct ThreadedIndexOff {
    // The setting is kept per thread, so this object has to be made on the thread that writes, and
    // before the dataset is opened. The value found is put back at the end of the function; where
    // there was none, passing nullptr removes the setting again.
    std::string before;
    ThreadedIndexOff() {
      if (const char* v = CPLGetThreadLocalConfigOption("OGR_GPKG_ALLOW_THREADED_RTREE", nullptr)) before = v;
      CPLSetThreadLocalConfigOption("OGR_GPKG_ALLOW_THREADED_RTREE", "NO");
    }
    ~ThreadedIndexOff() {
      CPLSetThreadLocalConfigOption("OGR_GPKG_ALLOW_THREADED_RTREE", before.empty() ? nullptr : before.c_str());
    }
  } threadedIndexOff;
  const bool ok = WriteThrough(path, summary.zone, ticker, [&](Writer& w) {
    // While one batch is written, the next is read.
    std::future<std::vector<GpkgContent>> next;
    // The lambda read refers to locals of the enclosing function. A future from std::async waits
    // in its destructor, so leaving early, by a cancel or a failed insert, still lets the running
    // batch finish before those locals go.
    if (!picks.empty()) next = std::async(std::launch::async, read, 0);
    for (std::size_t first = 0; first < picks.size(); first += kStreamBatch) {
      if (progress) {
        progress->SetLine2(ff::Format("%zu本目 / %zu本中", std::min(first + kStreamBatch, picks.size()), picks.size()));
        if (progress->Cancelled()) {
          // The ticker has no progress here and cannot notice a cancel by itself. The flag is set
          // by hand so that WriteThrough reports a stop and not a write error.
          ticker.cancelled = true;
          return false;
        }
      }
      // get waits for the batch and leaves the future empty; it is filled again only if another
      // batch follows, which is also the condition for the loop to go round once more. At most two
      // batches are in memory at a time, the one being written and the one being read.
      std::vector<GpkgContent> parts = next.get();
      if (first + kStreamBatch < picks.size()) next = std::async(std::launch::async, read, first + kStreamBatch);
      for (const GpkgContent& part : parts) {
        if (!w.Borings(part)) return false;
        summary.borings += part.borings.size();
        summary.layers += part.layers.size();
        summary.tests += part.tests.size();
        summary.unreadable.insert(summary.unreadable.end(), part.unreadable.begin(), part.unreadable.end());
      }
      if (progress) progress->Step();
    }
    // The shapes go into a content of their own, without borings, and are written after the last
    // batch, as Site requires.
    GpkgContent site;
    AddSiteShapes(doc, mainList, conv, site);
    summary.sections = site.sections.size();
    summary.boundaries = site.boundaries.size();
    summary.surfaces = site.surfaces.size();
    summary.area = site.area.has_value();
    const bool written = w.Site(site);
    if (progress) progress->Step();
    return written;
  }, error);
  // The counts were added up while rows were being written, but after a failure none of those rows
  // reach the target. They are cleared, the list of unreadable files with them, and only the zone
  // is kept.
  if (!ok) {
    const int zone = summary.zone;
    summary = GpkgSummary();
    summary.zone = zone;
  }
  return ok;
}

}  // namespace gis
