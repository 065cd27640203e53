// The log sheet's layout: every column at the depths the file gives it, the penetration tests' texts as the sheet
// writes them, the page breaks and the placement of labels. Expected depths and texts were written by hand from the
// small documents below.
#include <gtest/gtest.h>

#include <limits>

#include <string>

#include "TempDir.h"
#include "boring/BoringLog.h"
#include "boring/BoringLogSheet.h"
#include "boring/BoringReader.h"
#include "ff/Missing.h"

namespace {

using logsheet::Interval;

// Wraps the body in a 3.00 document, writes it under the given name and reads it back. The name
// matters when the body has no title, because the boring name then comes from it. The check is an
// EXPECT because ASSERT cannot be used in a function that returns a value, so after a failed read
// the caller still gets a log.
CBoringLog ReadText(const dvtest::TempDir& dir, const std::string& name, const std::string& body) {
  const auto path = dir / name;
  dvtest::WriteBytes(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ボーリング情報 DTD_version=\"3.00\">" + body +
                               "</ボーリング情報>");
  CBoringLog log;
  EXPECT_TRUE(ReadBoring(path.string(), nullptr, &log));
  return log;
}

// Writes only the bottom depth, as the element has no top here. The sheet has to take each top
// from the bottom before it, starting at 0. The same holds for Tone and Density.
std::string Layer(double bottom, const char* name) {
  return "<岩石土区分><岩石土区分_下端深度>" + std::to_string(bottom) + "</岩石土区分_下端深度><岩石土区分_岩石土名>" +
         name + "</岩石土区分_岩石土名></岩石土区分>";
}
std::string Tone(double bottom, const char* name) {
  return "<色調><色調_下端深度>" + std::to_string(bottom) + "</色調_下端深度><色調_色調名>" + name +
         "</色調_色調名></色調>";
}
// An empty string still writes the element, only without text.
std::string Density(double bottom, const char* density, const char* consistency) {
  return "<相対密度稠度><相対密度稠度_下端深度>" + std::to_string(bottom) + "</相対密度稠度_下端深度><相対密度_状態>" +
         density + "</相対密度_状態><相対稠度_状態>" + consistency + "</相対稠度_状態></相対密度稠度>";
}
// Unlike the other columns, a note carries both its depths, so gaps between notes are possible.
std::string Note(double top, double bottom, const char* text) {
  return "<観察記事><観察記事_上端深度>" + std::to_string(top) + "</観察記事_上端深度><観察記事_下端深度>" +
         std::to_string(bottom) + "</観察記事_下端深度><観察記事_記事>" + text + "</観察記事_記事></観察記事>";
}

struct Expected {
  double top, bottom;
  const char* text;
};

void ExpectIntervals(const std::vector<Interval>& actual, const std::vector<Expected>& expected) {
  // Ends only this helper on a wrong count. The calling test goes on with its next column.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(actual[i].top, expected[i].top, 1e-9);
    EXPECT_NEAR(actual[i].bottom, expected[i].bottom, 1e-9);
    EXPECT_EQ(actual[i].text, expected[i].text);
  }
}

TEST(BoringLogSheet, ColumnsKeepTheirOwnIntervalsApartFromTheLayers) {
  dvtest::TempDir dir;
  // Two layers; notes at 7-9 m and 18.3-19 m, tones and densities with boundaries of their own.
  const CBoringLog log = ReadText(
      dir, "b.xml",
      "<標題情報><ボーリング名>K-1</ボーリング名></標題情報>" + Layer(1.8, "砂") + Layer(20.0, "粘土") +
          Tone(6.95, "褐") + Tone(31.9, "暗灰") + Density(3.0, "締まった", "") + Density(12.5, "", "軟らかい") +
          Density(20.0, "締まった", "") + Note(7.0, 9.0, "貝殻混じり。¥n腐植物点在。") + Note(18.3, 19.0, "礫を挟む"));
  const logsheet::Sheet sheet = logsheet::BuildSheet(log);
  ExpectIntervals(sheet.layers, {{0, 1.8, "砂"}, {1.8, 20.0, "粘土"}});
  ExpectIntervals(sheet.colorTones, {{0, 6.95, "褐"}, {6.95, 31.9, "暗灰"}});
  // Density and consistency are columns of their own; an entry that gives only one still ends the other's interval.
  ExpectIntervals(sheet.densities, {{0, 3.0, "締まった"}, {12.5, 20.0, "締まった"}});
  ExpectIntervals(sheet.consistencies, {{3.0, 12.5, "軟らかい"}});
  ExpectIntervals(sheet.notes, {{7.0, 9.0, "貝殻混じり。\n腐植物点在。"}, {18.3, 19.0, "礫を挟む"}});
  EXPECT_EQ(logsheet::OneLine(sheet.notes[0].text), "貝殻混じり。 腐植物点在。");
  EXPECT_NEAR(sheet.maxDepth, 31.9, 1e-9);  // the tone runs below the last layer
}

TEST(BoringLogSheet, OneThinLayerAndManyTonesAndNotes) {
  dvtest::TempDir dir;
  std::string body = Layer(0.3, "表土");
  const char* tones[] = {"褐", "灰褐", "暗灰", "灰", "青灰", "暗緑灰", "緑灰", "黒"};
  // Bottoms run 2.5, 5.0 and so on to 17.5, and the last is 20.0 + 0.5 = 20.5.
  for (int i = 0; i < 8; ++i) body += Tone(2.5 * (i + 1) + (i == 7 ? 0.5 : 0), tones[i]);  // down to 20.5 m
  for (int i = 0; i < 7; ++i) body += Note(3.0 * i, 3.0 * i + 2.0, "記事");
  const logsheet::Sheet sheet = logsheet::BuildSheet(ReadText(dir, "thin.xml", body));
  // The single layer ends at 0.3 m, yet all eight tones and seven notes must survive below it.
  ASSERT_EQ(sheet.layers.size(), 1u);
  ASSERT_EQ(sheet.colorTones.size(), 8u);
  EXPECT_NEAR(sheet.colorTones[7].top, 17.5, 1e-9);
  EXPECT_NEAR(sheet.colorTones[7].bottom, 20.5, 1e-9);
  EXPECT_EQ(sheet.colorTones[7].text, "黒");
  ASSERT_EQ(sheet.notes.size(), 7u);
  EXPECT_NEAR(sheet.notes[6].top, 18.0, 1e-9);
  EXPECT_NEAR(sheet.maxDepth, 20.5, 1e-9);
}

TEST(BoringLogSheet, StepAndTotalTexts) {
  const double m = ff::kMissing;
  struct Case {
    double blows[3], penetrations[3], totalBlows, totalPenetration;
    std::vector<std::string> steps;
    const char* total;
  } cases[] = {
      {{2, 3, 4}, {10, 10, 10}, 9, 30, {"2", "3", "4"}, "9"},
      {{1, 2, 3}, {17, 8, 5}, 6, 30, {"1/17", "2/8", "3/5"}, "6"},       // steps of their own length
      {{0, 1, 2}, {35, 5, 5}, 3, 45, {"自沈/35", "1/5", "2/5"}, "3/45"},  // sank under its own weight
      {{50, m, m}, {7, m, m}, 50, 7, {"50/7", "", ""}, "50/7"},           // refusal in the first step
      {{3, 5, 6}, {m, m, m}, 14, m, {"3", "5", "6"}, "14"},              // penetrations not given: 10 cm each
      {{12, m, m}, {30, m, m}, 12, 30, {"12"}, "12"},                   // an older file's count over 30 cm
      {{0, m, m}, {34, m, m}, 0, 34, {"自沈/34"}, "自沈/34"},
      {{m, m, m}, {m, m, m}, 8, m, {"", "", ""}, "8"},
      {{50, 0, 0}, {8, 0, 0}, 50, 8, {"50/8", "", ""}, "50/8"},     // steps not run: 0 blows over 0 cm, blank
      {{0, 0, 0}, {0, 0, 0}, 0, 0, {"", "", ""}, "貫入不能"},        // not driven at all
      {{1.0, 2.0, 3.0}, {17.5, 6.5, 6.0}, 6, 30, {"1/17.5", "2/6.5", "3/6"}, "6"},  // millimetres of format 4.0
  };
  for (const Case& c : cases) {
    CBoringLog log;
    CBoringLogPenetrationTest& t = log.penetrationTests.emplace_back();
    t.depth = 1.15;
    for (int s = 0; s < 3; ++s) {
      t.blows[s] = c.blows[s];
      t.penetrations[s] = c.penetrations[s];
    }
    t.totalBlows = t.nValue = c.totalBlows;
    t.totalPenetration = c.totalPenetration;
    const logsheet::Sheet sheet = logsheet::BuildSheet(log);
    ASSERT_EQ(sheet.penetrationTests.size(), 1u);
    SCOPED_TRACE(c.total);
    EXPECT_EQ(sheet.penetrationTests[0].steps, c.steps);
    EXPECT_EQ(sheet.penetrationTests[0].total, c.total);
  }
}

TEST(BoringLogSheet, PageBreaksMoveAboveATestRow) {
  CBoringLog log;
  // Decides the number of pages: the second ends at 51.7 m, short of 60, so a third is needed.
  log.totalLength = 60;
  for (double d : {1.15, 25.9, 27.0, 49.95}) log.penetrationTests.emplace_back().depth = d;
  const logsheet::Sheet sheet = logsheet::BuildSheet(log);
  // 26 m a page, rows 0.2 m either side of their depth: the break at 26 m would cut the row at 25.9 m and moves to
  // its top (25.7 m); the next page runs to 51.7 m and keeps the row at 49.95 m whole.
  const auto pages = logsheet::PageRanges(sheet, 26.0, 0.2);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_NEAR(pages[0].first, 0, 1e-9);
  EXPECT_NEAR(pages[0].second, 25.7, 1e-9);
  EXPECT_NEAR(pages[1].first, 25.7, 1e-9);
  EXPECT_NEAR(pages[1].second, 51.7, 1e-9);
  // The last page keeps its full 26 m and is not shortened to the end of the boring.
  EXPECT_NEAR(pages[2].second, 77.7, 1e-9);
  // Rows close together move the break above both.
  log.penetrationTests.clear();
  log.penetrationTests.emplace_back().depth = 25.7;
  // The rows cover 25.5 to 25.9 and 25.8 to 26.2. Moving the break from 26.0 to 25.8 clears the
  // second row but cuts the first, so it has to move again to 25.5.
  log.penetrationTests.emplace_back().depth = 26.0;
  const auto close = logsheet::PageRanges(logsheet::BuildSheet(log), 26.0, 0.2);
  EXPECT_NEAR(close[0].second, 25.5, 1e-9);
}

TEST(BoringLogSheet, WaterReadingsInDepthOrderWithTheirState) {
  dvtest::TempDir dir;
  const CBoringLog log = ReadText(
      dir, "w.xml",
      "<孔内水位><孔内水位_測定年月日>2001-05-21</孔内水位_測定年月日><孔内水位_掘削状況コード>2</孔内水位_掘削状況コード>"
      "<孔内水位_孔内水位>5.05</孔内水位_孔内水位></孔内水位>"
      "<孔内水位><孔内水位_測定年月日>2001-05-20</孔内水位_測定年月日><孔内水位_掘削状況>作業開始時</孔内水位_掘削状況>"
      "<孔内水位_孔内水位>1.20</孔内水位_孔内水位></孔内水位>"
      "<孔内水位><孔内水位_測定年月日>2001-05-22</孔内水位_測定年月日><孔内水位_孔内水位>-99.99</孔内水位_孔内水位>"
      "</孔内水位>");
  const logsheet::Sheet sheet = logsheet::BuildSheet(log);
  ASSERT_EQ(sheet.water.size(), 3u);
  EXPECT_EQ(sheet.water[0].depthText, "1.20");
  EXPECT_EQ(sheet.water[0].state, "作業開始時");
  EXPECT_EQ(sheet.water[1].depthText, "5.05");
  EXPECT_EQ(sheet.water[1].state, "作業中");  // code 2
  EXPECT_EQ(sheet.water[1].date, "2001-05-21");
  EXPECT_EQ(sheet.water[2].depthText, "水位なし");
  EXPECT_TRUE(ff::IsMissing(sheet.water[2].depth));
  EXPECT_EQ(log.boringName, "w");  // no ボーリング名: the file's name without extension
}

TEST(BoringLogSheet, LabelsStayApartInsideTheArea) {
  using logsheet::Label;
  struct Case {
    const char* what;
    std::vector<Label> labels;
    std::vector<double> tops, shown;
  };
  // Leaves top and shown alone, since StackLabels works them out.
  const auto L = [](double a, double b, double h, bool fromTop = false) {
    Label l;
    l.anchorTop = a;
    l.anchorBottom = b;
    l.height = h;
    l.fromTop = fromTop;
    return l;
  };
  // In the second case the first label is centred on 10.25, so its top is 10.25 - 1.5 = 8.75. The
  // next would like 9.25 but has to start at 11.75, and the third is free to sit at 20.5 - 1.5 =
  // 19. In the third case the last label would start at 98 and is pushed up to 97 to end at 100.
  std::vector<Case> cases = {
      {"fits: centred, or at the top", {L(0, 10, 2), L(10, 20, 2, true)}, {4, 10}, {2, 2}},
      {"thin intervals push down", {L(10, 10.5, 3), L(10.5, 11, 3), L(11, 30, 3)}, {8.75, 11.75, 19}, {3, 3, 3}},
      {"the area's bottom pushes up", {L(95, 96, 3), L(99, 100, 3)}, {94, 97}, {3, 3}},
      {"too much is cut", {L(0, 1, 6), L(1, 2, 6)}, {0, 6}, {6, 4}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Changes the labels in place, which is why the loop takes each case by non-const reference.
    // The last case gets an area of 10 instead of 100, so its second label starts at 6 and shows
    // only 4 of its 6.
    logsheet::StackLabels(c.labels, 0, 100 - (std::string(c.what) == "too much is cut" ? 90 : 0));
    for (std::size_t i = 0; i < c.labels.size(); ++i) {
      EXPECT_NEAR(c.labels[i].top, c.tops[i], 1e-9) << i;
      EXPECT_NEAR(c.labels[i].shown, c.shown[i], 1e-9) << i;
    }
  }
}

// The N-value graph of tests stopped before 30 cm: converted to 30 cm, capped at the graph's end, with the count
// beside the point; 0/0 has no point.
TEST(BoringLogSheet, ShortTestsAreConvertedToThirtyCentimetres) {
  const double m = ff::kMissing;
  struct Case {
    double blows, penetration;
    const char* remarks;
    double nValue, graphN;
    bool converted, atEdge;
    const char* graphText;
  } cases[] = {
      {2, 25, "", 2.4, 2.4, true, false, "2/25"},         // soft ground: plotted at 2.4, not at the edge
      {50, 12, "", 125, 50, true, true, "50/12"},         // refusal: capped at the end
      {10, 6, "", 50, 50, true, true, "10/6"},            // exactly 50 after conversion
      {50, 0, "", m, 50, true, true, "50/0"},             // blows over 0 cm: at the edge, no N-value
      {0, 0, "貫入不能", m, m, false, false, "貫入不能"},   // no point
      {12, 30, "", 12, 12, false, false, ""},             // a whole test needs no text
      {62, 30, "", 62, 50, false, true, "62/30"},
      {3, 45, "モンケン自沈", 3, 3, false, false, ""},      // over 30 cm: the blows as counted
      {8, m, "", 8, 8, false, false, ""},                 // penetration not given
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.blows) + "/" + std::to_string(c.penetration));
    CBoringLogPenetrationTest t;
    t.depth = 3.15;
    t.totalBlows = t.nValue = c.blows;
    t.totalPenetration = c.penetration;
    t.remarks = c.remarks;
    const logsheet::TestRow row = logsheet::RowOf(t);
    if (ff::IsMissing(c.nValue)) {
      EXPECT_TRUE(ff::IsMissing(row.nValue));
    } else {
      EXPECT_NEAR(row.nValue, c.nValue, 1e-9);
    }
    if (ff::IsMissing(c.graphN)) {
      EXPECT_TRUE(ff::IsMissing(row.graphN));
    } else {
      EXPECT_NEAR(row.graphN, c.graphN, 1e-9);
    }
    EXPECT_EQ(row.converted, c.converted);
    EXPECT_EQ(row.atGraphEdge, c.atEdge);
    EXPECT_EQ(row.graphText, c.graphText);
    EXPECT_EQ(row.remarks, c.remarks);
  }
}

// The code tables: the file's text wins, else the code's meaning; 0, empty and unknown codes say nothing.
TEST(BoringLogSheet, CodesOfDensityConsistencyAndWater) {
  dvtest::TempDir dir;
  const auto density = [](double bottom, const char* dCode, const char* dText, const char* cCode, const char* cText) {
    return "<相対密度稠度><相対密度稠度_下端深度>" + std::to_string(bottom) + "</相対密度稠度_下端深度><相対密度_コード>" +
           dCode + "</相対密度_コード><相対密度_状態>" + dText + "</相対密度_状態><相対稠度_コード>" + cCode +
           "</相対稠度_コード><相対稠度_状態>" + cText + "</相対稠度_状態></相対密度稠度>";
  };
  const auto water = [](const char* depth, const char* code, const char* text, const char* kindCode,
                        const char* kind) {
    return std::string("<孔内水位><孔内水位_測定年月日>2020-10-23</孔内水位_測定年月日><孔内水位_掘削状況コード>") + code +
           "</孔内水位_掘削状況コード><孔内水位_掘削状況>" + text + "</孔内水位_掘削状況><孔内水位_孔内水位>" + depth +
           "</孔内水位_孔内水位><孔内水位_水位種別コード>" + kindCode + "</孔内水位_水位種別コード><孔内水位_水位種別備考>" +
           kind + "</孔内水位_水位種別備考></孔内水位>";
  };
  const CBoringLog log = ReadText(
      dir, "codes.xml",
      Layer(10, "砂") + density(1, "1", "", "", "") + density(2, "2", "", "0", "") + density(3, "3", "", "", "") +
          density(4, "4", "", "", "") + density(5, "5", "", "", "") + density(6, "9", "中ぐらい～密な", "", "") +
          density(7, "", "", "1", "") + density(8, "", "", "2", "") + density(9, "0", "", "3", "") +
          density(9.5, "", "", "9", "非常に軟らかい") + density(9.7, "", "", "4", "硬い") +
          density(9.8, "", "", "5", "") + density(9.9, "7", "", "", "") +
          water("1.1", "1", "", "12", "") + water("1.2", "2", "", "", "") + water("1.3", "3", "", "", "被圧") +
          water("1.4", "4", "", "", "") + water("1.5", "9", "", "", "") + water("1.6", "9", "掘削中断時", "", "") +
          water("1.7", "2", "3", "99", ""));
  const logsheet::Sheet sheet = logsheet::BuildSheet(log);
  ExpectIntervals(sheet.densities, {{0, 1, "非常に緩い"},
                                    {1, 2, "緩い"},
                                    {2, 3, "中ぐらい"},
                                    {3, 4, "密な"},
                                    {4, 5, "非常に密な"},
                                    {5, 6, "中ぐらい～密な"}});
  ExpectIntervals(sheet.consistencies, {{6, 7, "軟らかい"},
                                        {7, 8, "中位"},
                                        {8, 9, "硬い"},
                                        {9, 9.5, "非常に軟らかい"},
                                        {9.5, 9.7, "硬い"},  // the file's text wins over its code
                                        {9.7, 9.8, "固結した"}});
  const char* states[] = {"作業開始時", "作業中", "作業終了時", "掘削完了後", "その他/不明", "掘削中断時", "作業中"};
  const char* kinds[] = {"清水位、不圧", "", "被圧", "", "", "", ""};
  ASSERT_EQ(sheet.water.size(), 7u);
  for (std::size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sheet.water[i].state, states[i]);
    EXPECT_EQ(sheet.water[i].kind, kinds[i]);
  }
}

// Zero-length notes stay at their depth; samples, in-situ tests, laboratory tests, drilling days and the header's
// items of the files that hold them.
TEST(BoringLogSheet, NotesAtOneDepthSamplesTestsAndHeader) {
  dvtest::TempDir dir;
  const CBoringLog log = ReadText(
      dir, "more.xml",
      "<標題情報><調査基本情報><事業工事名>河川改修事業</事業工事名><調査名>地質調査</調査名></調査基本情報>"
      "<調査期間><調査期間_開始年月日>0000-00-00</調査期間_開始年月日><調査期間_終了年月日>1999-02-00"
      "</調査期間_終了年月日></調査期間>"
      "<調査会社><調査会社_名称>K社</調査会社_名称><調査会社_現場代理人>甲</調査会社_現場代理人>"
      "<調査会社_コア鑑定者>乙</調査会社_コア鑑定者><調査会社_ボーリング責任者>丙</調査会社_ボーリング責任者></調査会社>"
      "<ボーリング基本情報><孔口標高>5.0</孔口標高><総掘進長>10</総掘進長><掘進角度>90</掘進角度><掘進方向>0</掘進方向>"
      "<地盤勾配>3</地盤勾配></ボーリング基本情報>"
      "<試錐機><試錐機_名称>YBM-05</試錐機_名称></試錐機><エンジン><エンジン_名称>NFAD8</エンジン_名称></エンジン>"
      "<ハンマー落下用具><ハンマー落下用具_コード>1</ハンマー落下用具_コード><ハンマー落下用具_名称>半自動</ハンマー落下用具_名称>"
      "</ハンマー落下用具><ポンプ><ポンプ_名称>GP-5</ポンプ_名称></ポンプ></標題情報>" +
          Layer(10, "砂") + Note(2.0, 5.0, "砂") + Note(3.5, 3.5, "木片") + Note(4.0, 3.0, "逆") +
          "<孔内水平載荷試験><孔内水平載荷試験_試験深度>4.50</孔内水平載荷試験_試験深度><孔内水平載荷試験_試験方法コード>1"
          "</孔内水平載荷試験_試験方法コード><孔内水平載荷試験_変形係数>2500</孔内水平載荷試験_変形係数></孔内水平載荷試験>"
          "<透水試験><透水試験_上端深度>6.0</透水試験_上端深度><透水試験_下端深度>7.0</透水試験_下端深度>"
          "<透水試験_透水係数>1.2E-05</透水試験_透水係数></透水試験>"
          "<試料採取><試料採取_上端深度>2.50</試料採取_上端深度><試料採取_下端深度>3.30</試料採取_下端深度>"
          "<試料採取_試料番号>T-1</試料採取_試料番号><試料採取_採取方法コード>2</試料採取_採取方法コード>"
          "<試料採取_採取方法>固定ピストン</試料採取_採取方法><試料採取_試験名>物理</試料採取_試験名>"
          "<試料採取_試験名>一軸</試料採取_試験名></試料採取>"
          "<試料採取><試料採取_上端深度>1.00</試料採取_上端深度><試料採取_下端深度></試料採取_下端深度>"
          "<試料採取_試料番号>P-1</試料採取_試料番号></試料採取>"
          "<掘削工程><掘削工程_測定年月日>1999-02-03</掘削工程_測定年月日><掘削工程_掘進深度>6.00</掘削工程_掘進深度></掘削工程>"
          "<掘削工程><掘削工程_測定年月日>1999-02-04</掘削工程_測定年月日><掘削工程_掘進深度>10.00</掘削工程_掘進深度></掘削工程>");
  const logsheet::Sheet sheet = logsheet::BuildSheet(log);
  // The note at 3.5 m is kept at its depth; one whose bottom lies above its top is dropped.
  ExpectIntervals(sheet.notes, {{2.0, 5.0, "砂"}, {3.5, 3.5, "木片"}});
  EXPECT_EQ(sheet.surveyPeriod, "～1999-02");
  EXPECT_EQ(log.projectName, "河川改修事業");
  EXPECT_EQ(log.drillingRig, "YBM-05");
  EXPECT_EQ(log.engine, "NFAD8");
  EXPECT_EQ(log.pump, "GP-5");
  EXPECT_EQ(log.hammer, "半自動");
  EXPECT_EQ(log.angle, "90");
  EXPECT_EQ(log.direction, "0");
  EXPECT_EQ(log.groundSlope, "3");
  EXPECT_EQ(log.siteAgent, "甲");
  EXPECT_EQ(log.coreExaminer, "乙");
  EXPECT_EQ(log.boringChief, "丙");
  ASSERT_EQ(sheet.samples.size(), 2u);
  EXPECT_EQ(sheet.samples[0].number, "P-1");  // by depth; one depth only
  EXPECT_NEAR(sheet.samples[0].bottom, 1.0, 1e-9);
  EXPECT_EQ(sheet.samples[1].number, "T-1");
  EXPECT_NEAR(sheet.samples[1].top, 2.5, 1e-9);
  EXPECT_NEAR(sheet.samples[1].bottom, 3.3, 1e-9);
  EXPECT_EQ(sheet.samples[1].method, "固定ピストン");
  EXPECT_EQ(sheet.samples[1].labTests, "物理、一軸");  // every test the sample names
  ASSERT_EQ(sheet.inSituTests.size(), 2u);
  EXPECT_EQ(sheet.inSituTests[0].kind, "孔内水平載荷試験");
  EXPECT_NEAR(sheet.inSituTests[0].top, 4.5, 1e-9);
  EXPECT_NEAR(sheet.inSituTests[0].bottom, 4.5, 1e-9);
  EXPECT_EQ(sheet.inSituTests[0].result, "2500");
  EXPECT_EQ(sheet.inSituTests[1].kind, "透水試験");
  EXPECT_EQ(sheet.inSituTests[1].result, "1.2E-05");
  ASSERT_EQ(sheet.drilling.size(), 2u);
  EXPECT_EQ(sheet.drilling[0].date, "02/03");
  EXPECT_NEAR(sheet.drilling[1].depth, 10.0, 1e-9);
}

TEST(BoringLogSheet, SurveyPeriodPatternsAndDefaultScale) {
  const struct {
    const char *start, *end, *period;
  } periods[] = {{"1999-02-01", "1999-02-20", "1999-02-01～1999-02-20"},
                 {"0000-00-00", "1999-02-00", "～1999-02"},
                 {"1998", "", "1998～"},
                 {"", "", ""},
                 {"0000-00-00", "0000-00-00", ""}};
  for (const auto& p : periods) EXPECT_EQ(logsheet::SurveyPeriod(p.start, p.end), p.period) << p.start;

  using logsheet::Pattern;
  const struct {
    const char* type;
    Pattern pattern;
  } patterns[] = {{"礫質土", Pattern::Gravel}, {"砂質土", Pattern::Sand},    {"粘性土", Pattern::Clay},
                  {"シルト", Pattern::Silt},   {"有機質土", Pattern::Organic}, {"盛土", Pattern::Fill},
                  {"表土", Pattern::Topsoil},  {"火山灰質土", Pattern::Volcanic}, {"岩", Pattern::Rock},
                  {"礫岩", Pattern::Rock},     {"", Pattern::None},        {"無地", Pattern::None}};
  for (const auto& p : patterns) EXPECT_EQ(logsheet::PatternOfType(p.type), p.pattern) << p.type;

  // 22 m a page at 1:100, five pages at most: 110 m stays at 1:100, 203 m goes to 1:200 (44 m a page, 5 pages
  // instead of 10), deeper than 220 m to 1:500.
  const struct {
    double depth;
    int scale;
  } scales[] = {{30, 100}, {110, 100}, {111, 200}, {203, 200}, {220, 200}, {221, 500}, {900, 500}};
  for (const auto& c : scales) EXPECT_EQ(logsheet::DefaultScale(c.depth, 22), c.scale) << c.depth;
}

}  // namespace

// Whatever depth a log gives, its pages are bounded: the deepest plausible boring is paged in full, deeper ones stop
// at the page limit instead of filling the memory.
TEST(BoringLogSheet, PageCountsAreBoundedForAnyDepth) {
  const struct {
    double length;
    std::size_t pages;
  } cases[] = {{5000.0, 193}, {1e9, logsheet::kMaxLogPages}, {1e10, logsheet::kMaxLogPages},
               {1e300, logsheet::kMaxLogPages}, {std::numeric_limits<double>::infinity(), logsheet::kMaxLogPages}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    CBoringLog log;
    log.totalLength = c.length;
    logsheet::Sheet sheet = logsheet::BuildSheet(log);
    sheet.maxDepth = c.length;
    EXPECT_EQ(logsheet::PageRanges(sheet, 26.0, 0.2).size(), c.pages);
  }
}
