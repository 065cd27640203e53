#include <gtest/gtest.h>

#include <cmath>

#include "section/Crossings.h"

using namespace dvboring;

namespace {

SectionPlan Plan(std::vector<std::pair<double, double>> eastNorth) { return SectionPlan::FromPoints(eastNorth); }

CBorderLine Line(std::int32_t borderId, std::vector<std::pair<double, double>> points) {
  CBorderLine line;
  line.borderId = borderId;
  for (auto [d, e] : points) line.points.push_back({d, e, -1});
  return line;
}

// A boring of the layers (bottom, soil name) and tests (depth, N).
CBoring Boring(std::string name, double east, double north, double collar,
               std::vector<std::pair<double, std::string>> layers, std::vector<std::pair<double, double>> tests) {
  CBoring b;
  b.name = std::move(name);
  b.east = east;
  b.north = north;
  b.collarElevation = collar;
  for (auto& [bottom, soil] : layers) {
    tagSOIL s;
    s.bottomDepth = bottom;
    s.soilName = soil;
    b.layers.push_back(s);
  }
  for (auto [depth, n] : tests) {
    tagBORING t;
    t.depth = depth;
    t.blowCount = n;
    t.nValue = n;
    b.nValues.push_back(t);
  }
  return b;
}

std::string TypeOf(const tagSOIL& layer) {
  const std::string& soil = layer.soilName;
  if (soil == "盛土") return "盛土";
  if (soil == "粘土" || soil == "シルト") return "粘性土";
  if (soil == "砂") return "砂質土";
  if (soil == "泥岩") return "岩盤";
  return "";
}

}  // namespace

TEST(Crossings, PlanLinesMeet) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> a, b;
    std::vector<std::array<double, 4>> expected;  // east, north, distance on A, distance on B
  } cases[] = {
      {"an X", {{0, 0}, {100, 0}}, {{30, -40}, {30, 60}}, {{30, 0, 30, 40}}},
      {"B ends on A", {{0, 0}, {100, 0}}, {{50, 0}, {50, 80}}, {{50, 0, 50, 0}}},
      // A shared boring in the middle of both: one crossing, not one per segment that touches it.
      {"a shared boring", {{0, 0}, {40, 0}, {40, 30}}, {{0, 30}, {40, 0}, {80, 0}}, {{40, 0, 40, 50}}},
      {"apart", {{0, 0}, {100, 0}}, {{0, 10}, {100, 10}}, {}},
      {"misses past the end", {{0, 0}, {100, 0}}, {{101, -5}, {101, 5}}, {}},
      // Along each other from 50 to 100: the ends of the shared stretch.
      {"a shared stretch", {{0, 0}, {100, 0}}, {{50, 0}, {150, 0}}, {{50, 0, 50, 0}, {100, 0, 100, 50}}},
      {"a section of one boring on another", {{0, 0}, {100, 0}}, {{20, 0}}, {{20, 0, 20, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = FindCrossings({Plan(c.a), Plan(c.b)});
    ASSERT_EQ(found.size(), c.expected.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].sectionA, 0);
      EXPECT_EQ(found[i].sectionB, 1);
      EXPECT_NEAR(found[i].east, c.expected[i][0], 1e-9);
      EXPECT_NEAR(found[i].north, c.expected[i][1], 1e-9);
      EXPECT_NEAR(found[i].distanceA, c.expected[i][2], 1e-9);
      EXPECT_NEAR(found[i].distanceB, c.expected[i][3], 1e-9);
    }
  }
  // Three sections: every pair, by the first section's index.
  const auto three = FindCrossings({Plan({{0, 0}, {100, 0}}), Plan({{10, -10}, {10, 10}}), Plan({{90, -10}, {90, 10}})});
  ASSERT_EQ(three.size(), 2u);
  EXPECT_EQ(three[0].sectionB, 1);
  EXPECT_EQ(three[1].sectionB, 2);
  EXPECT_NEAR(three[1].distanceA, 90, 1e-9);
}

TEST(Crossings, LineElevationIsLinearBetweenPointsAndMissingBeyond) {
  const CBorderLine line = Line(1, {{0, 10}, {100, 0}, {200, 4}});
  struct Case {
    double d, expected;
  } cases[] = {{0, 10}, {50, 5}, {100, 0}, {150, 2}, {200, 4}, {-1, ff::kMissing}, {201, ff::kMissing}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    const double e = LineElevationAt(line, c.d);
    if (ff::IsMissing(c.expected)) {
      EXPECT_TRUE(ff::IsMissing(e));
    } else {
      EXPECT_NEAR(e, c.expected, 1e-9);
    }
  }
  // Drawn from right to left, and with a point whose values are missing.
  CBorderLine back = Line(1, {{100, 0}, {0, 10}});
  back.points.insert(back.points.begin() + 1, CBorderPos{});
  EXPECT_NEAR(LineElevationAt(back, 25), 7.5, 1e-9);
  EXPECT_TRUE(ff::IsMissing(LineElevationAt(Line(1, {}), 0)));
}

TEST(Crossings, BordersDrawnOnBothSectionsAreComparedAtTheCrossing) {
  CCrossAry crosses;
  crosses.borders.borders = {{1, "沖積粘土層下面", 0xFF}, {2, "基盤岩上面", 0xFF00}, {3, "未使用", 0}};
  crosses.crosses.resize(2);
  crosses.crosses[0].name = "A-A'";
  crosses.crosses[1].name = "B-B'";
  // A runs west to east through (30, 0); B south to north through it, 40 m from its start.
  crosses.crosses[0].lines.lines = {Line(1, {{0, 2}, {100, -2}}), Line(2, {{0, -8}, {100, -12}})};
  crosses.crosses[1].lines.lines = {Line(2, {{0, -9}, {80, -11}}), Line(1, {{0, 1}, {20, 1}})};
  const auto all = CompareAtCrossings(crosses, {Plan({{0, 0}, {100, 0}}), Plan({{30, -40}, {30, 60}})});
  // Border 1 on B stops at 20 m, before the crossing: only border 2 is compared.
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].borderId, 2);
  EXPECT_NEAR(all[0].elevationA, -9.2, 1e-9);   // -8 + (-4) * 30 / 100
  EXPECT_NEAR(all[0].elevationB, -10.0, 1e-9);  // -9 + (-2) * 40 / 80
  EXPECT_NEAR(all[0].difference, 0.8, 1e-9);
  EXPECT_EQ(OverTolerance(all, 0.5).size(), 1u);
  EXPECT_EQ(OverTolerance(all, 0.8).size(), 0u);
}

TEST(Crossings, DraftDepthFollowsTheRule) {
  const CBoring b = Boring("B", 0, 0, 5.0, {{1.2, "盛土"}, {4.5, "粘土"}, {7.0, "砂"}, {9.0, "シルト"}, {14.0, "泥岩"}},
                           {{1.15, 3}, {5.15, 50}, {6.15, 12}, {10.15, 50}, {11.15, 50}});
  const DraftRule clay{DraftRule::Kind::BottomOfTypes, {"粘性土"}, 0};
  const DraftRule fill{DraftRule::Kind::BottomOfTypes, {"盛土"}, 0};
  const DraftRule none{DraftRule::Kind::BottomOfTypes, {"礫質土"}, 0};
  const DraftRule n50{DraftRule::Kind::TopOfN, {}, 50};
  const DraftRule n60{DraftRule::Kind::TopOfN, {}, 60};
  EXPECT_DOUBLE_EQ(DraftDepth(b, clay, TypeOf), 9.0);  // the lowest clay layer, not the first
  EXPECT_DOUBLE_EQ(DraftDepth(b, fill, TypeOf), 1.2);
  EXPECT_TRUE(ff::IsMissing(DraftDepth(b, none, TypeOf)));
  EXPECT_DOUBLE_EQ(DraftDepth(b, n50, TypeOf), 4.5);  // the sand layer holds the first test of 50
  EXPECT_TRUE(ff::IsMissing(DraftDepth(b, n60, TypeOf)));
  // Layers in any file order; a test below the last layer gives its own depth.
  const CBoring shuffled = Boring("S", 0, 0, 5.0, {{14.0, "泥岩"}, {1.2, "盛土"}}, {{15.15, 50}, {3.15, 20}});
  EXPECT_DOUBLE_EQ(DraftDepth(shuffled, fill, TypeOf), 1.2);
  EXPECT_DOUBLE_EQ(DraftDepth(shuffled, n50, TypeOf), 15.15);
}

// The rules engineers draft with, on a real-looking log: a single hard test in organic soil near the collar (a
// boulder or a root), soft clay, then sand hardening into a bearing layer, then rock.
TEST(Crossings, DraftRulesAsATable) {
  const CBoring b = Boring("No.1", 0, 0, 5.0,
                           {{1.0, "盛土"}, {3.0, "有機質土"}, {8.0, "粘土"}, {12.0, "砂"}, {20.0, "泥岩"}},
                           {{1.15, 50}, {2.15, 2}, {3.15, 1}, {4.15, 3}, {8.15, 32}, {9.15, 18}, {10.15, 35},
                            {11.15, 41}, {12.15, 50}, {13.15, 50}});
  using Kind = DraftRule::Kind;
  const auto rule = [](Kind kind, std::vector<std::string> types, double n, int k, double m) {
    DraftRule r{kind, std::move(types), n};
    r.consecutive = k;
    r.metres = m;
    return r;
  };
  const struct {
    const char* what;
    DraftRule rule;
    double depth;  // missing: nothing found
  } cases[] = {
      {"N>=50 once: the boulder at 1.15 m", rule(Kind::TopOfN, {}, 50, 1, 0), 1.0},
      {"N>=30 three in a row: from 10.15 m (9.15 m breaks the first run)", rule(Kind::TopOfN, {}, 30, 3, 0), 8.0},
      {"N>=30 two in a row: 8.15 m alone is no run", rule(Kind::TopOfN, {}, 30, 2, 0), 8.0},
      {"N>=50 three in a row: only two", rule(Kind::TopOfN, {}, 50, 3, 0), ff::kMissing},
      {"N>=50 for 1 m: 12.15 to 13.15 m", rule(Kind::TopOfN, {}, 50, 99, 1.0), 12.0},
      {"N>=50 for 2 m: not held", rule(Kind::TopOfN, {}, 50, 99, 2.0), ff::kMissing},
      {"N>=30 for 3 m: 10.15 to 13.15 m", rule(Kind::TopOfN, {}, 30, 99, 3.0), 8.0},
      {"top of rock", rule(Kind::TopOfTypes, {"岩盤"}, 0, 1, 0), 12.0},
      {"top of the first clay", rule(Kind::TopOfTypes, {"粘性土"}, 0, 1, 0), 3.0},
      {"top of sand or clay: the shallower", rule(Kind::TopOfTypes, {"砂質土", "粘性土"}, 0, 1, 0), 3.0},
      {"top of gravel: none", rule(Kind::TopOfTypes, {"礫質土"}, 0, 1, 0), ff::kMissing},
      {"bottom of clay", rule(Kind::BottomOfTypes, {"粘性土"}, 0, 1, 0), 8.0},
  };
  for (const auto& c : cases) {
    const double depth = DraftDepth(b, c.rule, TypeOf);
    if (ff::IsMissing(c.depth)) {
      EXPECT_TRUE(ff::IsMissing(depth)) << c.what << ": " << depth;
    } else {
      EXPECT_DOUBLE_EQ(depth, c.depth) << c.what;
    }
  }
}

TEST(Crossings, DraftLineHasAPointPerBoringAndTiesToTheSectionItCrosses) {
  CBoring b0 = Boring("B0", 0, 0, 4.0, {{2.0, "盛土"}, {6.0, "粘土"}, {9.0, "泥岩"}}, {});
  CBoring b1 = Boring("B1", 100, 0, 3.0, {{1.0, "盛土"}, {7.5, "シルト"}, {9.0, "泥岩"}}, {});
  CBoring b2 = Boring("B2", 200, 0, 2.0, {{9.0, "泥岩"}}, {});  // no clay: no point
  CBoring b3 = Boring("B3", 300, 0, 1.0, {{3.0, "粘土"}, {9.0, "泥岩"}}, {});
  b0.sectionDistance = 0;
  b1.sectionDistance = 100;
  b2.sectionDistance = 200;
  b3.sectionDistance = 300;
  CCrossBoring borings;
  borings.items = {&b0, &b1, &b2, &b3};

  CCrossAry crosses;
  crosses.borders.borders = {{7, "沖積粘土層下面", 0xFF}};
  crosses.crosses.resize(3);
  // Section 1 crosses at 250 m and has the border there; section 2 crosses at 150 m without the border.
  crosses.crosses[1].lines.lines = {Line(7, {{0, -1.5}, {100, -3.5}})};
  const std::vector<SectionPlan> plans = {SectionPlan{}, Plan({{250, -50}, {250, 50}}),
                                          Plan({{150, -50}, {150, 50}})};
  const DraftRule clay{DraftRule::Kind::BottomOfTypes, {"粘性土"}, 0};
  std::vector<std::string> nothing = {"left from before"};
  const auto points = DraftLine(crosses, 0, 7, borings, plans, clay, TypeOf, &nothing);
  EXPECT_EQ(nothing, std::vector<std::string>{"B2"});  // the boring without clay is named
  ASSERT_EQ(points.size(), 4u);
  const double expected[][2] = {{0, -2.0}, {100, -4.5}, {250, -2.5}, {300, -2.0}};
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_NEAR(points[i].distance, expected[i][0], 1e-9) << i;
    EXPECT_NEAR(points[i].elevation, expected[i][1], 1e-9) << i;
  }
  borings.items.clear();
}

// The band between two lines: over the stretch both reach, at every point of either line, each line's elevation.
TEST(Fills, BandBetweenTwoLines) {
  const struct {
    const char* what;
    CBorderLine first, second;
    std::vector<BandPoint> band;
  } cases[] = {
      {"the same stretch", Line(1, {{0, 10}, {20, 8}}), Line(2, {{0, 5}, {10, 4}, {20, 6}}),
       {{0, 10, 5}, {10, 9, 4}, {20, 8, 6}}},
      {"the shorter line bounds it", Line(1, {{0, 10}, {40, 6}}), Line(2, {{10, 2}, {30, 0}}),
       {{10, 9, 2}, {30, 7, 0}}},
      {"points given right to left", Line(1, {{20, 8}, {0, 10}}), Line(2, {{0, 5}, {20, 5}}),
       {{0, 10, 5}, {20, 8, 5}}},
      {"points without values left out", Line(1, {{0, 10}, {ff::kMissing, 3}, {20, 10}}), Line(2, {{0, 0}, {20, 0}}),
       {{0, 10, 0}, {20, 10, 0}}},
      {"apart along the section", Line(1, {{0, 10}, {10, 10}}), Line(2, {{20, 0}, {30, 0}}), {}},
      {"touching at one distance", Line(1, {{0, 10}, {10, 10}}), Line(2, {{10, 0}, {30, 0}}), {}},
      {"a line of one point", Line(1, {{5, 10}}), Line(2, {{0, 0}, {30, 0}}), {}},
      {"an empty line", Line(1, {}), Line(2, {{0, 0}, {30, 0}}), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<BandPoint> band = BandBetween(c.first, c.second);
    ASSERT_EQ(band.size(), c.band.size());
    for (std::size_t i = 0; i < band.size(); ++i) {
      EXPECT_DOUBLE_EQ(band[i].distance, c.band[i].distance) << i;
      EXPECT_DOUBLE_EQ(band[i].first, c.band[i].first) << i;
      EXPECT_DOUBLE_EQ(band[i].second, c.band[i].second) << i;
    }
  }
}

// A border with a fill colour fills down to the next border of the list that has a line on the section.
TEST(Fills, EachFillReachesTheNextBorderWithALine) {
  CBorderMng borders;
  for (int i = 0; i < 4; ++i) borders.Add();  // ids 1..4
  CCross cross;
  cross.lines.lines = {Line(1, {{0, 10}, {20, 10}}), Line(2, {}), Line(3, {{0, 5}, {20, 5}}), Line(4, {{0, 0}, {20, 0}})};
  const struct {
    const char* what;
    std::vector<std::uint32_t> fills;  // per border
    std::vector<std::pair<std::int32_t, std::int32_t>> found;
  } cases[] = {
      {"no fills", {kNoFill, kNoFill, kNoFill, kNoFill}, {}},
      {"over a border without points", {0x112233, kNoFill, kNoFill, kNoFill}, {{1, 3}}},
      {"a border without points fills nothing", {kNoFill, 0x112233, kNoFill, kNoFill}, {}},
      {"consecutive fills", {0x112233, kNoFill, 0x445566, kNoFill}, {{1, 3}, {3, 4}}},
      {"the last border has none below it", {kNoFill, kNoFill, kNoFill, 0x112233}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (std::size_t i = 0; i < 4; ++i) borders.borders[i].fill = c.fills[i];
    std::vector<std::pair<std::int32_t, std::int32_t>> found;
    for (const SectionFill& f : FillsOf(cross, borders)) {
      found.emplace_back(f.borderId, f.nextId);
      EXPECT_EQ(f.color, c.fills[static_cast<std::size_t>(f.borderId - 1)]);
      EXPECT_EQ(f.band.size(), 2u);
    }
    EXPECT_EQ(found, c.found);
  }
}

// Borings near the section give points at their projected distances only when the rule asks for them; one at the
// place of a boring of the section gives none; one where the rule finds nothing is named with its offset.
TEST(Crossings, DraftLineTakesNearbyBoringsWhenAsked) {
  CBoring b0 = Boring("B0", 0, 0, 4.0, {{6.0, "粘土"}, {9.0, "泥岩"}}, {});
  CBoring b1 = Boring("B1", 100, 0, 3.0, {{7.5, "シルト"}, {9.0, "泥岩"}}, {});
  CBoring n0 = Boring("N0", 50, 20, 5.0, {{4.0, "粘土"}, {9.0, "泥岩"}}, {});
  CBoring n1 = Boring("N1", 100, -30, 3.0, {{2.0, "粘土"}, {9.0, "泥岩"}}, {});  // where B1 is
  CBoring n2 = Boring("N2", 70, 5, 2.0, {{9.0, "泥岩"}}, {});                  // no clay
  CBoring n3 = Boring("N3", 50, -40, 5.0, {{1.0, "粘土"}, {9.0, "泥岩"}}, {});  // where N0 is, farther off
  b0.sectionDistance = 0;
  b1.sectionDistance = 100;
  n0.sectionDistance = 50;
  n1.sectionDistance = 100.004;
  n2.sectionDistance = 70;
  n3.sectionDistance = 50.002;
  CCrossBoring borings;
  borings.items = {&b0, &b1};
  borings.nearby = {&n3, &n0, &n1, &n2};
  borings.nearbyOffsets = {-40, 20, -30, 5};
  CCrossAry crosses;
  crosses.borders.borders = {{7, "沖積粘土層下面", 0xFF}};
  crosses.crosses.resize(1);
  DraftRule clay{DraftRule::Kind::BottomOfTypes, {"粘性土"}, 0};
  const struct {
    bool nearby;
    std::vector<CBorderPos> points;
    std::vector<std::string> nothing;
  } cases[] = {
      {false, {{0, -2.0, -1}, {100, -4.5, -1}}, {}},
      {true, {{0, -2.0, -1}, {50, 1.0, -1}, {100, -4.5, -1}}, {"N2 (+5 m)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nearby);
    clay.includeNearby = c.nearby;
    std::vector<std::string> nothing;
    EXPECT_EQ(DraftLine(crosses, 0, 7, borings, {SectionPlan{}}, clay, TypeOf, &nothing), c.points);
    EXPECT_EQ(nothing, c.nothing);
  }
}
