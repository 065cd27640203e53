#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "TempDir.h"
#include "archive/Archive.h"
#include "boring/BoringGroup.h"
#include "ff/Err.h"

namespace {

CBoring WithTests(std::initializer_list<std::pair<double, double>> tests) {
  CBoring b;
  for (auto [depth, n] : tests) {
    tagBORING& t = b.AddNValue();
    t.depth = depth;
    t.blowCount = n;
    t.nValue = n;
  }
  return b;
}

// Soil ranges for the column builder: "粘土" has one range; "砂" has ranges split at N = 10 and 30.
class FakeSoils : public ISoilRanges {
 public:
  int NRangeCount(const std::string& soil, const std::string&) const override {
    return soil == "粘土" ? 1 : soil == "砂" ? 3 : 0;
  }
  int NRangeIndex(const std::string& soil, const std::string&, double n) const override {
    if (soil != "砂") return -1;
    return n < 10 ? 0 : n < 30 ? 1 : 2;
  }
};

std::string Stored(const std::function<void(ar::Archive&)>& write) {
  dvtest::TempDir dir;
  std::FILE* f = std::fopen((dir / "a").c_str(), "wb");
  {
    ar::Archive a(f, ar::Archive::Mode::Store);
    write(a);
    a.Close();
  }
  std::fclose(f);
  return dvtest::ReadBytes(dir / "a");
}

void Loaded(const std::string& bytes, const std::function<void(ar::Archive&)>& read) {
  dvtest::TempDir dir;
  dvtest::WriteBytes(dir / "a", bytes);
  std::FILE* f = std::fopen((dir / "a").c_str(), "rb");
  ar::Archive a(f, ar::Archive::Mode::Load);
  read(a);
  std::fclose(f);
}

}  // namespace

TEST(BoringModel, InterpolateN) {
  const CBoring b = WithTests({{1.0, 10}, {2.0, ff::kMissing}, {3.0, 30}});  // the middle test is not valid
  struct Case {
    double depth, n;
  } cases[] = {{0.5, 10}, {1.0, 10}, {2.0, 20}, {2.5, 25}, {3.0, 30}, {4.0, 30}, {1.0 + 1e-14, 10}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(b.InterpolateN(c.depth), c.n) << c.depth;
  EXPECT_EQ(CBoring().InterpolateN(1.0), ff::kMissing);
}

TEST(BoringModel, AverageN) {
  const CBoring b = WithTests({{1.0, 10}, {2.0, 20}, {4.0, 20}});
  struct Case {
    double a, b, n;
  } cases[] = {
      {5.0, 6.0, 20},    // wholly below the last test: the last test's N
      {0.0, 0.5, 10},    // wholly above the first test: the first test's N
      {1.2, 1.6, 14.0},  // between two tests: mean of the ends (12 + 16) / 2
      {1.0, 1.0, 10},    // a = b
      {0.0, 2.0, 12.5},  // (1 * 10 + (10 + 20) / 2 * 1) / 2
      {1.5, 5.0, 19.3},  // ((20 + 15) / 2 * 0.5 + 20 * 2 + 20 * 1) / 3.5 = 19.64 -> see below
  };
  // The last row by hand: 1.5 to 2.0: (15 + 20) / 2 * 0.5 = 8.75; 2.0 to 4.0: 40; 4.0 to 5.0 (constant): 20.
  // (8.75 + 40 + 20) / 3.5 = 19.642..., rounded to 19.6.
  cases[5].n = 19.6;
  for (const auto& c : cases) EXPECT_NEAR(b.AverageN(c.a, c.b), c.n, 1e-9) << c.a << ".." << c.b;
  EXPECT_EQ(CBoring().AverageN(0, 1), ff::kMissing);
}

TEST(BoringModel, LayerMeansWithoutTestsAreMissing) {
  CBoring b = WithTests({{1.0, ff::kMissing}});
  b.AddLayer().bottomDepth = 2.0;
  b.AddLayer();  // no bottom: stays missing and does not move the top
  b.ComputeLayerAverageN();
  EXPECT_EQ(b.layers[0].averageN, ff::kMissing);
  EXPECT_EQ(b.layers[1].averageN, ff::kMissing);
}

TEST(BoringModel, BuildDrawSoilsSplitsWhereTheRangeChanges) {
  CBoring b = WithTests({{0.5, 5}, {1.5, 8}, {2.5, 15}, {3.5, 40}, {4.5, 3}, {6.5, 50}});
  auto add = [&](double bottom, const char* soil) {
    tagSOIL& l = b.AddLayer();
    l.bottomDepth = bottom;
    l.soilName = soil;
  };
  add(4.0, "砂");
  add(5.0, "粘土");
  add(6.0, "礫");  // unknown to the tables
  b.BuildDrawSoils(FakeSoils());
  const std::vector<tagDRAWSOIL> expected{
      {"砂", 2.0, false, 0, ""},  // 8 -> 15 between 1.5 and 2.5
      {"砂", 3.0, false, 1, ""},  // 15 -> 40 between 2.5 and 3.5
      {"砂", 4.0, true, 2, ""},
      {"粘土", 5.0, true, 0, ""},  // one range: no split whatever the tests say
      {"礫", 6.0, true, -1, ""},   // unknown soil: no range, no split
  };
  EXPECT_EQ(b.drawSoils, expected);
}

TEST(BoringModel, StoreLayoutAndVersions) {
  CBoring b;
  b.east = 1.0;
  b.north = 2.0;
  b.markerKind = 3;
  b.markerFlag = false;
  b.sourceKind = 2;
  b.name = "B";
  b.latLon.latitude = 0.5;
  b.collarElevation = ff::kMissing;
  b.totalLength = 1.0;
  b.xmlPath = "";
  const std::string d1 = std::string("\x00\x00\x00\x00\x00\x00\xF0\x3F", 8);
  const std::string d2 = std::string("\x00\x00\x00\x00\x00\x00\x00\x40", 8);
  const std::string dHalf = std::string("\x00\x00\x00\x00\x00\x00\xE0\x3F", 8);
  const std::string dMissing = "\xDA\x1B\xA6\x6B\xCC\x2F\xC6\xC6";
  const std::string tail = std::string("\xFF\xFE\xFF\x01" "B\0", 6) + dHalf + dMissing + dMissing + d1 +
                           std::string("\xFF\xFE\xFF\x00", 4);
  const std::string v20241023 = d1 + d2 + std::string("\x03\0\0\0" "\0\0\0\0" "\x02\0\0\0", 12) + tail;
  const std::string v20241022 = d1 + d2 + tail;
  EXPECT_EQ(Stored([&](ar::Archive& a) { b.Store(a, 20241023); }), v20241023);
  EXPECT_EQ(Stored([&](ar::Archive& a) { b.Store(a, 20241022); }), v20241022);

  CBoring loaded;
  Loaded(v20241023, [&](ar::Archive& a) { loaded.Load(a, 20241023); });
  EXPECT_EQ(loaded.markerKind, 3);
  EXPECT_FALSE(loaded.markerFlag);
  EXPECT_EQ(loaded.sourceKind, 2);
  EXPECT_EQ(loaded.latLon.latitude, 0.5);
  Loaded(v20241022, [&](ar::Archive& a) { loaded.Load(a, 4); });
  EXPECT_EQ(loaded.markerKind, 0);
  EXPECT_TRUE(loaded.markerFlag);
  EXPECT_EQ(loaded.sourceKind, 0);
  EXPECT_EQ(loaded.name, "B");
  EXPECT_EQ(loaded.totalLength, 1.0);
}

TEST(BoringModel, GroupStoreLoadAndOperations) {
  CBoringGroup g;
  g.name = "現場";
  for (const char* n : {"B1", "B2", "B3"}) {
    CBoring b;
    b.name = n;
    b.serialNo = n[1] - '0';
    g.Add(b);
  }
  EXPECT_EQ(g.FindByName("B2"), 1);
  EXPECT_EQ(g.FindByName("b2"), -1);
  g.RemoveAt(7);
  g.RemoveAt(-1);
  EXPECT_EQ(g.size(), 3u);

  KjMarkerMap markers{{2, KjMarker{2, 0, 0, 5, false}}};
  g.ApplyMarkerInfo(markers);
  EXPECT_EQ(g[1].markerKind, 5);
  EXPECT_FALSE(g[1].markerFlag);
  EXPECT_EQ(g[0].markerKind, 0);

  CBoringGroup copy(g);
  EXPECT_TRUE(copy.Equals(g));
  copy[0].name = "changed";
  EXPECT_TRUE(copy.NotEquals(g));  // a deep copy

  const std::string bytes = Stored([&](ar::Archive& a) { g.Store(a, 4); });
  ASSERT_EQ(bytes.substr(0, 1), "\x01");
  std::string visibleTwo = bytes;
  visibleTwo[0] = '\x02';  // any non-zero byte loads as visible
  CBoringGroup loaded;
  loaded.visible = false;
  Loaded(visibleTwo, [&](ar::Archive& a) { loaded.Load(a, 4); });
  EXPECT_TRUE(loaded.visible);
  EXPECT_EQ(loaded.name, "現場");
  ASSERT_EQ(loaded.size(), 3u);
  EXPECT_EQ(loaded[2].name, "B3");

  // Plane coordinates: a boring at the origin of zone 6 (36°N 136°E) lands on (0, 0); east is the survey y.
  g[0].latLon.latitude = 360000.0;
  g[0].latLon.longitude = 1360000.0;
  g[1].latLon.latitude = 360000.0;
  g[1].latLon.longitude = 1360100.0;  // one minute east of the central meridian
  g.ComputePlaneCoordinates(6);
  EXPECT_NEAR(g[0].east, 0.0, 1e-6);
  EXPECT_NEAR(g[0].north, 0.0, 1e-6);
  EXPECT_NEAR(g[1].east, 1502.6, 1.0);  // a minute of longitude at 36°N is about 1.5 km
  EXPECT_GT(g[1].north, 0.0);           // the parallel curves north of the central meridian's origin
  EXPECT_THROW(g.ComputePlaneCoordinates(20), ff::Err);

  // A count that promises more borings than the file holds ends with the archive error.
  std::string truncated = bytes.substr(0, bytes.size() - 3);
  CBoringGroup broken;
  EXPECT_THROW(Loaded(truncated, [&](ar::Archive& a) { broken.Load(a, 4); }), ar::ArchiveError);
}
