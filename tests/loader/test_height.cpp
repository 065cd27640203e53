// The height query through the exported functions: vertices, edges, outside, windings, the rebuild rule, and a
// property test against a brute force over all triangles.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <random>

#include "GeoLib/Predicates.h"
#include "LoaderTestSupport.h"

namespace {

using namespace dvtest::model;

constexpr double kNone = DBL_MIN;

void Load(const Model& m) {
  static dvtest::ModelFile* file = nullptr;  // kept until the next load, like a host's file
  delete file;
  file = new dvtest::ModelFile(WriteModel(m));
  ASSERT_EQ(file->LoadData(), 1);
}

}  // namespace

TEST(LoaderHeight, OneTriangle) {
  struct Case {
    double x, y, z;
  } cases[] = {
      {2, 3, 8},     // inside: the plane z = x + 2y
      {0, 0, 0},     // vertices
      {10, 0, 10},
      {0, 10, 20},
      {5, 5, 15},    // on the hypotenuse
      {5, 0, 5},     // on the other edges
      {0, 5, 10},
      {6, 6, kNone}, // just outside the hypotenuse
      {-0.001, 1, kNone},
      {1e12, -1e12, kNone},  // far outside: clamped into a border cell, still no triangle
  };
  const Triangle ccw{{{0, 0, 0}, {10, 0, 10}, {0, 10, 20}}};
  const Triangle cw{{{0, 0, 0}, {0, 10, 20}, {10, 0, 10}}};
  for (const Triangle& t : {ccw, cw}) {
    Load(OneSurface({t}));
    for (const Case& c : cases) {
      EXPECT_EQ(DV_GetTisoSurfaceHeight(0, c.x, c.y), c.z) << c.x << " " << c.y;
    }
  }
  EXPECT_EQ(std::bit_cast<std::uint64_t>(DV_GetTisoSurfaceHeight(0, 6, 6)), 0x0010000000000000u);
  DV_Release();
}

TEST(LoaderHeight, SharedEdgeAnswersTheSameFromEitherTriangle) {
  // Two triangles of different planes sharing the edge (0,0)-(10,10); listed in both orders.
  const Triangle lower{{{0, 0, 0}, {10, 0, 5}, {10, 10, 10}}};
  const Triangle upper{{{0, 0, 0}, {10, 10, 10}, {0, 10, 30}}};
  for (const auto& order : {std::vector<Triangle>{lower, upper}, std::vector<Triangle>{upper, lower}}) {
    Load(OneSurface(order));
    for (double t : {0.0, 0.25, 0.5, 0.7, 1.0}) {
      EXPECT_DOUBLE_EQ(DV_GetTisoSurfaceHeight(0, 10 * t, 10 * t), 10 * t);
    }
  }
  DV_Release();
}

TEST(LoaderHeight, DegenerateAndEmptySurfaces) {
  Model m = OneSurface({{{{0, 0, 0}, {5, 5, 5}, {10, 10, 10}}}});  // collinear in plan
  m.cases[0].push_back(m.cases[0][0]);
  m.cases[0][1].meshes[0].triangles.clear();
  Load(m);
  EXPECT_EQ(DV_GetTisoSurfaceHeight(0, 5, 5), kNone);
  EXPECT_EQ(DV_GetTisoSurfaceHeight(0, 1, 2), kNone);
  EXPECT_EQ(DV_GetTisoSurfaceHeight(1, 0, 0), kNone);
  EXPECT_EQ(DV_GetTisoSurfaceHeight(2, 0, 0), kNone);
  EXPECT_EQ(DV_GetTisoSurfaceHeight(-1, 0, 0), kNone);
  DV_Release();
}

TEST(LoaderHeight, MergedVerticesTakeTheEarlierCorner) {
  // The second triangle's corner (10.0004, 0, 10.0002) lies within 0.001 of the first's (10, 0, 10) and becomes it.
  Load(OneSurface({{{{0, 0, 0}, {10, 0, 10}, {0, 10, 20}}}, {{{10.0004, 0, 10.0002}, {10, 10, 30}, {0, 10, 20}}}}));
  EXPECT_EQ(DV_GetTisoSurfaceHeight(0, 10.0004, 0), kNone);  // the corner moved away from here
  EXPECT_DOUBLE_EQ(DV_GetTisoSurfaceHeight(0, 10, 5), 20);
  // Farther than 0.001 in 3D: a corner of its own.
  Load(OneSurface({{{{0, 0, 0}, {10, 0, 10}, {0, 10, 20}}}, {{{10.0004, 0, 99}, {10, 10, 30}, {0, 10, 20}}}}));
  EXPECT_EQ(DV_GetTisoSurfaceHeight(0, 10.0004, 0), 99);
  DV_Release();
}

TEST(LoaderHeight, IndexIsRebuiltWhenTheSurfaceChanges) {
  Model m = OneSurface({{{{0, 0, 0}, {10, 0, 10}, {0, 10, 20}}}}, "a");
  m.cases[0].push_back(m.cases[0][0]);
  m.cases[0][1].meshes[0].triangles = {{{{0, 0, 1}, {10, 0, 1}, {0, 10, 1}}}};
  Load(m);
  auto& state = dvl::State();
  struct Step {
    int surface;
    double z;
    std::uint64_t builds;
  } steps[] = {{0, 8, 1}, {0, 8, 1}, {1, 1, 2}, {0, 8, 3}, {0, 8, 3}, {5, kNone, 3}, {0, 8, 3}};
  const std::uint64_t before = state.indexBuilds;
  for (const Step& s : steps) {
    EXPECT_EQ(DV_GetTisoSurfaceHeight(s.surface, 2, 3), s.z);
    EXPECT_EQ(state.indexBuilds - before, s.builds) << s.surface;
  }
  // A new model needs a new index even for the surface of the last build.
  Load(m);
  EXPECT_EQ(DV_GetTisoSurfaceHeight(0, 2, 3), 8);
  EXPECT_EQ(state.indexBuilds - before, 4u);
  DV_Release();
}

// --- Property: the index finds what a brute force over all triangles finds ----------------------------------------

namespace {

struct Brute {
  std::vector<double> heights;  // of every triangle that contains the point
};

Brute BruteForce(const std::vector<Triangle>& triangles, double x, double y) {
  Brute b;
  const GeoLib::Point_2T p{x, y};
  for (const Triangle& t : triangles) {
    const GeoLib::Point_2T a{t[0].x, t[0].y}, bb{t[1].x, t[1].y}, c{t[2].x, t[2].y};
    const double wc = GeoLib::orient2d(a, bb, p);
    const double wa = GeoLib::orient2d(bb, c, p);
    const double wb = GeoLib::orient2d(c, a, p);
    if (!((wc >= 0 && wa >= 0 && wb >= 0) || (wc <= 0 && wa <= 0 && wb <= 0))) continue;
    const double s = wa + wb + wc;
    if (s == 0) continue;
    b.heights.push_back((wa * t[0].z + wb * t[1].z + wc * t[2].z) / s);
  }
  return b;
}

}  // namespace

TEST(LoaderHeight, MatchesBruteForceOnRandomMeshes) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    const int nx = 5 + static_cast<int>(seed * 7 % 23);
    const int ny = 4 + static_cast<int>(seed * 11 % 17);
    const double spacing = seed % 2 ? 10.0 : 0.37;
    const std::vector<Triangle> triangles = GridMesh(nx, ny, spacing, seed, true);
    Load(OneSurface(triangles));
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> ux(-spacing, (nx + 1) * spacing);
    std::uniform_real_distribution<double> uy(-spacing, (ny + 1) * spacing);
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < 3000; ++i) points.emplace_back(ux(random), uy(random));
    for (const Triangle& t : triangles) {  // corners and edge midpoints: the hard cases
      points.emplace_back(t[0].x, t[0].y);
      points.emplace_back((t[0].x + t[1].x) / 2, (t[0].y + t[1].y) / 2);
    }
    for (const auto& [x, y] : points) {
      const double got = DV_GetTisoSurfaceHeight(0, x, y);
      const Brute expected = BruteForce(triangles, x, y);
      if (expected.heights.empty()) {
        ASSERT_EQ(got, kNone) << seed << ": " << x << " " << y;
        continue;
      }
      ASSERT_NE(got, kNone) << seed << ": " << x << " " << y;
      bool matches = false;
      for (double h : expected.heights) matches = matches || std::abs(h - got) <= 1e-9 * (1 + std::abs(h));
      ASSERT_TRUE(matches) << seed << ": " << x << " " << y << " got " << got;
    }
  }
  DV_Release();
}
