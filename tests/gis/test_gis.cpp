// The GeoPackage and DXF exports read back with GDAL's own API: the demo project is built the way scripts/run.sh
// builds it (dvbtool import and project), exported with dvbtool, and the files are checked against the project's
// description (samples/demo/project.txt) and the borings' own files.
#include <gdal_priv.h>
#include <libxml/parser.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "TempDir.h"
#include "boring/BoringFile.h"
#include "boring/BoringReader.h"
#include "geo/Coodinate.h"
#include "gis/GeoPackage.h"
#include "gis/SectionDxf.h"
#include "project/ManagerDoc.h"
#include "soil/SoilSetting.h"
#include "section/SectionFrame.h"

namespace fs = std::filesystem;

namespace {

// The demo site's area (project.txt: area=38.2520,140.8920,38.2290,140.9290) and the sections of its lines.
constexpr double kNorth = 38.2520, kWest = 140.8920, kSouth = 38.2290, kEast = 140.9290;

struct Demo {
  dvtest::TempDir home, data, out;
  fs::path project;
  std::string tool;

  Demo() {
    fs::copy(fs::path(DV_SOURCE_DIR) / "resources/Systems", home / "Systems", fs::copy_options::recursive);
    fs::copy(fs::path(DV_SOURCE_DIR) / "samples/demo/borings", data.path(), fs::copy_options::recursive);
    project = home / "demo.dvd";
    tool = "DVBORING_SECRET_KEY='" + (home / "secret.key").string() + "' '" DVBTOOL_PATH "' --home '" +
           home.path().string() + "' ";
    EXPECT_EQ(Run("import '" + data.path().string() + "'"), 0);
    EXPECT_EQ(Run("project '" DV_SOURCE_DIR "/samples/demo/project.txt' '" + project.string() + "' --borings '" +
                  data.path().string() + "'"),
              0);
  }
  int Run(const std::string& args) const { return std::system((tool + args + " > /dev/null 2>&1").c_str()); }

  /// The demo's boring files: name -> (longitude, latitude, collar elevation), read with the header reader.
  std::map<std::string, CBoringXmlFile> Borings() const {
    std::map<std::string, CBoringXmlFile> borings;
    for (const auto& entry : fs::recursive_directory_iterator(data.path())) {
      if (entry.path().extension() != ".xml") continue;
      CBoringXmlFile b;
      if (ReadBoringHeader(entry.path().string(), b)) borings[b.name] = b;
    }
    return borings;
  }
};

bool InArea(const CBoringXmlFile& b) {
  const double lat = b.latLon.LatitudeDegrees(), lon = b.latLon.LongitudeDegrees();
  return lat <= kNorth && lat >= kSouth && lon >= kWest && lon <= kEast;
}

GDALDatasetUniquePtr OpenVector(const fs::path& path) {
  GDALAllRegister();
  return GDALDatasetUniquePtr(
      GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
}

std::vector<OGRFeatureUniquePtr> Features(OGRLayer& layer) {
  std::vector<OGRFeatureUniquePtr> all;
  layer.ResetReading();
  while (OGRFeatureUniquePtr f{layer.GetNextFeature()}) all.push_back(std::move(f));
  return all;
}

/// Distance from (x, y) to the polyline.
double DistanceToLine(const OGRLineString& line, double x, double y) {
  double best = INFINITY;
  for (int i = 0; i + 1 < line.getNumPoints(); ++i) {
    const double ax = line.getX(i), ay = line.getY(i), bx = line.getX(i + 1), by = line.getY(i + 1);
    const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0, 1.0) : 0.0;
    best = std::min(best, std::hypot(ax + t * dx - x, ay + t * dy - y));
  }
  return best;
}

}  // namespace

TEST(GeoPackage, DemoSiteHasTheSixLayersInItsZoneWithTheRightCountsAndCoordinates) {
  Demo demo;
  const fs::path gpkg = demo.out / "demo.gpkg";
  ASSERT_EQ(demo.Run("gpkg '" + demo.project.string() + "' '" + gpkg.string() + "'"), 0);
  const auto ds = OpenVector(gpkg);
  ASSERT_TRUE(ds);

  std::set<std::string> layers;
  for (OGRLayer* layer : ds->GetLayers()) layers.insert(layer->GetName());
  EXPECT_EQ(layers, (std::set<std::string>{"borings", "boring_layers", "penetration_tests", "sections",
                                           "boundary_lines", "area", "layer_styles"}));
  for (const char* name : {"borings", "boring_layers", "penetration_tests", "sections", "boundary_lines", "area"}) {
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
                                           "boundary_lines", "area"}));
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
  for (const Case& c : {Case{0, target}, Case{20, target}, Case{10, dir / "missing/site.gpkg"}}) {
    gis::GpkgContent content;
    content.zone = c.zone;
    std::string error;
    EXPECT_FALSE(gis::WriteGeoPackage(c.path, content, error)) << c.zone;
    EXPECT_FALSE(error.empty());
  }
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "previous");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);  // no temporaries
}

TEST(GeoPackage, EpsgOfTheZone) {
  EXPECT_EQ(gis::PlaneRectangularEpsg(1), 6669);
  EXPECT_EQ(gis::PlaneRectangularEpsg(10), 6678);
  EXPECT_EQ(gis::PlaneRectangularEpsg(19), 6687);
  EXPECT_EQ(gis::PlaneRectangularEpsg(0), 0);
  EXPECT_EQ(gis::PlaneRectangularEpsg(20), 0);
  EXPECT_EQ(gis::ColorText(0x00A0FFu), "#ffa000");
}

TEST(SectionDxf, DemoSectionReadsBackWithItsLayersTextsAndLines) {
  Demo demo;
  const fs::path dxf = demo.out / "a.dxf";
  ASSERT_EQ(demo.Run("section-dxf '" + demo.project.string() + "' \"A-A'\" '" + dxf.string() +
                     "' --exaggeration 10"),
            0);
  // AutoCAD 2007 DXF stores UTF-8: every byte of the file is valid UTF-8 and the header says the version.
  std::ifstream in(dxf, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(bytes.find("$ACADVER\n  1\nAC1021\n"), std::string::npos);
  for (std::size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    ASSERT_NE(n, 0u) << "byte " << i;
    for (std::size_t k = 1; k < n; ++k) ASSERT_EQ(static_cast<unsigned char>(bytes[i + k]) >> 6, 2u) << i;
    i += n;
  }

  // GDAL's reader takes the code page from $DWGCODEPAGE; a 2007 drawing is UTF-8 whatever it says.
  CPLSetConfigOption("DXF_ENCODING", "UTF-8");
  const auto ds = OpenVector(dxf);
  CPLSetConfigOption("DXF_ENCODING", nullptr);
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
    if (layer.rfind("境界線_", 0) == 0) lines[layer] = f.get();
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

TEST(SectionDxf, UnknownSectionIsRefused) {
  Demo demo;
  EXPECT_NE(demo.Run("section-dxf '" + demo.project.string() + "' Z-Z '" + (demo.out / "z.dxf").string() + "'"), 0);
  EXPECT_FALSE(fs::exists(demo.out / "z.dxf"));
}

TEST(SectionDxf, TextsKeepToWhatAUtf8DrawingHolds) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"No.1", "No.1"},
      {"断面図：A-A'", "断面図：A-A'"},
      {"2\xC3\x97" "3", "2✕3"},           // ×
      {"10\xC2\xB0", "10゜"},             // °
      {"a\xC2\xA0" "b", "a b"},           // no-break space
      {"\xC3\xA9t\xC3\xA9", "?t?"},       // é: no form beyond U+00FF
      {"say \"hi\"", "say ＂hi＂"},
  };
  for (const auto& c : cases) EXPECT_EQ(gis::DxfText(c.in), c.out) << c.in;
  EXPECT_EQ(gis::DxfLayerName("a/b:c*d"), "a_b_c_d");
  EXPECT_EQ(gis::DxfLayerName(""), "_");
}

TEST(SectionFrame, PictureExaggerationIsTheNearestOneTwoFive) {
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
  struct CancelAtOnce : ff::win::IProgress {
    int steps = 0;
    void SetLine1(const std::string&) override {}
    void SetLine2(const std::string&) override {}
    void SetRange(int) override {}
    void Step() override { ++steps; }
    bool Cancelled() const override { return steps > 0; }
  } progress;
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

TEST(GeoPackage, StreamedWriteHasTheRowsOfTheGatheredOneOverManyBatches) {
  // Three batches and a bit; two files cannot be read in full.
  ManyBorings many(3 * gis::kStreamBatch + 37);
  dvtest::TempDir out;
  gis::GpkgContent content;
  ASSERT_TRUE(gis::CollectGpkgContent(many.doc, many.list, many.soils, true, nullptr, content));
  std::string error;
  ASSERT_TRUE(gis::WriteGeoPackage(out / "gathered.gpkg", content, error)) << error;
  gis::GpkgSummary summary;
  ASSERT_TRUE(gis::WriteSiteGeoPackage(out / "streamed.gpkg", many.doc, many.list, many.soils, true, nullptr, summary,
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
    const auto ds = OpenVector(out / "streamed.gpkg");
    ASSERT_TRUE(ds);
    for (const char* name : {"borings", "boring_layers", "penetration_tests", "sections", "boundary_lines", "area"}) {
      EXPECT_TRUE(ds->GetLayerByName(name)->TestCapability(OLCFastSpatialFilter)) << name;
    }
  }
  const auto gathered = RowsOf(out / "gathered.gpkg"), streamed = RowsOf(out / "streamed.gpkg");
  ASSERT_EQ(streamed.size(), gathered.size());
  for (std::size_t i = 0; i < streamed.size(); ++i) ASSERT_EQ(streamed[i], gathered[i]) << "row " << i;
}

TEST(GeoPackage, StreamedWriteCancelledKeepsThePreviousFile) {
  ManyBorings many(2 * gis::kStreamBatch);
  struct CancelAfterFirstBatch : ff::win::IProgress {
    int steps = 0;
    void SetLine1(const std::string&) override {}
    void SetLine2(const std::string&) override {}
    void SetRange(int) override {}
    void Step() override { ++steps; }
    bool Cancelled() const override { return steps > 0; }
  } progress;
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
