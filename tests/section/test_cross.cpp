#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "ArchiveBytes.h"
#include "BoringXmlText.h"
#include "RecordingSink.h"
#include "archive/Archive.h"
#include "boring/BoringGroup.h"
#include "section/Cross.h"

using namespace dvboring;

namespace {

// A list with the project group and one group "G" of borings B0..B3.
CBoringFile List() {
  CBoringFile list;
  list.EnsureProjectGroup();
  CBoringGroup& g = list.AddGroup("G");
  for (int i = 0; i < 4; ++i) {
    CBoring b;
    b.name = "B" + std::to_string(i);
    b.east = 100.0 * i;
    b.north = 0.0;
    g.Add(b);
  }
  return list;
}

}  // namespace

TEST(Cross, BoundaryPointsAndBorders) {
  CBorderLine line;
  line.AddPoint(5, 10);
  line.AddPoint(5, 10);
  EXPECT_EQ(line.points.size(), 1u);
  CBorderLine aba;
  for (auto [d, e] : {std::pair{1.0, 1.0}, {2.0, 2.0}, {1.0, 1.0}}) aba.AddPoint(d, e);
  EXPECT_EQ(aba.points.size(), 2u);
  CBorderLine abca;
  for (auto [d, e] : {std::pair{1.0, 1.0}, {2.0, 2.0}, {3.0, 3.0}, {1.0, 1.0}}) abca.AddPoint(d, e);
  EXPECT_EQ(abca.points.size(), 4u);
  abca.RemovePoint(-1);
  abca.RemovePoint(9);
  EXPECT_EQ(abca.points.size(), 3u);

  CBorderMng mng;
  CBorder& first = mng.Add();
  EXPECT_EQ(first.name, "境界線1");
  EXPECT_EQ(first.color, 0x4080FFu);
  EXPECT_EQ(first.id, 1);
  mng.RemoveCurrent();
  const CBorder& again = mng.Add();
  EXPECT_EQ(again.name, "境界線1");
  EXPECT_EQ(again.id, 2);

  CCrossAry crosses;
  for (int i = 0; i < 11; ++i) crosses.AddCross();
  EXPECT_EQ(crosses.crosses[10].color, 0x4080FFu);
  EXPECT_EQ(crosses.crosses[10].name, "断面11");
  EXPECT_EQ(crosses.crosses[1].color, 0x80FFFFu);
}

TEST(Cross, RemovingTheCurrentBorderRemovesItsLines) {
  CCrossAry crosses;
  crosses.borders.Add();  // id 1
  crosses.borders.Add();  // id 2, current
  crosses.AddCross();
  crosses.AddPointToCurrent(1, 1);  // line of border 2 on section 0
  crosses.AddCross();
  crosses.borders.SetCurrent(0);
  crosses.AddPointToCurrent(2, 2);  // line of border 1 on section 1
  crosses.borders.SetCurrent(1);
  EXPECT_EQ(crosses.SectionsWithLineFor(2), std::vector<int>{0});
  crosses.RemoveCurrentBorder();
  EXPECT_TRUE(crosses.crosses[0].lines.lines.empty());
  EXPECT_EQ(crosses.crosses[1].lines.lines.size(), 1u);
  EXPECT_EQ(crosses.borders.borders.size(), 1u);
}

TEST(Cross, ValidationAndRemovedBorings) {
  dvtest::RecordingSink sink;
  CBoringFile list = List();
  CCrossAry crosses;
  CCross& a = crosses.AddCross();
  a.AddBoring(1, 0, list);
  a.AddBoring(1, 1, list);
  a.AddBoring(1, 1, list);  // same as the last: ignored
  a.AddBoring(1, 2, list);
  EXPECT_EQ(a.boringNames, (std::vector<std::string>{"B0", "B1", "B2"}));

  // B1 moved to index 3 and B2 renamed: B1 is found again by name. B2 is kept as it was (its folder may be back
  // tomorrow), named in a message, and stands for no boring meanwhile (not for the one now at its index).
  (*list.GetGroup(1))[1].name = "X";
  (*list.GetGroup(1))[3].name = "B1";
  (*list.GetGroup(1))[2].name = "B2-renamed";
  CCrossAry kept = crosses;
  EXPECT_EQ(kept.crosses[0].Validate(list), 1);
  EXPECT_EQ(kept.crosses[0].boringIndexes, (std::vector<std::int32_t>{0, 3, 2}));
  EXPECT_EQ(kept.crosses[0].boringNames, (std::vector<std::string>{"B0", "B1", "B2"}));
  EXPECT_EQ(sink.Last(), "断面1 の次のボーリングデータが見つかりませんでした（断面にはそのまま残します）。\nB2");
  EXPECT_EQ(kept.crosses[0].BoringAt(1, list)->name, "B1");
  EXPECT_EQ(kept.crosses[0].BoringAt(2, list), nullptr);
  // With the folder back the entry finds its boring again.
  (*list.GetGroup(1))[2].name = "B2";
  EXPECT_EQ(kept.crosses[0].Validate(list), 0);
  EXPECT_EQ(kept.crosses[0].BoringAt(2, list)->name, "B2");
  (*list.GetGroup(1))[2].name = "B2-renamed";
  // When the user chooses another boring folder (asked first), the borings it lacks are removed with a message.
  crosses.ValidateAll(list, true);
  EXPECT_EQ(crosses.crosses[0].boringIndexes, (std::vector<std::int32_t>{0, 3}));
  EXPECT_EQ(sink.Last(), "断面1 のボーリングデータが見つかりませんでした。");

  // Deleting borings through the list: entries go, indexes after them shift, a section left empty goes.
  CCross& b = crosses.AddCross();
  b.AddBoring(1, 0, list);
  crosses.OnBoringsRemoved({{1, 0, "B0"}});
  ASSERT_EQ(crosses.crosses.size(), 1u);
  EXPECT_EQ(crosses.crosses[0].boringIndexes, (std::vector<std::int32_t>{2}));
}

TEST(Cross, ArchiveFormAndOldGroupIndexes) {
  using dvtest::I32;
  using dvtest::Str;
  CBoringFile list = List();
  // A section of an old file (20170219): no names stored; group indexes count from before the project group.
  const std::string old = I32(1) +                                   // one section
                          Str("S") + I32(0x0000FF) + I32(2) +       // name, colour, two borings
                          I32(0) + I32(0) + I32(2) + I32(3) +       // groups 0,0 -> 1,1; boring 2, 3
                          I32(0) +                                  // no lines
                          I32(0) + I32(1);                          // no borders, next id 1
  CCrossAry crosses;
  dvtest::LoadFromBytes(old, [&](ar::Archive& a) { crosses.Load(a, 20170219, list); });
  ASSERT_EQ(crosses.crosses.size(), 1u);
  EXPECT_EQ(crosses.crosses[0].groupIndexes, (std::vector<std::int32_t>{1, 1}));
  EXPECT_EQ(crosses.crosses[0].boringNames, (std::vector<std::string>{"B2", "B3"}));

  // The current form with names and a line: written out by hand.
  crosses.borders.Add();
  crosses.crosses[0].lines.LineFor(1).AddPoint(0.5, 1.0);
  const std::string current = I32(1) + Str("S") + I32(0x0000FF) + I32(2) + I32(1) + I32(1) + I32(2) + I32(3) +
                              Str("B2") + Str("B3") + I32(1) +                 // one line
                              I32(1) + std::string("\0\0\0\0\0\0\xE0\x3F", 8) +  // one point: 0.5
                              std::string("\0\0\0\0\0\0\xF0\x3F", 8) + I32(-1) + I32(1) +  // 1.0, mark, border id
                              I32(1) + I32(1);  // one border with id 1 (its Japanese name follows)
  const std::string stored = dvtest::StoreToBytes([&](ar::Archive& a) { crosses.Store(a, 20241023); });
  EXPECT_EQ(stored.substr(0, current.size()), current);
  CCrossAry reloaded;
  dvtest::LoadFromBytes(stored, [&](ar::Archive& a) { reloaded.Load(a, 20241023, list); });
  EXPECT_TRUE(reloaded.Equals(crosses));
  // 20180711 and later: group indexes as stored.
  CCrossAry same;
  dvtest::LoadFromBytes(stored, [&](ar::Archive& a) { same.Load(a, 20180711, list); });
  EXPECT_EQ(same.crosses[0].groupIndexes, (std::vector<std::int32_t>{1, 1}));
}

TEST(Cross, SectionBoringsAlongTheLine) {
  dvtest::TempDir dir;
  CBoringFile list;
  list.EnsureProjectGroup();
  CBoringGroup& g = list.AddGroup("G");
  const double coords[][2] = {{0, 0}, {30, 40}, {30, 40}};
  for (int i = 0; i < 3; ++i) {
    const auto path = dir / ("b" + std::to_string(i) + ".xml");
    dvtest::WriteBytes(path, dvtest::BoringXmlText("B" + std::to_string(i), 136, 36, i == 0 ? "12" : "8"));
    CBoring b;
    b.name = "B" + std::to_string(i);
    b.xmlPath = path.string();
    b.east = coords[i][0];
    b.north = coords[i][1];
    g.Add(b);
  }
  CCross cross;
  cross.AddBoring(1, 0, list);
  cross.AddBoring(1, 1, list);
  cross.AddBoring(1, 7, list);  // no such boring: skipped
  CCrossBoring borings;
  borings.ForSection(cross, list);
  ASSERT_EQ(borings.items.size(), 2u);
  EXPECT_EQ(borings.items[1]->sectionDistance, 50.0);
  EXPECT_EQ(borings.items[1]->east, 30.0);  // plane position kept from the list
  EXPECT_EQ(borings.items[0]->layers.size(), 1u);  // read in full
  EXPECT_EQ(borings.Length(), 50.0);
  EXPECT_EQ(borings.TopElevation(), 12.0);
  EXPECT_EQ(borings.LowestBottom(), -2.0);  // 8 - 10
  double e = 0, n = 0;
  ASSERT_TRUE(borings.PlanPositionAt(25.0, e, n));
  EXPECT_DOUBLE_EQ(e, 15.0);
  EXPECT_DOUBLE_EQ(n, 20.0);
  EXPECT_FALSE(borings.PlanPositionAt(60.0, e, n));
  EXPECT_EQ(e, ff::kMissing);
  double top = 0, bottom = 0;
  ASSERT_TRUE(borings.VerticalRange(top, bottom));
  EXPECT_EQ(top, 12.0);
  EXPECT_EQ(bottom, -2.0);
  CCrossBoring empty;
  EXPECT_EQ(empty.Length(), 100.0);
  EXPECT_EQ(empty.TopElevation(), 10.0);
  EXPECT_EQ(empty.LowestBottom(), 10.0);
  EXPECT_FALSE(empty.VerticalRange(top, bottom));
}

TEST(Cross, PlanLengthAndRemovalPastTheLinesEnds) {
  const CBoringFile list = List();  // B0..B3 at east 0, 100, 200, 300
  CCross cross;
  for (const int i : {0, 1, 3}) cross.AddBoring(1, i, list);
  cross.AddBoring(1, 9, list);  // no such boring: no length
  EXPECT_DOUBLE_EQ(cross.PlanLength(list), 300.0);
  CBorderMng borders;
  borders.Add().name = "上";
  borders.Add().name = "下";
  cross.lines.LineFor(borders.borders[0].id).AddPoint(50, 1);
  cross.lines.LineFor(borders.borders[1].id).AddPoint(150, 1);
  cross.lines.LineFor(borders.borders[1].id).AddPoint(350, 1);  // already past the end
  EXPECT_EQ(cross.LinesWithPointsBetween(100, 300), (std::vector<std::int32_t>{borders.borders[1].id}));
  EXPECT_EQ(cross.LinesWithPointsBetween(0, 100), (std::vector<std::int32_t>{borders.borders[0].id}));

  dvtest::RecordingSink sink;
  struct Case {
    int keep;  // borings kept from the start
    const char* question;  // "" when nothing is asked
  } cases[] = {
      {4, ""},
      {2, "ボーリングを削除すると、次の境界線の点が断面の終点より先になり、出力されなくなります。\n ・下\n\nボーリングを削除しますか？"},
      {0, "ボーリングを削除すると、次の境界線の点が断面の終点より先になり、出力されなくなります。\n ・上\n ・下\n\nボーリングを削除しますか？"},
  };
  for (const Case& c : cases) {
    CCross after = cross;
    while (after.BoringCount() > c.keep) after.RemoveBoring(-1);
    sink.shown.clear();
    sink.answers = {ff::win::MessageAnswer::No};
    EXPECT_EQ(ConfirmBoringRemoval(cross, after, list, borders), std::string(c.question).empty()) << c.keep;
    EXPECT_EQ(sink.Last(), c.question);
  }
}

// A group index of INT_MAX in an old file stays as it is (no overflow: it finds no group), and a boundary point that
// no section can hold makes the file a damaged one rather than reaching the drawings and the target's files.
TEST(Cross, ArchiveValuesAtTheirLimits) {
  using dvtest::D;
  using dvtest::I32;
  using dvtest::Str;
  CBoringFile list = List();
  const std::string oldMax = I32(1) + Str("S") + I32(0x0000FF) + I32(1) + I32(INT32_MAX) + I32(0) + I32(0) +
                             I32(0) + I32(1);
  CCrossAry crosses;
  dvtest::LoadFromBytes(oldMax, [&](ar::Archive& a) { crosses.Load(a, 20170219, list); });
  ASSERT_EQ(crosses.crosses.size(), 1u);
  EXPECT_EQ(crosses.crosses[0].groupIndexes, (std::vector<std::int32_t>{INT32_MAX}));

  const auto withPoint = [](double distance, double elevation) {
    return I32(1) + Str("S") + I32(0x0000FF) + I32(0) + I32(1) +  // a section without borings, one line
           I32(1) + D(distance) + D(elevation) + I32(-1) + I32(1) + I32(0) + I32(1);
  };
  const struct {
    double distance, elevation;
    bool loads;
  } cases[] = {{12.5, -3.0, true},
               {1e6, 9000.0, true},
               {-1e6, -11000.0, true},
               {ff::kMissing, ff::kMissing, true},  // a cell left empty in the dialog
               {10.0, 1e308, false},
               {10.0, -11000.5, false},
               {1e308, 1.0, false},
               {std::numeric_limits<double>::infinity(), 1.0, false},
               {1.0, std::numeric_limits<double>::quiet_NaN(), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.distance) + ", " + std::to_string(c.elevation));
    CCrossAry loaded;
    bool threw = false;
    try {
      dvtest::LoadFromBytes(withPoint(c.distance, c.elevation), [&](ar::Archive& a) { loaded.Load(a, 20241023, list); });
    } catch (const ar::ArchiveError& e) {
      threw = true;
      EXPECT_EQ(e.cause(), ar::ArchiveError::Cause::BadValue);
    }
    EXPECT_EQ(threw, !c.loads);
  }
}

// Borings off a section A (0, 0) → B (100, 0) → C (100, 100): projected onto the nearest place of its plan line,
// with their offset (+ left of the way from A to C), when the foot lies between A and C and within the distance.
TEST(Cross, NearbyBoringsProjectOntoThePlanLine) {
  CBoringFile list;
  CBoringGroup& g = list.AddGroup("G");
  const struct {
    const char* name;
    double east, north;
  } borings[] = {{"A", 0, 0},     {"B", 100, 0},   {"C", 100, 100}, {"P", 50, 20},  {"Q", 50, -30},
                 {"R", 150, 50},  {"S", -10, 5},   {"T", 100, 130}, {"U", 50, 60},  {"V", 40, 50.5},
                 {"W", 99, 1}};
  for (const auto& d : borings) {
    CBoring b;
    b.name = d.name;
    b.east = d.east;
    b.north = d.north;
    g.Add(b);
  }
  CCross cross;
  for (int i = 0; i < 3; ++i) cross.AddBoring(0, i, list);
  const struct {
    const char* name;
    double distance, offset;
  } expected[] = {{"P", 50, 20},      // north of A-B: left
                  {"Q", 50, -30},     // south: right
                  {"W", 99, 1},       // just inside the bend, nearest to A-B
                  {"R", 150, -50},    // east of B-C (going north): right, at the limit
                  {"U", 160, 50}};    // west of B-C: left, 50 m from it (60 m from A-B)
  // S lies before A, T past C, V 50.5 m from both segments; A, B and C are the section's own.
  const auto found = cross.NearbyBorings(list, 50);
  ASSERT_EQ(found.size(), std::size(expected));
  for (std::size_t i = 0; i < found.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ((*list.GetGroup(found[i].group))[static_cast<std::size_t>(found[i].index)].name, expected[i].name);
    EXPECT_NEAR(found[i].distance, expected[i].distance, 1e-9);
    EXPECT_NEAR(found[i].offset, expected[i].offset, 1e-9);
  }
  EXPECT_EQ(cross.NearbyBorings(list, 25).size(), 2u);  // P and W
  EXPECT_TRUE(cross.NearbyBorings(list, 0).empty());
}

// The reading a section's groundwater line takes at a boring.
TEST(Cross, WaterReadingOfABoring) {
  CBoring b;
  b.waterLevelUsed = 2.5;
  b.waterReadings = {3.0, 1.5, ff::kMissing, 4.0, 2.0};
  CBoring none;
  none.waterLevelUsed = ff::kMissing;
  const struct {
    WaterReading reading;
    double depth, withoutReadings;
  } cases[] = {{WaterReading::Mean, 2.5, ff::kMissing},      {WaterReading::First, 3.0, ff::kMissing},
               {WaterReading::Last, 2.0, ff::kMissing},      {WaterReading::Shallowest, 1.5, ff::kMissing},
               {WaterReading::Deepest, 4.0, ff::kMissing}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.reading));
    EXPECT_EQ(WaterDepthOf(b, c.reading), c.depth);
    EXPECT_EQ(WaterDepthOf(none, c.reading), c.withoutReadings);
  }
  EXPECT_FALSE((SectionView{ff::kMissing, ff::kMissing, 0, static_cast<WaterReading>(5)}).IsPlausible());
  EXPECT_TRUE((SectionView{ff::kMissing, ff::kMissing, 0, WaterReading::Deepest}).IsPlausible());
}
