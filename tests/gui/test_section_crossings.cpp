// Crossing sections in the boundary input dialog (the other section's line and marks, drafts tied to them) and the
// crossing check's list.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QDoubleSpinBox>
#include <QTest>
#include <QRadioButton>
#include <fstream>
#include <vector>

#include "BoringXmlText.h"
#include "RecordingSink.h"
#include "TempDir.h"
#include "boring/BoringFile.h"
#include "boring/BoringGroup.h"
#include "boring/BoringReader.h"
#include "section/BorderDlgs.h"
#include "section/CrossCheckDlg.h"
#include "section/DraftRuleDlg.h"
#include "section/SectionGraphView.h"
#include "soil/SoilSetting.h"

namespace fs = std::filesystem;

namespace {

struct BoringAt {
  const char* name;
  double east, north;
  const char* collar;
};

// Five borings of one layer of 砂 10 m deep (砂質土), their files written into dir and read into one group, at the
// places given; section 1 (断面1) runs through the first three, section 2 (断面2) through the last two.
void FiveBoringsTwoSections(const dvtest::TempDir& dir, CBoringFile& list, CSoilSetting& soils,
                            dvboring::CCrossAry& crosses, const std::vector<BoringAt>& borings) {
  CBoringGroup& group = list.AddGroup("g1");
  for (const auto& d : borings) {
    const fs::path file = dir / (std::string(d.name) + ".xml");
    std::ofstream(file, std::ios::binary) << dvtest::BoringXmlText(d.name, 140.9, 38.2, d.collar);
    CBoring b;
    EXPECT_TRUE(ReadBoring(file.string(), &b, nullptr));
    b.east = d.east;
    b.north = d.north;
    group.Add(b);
  }
  soils.types.types = {{"砂質土", {{0, 0x00FFFF}}}};
  soils.names.rows = {{"砂", "砂質土"}};
  dvboring::CCross& one = crosses.AddCross();
  one.name = "断面1";
  for (int i = 0; i < 3; ++i) one.AddBoring(0, i, list);
  dvboring::CCross& two = crosses.AddCross();
  two.name = "断面2";
  two.AddBoring(0, 3, list);
  two.AddBoring(0, 4, list);
}

// Borings A, B, C along the x axis (0, 30, 60 m; collars 10, 8, 6 m) and D, E across it at x = 40 (y = -20, +20;
// collars 7, 7 m), each one layer of 砂 10 m deep, files on disk. Section 1 runs A-B-C, section 2 D-E: they cross at
// 40 m on section 1 and 20 m on section 2.
struct Site {
  dvtest::TempDir dir;
  CBoringFile list;
  CSoilSetting soils;
  dvboring::CCrossAry crosses;
  std::int32_t border = -1;

  Site() {
    FiveBoringsTwoSections(dir, list, soils, crosses,
                           {{"A", 0, 0, "10.0"}, {"B", 30, 0, "8.0"}, {"C", 60, 0, "6.0"}, {"D", 40, -20, "7.0"},
                            {"E", 40, 20, "7.0"}});
    dvboring::CBorder& b = crosses.borders.Add();
    b.name = "砂層下面";
    b.color = 0x0000FF;
    border = b.id;
    // On section 1 from 0 m at 0 m to -6 m at 60 m (-4 m at the crossing); on section 2 from -1 m to -3 m over
    // 40 m (-2 m at the crossing).
    crosses.crosses[0].lines.LineFor(border).points = {{0, 0, -1}, {60, -6, -1}};
    crosses.crosses[1].lines.LineFor(border).points = {{0, -1, -1}, {40, -3, -1}};
    crosses.SetCurrent(0);
  }
};

}  // namespace

TEST(SectionCrossings, TheGraphMarksWhereTheOtherSectionCrossesAndShiftSnapsThere) {
  Site site;
  dvtest::RecordingSink sink;
  CBorderInputDlg dialog(site.crosses, site.list, site.soils);
  dialog.resize(1100, 700);
  dialog.show();
  const CSectionGraph& g = dialog.view().graph();
  ASSERT_EQ(g.crossings.size(), 1u);
  EXPECT_NEAR(g.crossings[0].distance, 40.0, 1e-9);
  EXPECT_EQ(g.crossings[0].otherName, "断面2");
  ASSERT_EQ(g.crossings[0].marks.size(), 1u);
  EXPECT_NEAR(g.crossings[0].marks[0].elevation, -2.0, 1e-9);
  EXPECT_EQ(g.crossings[0].marks[0].color, QColor(255, 0, 0));
  // A Shift click beside the mark lands on it.
  const QPointF mark = g.ToScreen(40.0, -2.0);
  const SectionPoint snapped = g.ClickPosition(mark + QPointF(2, 1), true);
  EXPECT_NEAR(snapped.distance, 40.0, 1e-9);
  EXPECT_NEAR(snapped.elevation, -2.0, 1e-9);
  // The mark is drawn in the border's colour: red pixels around it, none without the crossing.
  const auto redPixels = [&] {
    const QImage picture = dialog.view().Picture();
    int red = 0;
    for (int dy = -7; dy <= 7; ++dy) {
      for (int dx = -7; dx <= 7; ++dx) {
        const QColor c = picture.pixelColor(static_cast<int>(mark.x()) + dx, static_cast<int>(mark.y()) + dy);
        red += c.red() > 200 && c.green() < 120 && c.blue() < 120 ? 1 : 0;
      }
    }
    return red;
  };
  EXPECT_GT(redPixels(), 10);
  const auto kept = g.crossings;
  dialog.view().graph().crossings.clear();
  dialog.view().Redraw();
  EXPECT_EQ(redPixels(), 0);
  dialog.view().graph().crossings = kept;
  dialog.reject();
}

TEST(SectionCrossings, ADraftIsShownThenAppliedAsOneUndoStepAndTiesToTheCrossing) {
  Site site;
  dvtest::RecordingSink sink;
  CBorderInputDlg dialog(site.crosses, site.list, site.soils);
  dialog.EditBorder();  // 境界線情報 open on the border
  ASSERT_NE(dialog.infoDialog(), nullptr);
  EXPECT_FALSE(dialog.infoDialog()->applyDraftButton().isEnabled());

  dialog.ProposeDraft({dvboring::DraftRule::Kind::BottomOfTypes, {"砂質土"}, 0});
  // A, B and C at collar − 10 m; at the crossing section 2's -2 m instead of a boring.
  const double expected[][2] = {{0, 0}, {30, -2}, {40, -2}, {60, -4}};
  ASSERT_EQ(dialog.draft().size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(dialog.draft()[i].distance, expected[i][0], 1e-9) << i;
    EXPECT_NEAR(dialog.draft()[i].elevation, expected[i][1], 1e-9) << i;
  }
  EXPECT_EQ(dialog.view().graph().draft.size(), 4u);
  EXPECT_TRUE(dialog.infoDialog()->applyDraftButton().isEnabled());
  // Not applied yet: the line is as it was.
  EXPECT_EQ(site.crosses.crosses[0].lines.lines[0].points.size(), 2u);

  // 適用 replaces the two points after the question; one undo puts them back.
  sink.answers.push_back(ff::win::MessageAnswer::No);
  dialog.ApplyDraft();
  EXPECT_EQ(site.crosses.crosses[0].lines.lines[0].points.size(), 2u);
  ASSERT_FALSE(sink.shown.empty());
  EXPECT_NE(sink.shown.back().text.find("2 点を、自動作成した線で置き換えます"), std::string::npos);
  sink.answers.push_back(ff::win::MessageAnswer::Yes);
  dialog.ApplyDraft();
  ASSERT_EQ(site.crosses.crosses[0].lines.lines[0].points.size(), 4u);
  EXPECT_NEAR(site.crosses.crosses[0].lines.lines[0].points[2].elevation, -2.0, 1e-9);
  EXPECT_TRUE(dialog.draft().empty());
  EXPECT_TRUE(dialog.view().graph().draft.empty());
  dialog.Undo();
  EXPECT_EQ(site.crosses.crosses[0].lines.lines[0].points.size(), 2u);

  // A rule no boring meets proposes nothing and says so.
  dialog.ProposeDraft({dvboring::DraftRule::Kind::TopOfN, {}, 50});
  EXPECT_TRUE(dialog.draft().empty());
  EXPECT_NE(sink.shown.back().text.find("規則に当てはまる深度がありません"), std::string::npos);
  dialog.reject();
}

TEST(SectionCrossings, TheCheckListsDifferencesOverTheToleranceAndOpensEitherSection) {
  Site site;
  CCrossCheckDlg dialog(site.crosses, site.list);
  dialog.tolerance().setValue(0.5);
  ASSERT_EQ(dialog.table().rowCount(), 1);
  EXPECT_EQ(dialog.table().item(0, 0)->text(), "断面1");
  EXPECT_EQ(dialog.table().item(0, 1)->text(), "断面2");
  EXPECT_EQ(dialog.table().item(0, 2)->text(), "砂層下面");
  EXPECT_EQ(dialog.table().item(0, 7)->text(), "-4.000");
  EXPECT_EQ(dialog.table().item(0, 8)->text(), "-2.000");
  EXPECT_EQ(dialog.table().item(0, 9)->text(), "-2.000");
  EXPECT_NE(DescribeDifferences(site.crosses, dialog.shown()).indexOf("断面1 × 断面2　砂層下面　差 2.00 m"), -1);

  QSignalSpy open(&dialog, &CCrossCheckDlg::openRequested);
  emit dialog.table().cellDoubleClicked(0, 8);  // section 2's elevation: section 2 at its 20 m
  emit dialog.table().cellDoubleClicked(0, 2);  // the border: section 1 at its 40 m
  ASSERT_EQ(open.size(), 2);
  EXPECT_EQ(open[0][0].toInt(), 1);
  EXPECT_NEAR(open[0][1].toDouble(), 20.0, 1e-9);
  EXPECT_EQ(open[1][0].toInt(), 0);
  EXPECT_NEAR(open[1][1].toDouble(), 40.0, 1e-9);

  // A wider tolerance lists nothing, and is kept for the next time.
  dialog.tolerance().setValue(2.5);
  EXPECT_EQ(dialog.table().rowCount(), 0);
  EXPECT_DOUBLE_EQ(CrossingTolerance(), 2.5);
  SetCrossingTolerance(0.5);
}

namespace {

// Section 1 bends: A (0, 0), B (30, 40), C (60, 0), so B is at 50 m and C at 100 m along it; section 2 runs from D
// (45, -10) to E (45, 40) and crosses B-C at (45, 20): 75 m on section 1, 30 m on section 2. Without B the straight
// A-C would put C at 60 m and the crossing at 45 m.
struct BentSite {
  dvtest::TempDir dir;
  CBoringFile list;
  CSoilSetting soils;
  dvboring::CCrossAry crosses;
  std::int32_t border = -1;

  BentSite() {
    FiveBoringsTwoSections(dir, list, soils, crosses,
                           {{"A", 0, 0, "5.0"}, {"B", 30, 40, "5.0"}, {"C", 60, 0, "5.0"}, {"D", 45, -10, "5.0"},
                            {"E", 45, 40, "5.0"}});
    border = crosses.borders.Add().id;
    // -7.5 m at 75 m on section 1; -4 m at 30 m on section 2.
    crosses.crosses[0].lines.LineFor(border).points = {{0, 0, -1}, {100, -10, -1}};
    crosses.crosses[1].lines.LineFor(border).points = {{0, -1, -1}, {50, -6, -1}};
    crosses.SetCurrent(0);
  }
};

}  // namespace

// A boring whose file is gone keeps its place on the section's distance axis: the window, the check and the drafts
// measure the same distances as with the file.
TEST(SectionCrossings, AMissingBoringFileMovesNoDistanceInTheWindowTheCheckOrTheDraft) {
  for (const bool missing : {false, true}) {
    SCOPED_TRACE(missing ? "B's file removed" : "all files");
    BentSite site;
    if (missing) fs::remove(site.dir / "B.xml");
    dvtest::RecordingSink sink;
    CBorderInputDlg dialog(site.crosses, site.list, site.soils);
    EXPECT_EQ(sink.shown.size(), missing ? 1u : 0u);  // the unreadable file is named
    const CSectionGraph& g = dialog.view().graph();
    ASSERT_EQ(g.borings()->items.size(), missing ? 2u : 3u);
    EXPECT_NEAR(g.borings()->items.back()->sectionDistance, 100.0, 1e-9);  // C
    EXPECT_DOUBLE_EQ(g.Extent().dMax, 100.0);
    ASSERT_EQ(g.crossings.size(), 1u);
    EXPECT_NEAR(g.crossings[0].distance, 75.0, 1e-9);
    ASSERT_EQ(g.crossings[0].marks.size(), 1u);
    EXPECT_NEAR(g.crossings[0].marks[0].elevation, -4.0, 1e-9);

    // The draft ties to section 2 at 75 m and puts C at 100 m.
    dialog.ProposeDraft({dvboring::DraftRule::Kind::BottomOfTypes, {"砂質土"}, 0});
    std::vector<std::pair<double, double>> draft;
    for (const auto& p : dialog.draft()) draft.emplace_back(p.distance, p.elevation);
    if (missing) {
      EXPECT_EQ(draft, (std::vector<std::pair<double, double>>{{0, -5}, {75, -4}, {100, -5}}));
    } else {
      EXPECT_EQ(draft, (std::vector<std::pair<double, double>>{{0, -5}, {50, -5}, {75, -4}, {100, -5}}));
    }
    dialog.reject();

    CCrossCheckDlg check(site.crosses, site.list);
    check.tolerance().setValue(0.5);
    ASSERT_EQ(check.shown().size(), 1u);
    EXPECT_NEAR(check.shown()[0].crossing.distanceA, 75.0, 1e-9);
    EXPECT_NEAR(check.shown()[0].crossing.distanceB, 30.0, 1e-9);
    EXPECT_NEAR(check.shown()[0].elevationA, -7.5, 1e-9);
    SetCrossingTolerance(0.5);
  }
}

// The rule dialog uses what its fields show: a number typed out of range is refused rather than replaced by the last
// good value; a draft of one point is no line.
TEST(SectionCrossings, TheRuleDialogUsesWhatItShowsAndOnePointIsNoLine) {
  Site site;
  dvtest::RecordingSink sink;
  CDraftRuleDlg rules(site.soils);
  rules.byN().setChecked(true);
  rules.nValue().setValue(999);
  const struct {
    QDoubleSpinBox* box;
    const char* typed;
    const char* message;  // null: accepted
  } typed[] = {{&rules.nValue(), "0", "N値は 1 ～ 1000 の範囲で入力してください。"},
               {&rules.nValue(), "20", nullptr},
               {&rules.consecutive(), "0", "連続回数は 1 ～ 50 の範囲で入力してください。"},
               {&rules.consecutive(), "2", nullptr}};
  for (const auto& t : typed) {
    SCOPED_TRACE(t.typed);
    t.box->selectAll();
    QTest::keyClicks(t.box, QString::fromUtf8(t.typed));
    sink.shown.clear();
    rules.setResult(QDialog::Rejected);
    rules.accept();
    if (t.message) {
      EXPECT_EQ(sink.Last(), t.message);
      EXPECT_EQ(rules.result(), QDialog::Rejected);
    } else {
      EXPECT_TRUE(sink.shown.empty()) << sink.Last();
      EXPECT_EQ(rules.result(), QDialog::Accepted);
    }
  }
  const dvboring::DraftRule rule = rules.Rule();
  EXPECT_EQ(rule.kind, dvboring::DraftRule::Kind::TopOfN);
  EXPECT_EQ(rule.nValue, 20);
  EXPECT_EQ(rule.consecutive, 2);
  EXPECT_FALSE(rule.includeNearby);
  rules.nearby().setChecked(true);
  EXPECT_TRUE(rules.Rule().includeNearby);
  rules.nearby().setChecked(false);
  rules.accept();  // remembered unchecked for the next tests

  // A new border drawn nowhere, and only A's file left: one point, not offered.
  fs::remove(site.dir / "B.xml");
  fs::remove(site.dir / "C.xml");
  const std::int32_t fresh = site.crosses.borders.Add().id;
  CBorderInputDlg dialog(site.crosses, site.list, site.soils);
  ASSERT_EQ(dialog.view().graph().borings()->items.size(), 1u);
  dialog.EditBorder();
  ASSERT_EQ(site.crosses.borders.Current()->id, fresh);
  dvboring::DraftRule top;
  top.kind = dvboring::DraftRule::Kind::TopOfTypes;
  top.soilTypes = {"砂質土"};
  dialog.ProposeDraft(top);
  EXPECT_TRUE(dialog.draft().empty());
  EXPECT_NE(sink.Last().find("1 点だけのため、線を作れません"), std::string::npos) << sink.Last();
  dialog.reject();
}

// Borings of the other section, 20 m off section 1 at 40 m, are drawn projected onto it with their offsets while
// within the chosen distance.
TEST(SectionCrossings, NearbyBoringsAreShownProjectedWithTheirOffset) {
  Site site;
  dvtest::RecordingSink sink;
  CBorderInputDlg dialog(site.crosses, site.list, site.soils);
  const auto nearbyLabels = [&] {
    std::vector<std::string> names;
    for (const auto& l : dialog.view().graph().LabelLayout(QFontMetricsF(QFont{}))) {
      if (l.text.contains("(")) names.push_back(l.text.toStdString());
    }
    return names;
  };
  EXPECT_EQ(dialog.nearbyBox().value(), 50);
  const auto* columns = dialog.view().graph().borings();
  ASSERT_EQ(columns->nearby.size(), 2u);
  EXPECT_NEAR(columns->nearby[0]->sectionDistance, 40.0, 1e-9);
  EXPECT_EQ(nearbyLabels(), (std::vector<std::string>{"D (−20 m)", "E (+20 m)"}));
  EXPECT_EQ(columns->items.size(), 3u);  // the section's own borings are unchanged
  dialog.nearbyBox().setValue(10);
  EXPECT_TRUE(dialog.view().graph().borings()->nearby.empty());
  EXPECT_TRUE(nearbyLabels().empty());
  dialog.nearbyBox().setValue(0);  // 表示しない
  EXPECT_TRUE(dialog.view().graph().borings()->nearby.empty());
  dialog.reject();
}
