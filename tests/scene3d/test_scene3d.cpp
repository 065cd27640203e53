#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>

#include "project/ManagerDoc.h"
#include "scene3d/Delaunay.h"
#include "scene3d/Scene3D.h"
#include "section/SectionFrame.h"
#include "soil/SoilSetting.h"
#include "ElevationSquare.h"
#include "TempDir.h"

using namespace scene3d;

namespace {

std::set<std::set<std::uint32_t>> AsSets(const std::vector<std::array<std::uint32_t, 3>>& triangles) {
  std::set<std::set<std::uint32_t>> out;
  for (const auto& t : triangles) out.insert({t[0], t[1], t[2]});
  return out;
}

double Cross(const Point2& a, const Point2& b, const Point2& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

CSoilSetting Soils() {
  CSoilSetting soils;
  soils.names.rows = {{"粘土", "粘性土"}, {"砂", "砂質土"}};
  soils.types.types = {{"粘性土", {{0, 0x0000FF}}}, {"砂質土", {{0, 0x00FFFF}}}};
  return soils;
}

CBoring MakeBoring(const std::string& name, double east, double north, double collar, double length) {
  CBoring b;
  b.name = name;
  b.xmlPath = "/logs/" + name + ".xml";
  b.east = east;
  b.north = north;
  b.collarElevation = collar;
  b.totalLength = length;
  return b;
}

bool Near(const Vertex& v, double x, double y, double z) {
  return std::fabs(double{v.x} - x) < 1e-3 && std::fabs(double{v.y} - y) < 1e-3 && std::fabs(double{v.z} - z) < 1e-3;
}

}  // namespace

TEST(Delaunay, FourKnownPointsTakeTheShortDiagonal) {
  // A flat rhombus: the diagonal B-D (2 m) is Delaunay, A-C (8 m) is not.
  const std::vector<Point2> p{{0, 0}, {4, -1}, {8, 0}, {4, 1}};
  const auto triangles = Triangulate(p);
  EXPECT_EQ(AsSets(triangles), (std::set<std::set<std::uint32_t>>{{0, 1, 3}, {1, 2, 3}}));
  for (const auto& t : triangles) EXPECT_GT(Cross(p[t[0]], p[t[1]], p[t[2]]), 0) << "counter-clockwise";
}

TEST(Delaunay, DegenerateInputGivesNoTriangleAndDuplicatesCountOnce) {
  EXPECT_TRUE(Triangulate({{0, 0}, {1, 1}}).empty());
  EXPECT_TRUE(Triangulate({{0, 0}, {1, 1}, {2, 2}, {5, 5}}).empty());
  const auto t = Triangulate({{0, 0}, {10, 0}, {0, 10}, {10, 0}, {0, 0}});
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(AsSets(t).begin()->size(), 3u);
}

TEST(Delaunay, RandomPointsHaveEmptyCircumcircles) {
  // Plane coordinates far from the zone origin, as real borings have them.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> u(0, 500);
  std::vector<Point2> p;
  for (int i = 0; i < 300; ++i) p.push_back({-190000 + u(random), 12000 + u(random)});
  const auto triangles = Triangulate(p);
  ASSERT_GT(triangles.size(), 500u);  // 2n - 2 - hull points
  for (const auto& t : triangles) {
    ASSERT_GT(Cross(p[t[0]], p[t[1]], p[t[2]]), 0);
    // The circle through the triangle, in coordinates relative to its first corner.
    const Point2 o = p[t[0]];
    const Point2 a{0, 0}, b{p[t[1]].x - o.x, p[t[1]].y - o.y}, c{p[t[2]].x - o.x, p[t[2]].y - o.y};
    const double d = 2 * (b.x * c.y - b.y * c.x);
    const double ux = (c.y * (b.x * b.x + b.y * b.y) - b.y * (c.x * c.x + c.y * c.y)) / d;
    const double uy = (b.x * (c.x * c.x + c.y * c.y) - c.x * (b.x * b.x + b.y * b.y)) / d;
    const double r = std::hypot(a.x - ux, a.y - uy);
    for (const Point2& q : p) ASSERT_GE(std::hypot(q.x - o.x - ux, q.y - o.y - uy), r - 1e-6);
  }
}

TEST(Scene3D, ColumnSegmentsAtTheBoringInTheSoilColours) {
  const CSoilSetting soils = Soils();
  ColumnLog log;
  log.layers = {{3.0, "粘土", "", ff::kMissing}, {8.0, "砂", "", ff::kMissing}, {9.0, "礫", "", ff::kMissing}};
  // The intervals of the section columns: each layer in the colour of its type's class, white for an unknown name.
  EXPECT_EQ(ColumnSegments(log, soils),
            (std::vector<ColumnSegment>{{0, 3, 0x0000FF}, {3, 8, 0x00FFFF}, {8, 9, 0xFFFFFF}}));

  SceneInput input;
  ColumnInput c;
  c.east = 1000;
  c.north = 2000;
  c.collar = 5;
  c.length = 10;
  c.segments = ColumnSegments(log, soils);
  input.columns.push_back(c);
  c.east = 1100;  // a second boring without a read log
  c.segments.clear();
  input.columns.push_back(c);
  const Scene scene = BuildScene(input);
  EXPECT_DOUBLE_EQ(scene.origin.x, 1050);
  EXPECT_DOUBLE_EQ(scene.origin.y, 2000);

  // Every vertex of a colour lies on its boring's column, between the depths of its interval.
  struct Expect {
    std::uint32_t color;
    double x, zTop, zBottom;
    std::size_t atLeast;
  };
  for (const Expect& e : {Expect{0x0000FF, -50, 5, 2, 16}, Expect{0x00FFFF, -50, 2, -3, 16},
                          Expect{0xFFFFFF, -50, -3, -4, 16}, Expect{kNoLogColor, 50, 5, -5, 25}}) {
    std::size_t count = 0;
    double zMin = 1e9, zMax = -1e9;
    for (const Vertex& v : scene.columns.vertices) {
      const std::uint32_t colour = v.r | (v.g << 8) | (static_cast<std::uint32_t>(v.b) << 16);
      if (colour != e.color) continue;
      if (e.color == kNoLogColor && v.x < -25.0f) continue;  // the part of the first column below its log
      ++count;
      EXPECT_LE(std::hypot(double{v.x} - e.x, double{v.y}), scene.columnRadius + 1e-4);
      zMin = std::min(zMin, static_cast<double>(v.z));
      zMax = std::max(zMax, static_cast<double>(v.z));
    }
    EXPECT_GE(count, e.atLeast) << std::hex << e.color;
    EXPECT_NEAR(zMax, e.zTop, 1e-4) << std::hex << e.color;
    EXPECT_NEAR(zMin, e.zBottom, 1e-4) << std::hex << e.color;
  }
  ASSERT_EQ(scene.columnPicks.size(), 2u);
  EXPECT_NEAR(scene.columnPicks[0].top.z, 5, 1e-9);
  EXPECT_NEAR(scene.columnPicks[0].bottom.z, -5, 1e-9);
}

TEST(Scene3D, CurtainCornersAndBoundaryLineFollowThePlanLine) {
  CManagerDoc doc;
  CBoringFile list;
  list.EnsureProjectGroup();
  CBoringGroup& g = list.AddGroup("G");
  g.Add(MakeBoring("B0", 0, 0, 10, 20));
  g.Add(MakeBoring("B1", 300, 400, 6, 30));
  g.Add(MakeBoring("B2", 600, 0, 8, 12));
  dvboring::CCross& cross = doc.crosses.AddCross();
  for (int i = 0; i < 3; ++i) cross.AddBoring(1, i, list);
  const dvboring::CBorder& border = doc.crosses.borders.Add();
  dvboring::CBorderLine& line = cross.lines.LineFor(border.id);
  line.AddPoint(0, 1);
  line.AddPoint(1000, -1);

  Curtain curtain;
  ASSERT_TRUE(CurtainOf(doc, list, 0, curtain));
  EXPECT_DOUBLE_EQ(curtain.top, 10);
  EXPECT_DOUBLE_EQ(curtain.bottom, -24);
  EXPECT_EQ(curtain.distances, (std::vector<double>{0, 500, 1000}));
  ASSERT_EQ(curtain.lines.size(), 1u);
  EXPECT_EQ(curtain.lines[0].color, border.color);
  const auto& pts = curtain.lines[0].points;
  ASSERT_EQ(pts.size(), 3u);  // the bend at B1 between the two points
  EXPECT_DOUBLE_EQ(pts[1].x, 300);
  EXPECT_DOUBLE_EQ(pts[1].y, 400);
  EXPECT_DOUBLE_EQ(pts[1].z, 0);
  EXPECT_DOUBLE_EQ(pts[2].x, 600);
  EXPECT_DOUBLE_EQ(pts[2].z, -1);

  SceneInput input;
  input.curtains.push_back(curtain);
  const Scene scene = BuildScene(input);
  const Vec3& o = scene.origin;
  EXPECT_DOUBLE_EQ(o.x, 300);
  EXPECT_DOUBLE_EQ(o.y, 200);
  ASSERT_EQ(scene.curtains.vertices.size(), 8u);  // two quads
  const auto& v = scene.curtains.vertices;
  EXPECT_TRUE(Near(v[0], -300, -200, 10));
  EXPECT_TRUE(Near(v[1], -300, -200, -24));
  EXPECT_TRUE(Near(v[2], 0, 200, -24));
  EXPECT_TRUE(Near(v[3], 0, 200, 10));
  EXPECT_TRUE(Near(v[6], 300, -200, -24));
  EXPECT_EQ(v[0].a, 80);  // half-transparent
  EXPECT_EQ(v[0].r | (v[0].g << 8) | (static_cast<std::uint32_t>(v[0].b) << 16), cross.color);
  EXPECT_EQ(scene.lines.indices.size(), 4u);  // two segments of the boundary line

  // A section without two borings of known position gives no curtain.
  doc.crosses.AddCross().AddBoring(1, 0, list);
  EXPECT_FALSE(CurtainOf(doc, list, 1, curtain));
}

TEST(Scene3D, CrossingsOfPlanLines) {
  Curtain a, b, c;
  a.plan = {{0, 0}, {100, 100}};
  b.plan = {{0, 100}, {100, 0}};
  c.plan = {{0, 0}, {0, 50}};  // starts where a starts: they meet once there
  a.top = 5, a.bottom = -20, b.top = 8, b.bottom = -10, c.top = 1, c.bottom = -2;
  const auto crossings = FindCrossings({a, b, c});
  ASSERT_EQ(crossings.size(), 2u);
  EXPECT_NEAR(crossings[0].at.x, 50, 1e-9);
  EXPECT_NEAR(crossings[0].at.y, 50, 1e-9);
  EXPECT_DOUBLE_EQ(crossings[0].top, 8);
  EXPECT_DOUBLE_EQ(crossings[0].bottom, -20);
  EXPECT_EQ(crossings[1].a, 0);
  EXPECT_EQ(crossings[1].b, 2);
}

TEST(Scene3D, CollectTakesTheAreasOrTheShownBoringsAndTheirCollarsAsGround) {
  CManagerDoc doc;
  doc.jobsite.zone = 10;
  doc.area.corner1.SetLatitudeDegrees(38.26);
  doc.area.corner1.SetLongitudeDegrees(140.88);
  doc.area.corner2.SetLatitudeDegrees(38.22);
  doc.area.corner2.SetLongitudeDegrees(140.94);
  CBoringFile list;
  list.EnsureProjectGroup();
  const auto at = [](CBoring b, double lat, double lon) {
    b.latLon.SetLatitudeDegrees(lat);
    b.latLon.SetLongitudeDegrees(lon);
    return b;
  };
  CBoringGroup& shown = list.AddGroup("shown");
  shown.Add(at(MakeBoring("in", 10, 10, 3, 10), 38.24, 140.90));
  shown.Add(at(MakeBoring("out", 90, 10, 4, 10), 38.30, 140.90));
  CBoringGroup& hidden = list.AddGroup("hidden");
  hidden.visible = false;
  hidden.Add(at(MakeBoring("hiddenIn", 50, 60, 5, 10), 38.25, 140.92));
  const CSoilSetting soils = Soils();
  ColumnLog log;
  log.layers = {{4.0, "砂", "", ff::kMissing}};
  const LogLookup lookup = [&](const std::string& path) { return path == "/logs/in.xml" ? &log : nullptr; };

  const auto names = [](const SceneInput& in) {
    std::vector<std::string> out;
    for (const ColumnInput& c : in.columns) out.push_back(c.name);
    return out;
  };
  const SceneInput byArea = CollectSceneInput(doc, list, soils, BoringSet::Area, lookup);
  EXPECT_EQ(names(byArea), (std::vector<std::string>{"in", "hiddenIn"}));
  EXPECT_EQ(byArea.columns[0].segments, (std::vector<ColumnSegment>{{0, 4, 0x00FFFF}}));
  EXPECT_TRUE(byArea.columns[1].segments.empty());
  ASSERT_EQ(byArea.groundPoints.size(), 2u);
  EXPECT_DOUBLE_EQ(byArea.groundPoints[1].z, 5);
  ASSERT_EQ(byArea.area.size(), 4u);
  // North-west corner first, clockwise: north-east lies east of it, south-east south of that.
  EXPECT_GT(byArea.area[1].x, byArea.area[0].x + 5000);
  EXPECT_LT(byArea.area[2].y, byArea.area[1].y - 4000);

  EXPECT_EQ(names(CollectSceneInput(doc, list, soils, BoringSet::ShownGroups, lookup)),
            (std::vector<std::string>{"in", "out"}));
  const std::vector<Vec3> dem{{0, 0, 1}, {100, 0, 2}, {0, 100, 3}};
  EXPECT_EQ(CollectSceneInput(doc, list, soils, BoringSet::Area, lookup, &dem).groundPoints.size(), 3u);
}

TEST(Scene3D, GroundSurfaceThroughPointsShadedByElevation) {
  SceneInput input;
  input.groundPoints = {{0, 0, 0}, {100, 0, 10}, {100, 100, 20}, {0, 100, 10}, {0, 0, 99}};
  input.area = {{-10, 110}, {110, 110}, {110, -10}, {-10, -10}};
  const Scene scene = BuildScene(input);
  EXPECT_EQ(scene.ground.indices.size(), 6u);  // the repeated plan point counts once
  EXPECT_DOUBLE_EQ(scene.groundMin, 0);
  EXPECT_DOUBLE_EQ(scene.groundMax, 20);
  EXPECT_NEAR(GroundElevationAt(scene, 0, 0), 10, 1e-9);  // the middle of the plane z = x/10 + y/10 - origin
  EXPECT_EQ(GroundColor(0, 0, 20), 0x569656u);
  EXPECT_EQ(GroundColor(20, 0, 20), 0x466EA0u);
  EXPECT_FALSE(scene.outline.empty());
  EXPECT_FALSE(scene.ticks.empty());
}

TEST(Scene3D, FingerprintChangesWithWhatTheSceneShows) {
  CManagerDoc doc;
  CBoringFile list;
  list.EnsureProjectGroup();
  list.AddGroup("G").Add(MakeBoring("B0", 0, 0, 10, 20));
  list.GetGroup(1)->Add(MakeBoring("B1", 10, 0, 10, 20));
  dvboring::CCross& cross = doc.crosses.AddCross();
  cross.AddBoring(1, 0, list);
  cross.AddBoring(1, 1, list);
  const int border = doc.crosses.borders.Add().id;
  cross.lines.LineFor(border).AddPoint(0, 1);
  CSoilSetting soils = Soils();
  const std::uint64_t before = SceneFingerprint(doc, list, soils);
  EXPECT_EQ(SceneFingerprint(doc, list, soils), before);
  const std::vector<std::function<void()>> edits{
      [&] { doc.crosses.crosses[0].lines.lines[0].points[0].elevation = 1.5; },
      [&] { doc.crosses.borders.borders[0].color = 0x123456; },
      [&] { soils.types.types[0].colorClasses[0].color = 0x00FF00; },
      [&] { list.GetGroup(1)->visible = false; },
      [&] { list.GetBoring(1, 1)->collarElevation = 7; },
      [&] { doc.area.corner1.SetLatitudeDegrees(38.0); },
  };
  for (std::size_t i = 0; i < edits.size(); ++i) {
    const std::uint64_t previous = SceneFingerprint(doc, list, soils);
    edits[i]();
    EXPECT_NE(SceneFingerprint(doc, list, soils), previous) << "edit " << i;
  }
}

TEST(Scene3D, NeighbouringIntervalsOfOneColourAreOneRun) {
  // Blue, blue, red: two runs of a prism (8 sides, 16 vertices each) and its two caps (8 vertices each).
  SceneInput input;
  ColumnInput c;
  c.collar = 0;
  c.length = 6;
  c.segments = {{0, 2, 0x0000FF}, {2, 4, 0x0000FF}, {4, 6, 0xFF0000}};
  input.columns.push_back(c);
  const Scene one = BuildScene(input);
  EXPECT_FALSE(one.columnsFaceCamera);
  EXPECT_EQ(one.columns.vertices.size(), 2u * 16u + 2u * 8u);

  // Many borings drawn run by run: each run is one quad on the column's axis, under a square cap.
  input.columns.resize(501, c);
  for (std::size_t i = 0; i < input.columns.size(); ++i) input.columns[i].east = 10.0 * static_cast<double>(i);
  const Scene many = BuildScene(input, false);
  EXPECT_TRUE(many.columnsFaceCamera);
  EXPECT_TRUE(many.runTexture.empty());
  EXPECT_EQ(many.columns.vertices.size(), 501u * (2u * 4u + 4u));
  EXPECT_TRUE(many.columns.quads);
  EXPECT_EQ(many.columns.TriangleCount(), 501u * 3u * 2u);

  // With the run texture: one quad and its cap per column, whatever its runs.
  const Scene textured = BuildScene(input);
  EXPECT_TRUE(textured.columnsFaceCamera);
  EXPECT_FALSE(textured.runTexture.empty());
  EXPECT_EQ(textured.columns.vertices.size(), 501u * (4u + 4u));
  EXPECT_TRUE(textured.columns.quads);
  EXPECT_EQ(textured.columns.TriangleCount(), 501u * 2u * 2u);
}

TEST(Scene3D, RunTextureHoldsEachColumnsColoursAtTheirDepths) {
  // 600 borings of 20 m, blue down to a boundary that differs per boring, then red to 14 m; below their logs grey.
  // 12 km of columns fit the texture at the finest step (1 cm): 2,000 texels a column.
  SceneInput input;
  for (int i = 0; i < 600; ++i) {
    ColumnInput c;
    c.east = 20.0 * (i % 25);
    c.north = 20.0 * (i / 25);
    c.collar = 10;
    c.length = 20;
    const double boundary = 2.0 + 0.29 * (i % 40);
    c.segments = {{0, boundary, 0xFF0000}, {boundary, 14, 0x0000FF}};
    input.columns.push_back(c);
  }
  const Scene scene = BuildScene(input);
  const RunTexture& t = scene.runTexture;
  ASSERT_FALSE(t.empty());
  ASSERT_EQ(t.width, kRunTextureSize);
  ASSERT_EQ(t.texels.size(), static_cast<std::size_t>(t.width) * static_cast<std::size_t>(t.height));
  ASSERT_EQ(scene.columns.runCoords.size(), scene.columns.vertices.size());
  EXPECT_EQ(t.height, 600);  // one column a row: two of 3,000 texels do not fit 2,048

  // Each column's side quad: from the collar (texture coordinate at its top) to 20 m below (at its bottom); the
  // texel under the coordinate at a depth has the colour of the log there (bytes R, G, B, A).
  const auto texelAt = [&](float u, float v) {
    const int x = std::clamp(static_cast<int>(std::floor(u * static_cast<float>(t.width))), 0, t.width - 1);
    const int y = std::clamp(static_cast<int>(std::floor(v * static_cast<float>(t.height))), 0, t.height - 1);
    return t.texels[static_cast<std::size_t>(y) * static_cast<std::size_t>(t.width) + static_cast<std::size_t>(x)];
  };
  constexpr std::uint32_t kBlue = 0xFFFF0000, kRed = 0xFF0000FF, kGrey = 0xFFB4B4B4;
  std::size_t sides = 0;
  for (std::size_t q = 0; q + 3 < scene.columns.vertices.size(); q += 4) {
    const Vertex& top = scene.columns.vertices[q];
    const Vertex& bottom = scene.columns.vertices[q + 1];
    if (top.nz != 0) continue;  // a cap
    const std::size_t column = sides++;
    ASSERT_NEAR(top.z, 10.0, 1e-4);
    ASSERT_NEAR(bottom.z, -10.0, 1e-4);
    const auto [uTop, v] = scene.columns.runCoords[q];
    const float uBottom = scene.columns.runCoords[q + 1][0];
    const double boundary = 2.0 + 0.29 * static_cast<double>(column % 40);
    for (const auto& [depth, colour] : {std::pair{0.004, kBlue}, {boundary - 0.006, kBlue}, {boundary + 0.006, kRed},
                                        {13.994, kRed}, {14.006, kGrey}, {19.996, kGrey}}) {
      const auto u = static_cast<float>(double{uTop} + double{uBottom - uTop} * depth / 20.0);
      EXPECT_EQ(texelAt(u, v), colour) << "column " << column << " depth " << depth;
    }
  }
  EXPECT_EQ(sides, 600u);

  // Too much column for the texture at 5 cm (200 km): run by run, as without it.
  input.columns.resize(10000, input.columns[0]);
  for (std::size_t i = 0; i < input.columns.size(); ++i) input.columns[i].east = static_cast<double>(i);
  EXPECT_TRUE(BuildScene(input).runTexture.empty());
}

namespace {

/// The list of the elevation file ends one cell early.
const std::string kElevationFile = dvtest::ElevationSquareXml(false);

}  // namespace

TEST(Scene3D, GroundPointsFromTheElevationFilesOfTheArea) {
  dvtest::TempDir dir;
  dvtest::WriteBytes(dir / "FG-GML-5339-45-15-DEM5A-20161001.xml", kElevationFile);
  // The 10 m file of the same square and a file that is not an elevation file: neither is taken.
  std::string coarse = kElevationFile;
  coarse.replace(coarse.find("地表面,10.00"), 12, "地表面,99.00");
  dvtest::WriteBytes(dir / "FG-GML-5339-45-DEM10B-20161001.xml", coarse);
  dvtest::WriteBytes(dir / "FG-GML-5339-45-15-DEM5A-broken.xml", "<Dataset>no grid</Dataset>");
  dvtest::WriteBytes(dir / "FG-GML-5339-46-15-DEM5A-20161001.xml", kElevationFile);  // a square outside the area

  CManagerDoc doc;
  doc.jobsite.zone = 9;
  doc.dem.meshKind = 0;  // 5 m
  // The square less its eastern column of cells (whose middles lie at 139.69844 E): 139°41'14" to 139°41'50" E.
  doc.area.corner1.latitude = 354101;
  doc.area.corner1.longitude = 1394114;
  doc.area.corner2.latitude = 354029;
  doc.area.corner2.longitude = 1394150;

  int files = 0;
  const std::vector<Vec3> points = ElevationGroundPoints(dir.path(), doc, 1000, &files);
  EXPECT_EQ(files, 1);
  std::multiset<double> elevations;
  for (const Vec3& p : points) elevations.insert(p.z);
  EXPECT_EQ(elevations, (std::multiset<double>{10, 11, 12, 20, 22, 30, 31, 32}));
  const auto at = [&](double z) { return *std::find_if(points.begin(), points.end(), [z](const Vec3& p) { return p.z == z; }); };
  // Cells 0.003125 degrees of longitude (282.9 m at 35.68 N) apart, rows 0.0027778 degrees of latitude (308.2 m).
  EXPECT_NEAR(at(12).x - at(10).x, 2 * 282.9, 1.5);
  EXPECT_NEAR(at(12).y - at(10).y, 0, 1.5);
  EXPECT_NEAR(at(10).y - at(30).y, 2 * 308.2, 1.5);
  EXPECT_NEAR(at(10).x - at(30).x, 0, 1.5);

  // Thinned to at most four: every second cell of the lattice in both directions.
  const std::vector<Vec3> thin = ElevationGroundPoints(dir.path(), doc, 4);
  ASSERT_GE(thin.size(), 1u);
  EXPECT_LE(thin.size(), 4u);
  for (std::size_t i = 0; i < thin.size(); ++i) {
    for (std::size_t k = i + 1; k < thin.size(); ++k) {
      EXPECT_GT(std::hypot(thin[i].x - thin[k].x, thin[i].y - thin[k].y), 2 * 282.9 - 2);
    }
  }

  // The ground surface of the scene goes through them instead of the collars.
  CBoringFile list;
  list.EnsureProjectGroup();
  const SceneInput input = CollectSceneInput(doc, list, Soils(), BoringSet::Area, nullptr, &points);
  EXPECT_EQ(input.groundPoints.size(), 8u);
  const Scene scene = BuildScene(input);
  EXPECT_EQ(scene.groundPoints.size(), 8u);
  EXPECT_GE(scene.groundTriangles.size(), 6u);
  EXPECT_DOUBLE_EQ(scene.groundMin, 10);
  EXPECT_DOUBLE_EQ(scene.groundMax, 32);

  // Without an area, or in another folder: none.
  EXPECT_TRUE(ElevationGroundPoints(dir.path() / "none", doc, 1000).empty());
  doc.area = CPrmArea();
  EXPECT_TRUE(ElevationGroundPoints(dir.path(), doc, 1000).empty());
}

TEST(Scene3D, ManyBoringsTakeTheirOwnLogsAndGround) {
  // Enough borings for the intervals and the ground surface to be built beside the columns.
  const CSoilSetting soils = Soils();
  ColumnLog logs[3];
  logs[0].layers = {{3.0, "粘土", "", ff::kMissing}};
  logs[1].layers = {{2.0, "砂", "", ff::kMissing}, {6.0, "粘土", "", ff::kMissing}};
  logs[2].layers = {{1.0, "礫", "", ff::kMissing}};
  CManagerDoc doc;
  CBoringFile list;
  list.EnsureProjectGroup();
  CBoringGroup& g = list.AddGroup("G");
  for (int i = 0; i < 6000; ++i) {
    g.Add(MakeBoring("B" + std::to_string(i), 10.0 * (i % 80) + 0.1 * (i % 7), 10.0 * (i / 80), 5 + (i % 11), 8));
  }
  const LogLookup lookup = [&](const std::string& path) {
    const int i = std::stoi(path.substr(path.find('B') + 1));
    return &logs[i % 3];
  };
  const SceneInput input = CollectSceneInput(doc, list, soils, BoringSet::ShownGroups, lookup);
  ASSERT_EQ(input.columns.size(), 6000u);
  for (std::size_t i = 0; i < input.columns.size(); ++i) {
    ASSERT_EQ(input.columns[i].segments, ColumnSegments(logs[i % 3], soils)) << i;
    ASSERT_DOUBLE_EQ(input.columns[i].length, 8) << i;
  }
  const Scene scene = BuildScene(input);
  EXPECT_EQ(scene.groundPoints.size(), 6000u);
  EXPECT_GT(scene.groundTriangles.size(), 11000u);
  EXPECT_DOUBLE_EQ(scene.groundMin, 5);
  EXPECT_DOUBLE_EQ(scene.groundMax, 15);
  EXPECT_LE(scene.bounds.min.z, 5 - 8 - scene.origin.z);
  EXPECT_GE(scene.bounds.max.z, 15 - scene.origin.z);
}

TEST(Scene3D, BigVectorsGrowShrinkAndCopyAcrossTheBigAllocationSize) {
  // Through 4 MB, where the memory comes from the big allocation (huge pages where there are) instead of new.
  BigVector<std::uint32_t> v;
  for (std::uint32_t i = 0; i < 3'000'000; ++i) v.push_back(i * 7);
  const BigVector<std::uint32_t> copy = v;
  for (std::size_t i = 0; i < v.size(); i += 99'991) {
    ASSERT_EQ(v[i], i * 7);
    ASSERT_EQ(copy[i], i * 7);
  }
  v.resize(1000);
  v.shrink_to_fit();
  EXPECT_EQ(v.back(), 999u * 7);
  EXPECT_EQ(copy.size(), 3'000'000u);
}

// Points that are not finite are left out of the triangulation; the others are triangulated as without them.
TEST(Delaunay, PointsThatAreNotFiniteAreLeftOut) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const std::vector<scene3d::Point2> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const scene3d::Point2 bad : {scene3d::Point2{nan, 0}, scene3d::Point2{0, nan}, scene3d::Point2{inf, 1},
                                    scene3d::Point2{-inf, -inf}}) {
    std::vector<scene3d::Point2> points{square[0], square[1], bad, square[2], square[3]};
    const auto triangles = scene3d::Triangulate(points);
    ASSERT_EQ(triangles.size(), 2u);
    for (const auto& t : triangles) {
      for (const std::uint32_t v : t) {
        ASSERT_LT(v, points.size());
        EXPECT_NE(v, 2u);  // never the bad point
      }
    }
  }
  EXPECT_TRUE(scene3d::Triangulate({{nan, nan}, {nan, 1}, {inf, 0}}).empty());
}

// The axes of a scene whose extent is extreme (an elevation of -1e17 m, a height range of a few ulps) have a bounded
// number of ticks instead of growing without end.
TEST(Scene3D, AxesOfExtremeExtentsHaveBoundedTicks) {
  const struct {
    const char* name;
    double z0, z1;
  } cases[] = {{"-1e17", -1e17, 10}, {"1e300", 1e300, 0}, {"tiny range", 1e-300, 2e-300}, {"flat", 5, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SceneInput input;
    input.groundPoints = {{0, 0, c.z0}, {100, 0, c.z1}, {0, 100, c.z1}};
    const Scene scene = BuildScene(input);
    EXPECT_LE(scene.ticks.size(), 3u * dvboring::kMaxTicks);
  }
}

TEST(Scene3D, BoundaryLinesAreCutWhereTheyLeaveTheSection) {
  using Points = std::vector<std::pair<double, double>>;
  struct Case {
    const char* what;
    Points line;
    std::vector<Points> parts;
  };
  // A section 100 m long.
  const std::vector<Case> cases{
      {"inside", {{0, -1}, {50, -2}, {100, -3}}, {{{0, -1}, {50, -2}, {100, -3}}}},
      {"last point past the end", {{50, -2}, {150, -4}}, {{{50, -2}, {100, -3}}}},
      {"first point before the start", {{-50, 0}, {50, -2}}, {{{0, -1}, {50, -2}}}},
      {"both ends outside", {{-100, 0}, {300, -8}}, {{{0, -2}, {100, -4}}}},
      {"drawn backwards past the start", {{60, -6}, {-40, -1}}, {{{60, -6}, {0, -3}}}},
      {"out and back", {{80, 0}, {120, -4}, {90, -1}}, {{{80, 0}, {100, -2}}, {{100, -2}, {90, -1}}}},
      {"wholly past the end", {{120, 0}, {150, -1}}, {}},
      {"one point inside", {{50, -2}}, {}},
  };
  for (const Case& c : cases) {
    const auto parts = ClipToSection(c.line, 100);
    ASSERT_EQ(parts.size(), c.parts.size()) << c.what;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      ASSERT_EQ(parts[i].size(), c.parts[i].size()) << c.what;
      for (std::size_t k = 0; k < parts[i].size(); ++k) {
        EXPECT_NEAR(parts[i][k].first, c.parts[i][k].first, 1e-9) << c.what << " " << i << "/" << k;
        EXPECT_NEAR(parts[i][k].second, c.parts[i][k].second, 1e-9) << c.what << " " << i << "/" << k;
      }
    }
  }

  // On a curtain: a two-point line whose second point lies past the section's end is drawn up to the end.
  CManagerDoc doc;
  CBoringFile list;
  list.EnsureProjectGroup();
  CBoringGroup& g = list.AddGroup("G");
  g.Add(MakeBoring("B0", 0, 0, 10, 20));
  g.Add(MakeBoring("B1", 100, 0, 10, 20));
  dvboring::CCross& cross = doc.crosses.AddCross();
  cross.AddBoring(1, 0, list);
  cross.AddBoring(1, 1, list);
  const int border = doc.crosses.borders.Add().id;
  cross.lines.LineFor(border).AddPoint(50, -2);
  cross.lines.LineFor(border).AddPoint(150, -4);
  Curtain curtain;
  ASSERT_TRUE(CurtainOf(doc, list, 0, curtain));
  ASSERT_EQ(curtain.lines.size(), 1u);
  ASSERT_EQ(curtain.lines[0].points.size(), 2u);
  EXPECT_DOUBLE_EQ(curtain.lines[0].points[0].x, 50);
  EXPECT_DOUBLE_EQ(curtain.lines[0].points[1].x, 100);
  EXPECT_DOUBLE_EQ(curtain.lines[0].points[1].z, -3);
}

TEST(Scene3D, BoringsThatCannotBeDrawnAreNamed) {
  CManagerDoc doc;
  CBoringFile list;
  list.EnsureProjectGroup();
  CBoringGroup& g = list.AddGroup("G");
  g.Add(MakeBoring("ok", 0, 0, 10, 20));
  g.Add(MakeBoring("no collar", 10, 0, ff::kMissing, 20));
  g.Add(MakeBoring("no place", ff::kMissing, ff::kMissing, 10, 20));
  CBoringGroup& hidden = list.AddGroup("hidden");
  hidden.visible = false;
  hidden.Add(MakeBoring("hidden, no collar", 20, 0, ff::kMissing, 20));
  const SceneInput in = CollectSceneInput(doc, list, Soils(), BoringSet::ShownGroups, nullptr);
  ASSERT_EQ(in.columns.size(), 1u);
  EXPECT_EQ(in.withoutCollar, (std::vector<std::string>{"no collar", "no place"}));
}

TEST(Scene3D, AreaOutlineLiesOnTheSurfaceAndRunsOnSmoothlyBeyondIt) {
  // A tilted plane z = x / 10 through a grid of points; the area reaches 50 m past the points on every side.
  SceneInput input;
  for (int i = 0; i <= 4; ++i) {
    for (int j = 0; j <= 4; ++j) input.groundPoints.push_back({i * 25.0 + (j % 2) * 3.0, j * 25.0, (i * 25.0 + (j % 2) * 3.0) / 10});
  }
  input.area = {{-50, 150}, {150, 150}, {150, -50}, {-50, -50}};
  const Scene scene = BuildScene(input);
  const auto& v = scene.outline.vertices;
  ASSERT_GE(v.size(), 2u * 96);
  for (std::size_t k = 0; k + 1 < v.size(); k += 2) {
    // Beyond the points the elevation changes with the distance along the outline, never in steps.
    const double run = std::hypot(double{v[k + 1].x - v[k].x}, double{v[k + 1].y - v[k].y});
    EXPECT_LE(std::fabs(double{v[k + 1].z - v[k].z}), run / 10 + 1e-3) << v[k].x << " " << v[k].y;
  }
  input.area = {{10, 90}, {90, 90}, {90, 10}, {10, 10}};
  const Scene inner = BuildScene(input);
  for (const Vertex& p : inner.outline.vertices) {
    EXPECT_NEAR(double{p.z} + inner.origin.z, (double{p.x} + inner.origin.x) / 10, 1e-3) << p.x << " " << p.y;
  }
  // Points where the sides cross the triangles' edges: more than the 24 a side of even pieces.
  EXPECT_GT(inner.outline.vertices.size(), 2u * 4 * 24);
}

TEST(Scene3D, WrongCollarsAreFoundAgainstTheirNeighboursOrTheElevationPoints) {
  // A hillside from 80 m to about 310 m over a 7 x 7 grid of borings 60 m apart, with a few metres of roughness.
  const auto hill = [](double x, double y) { return 80.0 + x * 0.4 + y * 0.25 + 3.0 * std::sin(x * 0.05 + y * 0.03); };
  std::vector<Vec3> grid;
  for (int j = 0; j < 7; ++j) {
    for (int i = 0; i < 7; ++i) grid.push_back({i * 60.0 + (j % 2) * 7.0, j * 60.0, hill(i * 60.0 + (j % 2) * 7.0, j * 60.0)});
  }
  struct Case {
    const char* what;
    std::vector<std::pair<std::size_t, double>> set;  // collars given another elevation
    std::vector<std::size_t> found;
  };
  const std::vector<Case> cases{
      {"rough ground, nothing wrong", {}, {}},
      {"孔口標高 0.00 in the middle", {{24, 0.0}}, {24}},
      {"0.00 at the edge", {{6, 0.0}}, {6}},
      {"two wrong side by side", {{16, 0.0}, {17, 2000.0}}, {16, 17}},
      {"15 m off: within the limit", {{30, hill(grid[30].x, grid[30].y) + 15}}, {}},
      {"35 m off", {{30, hill(grid[30].x, grid[30].y) + 35}}, {30}},
  };
  for (const Case& c : cases) {
    std::vector<Vec3> collars = grid;
    for (const auto& [i, z] : c.set) collars[i].z = z;
    const std::vector<CollarOutlier> found = FindCollarOutliers(collars, nullptr);
    std::vector<std::size_t> which;
    for (const CollarOutlier& o : found) {
      which.push_back(o.index);
      // The ground there as its neighbours give it: within a few metres of the hill.
      EXPECT_NEAR(o.expected, hill(collars[o.index].x, collars[o.index].y), 8) << c.what;
      EXPECT_NEAR(o.difference, collars[o.index].z - o.expected, 1e-9) << c.what;
    }
    EXPECT_EQ(which, c.found) << c.what;
  }
  // Too few collars to tell: none.
  EXPECT_TRUE(FindCollarOutliers({{0, 0, 100}, {50, 0, 0}, {0, 50, 100}}, nullptr).empty());

  // Against the elevation points: inside them the surface decides, beyond them the neighbours.
  std::vector<Vec3> surface;
  for (int j = 0; j <= 4; ++j) {
    for (int i = 0; i <= 4; ++i) surface.push_back({i * 50.0, j * 50.0, hill(i * 50.0, j * 50.0)});
  }
  std::vector<Vec3> collars = grid;
  collars[8].z = hill(collars[8].x, collars[8].y) + 25;   // (67, 60): inside the surface, 25 m above the hill
  collars[9].z = hill(collars[9].x, collars[9].y) + 12;   // within the limit
  collars[40].z = 0;                                      // (367, 300): beyond the surface
  const std::vector<CollarOutlier> found = FindCollarOutliers(collars, &surface);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].index, 8u);
  EXPECT_NEAR(found[0].difference, 25, 3);
  EXPECT_EQ(found[1].index, 40u);
}

TEST(Scene3D, AWrongCollarIsMarkedAndLeftOutOfTheGroundUnlessChosen) {
  CManagerDoc doc;
  CBoringFile list;
  list.EnsureProjectGroup();
  CBoringGroup& g = list.AddGroup("G");
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) {
      const std::string name = "B" + std::to_string(j * 4 + i);
      g.Add(MakeBoring(name, i * 50.0, j * 50.0, j * 4 + i == 5 ? 0.0 : 150 + i * 10.0 + j * 5.0, 10));
    }
  }
  const CSoilSetting soils = Soils();
  const auto lowest = [](const SceneInput& in) {
    double z = 1e9;
    for (const Vec3& p : in.groundPoints) z = std::min(z, p.z);
    return z;
  };
  const SceneInput in = CollectSceneInput(doc, list, soils, BoringSet::ShownGroups, nullptr);
  ASSERT_EQ(in.columns.size(), 16u);
  ASSERT_EQ(in.collarOutliers.size(), 1u);
  EXPECT_EQ(in.columns[in.collarOutliers[0].column].name, "B5");
  EXPECT_NEAR(in.collarOutliers[0].expected, 150 + 10 + 5, 1);
  EXPECT_TRUE(in.columns[5].collarOutlier);
  EXPECT_TRUE(in.columns[5].offGround);
  EXPECT_FALSE(in.columns[4].offGround);
  EXPECT_EQ(in.groundPoints.size(), 15u);
  EXPECT_DOUBLE_EQ(lowest(in), 150);  // no pit
  EXPECT_DOUBLE_EQ(in.columns[5].collar, 0);  // the column stays where its file puts it
  const Scene scene = BuildScene(in);
  ASSERT_EQ(scene.marks.vertices.size(), 2u);
  EXPECT_NEAR(double{scene.marks.vertices[1].z} + scene.origin.z, 165, 1);
  EXPECT_EQ(scene.marks.vertices[0].r, 0xE0);  // red
  EXPECT_EQ(scene.marks.vertices[0].b, 0);

  // The user's choices: the wrong collar taken after all, a good one left out; they change the fingerprint.
  const std::uint64_t before = SceneFingerprint(doc, list, soils);
  doc.jobsite.groundUse["/logs/B5.xml"] = true;
  doc.jobsite.groundUse["/logs/B0.xml"] = false;
  EXPECT_NE(SceneFingerprint(doc, list, soils), before);
  const SceneInput chosen = CollectSceneInput(doc, list, soils, BoringSet::ShownGroups, nullptr);
  EXPECT_EQ(chosen.groundPoints.size(), 15u);
  EXPECT_DOUBLE_EQ(lowest(chosen), 0);
  EXPECT_TRUE(chosen.columns[5].collarOutlier);  // still marked
  EXPECT_FALSE(chosen.columns[5].offGround);
  EXPECT_TRUE(chosen.columns[0].offGround);
}

namespace {

// Two sections crossing at (50, 0): S1 along x from (0, 0) to (100, 0) with 基盤 from 0 m to -10 m, S2 along y from
// (50, -50) to (50, 50) with 基盤 at -4 m. The surface is the square with those four corners.
void TwoCrossingSections(CManagerDoc& doc, CBoringFile& list) {
  list.EnsureProjectGroup();
  CBoringGroup& g = list.AddGroup("G");
  const double positions[][2] = {{0, 0}, {100, 0}, {50, -50}, {50, 50}};
  for (int i = 0; i < 4; ++i) g.Add(MakeBoring("B" + std::to_string(i), positions[i][0], positions[i][1], 10, 30));
  for (int s = 0; s < 2; ++s) {
    dvboring::CCross& c = doc.crosses.AddCross();
    c.name = s == 0 ? "S1" : "S2";
    c.AddBoring(1, 2 * s, list);
    c.AddBoring(1, 2 * s + 1, list);
  }
  const int rock = doc.crosses.borders.Add().id;
  doc.crosses.borders.borders.back().name = "基盤";
  doc.crosses.crosses[0].lines.LineFor(rock).points = {{0, 0, -1}, {100, -10, -1}};
  doc.crosses.crosses[1].lines.LineFor(rock).points = {{0, -4, -1}, {100, -4, -1}};
}

}  // namespace

TEST(Scene3D, BoundarySurfacesThroughTheSectionsLinesAndTheirMismatches) {
  // S1 along x through (0, 0) and (100, 0), S2 along y through (50, -50) and (50, 50); 基盤 on S1 from 0 m to -10 m,
  // on S2 at -4 m: -5 m against -4 m where they cross. 砂層 on S1 only.
  CManagerDoc doc;
  CBoringFile list;
  TwoCrossingSections(doc, list);
  const int rock = doc.crosses.borders.borders[0].id;
  doc.crosses.borders.borders[0].color = 0x00FF00;
  const int sand = doc.crosses.borders.Add().id;
  doc.crosses.borders.borders.back().name = "砂層";
  doc.crosses.crosses[0].lines.LineFor(sand).points = {{0, 2, -1}, {100, 2, -1}};

  const SceneInput in = CollectSceneInput(doc, list, Soils(), BoringSet::ShownGroups, nullptr);
  ASSERT_EQ(in.borders.size(), 2u);
  EXPECT_EQ(in.borders[0].name, "基盤");
  const auto surfaces = BuildBoundarySurfaces(in.curtains, in.borders, {0, 0, 0});
  ASSERT_EQ(surfaces.size(), 1u);  // 砂層 lies on one section only
  const BoundarySurface& s = surfaces[0];
  EXPECT_EQ(s.borderId, rock);
  EXPECT_EQ(s.color, 0x00FF00u);
  ASSERT_EQ(s.points.size(), 4u);
  const std::vector<std::array<double, 3>> points{{0, 0, 0}, {100, 0, -10}, {50, -50, -4}, {50, 50, -4}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(s.points[i].x, points[i][0]) << i;
    EXPECT_DOUBLE_EQ(s.points[i].y, points[i][1]) << i;
    EXPECT_DOUBLE_EQ(s.points[i].z, points[i][2]) << i;
  }
  // Two triangles, counter-clockwise, covering the square the four ends make (100 x 100 / 2) and no more: the
  // surface stays within the sections.
  ASSERT_EQ(s.triangles.size(), 2u);
  double area = 0;
  for (const auto& t : s.triangles) {
    const auto p = [&](std::uint32_t k) { return Point2{s.points[k].x, s.points[k].y}; };
    EXPECT_GT(Cross(p(t[0]), p(t[1]), p(t[2])), 0);
    area += Cross(p(t[0]), p(t[1]), p(t[2])) / 2;
  }
  EXPECT_DOUBLE_EQ(area, 5000);

  // The check's difference at the crossing (tolerance 0.5 m): marked with both elevations.
  ASSERT_EQ(in.mismatches.size(), 1u);
  EXPECT_EQ(in.mismatches[0].borderId, rock);
  EXPECT_DOUBLE_EQ(in.mismatches[0].at.x, 50);
  EXPECT_DOUBLE_EQ(in.mismatches[0].at.y, 0);
  EXPECT_DOUBLE_EQ(in.mismatches[0].elevationA, -5);
  EXPECT_DOUBLE_EQ(in.mismatches[0].elevationB, -4);
  EXPECT_EQ(in.mismatches[0].sectionA, "S1");
  EXPECT_TRUE(CollectSceneInput(doc, list, Soils(), BoringSet::ShownGroups, nullptr, nullptr, 2.0).mismatches.empty());

  // In the scene: one mesh for the border, half-transparent in its colour, and the mismatch's vertical line.
  const Scene scene = BuildScene(in);
  ASSERT_EQ(scene.surfaces.size(), 1u);
  EXPECT_EQ(scene.surfaces[0].first, rock);
  EXPECT_EQ(scene.surfaces[0].second.indices.size(), 6u);
  EXPECT_EQ(scene.surfaces[0].second.vertices[0].g, 0xFF);
  EXPECT_LT(scene.surfaces[0].second.vertices[0].a, 255);
  ASSERT_EQ(scene.mismatchMarks.vertices.size(), 2u);
  EXPECT_NEAR(double{scene.mismatchMarks.vertices[0].z} + scene.origin.z, -5, 1e-6);
  EXPECT_NEAR(double{scene.mismatchMarks.vertices[1].z} + scene.origin.z, -4, 1e-6);
}

TEST(Scene3D, TheLegendHasEachColourOnceWithItsSoilType) {
  CManagerDoc doc;
  CBoringFile list;
  list.EnsureProjectGroup();
  CBoringGroup& g = list.AddGroup("G");
  g.Add(MakeBoring("B0", 0, 0, 10, 20));
  g.Add(MakeBoring("B1", 10, 0, 10, 20));
  g.Add(MakeBoring("B2", 20, 0, 10, 20));
  CSoilSetting soils = Soils();
  // 砂質土 in two N-value classes: white-ish up to N 10, yellow beyond.
  soils.types.types[1].colorClasses = {{0, 0x00FFFF}, {10, 0x0080FF}};
  ColumnLog clay, sand;
  clay.layers = {{4.0, "粘土", "", ff::kMissing}, {8.0, "砂", "", ff::kMissing}};
  clay.tests = {{6.0, 5.0, 5.0}};
  sand.layers = {{5.0, "砂", "", ff::kMissing}};
  sand.tests = {{2.0, 30.0, 30.0}};
  const LogLookup lookup = [&](const std::string& path) -> const ColumnLog* {
    if (path == "/logs/B0.xml") return &clay;
    if (path == "/logs/B1.xml") return &sand;
    return nullptr;  // B2 not read yet
  };
  const SceneInput in = CollectSceneInput(doc, list, soils, BoringSet::ShownGroups, lookup);
  std::vector<std::pair<std::string, std::uint32_t>> legend;
  for (const auto& e : in.legend) legend.emplace_back(e.label, e.color);
  EXPECT_EQ(legend, (std::vector<std::pair<std::string, std::uint32_t>>{{"粘性土", 0x0000FF},
                                                                        {"砂質土", 0x00FFFF},
                                                                        {"砂質土（N値 10 超）", 0x0080FF},
                                                                        {"柱状図なし・読込み中", kNoLogColor}}));
}

TEST(Scene3D, NValuesAndGroundwaterAreMarkedOnTheColumns) {
  CManagerDoc doc;
  CBoringFile list;
  list.EnsureProjectGroup();
  list.AddGroup("G").Add(MakeBoring("B0", 0, 0, 10, 20));
  ColumnLog log;
  log.layers = {{20.0, "砂", "", ff::kMissing}};
  log.tests = {{1.15, 10, 10}, {2.15, 25, 25}, {3.15, 80, 80}, {4.15, ff::kMissing, ff::kMissing}};
  log.waterLevel = 2.5;
  const LogLookup lookup = [&](const std::string&) { return &log; };
  const SceneInput in = CollectSceneInput(doc, list, Soils(), BoringSet::ShownGroups, lookup);
  ASSERT_EQ(in.columns.size(), 1u);
  EXPECT_EQ(in.columns[0].tests, (std::vector<std::pair<double, double>>{{1.15, 10}, {2.15, 25}, {3.15, 80}}));
  EXPECT_DOUBLE_EQ(in.columns[0].waterDepth, 2.5);
  const Scene scene = BuildScene(in);
  const double r = scene.columnRadius, o = scene.origin.z;
  // A tick from the column's east side at each test's depth, four radii long for N 50 and over: its ends on the axis
  // and a length east of it, both moved east by the column's radius on the screen.
  ASSERT_EQ(scene.testMarks.vertices.size(), 6u);
  const double lengths[] = {10.0 / 50 * 4 * r, 25.0 / 50 * 4 * r, 4 * r};
  const double depths[] = {1.15, 2.15, 3.15};
  for (int k = 0; k < 3; ++k) {
    const Vertex& a = scene.testMarks.vertices[static_cast<std::size_t>(2 * k)];
    const Vertex& b = scene.testMarks.vertices[static_cast<std::size_t>(2 * k + 1)];
    EXPECT_NEAR(double{a.z} + o, 10 - depths[k], 1e-4) << k;
    EXPECT_NEAR(double{b.x - a.x}, lengths[k], 1e-4) << k;
    EXPECT_NEAR(double{a.x} + scene.origin.x, 0, 1e-4) << k;
    EXPECT_EQ(a.pad, 127);
    EXPECT_EQ(b.pad, 127);
    EXPECT_EQ(a.nx, 127);
  }
  // The groundwater: a cross at 2.5 m below the collar.
  ASSERT_EQ(scene.water.vertices.size(), 4u);
  for (const Vertex& v : scene.water.vertices) EXPECT_NEAR(double{v.z} + o, 7.5, 1e-4);
  EXPECT_EQ(scene.water.vertices[0].b, 0xE0);
}

TEST(Scene3D, BoundarySurfacesAreCutToTheArea) {
  CManagerDoc doc;
  CBoringFile list;
  TwoCrossingSections(doc, list);
  const SceneInput in = CollectSceneInput(doc, list, Soils(), BoringSet::ShownGroups, nullptr);
  // On either triangulation of the square the surface is z = -0.08 x on its west half up to |y| = x and
  // z = -4 - 0.12 (x - 50) on its east half: at (25, ±25) -2 m, at (75, ±25) -7 m.
  struct Case {
    const char* what;
    std::vector<Vec2> area;
    double planArea;  ///< of the surface left, m²
    double west, east;  ///< its extent in x
    std::size_t surfaces;
  };
  const std::vector<Case> cases{
      {"no area: the whole square", {}, 5000, 0, 100, 1},
      {"an area around it all", {{-10, -60}, {110, -60}, {110, 60}, {-10, 60}}, 5000, 0, 100, 1},
      {"a band 25 <= x <= 75 (clockwise)", {{25, -100}, {25, 100}, {75, 100}, {75, -100}}, 5000 - 2 * 625, 25, 75, 1},
      {"the east half", {{50, -100}, {200, -100}, {200, 100}, {50, 100}}, 2500, 50, 100, 1},
      {"beside it: nothing", {{200, 0}, {300, 0}, {300, 100}, {200, 100}}, 0, 0, 0, 0},
      {"a line, no area: nothing", {{0, 0}, {50, 0}, {100, 0}}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const auto surfaces = BuildBoundarySurfaces(in.curtains, in.borders, {0, 0, 0}, c.area);
    ASSERT_EQ(surfaces.size(), c.surfaces) << c.what;
    if (surfaces.empty()) continue;
    const BoundarySurface& s = surfaces[0];
    double area = 0, west = 1e9, east = -1e9;
    for (const auto& t : s.triangles) {
      const auto p = [&](std::uint32_t k) { return Point2{s.points[k].x, s.points[k].y}; };
      EXPECT_GT(Cross(p(t[0]), p(t[1]), p(t[2])), 0) << c.what;
      area += Cross(p(t[0]), p(t[1]), p(t[2])) / 2;
    }
    std::vector<bool> used(s.points.size(), false);
    for (const auto& t : s.triangles) {
      for (const std::uint32_t k : t) used[k] = true;
    }
    for (std::size_t k = 0; k < s.points.size(); ++k) {
      EXPECT_TRUE(used[k]) << c.what << ": every point kept is a corner";
      const Vec3& p = s.points[k];
      west = std::min(west, p.x);
      east = std::max(east, p.x);
      // Every corner on the border's plane: cut corners too.
      const double z = p.x <= 50 ? -0.08 * p.x : -4 - 0.12 * (p.x - 50);
      if (std::fabs(p.y) > 1e-9) EXPECT_NEAR(p.z, z, 1e-9) << c.what << " at " << p.x << ", " << p.y;
    }
    EXPECT_NEAR(area, c.planArea, 1e-6) << c.what;
    EXPECT_NEAR(west, c.west, 1e-9) << c.what;
    EXPECT_NEAR(east, c.east, 1e-9) << c.what;
  }
}

TEST(Scene3D, TheSceneAndTheProjectsAreaCutTheSurfacesAlike) {
  // The project's area in latitude and longitude, around the crossing at zone IX's origin (36° N, 139° 50' E): the
  // scene's outline and the surfaces' cut are the same four corners.
  CManagerDoc doc;
  CBoringFile list;
  TwoCrossingSections(doc, list);
  doc.jobsite.zone = 9;
  doc.area.corner1.SetLatitudeDegrees(36.001);
  doc.area.corner1.SetLongitudeDegrees(139.0 + 50.0 / 60 - 0.0001);
  doc.area.corner2.SetLatitudeDegrees(35.999);
  doc.area.corner2.SetLongitudeDegrees(139.0 + 50.0 / 60 + 0.001);
  const std::vector<Vec2> corners = AreaPlan(doc);
  ASSERT_EQ(corners.size(), 4u);
  // About 9 m west of x = 0 to 90 m east of it, 111 m either side of y = 0.
  EXPECT_NEAR(corners[0].x, -9.0, 0.5);
  EXPECT_NEAR(corners[1].x, 90.2, 0.5);
  EXPECT_NEAR(corners[0].y, 111.0, 0.5);
  const SceneInput in = CollectSceneInput(doc, list, Soils(), BoringSet::ShownGroups, nullptr);
  ASSERT_EQ(in.area.size(), 4u);
  const Scene scene = BuildScene(in);
  ASSERT_EQ(scene.surfaces.size(), 1u);
  float east = -1e9f;
  for (const Vertex& v : scene.surfaces[0].second.vertices) east = std::max(east, v.x + static_cast<float>(scene.origin.x));
  EXPECT_NEAR(east, corners[1].x, 0.05);
  doc.jobsite.zone = 0;  // no zone: no area in plan, nothing cut
  EXPECT_TRUE(AreaPlan(doc).empty());
}

TEST(Scene3D, TheCollarCheckRunsOncePerChangeOfItsInputs) {
  CManagerDoc doc;
  CBoringFile list;
  list.EnsureProjectGroup();
  CBoringGroup& g = list.AddGroup("G");
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) {
      const std::string name = "C" + std::to_string(j * 4 + i);
      g.Add(MakeBoring(name, 1000 + i * 50.0, j * 50.0, j * 4 + i == 6 ? 0.0 : 210 + i * 10.0 + j * 5.0, 10));
    }
  }
  const CSoilSetting soils = Soils();
  const auto outliers = [](const SceneInput& in) {
    std::vector<std::string> names;
    for (const SceneInput::Outlier& o : in.collarOutliers) names.push_back(in.columns[o.column].name);
    return names;
  };
  const std::uint64_t start = CollarCheckRuns();
  EXPECT_EQ(outliers(CollectSceneInput(doc, list, soils, BoringSet::ShownGroups, nullptr)), std::vector<std::string>{"C6"});
  EXPECT_EQ(CollarCheckRuns(), start + 1);
  // The same collars (a rebuild for logs read, a choice of the user's): the last answer.
  doc.jobsite.groundUse["/logs/C6.xml"] = true;
  const SceneInput chosen = CollectSceneInput(doc, list, soils, BoringSet::ShownGroups, nullptr);
  EXPECT_EQ(outliers(chosen), std::vector<std::string>{"C6"});
  EXPECT_FALSE(chosen.columns[6].offGround);
  EXPECT_EQ(CollarCheckRuns(), start + 1);
  // A collar mended: checked again, and nothing is found.
  (*list.GetGroup(1))[6].collarElevation = 230;
  EXPECT_TRUE(outliers(CollectSceneInput(doc, list, soils, BoringSet::ShownGroups, nullptr)).empty());
  EXPECT_EQ(CollarCheckRuns(), start + 2);
  // Elevation points given: other inputs, checked again.
  const std::vector<Vec3> dem{{900, -100, 200}, {1300, -100, 200}, {1300, 300, 200}, {900, 300, 200}};
  CollectSceneInput(doc, list, soils, BoringSet::ShownGroups, nullptr, &dem);
  EXPECT_EQ(CollarCheckRuns(), start + 3);
  CollectSceneInput(doc, list, soils, BoringSet::ShownGroups, nullptr, &dem);
  EXPECT_EQ(CollarCheckRuns(), start + 3);
}
