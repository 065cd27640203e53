// The GeoPackage and DXF exports read back with GDAL's own API: the demo project is built the way scripts/run.sh
// builds it (dvbtool import and project), exported with dvbtool, and the files are checked against the project's
// description (samples/demo/project.txt) and the borings' own files.
#include <gdal_priv.h>
#include <libxml/parser.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "SmallDisk.h"
#include "CancelAfter.h"
#include "TempDir.h"
#include "ff/File.h"
#include "boring/BoringFile.h"
#include "boring/BoringLog.h"
#include "boring/BoringReader.h"
#include "geo/Coodinate.h"
#include "gis/GeoPackage.h"
#include "ff/Codec.h"
#include "gis/DxfDrawing.h"
#include "gis/SectionDxf.h"
#include "ff/Text.h"
#include "section/Cross.h"
#include "project/ManagerDoc.h"
#include "soil/SoilSetting.h"
#include "section/SectionFrame.h"
#include "soil/SoilSetting.h"

namespace fs = std::filesystem;

namespace {

// The demo site's area (project.txt: area=38.2520,140.8920,38.2290,140.9290) and the sections of its lines.
constexpr double kNorth = 38.2520, kWest = 140.8920, kSouth = 38.2290, kEast = 140.9290;

struct Demo {
  dvtest::TempDir home, data, out;
  fs::path project;
  std::string tool;

  /// seedHome: the test gives the program folder the shipped soil tables itself; otherwise dvbtool finds it empty.
  explicit Demo(bool seedHome = true, const std::string& description = DV_SOURCE_DIR "/samples/demo/project.txt") {
    if (seedHome) {
      fs::copy(fs::path(DV_SOURCE_DIR) / "resources/Systems", home / "Systems", fs::copy_options::recursive);
    }
    fs::copy(fs::path(DV_SOURCE_DIR) / "samples/demo/borings", data.path(), fs::copy_options::recursive);
    project = home / "demo.dvd";
    tool = "DVBORING_SECRET_KEY='" + (home / "secret.key").string() + "' '" DVBTOOL_PATH "' --home '" +
           home.path().string() + "' ";
    EXPECT_EQ(Run("import '" + data.path().string() + "'"), 0);
    EXPECT_EQ(Run("project '" + description + "' '" + project.string() + "' --borings '" +
                  data.path().string() + "'"),
              0);
  }
  int Run(const std::string& args) const { return std::system((tool + args + " > /dev/null 2>&1").c_str()); }

  /// The demo's boring files: name -> (longitude, latitude, collar elevation), read with the header reader.
  std::map<std::string, CBoringXmlFile> Borings() const {
    // The map is keyed by name, so of two files with the same boring name the one read later would
    // win, and files.size() counts names rather than files. A file whose header cannot be read is
    // left out.
    std::map<std::string, CBoringXmlFile> borings;
    for (const auto& entry : fs::recursive_directory_iterator(data.path())) {
      if (entry.path().extension() != ".xml") continue;
      CBoringXmlFile b;
      if (ReadBoringHeader(entry.path().string(), b)) borings[b.name] = b;
    }
    return borings;
  }
};

// All four borders are inclusive: a boring at exactly 38.2520 north is inside. The expected row
// counts and in_area values of the tests rest on this, so the constants must change together with
// the area in project.txt.
bool InArea(const CBoringXmlFile& b) {
  const double lat = b.latLon.LatitudeDegrees(), lon = b.latLon.LongitudeDegrees();
  return lat <= kNorth && lat >= kSouth && lon >= kWest && lon <= kEast;
}

// Registering the drivers has to come before Open, and repeating it for a later file does no harm.
// No driver is named, so GDAL picks one by content and the same helper reads GeoPackage and DXF. A
// failed open gives a null pointer, which the callers assert on.
GDALDatasetUniquePtr OpenVector(const fs::path& path) {
  GDALAllRegister();
  return GDALDatasetUniquePtr(
      GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
}

// The returned vector owns the features. Geometry pointers taken from them stay valid while the
// vector lives, which is why callers keep it in a named variable for as long as they use such
// pointers.
std::vector<OGRFeatureUniquePtr> Features(OGRLayer& layer) {
  std::vector<OGRFeatureUniquePtr> all;
  // The layer keeps a reading cursor; rewinding it makes the result independent of earlier reads.
  layer.ResetReading();
  while (OGRFeatureUniquePtr f{layer.GetNextFeature()}) all.push_back(std::move(f));
  return all;
}

/// Distance from (x, y) to the polyline.
double DistanceToLine(const OGRLineString& line, double x, double y) {
  // Starting at infinity makes a line of fewer than two points infinitely far away, so a check
  // against a tolerance fails instead of passing by accident.
  double best = INFINITY;
  for (int i = 0; i + 1 < line.getNumPoints(); ++i) {
    const double ax = line.getX(i), ay = line.getY(i), bx = line.getX(i + 1), by = line.getY(i + 1);
    const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    // t is the foot of the perpendicular as a fraction of the segment, clamped so that a point
    // beyond an end is measured to that end. For (0,0)-(10,0) and the point (13,4), t = 1.3
    // becomes 1 and the distance is hypot(3,4) = 5. Two equal points give len2 = 0, where t = 0
    // avoids the division.
    const double t = len2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0, 1.0) : 0.0;
    best = std::min(best, std::hypot(ax + t * dx - x, ay + t * dy - y));
  }
  return best;
}

}  // namespace

TEST(GeoPackage, DemoSiteHasTheSevenLayersInItsZoneWithTheRightCountsAndCoordinates) {
  Demo demo;
  const fs::path gpkg = demo.out / "demo.gpkg";
  ASSERT_EQ(demo.Run("gpkg '" + demo.project.string() + "' '" + gpkg.string() + "'"), 0);
  const auto ds = OpenVector(gpkg);
  ASSERT_TRUE(ds);

  std::set<std::string> layers;
  for (OGRLayer* layer : ds->GetLayers()) layers.insert(layer->GetName());
  EXPECT_EQ(layers, (std::set<std::string>{"borings", "boring_layers", "penetration_tests", "sections",
                                           "boundary_lines", "area", "boundary_surfaces", "layer_styles"}));
  for (const char* name : {"borings", "boring_layers", "penetration_tests", "sections", "boundary_lines", "area",
                           "boundary_surfaces"}) {
    const OGRSpatialReference* srs = ds->GetLayerByName(name)->GetSpatialRef();
    ASSERT_NE(srs, nullptr) << name;
    EXPECT_STREQ(srs->GetAuthorityName(nullptr), "EPSG") << name;
    EXPECT_STREQ(srs->GetAuthorityCode(nullptr), "6678") << name;  // JGD2011 zone X
  }

  // The borings inside the area, each at its plane coordinates with its collar elevation as Z.
  const auto files = demo.Borings();
  std::size_t inArea = 0;
  for (const auto& [name, b] : files) inArea += InArea(b) ? 1u : 0u;
  ASSERT_GT(inArea, 10u);
  OGRLayer& borings = *ds->GetLayerByName("borings");
  const auto boringRows = Features(borings);
  ASSERT_EQ(boringRows.size(), inArea);
  const Geo::Coodinate zoneX(10);
  OGRSpatialReference latLon;
  latLon.importFromEPSG(6668);  // JGD2011 geographic
  latLon.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  std::unique_ptr<OGRCoordinateTransformation> toPlane(
      OGRCreateCoordinateTransformation(&latLon, borings.GetSpatialRef()));
  ASSERT_TRUE(toPlane);
  for (const auto& f : boringRows) {
    const std::string name = f->GetFieldAsString("name");
    ASSERT_TRUE(files.count(name)) << name;
    const CBoringXmlFile& b = files.at(name);
    const auto* p = f->GetGeometryRef()->toPoint();
    const auto xy = zoneX.BlToXy(b.latLon.LongitudeDegrees(), b.latLon.LatitudeDegrees());
    EXPECT_NEAR(p->getX(), xy.y, 1e-6) << name;  // easting first (GIS axis order)
    EXPECT_NEAR(p->getY(), xy.x, 1e-6) << name;
    EXPECT_DOUBLE_EQ(p->getZ(), b.collarElevation) << name;
    EXPECT_EQ(f->GetFieldAsInteger("in_area"), 1) << name;
    // The CRS written agrees with PROJ's own projection of the position to within a millimetre.
    double x = b.latLon.LongitudeDegrees(), y = b.latLon.LatitudeDegrees();
    ASSERT_TRUE(toPlane->Transform(1, &x, &y));
    EXPECT_NEAR(p->getX(), x, 1e-3) << name;
    EXPECT_NEAR(p->getY(), y, 1e-3) << name;
  }

  // Layers: vertical lines under their boring from top to bottom elevation, one per column interval; colours.
  std::map<std::string, const OGRPoint*> boringAt;
  for (const auto& f : boringRows) boringAt[f->GetFieldAsString("name")] = f->GetGeometryRef()->toPoint();
  const auto layerRows = Features(*ds->GetLayerByName("boring_layers"));
  EXPECT_GE(layerRows.size(), 3 * inArea);
  std::set<std::string> colors;
  for (const auto& f : layerRows) {
    const auto* line = f->GetGeometryRef()->toLineString();
    const OGRPoint* at = boringAt.at(f->GetFieldAsString("boring_name"));
    ASSERT_EQ(line->getNumPoints(), 2);
    EXPECT_DOUBLE_EQ(line->getX(0), at->getX());
    EXPECT_DOUBLE_EQ(line->getY(1), at->getY());
    EXPECT_DOUBLE_EQ(line->getZ(0), at->getZ() - f->GetFieldAsDouble("top_depth"));
    EXPECT_DOUBLE_EQ(line->getZ(1), f->GetFieldAsDouble("bottom_elevation"));
    EXPECT_LT(f->GetFieldAsDouble("top_depth"), f->GetFieldAsDouble("bottom_depth"));
    const std::string color = f->GetFieldAsString("color");
    EXPECT_EQ(color.size(), 7u);
    EXPECT_EQ(color[0], '#');
    colors.insert(color);
    // The type as every view classifies it, and how it was found.
    const std::string found = f->GetFieldAsString("soil_type_found");
    EXPECT_TRUE(found == "table" || found == "symbol" || found == "keyword" || found == "unknown") << found;
    EXPECT_EQ(std::string(f->GetFieldAsString("soil_type")).empty(), found == "unknown");
  }
  EXPECT_GE(colors.size(), 4u);  // fill, clay, sand, gravel, mudstone in the soil tables' colours

  // Penetration tests at collar minus depth.
  const auto tests = Features(*ds->GetLayerByName("penetration_tests"));
  EXPECT_GE(tests.size(), 5 * inArea);
  for (const auto& f : tests) {
    const OGRPoint* at = boringAt.at(f->GetFieldAsString("boring_name"));
    EXPECT_NEAR(f->GetGeometryRef()->toPoint()->getZ(), at->getZ() - f->GetFieldAsDouble("depth"), 1e-9);
  }

  // Sections and boundary lines: the three sections with their colours; two borders on each.
  std::map<std::string, OGRLineString*> sections;
  const auto sectionRows = Features(*ds->GetLayerByName("sections"));
  for (const auto& f : sectionRows) sections[f->GetFieldAsString("name")] = f->GetGeometryRef()->toLineString();
  ASSERT_EQ(sections.size(), 3u);
  EXPECT_EQ(sections.at("A-A'")->getNumPoints(), 6);  // No.2 .. No.12
  EXPECT_STREQ(sectionRows[0]->GetFieldAsString("color"), "#ff0000");  // 0x0000FF is red as 0x00BBGGRR
  const auto boundaryRows = Features(*ds->GetLayerByName("boundary_lines"));
  ASSERT_EQ(boundaryRows.size(), 6u);
  bool checked = false;
  for (const auto& f : boundaryRows) {
    const auto* line = f->GetGeometryRef()->toLineString();
    const OGRLineString* plan = sections.at(f->GetFieldAsString("section_name"));
    for (int i = 0; i < line->getNumPoints(); ++i) {
      EXPECT_LT(DistanceToLine(*plan, line->getX(i), line->getY(i)), 1e-3);  // on the section's plan line
    }
    if (std::string(f->GetFieldAsString("border_name")) != "基盤岩上面" ||
        std::string(f->GetFieldAsString("section_name")) != "A-A'") {
      continue;
    }
    // border=基盤岩上面,0x800080,A-A',0.0,-6.91,447.3,-7.53,901.4,-9.09,1314.4,-10.35,1762.9,-12.03,2211.0,-12.58
    checked = true;
    EXPECT_STREQ(f->GetFieldAsString("color"), "#800080");
    const std::vector<double> z{-6.91, -7.53, -9.09, -10.35, -12.03, -12.58};
    ASSERT_EQ(line->getNumPoints(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(line->getZ(i), z[static_cast<std::size_t>(i)]);
    EXPECT_NEAR(line->getX(0), plan->getX(0), 1e-3);  // distance 0 is the first boring (the plan line is in mm)
    EXPECT_NEAR(line->getY(0), plan->getY(0), 1e-3);
    // 447.3 m along the plan line from its start.
    double along = 0;
    for (int i = 0; i + 1 < plan->getNumPoints(); ++i) {
      const double seg = std::hypot(plan->getX(i + 1) - plan->getX(i), plan->getY(i + 1) - plan->getY(i));
      if (along + seg >= 447.3) {
        const double t = (447.3 - along) / seg;
        EXPECT_NEAR(line->getX(1), plan->getX(i) + t * (plan->getX(i + 1) - plan->getX(i)), 1e-2);
        EXPECT_NEAR(line->getY(1), plan->getY(i) + t * (plan->getY(i + 1) - plan->getY(i)), 1e-2);
        break;
      }
      along += seg;
    }
  }
  EXPECT_TRUE(checked);

  // The boundary surfaces: one per border (both are drawn on the three sections), triangles whose corners lie on the
  // sections' plan lines within the elevations of the border's lines.
  const auto surfaceRows = Features(*ds->GetLayerByName("boundary_surfaces"));
  ASSERT_EQ(surfaceRows.size(), 2u);
  // ... and within the area (its corners' box, the area's sides being straight between them within millimetres).
  OGREnvelope areaBox;
  {
    const auto areaRows = Features(*ds->GetLayerByName("area"));
    ASSERT_EQ(areaRows.size(), 1u);
    areaRows[0]->GetGeometryRef()->getEnvelope(&areaBox);
  }
  for (const auto& f : surfaceRows) {
    const std::string border = f->GetFieldAsString("border_name");
    double lo = INFINITY, hi = -INFINITY;
    for (const auto& b : boundaryRows) {
      if (border != b->GetFieldAsString("border_name")) continue;
      const auto* line = b->GetGeometryRef()->toLineString();
      for (int i = 0; i < line->getNumPoints(); ++i) lo = std::min(lo, line->getZ(i)), hi = std::max(hi, line->getZ(i));
    }
    ASSERT_TRUE(std::isfinite(lo)) << border;
    if (border == "基盤岩上面") EXPECT_STREQ(f->GetFieldAsString("color"), "#800080");
    const OGRGeometry* g = f->GetGeometryRef();
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(wkbFlatten(g->getGeometryType()), wkbMultiPolygon) << border;
    EXPECT_TRUE(g->Is3D());
    const auto* multi = g->toMultiPolygon();
    ASSERT_GE(multi->getNumGeometries(), 3) << border;
    for (const OGRPolygon* triangle : *multi) {
      const OGRLinearRing* r = triangle->getExteriorRing();
      ASSERT_EQ(r->getNumPoints(), 4);
      EXPECT_TRUE(r->get_IsClosed());
      for (int i = 0; i < 3; ++i) {
        double nearest = INFINITY;
        for (const auto& [name, plan] : sections) nearest = std::min(nearest, DistanceToLine(*plan, r->getX(i), r->getY(i)));
        EXPECT_LT(nearest, 1e-2) << border;
        EXPECT_GE(r->getZ(i), lo - 1e-9) << border;
        EXPECT_LE(r->getZ(i), hi + 1e-9) << border;
        EXPECT_TRUE(r->getX(i) >= areaBox.MinX - 0.05 && r->getX(i) <= areaBox.MaxX + 0.05 &&
                    r->getY(i) >= areaBox.MinY - 0.05 && r->getY(i) <= areaBox.MaxY + 0.05)
            << border << " at " << r->getX(i) << ", " << r->getY(i);
      }
    }
  }

  // The area: one polygon through the area's four corners in plane coordinates, NW first, clockwise.
  const auto area = Features(*ds->GetLayerByName("area"));
  ASSERT_EQ(area.size(), 1u);
  const OGRLinearRing* ring = area[0]->GetGeometryRef()->toPolygon()->getExteriorRing();
  const double corners[4][2] = {{kWest, kNorth}, {kEast, kNorth}, {kEast, kSouth}, {kWest, kSouth}};
  std::size_t found = 0;
  for (const auto& corner : corners) {
    const auto xy = zoneX.BlToXy(corner[0], corner[1]);
    for (int i = 0; i < ring->getNumPoints(); ++i) {
      if (std::hypot(ring->getX(i) - xy.y, ring->getY(i) - xy.x) < 1e-6) {
        ++found;
        break;
      }
    }
  }
  EXPECT_EQ(found, 4u);
  EXPECT_TRUE(ring->get_IsClosed());

  // A style per layer, as QGIS looks it up, each a well-formed QML document drawing by the colour attribute.
  const auto styles = Features(*ds->GetLayerByName("layer_styles"));
  std::set<std::string> styled;
  for (const auto& f : styles) {
    const std::string table = f->GetFieldAsString("f_table_name"), qml = f->GetFieldAsString("styleQML");
    styled.insert(table);
    EXPECT_STREQ(f->GetFieldAsString("f_geometry_column"), "geom");
    EXPECT_EQ(f->GetFieldAsInteger("useAsDefault"), 1);
    xmlDocPtr doc = xmlReadMemory(qml.data(), static_cast<int>(qml.size()), "style.qml", nullptr, XML_PARSE_NONET);
    EXPECT_NE(doc, nullptr) << table;
    xmlFreeDoc(doc);
    if (table != "borings" && table != "penetration_tests") {
      EXPECT_NE(qml.find("name=\"expression\" value=\"&quot;color&quot;\""), std::string::npos) << table;
    }
  }
  EXPECT_EQ(styled, (std::set<std::string>{"borings", "boring_layers", "penetration_tests", "sections",
                                           "boundary_lines", "area", "boundary_surfaces"}));
}

TEST(GeoPackage, AllWritesEveryBoringOfTheListAndMarksThoseInTheArea) {
  Demo demo;
  const fs::path gpkg = demo.out / "all.gpkg";
  ASSERT_EQ(demo.Run("gpkg '" + demo.project.string() + "' '" + gpkg.string() + "' --all"), 0);
  const auto ds = OpenVector(gpkg);
  ASSERT_TRUE(ds);
  const auto files = demo.Borings();
  const auto rows = Features(*ds->GetLayerByName("borings"));
  EXPECT_EQ(rows.size(), files.size());
  for (const auto& f : rows) {
    // Comparing the two truth values checks both directions: borings inside must carry 1 and those
    // outside must not.
    EXPECT_EQ(f->GetFieldAsInteger("in_area") == 1, InArea(files.at(f->GetFieldAsString("name"))))
        << f->GetFieldAsString("name");
  }
}

TEST(GeoPackage, FailedWriteTellsWhyAndKeepsThePreviousFile) {
  dvtest::TempDir dir;
  const fs::path target = dir / "site.gpkg";
  dvtest::WriteBytes(target, "previous");
  struct Case {
    int zone;
    fs::path path;
  };
  // Zones 0 and 20 lie just outside the valid range of 1 to 19. The third case has a valid zone
  // but a folder that does not exist, so it fails on the path instead. error is new in each pass,
  // so an earlier message cannot satisfy a later case.
  for (const Case& c : {Case{0, target}, Case{20, target}, Case{10, dir / "missing/site.gpkg"}}) {
    gis::GpkgContent content;
    content.zone = c.zone;
    std::string error;
    EXPECT_FALSE(gis::WriteGeoPackage(c.path, content, error)) << c.zone;
    EXPECT_FALSE(error.empty());
  }
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "previous");
  // The one entry left is the target itself; the missing folder must not have been created either.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);  // no temporaries
}

// A command line on a program folder of its own (empty, as after a fresh install) reads the same soil tables the
// window gives such a folder: every layer row has its soil type and the soil's colour, as with a prepared folder.
TEST(GeoPackage, FreshProgramFolderWritesTheSameSoilTypesAsAPreparedOne) {
  const auto soilRows = [](const Demo& demo) {
    const fs::path gpkg = demo.out / "demo.gpkg";
    EXPECT_EQ(demo.Run("gpkg '" + demo.project.string() + "' '" + gpkg.string() + "'"), 0);
    std::vector<std::string> rows;
    const auto ds = OpenVector(gpkg);
    if (!ds) return rows;
    for (const auto& f : Features(*ds->GetLayerByName("boring_layers"))) {
      // One field at a time: GDAL formats numbers into a buffer that the next call reuses.
      std::string row = f->GetFieldAsString("boring_name");
      row += "|" + std::to_string(f->GetFieldAsDouble("top_depth"));
      row += std::string("|") + f->GetFieldAsString("soil_type");
      row += std::string("|") + f->GetFieldAsString("color");
      rows.push_back(row);
    }
    return rows;
  };
  const Demo prepared;
  const Demo fresh(false);
  const auto expected = soilRows(prepared);
  const auto got = soilRows(fresh);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(got, expected);
  for (const auto& row : got) EXPECT_EQ(row.find("||"), std::string::npos) << "a layer without its soil type: " << row;
  EXPECT_TRUE(fs::exists(fresh.home / "Systems"));
}

// A test stopped short of 30 cm stands for 30 x blows / penetration; nothing counted stands for nothing.
TEST(GeoPackage, ConvertedNOfShortTests) {
  struct Case {
    double blows, penetration, expected;
  } const cases[] = {
      {12, 30, 12},   {2, 25, 2.4}, {50, 10, 150}, {50, 30, 50}, {0, 0, ff::kMissing},
      {0, 30, 0},     {ff::kMissing, 30, ff::kMissing},          {5, ff::kMissing, ff::kMissing},
  };
  for (const Case& c : cases) {
    const double n = ConvertedNValue(c.blows, c.penetration);
    if (ff::IsMissing(c.expected)) {
      EXPECT_TRUE(ff::IsMissing(n)) << c.blows << "/" << c.penetration;
    } else {
      EXPECT_NEAR(n, c.expected, 1e-9) << c.blows << "/" << c.penetration;
    }
  }
}

// Layer and test rows name their boring by its key: names repeat in real data, keys do not.
TEST(GeoPackage, LayerAndTestRowsReferToTheirBoringByKey) {
  const Demo demo;
  const fs::path gpkg = demo.out / "demo.gpkg";
  ASSERT_EQ(demo.Run("gpkg '" + demo.project.string() + "' '" + gpkg.string() + "'"), 0);
  const auto ds = OpenVector(gpkg);
  ASSERT_TRUE(ds);
  std::map<GIntBig, std::string> names;
  for (const auto& f : Features(*ds->GetLayerByName("borings"))) {
    EXPECT_TRUE(names.emplace(f->GetFieldAsInteger64("boring_id"), f->GetFieldAsString("name")).second);
  }
  ASSERT_FALSE(names.empty());
  for (const char* table : {"boring_layers", "penetration_tests"}) {
    const auto rows = Features(*ds->GetLayerByName(table));
    ASSERT_FALSE(rows.empty()) << table;
    for (const auto& f : rows) {
      const auto it = names.find(f->GetFieldAsInteger64("boring_id"));
      ASSERT_NE(it, names.end()) << table;
      EXPECT_EQ(it->second, f->GetFieldAsString("boring_name")) << table;
    }
  }
}

// The codes run in step with the zones, 6668 + zone: zone 10 gives 6678. A zone outside 1 to 19
// gives 0.
TEST(GeoPackage, EpsgOfTheZone) {
  EXPECT_EQ(gis::PlaneRectangularEpsg(1), 6669);
  EXPECT_EQ(gis::PlaneRectangularEpsg(10), 6678);
  EXPECT_EQ(gis::PlaneRectangularEpsg(19), 6687);
  EXPECT_EQ(gis::PlaneRectangularEpsg(0), 0);
  EXPECT_EQ(gis::PlaneRectangularEpsg(20), 0);
  // The number is read as 0x00BBGGRR: blue 00, green A0 and red FF, which turn round into ff, a0,
  // 00.
  EXPECT_EQ(gis::ColorText(0x00A0FFu), "#ffa000");
}

TEST(SectionDxf, DemoSectionReadsBackWithItsLayersTextsAndLines) {
  Demo demo;
  const fs::path dxf = demo.out / "a.dxf";
  ASSERT_EQ(demo.Run("section-dxf '" + demo.project.string() + "' \"A-A'\" '" + dxf.string() +
                     "' --exaggeration 10"),
            0);
  // AutoCAD 2004 DXF in the Japanese code page, which the header names: readers decode by it, no options needed.
  std::ifstream in(dxf, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(bytes.find("$ACADVER\r\n  1\r\nAC1018\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("$DWGCODEPAGE\r\n  3\r\nANSI_932\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("\r\n" + ff::Utf8ToCp932("断面図：A-A'") + "\r\n"), std::string::npos);
  EXPECT_EQ(bytes.find("\\U+"), std::string::npos) << "no escapes for characters of the code page";

  const auto ds = OpenVector(dxf);
  ASSERT_TRUE(ds);
  std::map<std::string, int> perLayer;
  std::set<std::string> texts;
  std::map<std::string, const OGRFeature*> lines;
  const auto all = Features(*ds->GetLayer(0));
  int hatches = 0;
  for (const auto& f : all) {
    const std::string layer = f->GetFieldAsString("Layer");
    ++perLayer[layer];
    if (f->IsFieldSetAndNotNull(f->GetFieldIndex("Text"))) texts.insert(f->GetFieldAsString("Text"));
    // A border's layer holds its line, and the short sample of the legend.
    const OGRGeometry* g = f->GetGeometryRef();
    if (layer.rfind("境界線_", 0) == 0 && wkbFlatten(g->getGeometryType()) == wkbLineString &&
        (!lines.count(layer) ||
         g->toLineString()->getNumPoints() > lines[layer]->GetGeometryRef()->toLineString()->getNumPoints())) {
      lines[layer] = f.get();
    }
    if (wkbFlatten(f->GetGeometryRef()->getGeometryType()) == wkbPolygon) ++hatches;
  }
  for (const char* layer : {"表題", "軸", "グリッド", "ボーリング", "N値", "境界線_沖積粘土層下面", "境界線_基盤岩上面",
                            "粘性土", "砂質土"}) {
    EXPECT_GT(perLayer[layer], 0) << layer;
  }
  for (const char* text : {"断面図：A-A'", "No.2", "No.4", "No.6", "No.8", "No.10", "No.12", "距離(m)", "標高(m)",
                           "鉛直倍率 10 倍（X：距離 m、Y：標高 m の 10 倍）"}) {
    EXPECT_TRUE(texts.count(text)) << text;
  }
  EXPECT_GT(hatches, 6 * 3);  // the column intervals of six borings
  EXPECT_GT(perLayer["N値"], 6 * 5);

  // The boundary line: distance as X, elevation times the exaggeration as Y.
  ASSERT_TRUE(lines.count("境界線_基盤岩上面"));
  const auto* line = lines["境界線_基盤岩上面"]->GetGeometryRef()->toLineString();
  const std::vector<double> d{0.0, 447.3, 901.4, 1314.4, 1762.9, 2211.0}, e{-6.91, -7.53, -9.09, -10.35, -12.03, -12.58};
  ASSERT_EQ(line->getNumPoints(), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(line->getX(i), d[static_cast<std::size_t>(i)], 1e-9);
    EXPECT_NEAR(line->getY(i), e[static_cast<std::size_t>(i)] * 10, 1e-9);
  }
}

// Names that DXF cannot take as they are: the layer names stay valid and distinct, the texts keep every character
// the code page holds (quotes, slashes) and long ones are cut with a mark; GDAL opens the drawing without options.
TEST(SectionDxf, HostileBorderNamesGiveAReadableDrawing) {
  std::ifstream in(DV_SOURCE_DIR "/samples/demo/project.txt");
  std::string description((std::istreambuf_iterator<char>(in)), {});
  std::string longName;
  for (int i = 0; i < 100; ++i) longName += "層";
  const std::string quoted = "上/下:境界*\"線\"";
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"沖積粘土層下面", longName}, {"基盤岩上面", quoted}}) {
    for (std::size_t at; (at = description.find(from)) != std::string::npos;) description.replace(at, from.size(), to);
  }
  dvtest::TempDir work;
  const fs::path text = work / "project.txt";
  std::ofstream(text, std::ios::binary) << description;
  Demo demo(true, text.string());
  const fs::path dxf = demo.out / "a.dxf";
  ASSERT_EQ(demo.Run("section-dxf '" + demo.project.string() + "' \"A-A'\" '" + dxf.string() + "'"), 0);
  const auto ds = OpenVector(dxf);
  ASSERT_TRUE(ds);
  std::set<std::string> layers, texts;
  for (const auto& f : Features(*ds->GetLayer(0))) {
    layers.insert(f->GetFieldAsString("Layer"));
    if (f->IsFieldSetAndNotNull(f->GetFieldIndex("Text"))) texts.insert(f->GetFieldAsString("Text"));
  }
  EXPECT_TRUE(layers.count("境界線_上_下_境界__線_")) << "the characters DXF refuses in names become _";
  EXPECT_TRUE(texts.count(quoted)) << "a text keeps them";
  const auto cutName = std::find_if(texts.begin(), texts.end(), [](const std::string& t) {
    return t.rfind("層層層", 0) == 0 && t.size() >= 3 && t.substr(t.size() - 3) == "…";
  });
  ASSERT_NE(cutName, texts.end()) << "the long name, cut with a mark";
  EXPECT_LE(cutName->size(), gis::dxf::kMaxTextBytes);
  const auto cutLayer = std::find_if(layers.begin(), layers.end(),
                                     [](const std::string& l) { return l.rfind("境界線_層層", 0) == 0; });
  ASSERT_NE(cutLayer, layers.end());
  EXPECT_LE(cutLayer->size(), 210u);
}

// A section name the project does not have must give a failing status and must not leave an output
// file behind.
TEST(SectionDxf, UnknownSectionIsRefused) {
  Demo demo;
  EXPECT_NE(demo.Run("section-dxf '" + demo.project.string() + "' Z-Z '" + (demo.out / "z.dxf").string() + "'"), 0);
  EXPECT_FALSE(fs::exists(demo.out / "z.dxf"));
}

// What a drawing's texts and layer names become: no control characters, within the format's line length, in the
// code page or escaped, and layer names valid and distinct.
TEST(SectionDxf, TextsAndLayerNamesAsTheDrawingHoldsThem) {
  const struct {
    const char* in;
    const char* plain;
  } texts[] = {
      {"No.1", "No.1"},
      {"断面図：A-A'", "断面図：A-A'"},
      {"B-1\r\n(旧)", "B-1 (旧)"},
      {"tab\there", "tab here"},
      {"end\n", "end"},
      {"bell\x07", "bell"},
  };
  for (const auto& t : texts) EXPECT_EQ(gis::dxf::PlainText(t.in), t.plain) << t.in;
  // 100 kanji (300 bytes) are cut on a character boundary with a mark.
  std::string long_name;
  for (int i = 0; i < 100; ++i) long_name += "層";
  const std::string cut = gis::dxf::PlainText(long_name);
  EXPECT_LE(cut.size(), gis::dxf::kMaxTextBytes);
  EXPECT_EQ(cut.substr(cut.size() - 3), "…");
  EXPECT_TRUE(ff::IsValidUtf8(cut));

  EXPECT_EQ(gis::dxf::EncodeForDrawing("砂質土 No.1"), ff::Utf8ToCp932("砂質土 No.1"));
  EXPECT_EQ(gis::dxf::EncodeForDrawing("\xC3\xA9"), "\\U+00E9");          // é is not in the code page
  EXPECT_EQ(gis::dxf::EncodeForDrawing("\xF0\xA0\xAE\xB7"), "\\U+20BB7");  // nor is a kanji beyond the BMP

  gis::dxf::Drawing d;
  EXPECT_EQ(d.Layer("a/b:c*d", 0), "a_b_c_d");
  EXPECT_EQ(d.Layer("a?b:c*d", 0), "a_b_c_d (2)");  // another text folding to the same name
  EXPECT_EQ(d.Layer("a/b:c*d", 0), "a_b_c_d");      // the same text, the same layer
  EXPECT_EQ(d.Layer("", 0), "_");
  EXPECT_EQ(d.Layer("0", 0), "0");
  EXPECT_EQ(gis::DxfLayerName("a/b:c*d"), "a_b_c_d");

  // The indexed colour of readers without true colours is the nearest one.
  EXPECT_EQ(gis::dxf::NearestIndexedColor(0xFF0000), 1);
  EXPECT_EQ(gis::dxf::NearestIndexedColor(0x0000FF), 5);
  EXPECT_EQ(gis::dxf::NearestIndexedColor(0xFFFFFF), 7);
}

// The print scale: the smallest standard one at which the section fits the A3 frame (300 x 200 mm).
TEST(SectionDxf, PrintScaleFitsTheSheet) {
  EXPECT_EQ(gis::SectionPrintScale(25, 10, 1), 100);      // 250 x 100 mm at 1:100
  EXPECT_EQ(gis::SectionPrintScale(31, 10, 1), 200);      // 310 mm at 1:100 is too wide
  EXPECT_EQ(gis::SectionPrintScale(2211, 30, 50), 10000);
  EXPECT_EQ(gis::SectionPrintScale(100, 30, 10), 2000);   // 300 m of exaggerated height at 1:1000 is too tall
  EXPECT_EQ(gis::SectionPrintScale(1e9, 1, 1), 100000);   // whatever it is given
}

TEST(SectionFrame, PictureExaggerationIsTheNearestOneTwoFive) {
  // The figures in the remarks are the extent times 1.3 in length and 1.2 in height: 100 m by 10 m
  // gives 130 by 12, and 130 * 2 / 3 / 12 = 7.2. Nearest is meant by ratio: 7.2 is 1.44 times 5
  // while 10 is 1.39 times 7.2, so 10 is expected although 5 is closer by difference.
  const struct {
    SectionExtent e;
    double expected;
  } cases[] = {
      {{0, 100, 0, 10}, 10.0},   // 130 m over 12 m at 2:3 is 7.2
      {{0, 10, 0, 10}, 1.0},     // flatter than the page: never below 1
      {{0, 2212, -25, 10}, 50.0},  // 2875.6 m over 42 m at 2:3 is 45.6
      {{0, 300, -15, 5}, 10.0},  // 390 m over 24 m at 2:3 is 10.8
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(dvboring::PictureExaggeration(c.e), c.expected) << c.e.dMax;
}

TEST(GeoPackage, CancelStopsTheWriteAndKeepsThePreviousFile) {
  dvtest::CancelAfter progress(1);
  dvtest::TempDir dir;
  const fs::path target = dir / "site.gpkg";
  dvtest::WriteBytes(target, "previous");
  gis::GpkgContent content;
  content.zone = 10;
  content.borings.resize(5000);
  std::string error;
  EXPECT_FALSE(gis::WriteGeoPackage(target, content, error, &progress));
  EXPECT_EQ(progress.steps, 1);
  EXPECT_NE(error.find("中止"), std::string::npos) << error;
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "previous");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

namespace {

/// The tool's exit status and its standard output.
std::pair<int, std::string> RunCaptured(const Demo& demo, const std::string& args, const fs::path& outFile) {
  const int rc = std::system((demo.tool + args + " > '" + outFile.string() + "' 2>/dev/null").c_str());
  return {rc, dvtest::ReadBytes(outFile)};
}

std::vector<std::string> TemporariesIn(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (!ff::TempBaseOf(name).empty() || name.ends_with(".tmp")) found.push_back(name);
  }
  return found;
}

/// A list of count borings in one group, each its own copy of a demo boring file (names and positions repeat
/// every 39 files), the file of every 500th cut short so that it cannot be read in full.
struct ManyBorings {
  dvtest::TempDir data;
  CManagerDoc doc;
  CBoringFile list;
  CSoilSetting soils;
  std::size_t cut = 0;

  explicit ManyBorings(std::size_t count) {
    soils.LoadSystemTables(fs::path(DV_SOURCE_DIR) / "resources/Systems");
    doc.jobsite.zone = 10;
    std::vector<fs::path> samples;
    for (const auto& e : fs::recursive_directory_iterator(fs::path(DV_SOURCE_DIR) / "samples/demo/borings")) {
      if (e.path().extension() == ".xml") samples.push_back(e.path());
    }
    std::sort(samples.begin(), samples.end());
    CBoringGroup& group = list.AddGroup("多数");
    for (std::size_t i = 0; i < count; ++i) {
      const fs::path file = data / ("b" + std::to_string(i) + ".xml");
      if (i % 500 == 499) {
        std::ifstream in(samples[i % samples.size()], std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        dvtest::WriteBytes(file, bytes.substr(0, bytes.size() * 2 / 3));
        ++cut;
      } else {
        fs::copy_file(samples[i % samples.size()], file);
      }
      CBoring b;
      EXPECT_TRUE(ReadBoringHeader(samples[i % samples.size()].string(), b));
      b.xmlPath = file.string();
      group.Add(b);
    }
  }
};

/// Every row of every layer as text: fields and geometry.
std::vector<std::string> RowsOf(const fs::path& gpkg) {
  std::vector<std::string> rows;
  const auto ds = OpenVector(gpkg);
  if (!ds) return rows;
  for (OGRLayer* layer : ds->GetLayers()) {
    for (const auto& f : Features(*layer)) {
      std::string row = std::string(layer->GetName()) + ":";
      for (int i = 0; i < f->GetFieldCount(); ++i) row += std::string(f->GetFieldAsString(i)) + "|";
      if (const OGRGeometry* g = f->GetGeometryRef()) row += g->exportToWkt();
      rows.push_back(row);
    }
  }
  return rows;
}

}  // namespace

// Every file the tools write is there whole (exit 0, it reads back as written with room to spare) or not at all
// (exit status 1, no success line, the previous file untouched), whatever room is left on the disk or when the disk
// is read-only; no temporary file stays behind.
TEST(Writers, AFullOrReadOnlyDiskNeverLeavesAPartFileNorReportsSuccess) {
  Demo demo;
  dvtest::SmallDisk disk(4 << 20);
  if (!disk.mounted()) {
    GTEST_SKIP() << "no tmpfs can be mounted here (needs root with the privilege to mount): the full-disk rows of "
                    "the tools are left out; File.SavesOnAFullDisk in test_ff runs its rows on a file size limit";
  }
  const std::string project = "'" + demo.project.string() + "' ";
  struct Writer {
    const char* name;
    std::string args;  // writes into disk/out
    const char* success;
    std::string file;  // the file whose previous bytes must survive a failure
  };
  const std::vector<Writer> writers{
      {"section-dxf", "section-dxf " + project + "\"A-A'\" '" + (disk / "out/a.dxf").string() + "'", "wrote", "a.dxf"},
      {"gpkg", "gpkg " + project + "'" + (disk / "out/site.gpkg").string() + "'", "wrote", "site.gpkg"},
      {"export", "export " + project + "--out '" + (disk / "out/DvData").string() + "'", "exported",
       "DvData/request.txt"},
      {"project", "project '" DV_SOURCE_DIR "/samples/demo/project.txt' '" + (disk / "out/demo.dvd").string() +
                      "' --borings '" + demo.data.path().string() + "'",
       "wrote", "demo.dvd"},
  };
  struct Room {
    const char* name;
    std::size_t free;
    bool readOnly;
  };
  const Room rooms[] = {{"full", 0, false},          {"16 KiB free", 16 << 10, false}, {"60 KiB free", 60 << 10, false},
                        {"100 KiB free", 100 << 10, false}, {"300 KiB free", 300 << 10, false},
                        {"read-only", 0, true}};
  const fs::path log = demo.out / "stdout.txt";
  for (const Writer& w : writers) {
    fs::create_directories(disk / "out");
    // The file as written with room to spare.
    const auto [goodRc, goodOut] = RunCaptured(demo, w.args, log);
    ASSERT_EQ(goodRc, 0) << w.name;
    const std::string good = dvtest::ReadBytes(disk / "out" / w.file);
    ASSERT_FALSE(good.empty()) << w.name;
    for (const Room& room : rooms) {
      SCOPED_TRACE(std::string(w.name) + ", " + room.name);
      if (room.readOnly) {
        ASSERT_TRUE(disk.ReadOnly(true));
      } else {
        ASSERT_TRUE(disk.LeaveFree(room.free));
      }
      const auto [rc, out] = RunCaptured(demo, w.args, log);
      const std::string now = dvtest::ReadBytes(disk / "out" / w.file);
      if (rc == 0) {
        EXPECT_NE(out.find(w.success), std::string::npos);
        EXPECT_FALSE(room.readOnly);
        if (std::string(w.name) == "gpkg") {
          const auto ds = OpenVector(disk / "out/site.gpkg");
          ASSERT_TRUE(ds);
          EXPECT_EQ(ds->GetLayerByName("borings")->GetFeatureCount(), 33);
        } else {
          EXPECT_TRUE(now == good);  // the same bytes as with room to spare
        }
      } else {
        EXPECT_EQ(out.find(w.success), std::string::npos) << out;
        if (std::string(w.name) == "export" && !room.readOnly) {
          // The export folder was emptied first: without its table of contents the target starts on nothing.
          EXPECT_FALSE(fs::exists(disk / "out/DvData/request.txt"));
        } else {
          EXPECT_TRUE(now == good);
        }
      }
      if (room.readOnly) {
        ASSERT_TRUE(disk.ReadOnly(false));
      } else {
        disk.Free();
      }
      EXPECT_EQ(TemporariesIn(disk.path()), std::vector<std::string>{});
    }
    fs::remove_all(disk / "out");
  }
}

// Hostile border, boring and section names: the drawing still opens in GDAL's reader with every entity, the texts
// hold no control characters, every border keeps a layer of its own even when long names are shortened alike, and
// no line of the file is longer than a DXF value line may be.
TEST(SectionDxf, HostileNamesGiveAReadableDrawingWithALayerPerBorder) {
  const std::string kanji100 = [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += "層";
    return s;
  }();
  const std::vector<std::string> borderNames{kanji100 + "A", kanji100 + "B", "改行\r\nと\tタブ", "a/b:c*d\x01",
                                             std::string(400, 'x')};
  dvboring::CCross cross;
  cross.name = "断面\n\"A\"";
  dvboring::CBorderMng borders;
  for (const auto& name : borderNames) {
    dvboring::CBorder& b = borders.Add();
    b.name = name;
    cross.lines.LineFor(b.id).AddPoint(0.0, -1.0 * b.id);
    cross.lines.LineFor(b.id).AddPoint(50.0, -1.5 * b.id);
  }
  std::vector<CBoring> columns(2);
  dvboring::CCrossBoring borings;  // refers to the columns; owns nothing
  const std::string names[] = {"O'Brien \"B-1\"\n2行目", std::string(300, 'n')};
  for (std::size_t i = 0; i < columns.size(); ++i) {
    columns[i].name = names[i];
    columns[i].collarElevation = 5.0;
    columns[i].totalLength = 10.0;
    columns[i].sectionDistance = i == 0 ? 0.0 : 50.0;
    borings.items.push_back(&columns[i]);
  }
  dvtest::TempDir dir;
  const fs::path dxf = dir / "hostile.dxf";
  std::string error;
  ASSERT_TRUE(gis::WriteSectionDxf(dxf, cross, borings, borders, CSoilSetting(), {}, error)) << error;

  for (const std::string& line : ff::SplitLines(dvtest::ReadBytes(dxf))) EXPECT_LE(line.size(), 255u) << line;
  const auto ds = OpenVector(dxf);  // the drawing names its code page: no option needed
  ASSERT_TRUE(ds);
  std::set<std::string> borderLayers;
  int texts = 0;
  for (const auto& f : Features(*ds->GetLayer(0))) {
    const std::string layer = f->GetFieldAsString("Layer");
    if (layer.rfind("境界線_", 0) == 0) borderLayers.insert(layer);
    if (f->IsFieldSetAndNotNull(f->GetFieldIndex("Text"))) {
      ++texts;
      for (const char c : std::string(f->GetFieldAsString("Text"))) {
        EXPECT_GE(static_cast<unsigned char>(c), 0x20u) << f->GetFieldAsString("Text");
      }
    }
  }
  EXPECT_EQ(borderLayers.size(), borderNames.size());
  EXPECT_GE(texts, 4);  // title, scale, two boring names at least
}

// The line type of each border's layer as the drawing's layer table holds it: DASHED for an inferred border,
// Continuous for a confirmed one.
TEST(SectionDxf, InferredBordersAreDashed) {
  dvboring::CCross cross;
  dvboring::CBorderMng borders;
  for (const char* name : {"確定線", "推定線"}) {
    dvboring::CBorder& b = borders.Add();
    b.name = name;
    cross.lines.LineFor(b.id).AddPoint(0.0, -1.0 * b.id);
    cross.lines.LineFor(b.id).AddPoint(50.0, -2.0 * b.id);
  }
  borders.borders[1].style = dvboring::BorderStyle::Inferred;
  std::vector<CBoring> columns(2);
  dvboring::CCrossBoring borings;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    columns[i].name = i == 0 ? "B1" : "B2";
    columns[i].collarElevation = 5.0;
    columns[i].totalLength = 10.0;
    columns[i].sectionDistance = i == 0 ? 0.0 : 50.0;
    borings.items.push_back(&columns[i]);
  }
  dvtest::TempDir dir;
  std::string error;
  ASSERT_TRUE(gis::WriteSectionDxf(dir / "s.dxf", cross, borings, borders, CSoilSetting(), {}, error)) << error;
  // Group codes and values in pairs; a LAYER entry's name is code 2, its line type code 6.
  const std::vector<std::string> lines = ff::SplitLines(dvtest::ReadBytes(dir / "s.dxf"));
  std::map<std::string, std::string> linetypeOf;
  for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
    if (ff::Trim(lines[i]) != "0" || ff::Trim(lines[i + 1]) != "LAYER") continue;
    std::string name, linetype;
    for (std::size_t k = i + 2; k + 1 < lines.size() && ff::Trim(lines[k]) != "0"; k += 2) {
      if (ff::Trim(lines[k]) == "2") name = ff::Trim(lines[k + 1]);
      if (ff::Trim(lines[k]) == "6") linetype = ff::Trim(lines[k + 1]);
    }
    linetypeOf[name] = linetype;
  }
  EXPECT_EQ(linetypeOf[ff::Utf8ToCp932("境界線_確定線")], "Continuous");
  EXPECT_EQ(linetypeOf[ff::Utf8ToCp932("境界線_推定線")], "DASHED");
}

// The ground surface (from the elevation profile given, else collar to collar) and the groundwater line through the
// reading chosen, on layers of their own, the elevations times the exaggeration.
TEST(SectionDxf, GroundSurfaceAndGroundwaterLines) {
  dvboring::CCross cross;
  dvboring::CBorderMng borders;
  std::vector<CBoring> columns(2);
  dvboring::CCrossBoring borings;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    columns[i].name = i == 0 ? "B1" : "B2";
    columns[i].collarElevation = i == 0 ? 5.0 : 3.0;
    columns[i].totalLength = 10.0;
    columns[i].sectionDistance = i == 0 ? 0.0 : 50.0;
    columns[i].waterLevelUsed = 2.0;
    columns[i].waterReadings = {1.0, 2.5};
    borings.items.push_back(&columns[i]);
  }
  const struct {
    const char* what;
    std::vector<std::pair<double, double>> ground;
    std::vector<std::pair<double, double>> groundDrawn;  // distance, elevation
    dvboring::WaterReading water;
    std::vector<std::pair<double, double>> waterDrawn;
  } cases[] = {
      {"collar to collar, mean", {}, {{0, 5}, {50, 3}}, dvboring::WaterReading::Mean, {{0, 3}, {50, 1}}},
      {"elevation profile, deepest", {{0, 6}, {25, 7}, {50, 2}}, {{0, 6}, {25, 7}, {50, 2}},
       dvboring::WaterReading::Deepest, {{0, 2.5}, {50, 0.5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gis::SectionDxfOptions options;
    options.exaggeration = 2;
    options.ground = c.ground;
    options.water = c.water;
    dvtest::TempDir dir;
    std::string error;
    ASSERT_TRUE(gis::WriteSectionDxf(dir / "s.dxf", cross, borings, borders, CSoilSetting(), options, error)) << error;
    const auto ds = OpenVector(dir / "s.dxf");
    ASSERT_TRUE(ds);
    std::vector<std::vector<std::pair<double, double>>> ground, water;
    for (const auto& f : Features(*ds->GetLayer(0))) {
      const std::string layer = f->GetFieldAsString("Layer");
      const OGRGeometry* g = f->GetGeometryRef();
      if (!g || wkbFlatten(g->getGeometryType()) != wkbLineString) continue;
      std::vector<std::pair<double, double>> points;
      for (const auto& p : *g->toLineString()) points.emplace_back(p.getX(), p.getY() / 2);
      if (layer == "地表面") ground.push_back(points);
      if (layer == "地下水位") water.push_back(points);
    }
    EXPECT_NE(std::find(ground.begin(), ground.end(), c.groundDrawn), ground.end());
    EXPECT_NE(std::find(water.begin(), water.end(), c.waterDrawn), water.end());
  }
}

// Tick values: the multiples of the step across the range; none where there would be too many or the numbers are
// not finite, so that no axis loop can spin or fill the memory.
TEST(SectionFrame, TickValuesAreBounded) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double from, to, step;
    std::vector<double> ticks;
  } cases[] = {{-3, 12, 5, {0, 5, 10}},
               {0, 10, 5, {0, 5, 10}},
               {0.5, 0.6, 1, {}},
               {-1e17, 10, 1, {}},                      // 1e17 ticks: none
               {-1e17, 10, 2e16, {-1e17, -8e16, -6e16, -4e16, -2e16, 0}},
               {1e-300, 2e-300, 0, {}},                 // a step that underflowed
               {0, inf, 1, {}},
               {nan, 1, 1, {}},
               {0, 1, nan, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to) + " by " + std::to_string(c.step));
    EXPECT_EQ(dvboring::TickValues(c.from, c.to, c.step), c.ticks);
  }
  EXPECT_EQ(dvboring::TickValues(0, 1999, 1).size(), 2000u);
  EXPECT_TRUE(dvboring::TickValues(0, 2000, 1).empty());
}

// A section whose collar lies at -1e17 m (a project written before the reader checked ranges) still gives a drawing
// of ordinary size, quickly.
TEST(SectionDxf, AnExtremeFrameGivesADrawingOfOrdinarySize) {
  dvboring::CCross cross;
  cross.name = "X";
  dvboring::CBorderMng borders;
  for (const double collar : {-1e17, 1e300}) {
    std::vector<CBoring> columns(2);
    dvboring::CCrossBoring borings;  // refers to the columns; owns nothing
    for (std::size_t i = 0; i < columns.size(); ++i) {
      columns[i].name = "B";
      columns[i].collarElevation = i == 0 ? collar : 10.0;
      columns[i].totalLength = 10.0;
      columns[i].sectionDistance = i == 0 ? 0.0 : 100.0;
      borings.items.push_back(&columns[i]);
    }
    dvtest::TempDir dir;
    std::string error;
    ASSERT_TRUE(gis::WriteSectionDxf(dir / "x.dxf", cross, borings, borders, CSoilSetting(), {}, error)) << error;
    EXPECT_LT(fs::file_size(dir / "x.dxf"), 2u << 20);
  }
}

// SIGTERM or SIGINT in the middle of a GeoPackage write (told by its progress, in a child process): the handler
// removes the temporary GeoPackage and its journal, the previous file stays and nothing else is left.
TEST(GeoPackage, AnEndSignalDuringTheWriteLeavesNoTemporaries) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    dvtest::TempDir dir;
    const fs::path target = dir / "site.gpkg";
    dvtest::WriteBytes(target, "previous");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      struct SignalMidway : ff::win::IProgress {
        int sig = 0, steps = 0;
        void SetLine1(const std::string&) override {}
        void SetLine2(const std::string&) override {}
        void SetRange(int) override {}
        void Step() override {
          if (++steps == 2) ::raise(sig);
        }
        bool Cancelled() const override { return false; }
      } progress;
      progress.sig = signal;
      ff::RemoveTemporariesOnEndSignals();
      gis::GpkgContent content;
      content.zone = 10;
      content.borings.resize(10000);
      std::string error;
      gis::WriteGeoPackage(target, content, error, &progress);
      ::_exit(3);  // not reached: the signal ends the process
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"site.gpkg"});
    EXPECT_EQ(dvtest::ReadBytes(target), "previous");
  }
}

TEST(GeoPackage, StreamedWriteHasTheRowsOfTheGatheredOneOverManyBatches) {
  // Three batches and a bit; two files cannot be read in full.
  ManyBorings many(3 * gis::kStreamBatch + 37);
  // Both files of one name (the styles name their own file), in folders of their own.
  dvtest::TempDir gatheredDir, streamedDir;
  const fs::path gatheredFile = gatheredDir / "site.gpkg", streamedFile = streamedDir / "site.gpkg";
  gis::GpkgContent content;
  ASSERT_TRUE(gis::CollectGpkgContent(many.doc, many.list, many.soils, true, nullptr, content));
  std::string error;
  ASSERT_TRUE(gis::WriteGeoPackage(gatheredFile, content, error)) << error;
  gis::GpkgSummary summary;
  ASSERT_TRUE(gis::WriteSiteGeoPackage(streamedFile, many.doc, many.list, many.soils, true, nullptr, summary,
                                       error))
      << error;
  EXPECT_EQ(summary.zone, 10);
  EXPECT_EQ(summary.borings, 3 * gis::kStreamBatch + 37);
  EXPECT_EQ(summary.layers, content.layers.size());
  EXPECT_EQ(summary.tests, content.tests.size());
  EXPECT_GT(summary.tests, 10 * summary.borings);
  EXPECT_EQ(summary.unreadable, content.unreadable);
  EXPECT_EQ(summary.unreadable.size(), many.cut);
  // Every layer with a geometry has its spatial index, built when the file closed.
  {
    const auto ds = OpenVector(streamedFile);
    ASSERT_TRUE(ds);
    for (const char* name : {"borings", "boring_layers", "penetration_tests", "sections", "boundary_lines", "area"}) {
      EXPECT_TRUE(ds->GetLayerByName(name)->TestCapability(OLCFastSpatialFilter)) << name;
    }
  }
  const auto gathered = RowsOf(gatheredFile), streamed = RowsOf(streamedFile);
  ASSERT_EQ(streamed.size(), gathered.size());
  for (std::size_t i = 0; i < streamed.size(); ++i) ASSERT_EQ(streamed[i], gathered[i]) << "row " << i;
}

TEST(GeoPackage, StreamedWriteCancelledKeepsThePreviousFile) {
  ManyBorings many(2 * gis::kStreamBatch);
  dvtest::CancelAfter progress(1);  // after the first batch
  dvtest::TempDir dir;
  const fs::path target = dir / "site.gpkg";
  dvtest::WriteBytes(target, "previous");
  gis::GpkgSummary summary;
  std::string error;
  EXPECT_FALSE(gis::WriteSiteGeoPackage(target, many.doc, many.list, many.soils, true, &progress, summary, error));
  EXPECT_EQ(progress.steps, 1);
  EXPECT_NE(error.find("中止"), std::string::npos) << error;
  EXPECT_EQ(summary.borings, 0u);
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "previous");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}
