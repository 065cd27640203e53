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

CBoringLog ReadText(const dvtest::TempDir& dir, const std::string& name, const std::string& body) {
  const auto path = dir / name;
  dvtest::WriteBytes(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ボーリング情報 DTD_version=\"3.00\">" + body +
                               "</ボーリング情報>");
  CBoringLog log;
  EXPECT_TRUE(ReadBoring(path.string(), nullptr, &log));
  return log;
}

std::string Layer(double bottom, const char* name) {
  return "<岩石土区分><岩石土区分_下端深度>" + std::to_string(bottom) + "</岩石土区分_下端深度><岩石土区分_岩石土名>" +
         name + "</岩石土区分_岩石土名></岩石土区分>";
}
std::string Tone(double bottom, const char* name) {
  return "<色調><色調_下端深度>" + std::to_string(bottom) + "</色調_下端深度><色調_色調名>" + name +
         "</色調_色調名></色調>";
}
std::string Density(double bottom, const char* density, const char* consistency) {
  return "<相対密度稠度><相対密度稠度_下端深度>" + std::to_string(bottom) + "</相対密度稠度_下端深度><相対密度_状態>" +
         density + "</相対密度_状態><相対稠度_状態>" + consistency + "</相対稠度_状態></相対密度稠度>";
}
std::string Note(double top, double bottom, const char* text) {
  return "<観察記事><観察記事_上端深度>" + std::to_string(top) + "</観察記事_上端深度><観察記事_下端深度>" +
         std::to_string(bottom) + "</観察記事_下端深度><観察記事_記事>" + text + "</観察記事_記事></観察記事>";
}

struct Expected {
  double top, bottom;
  const char* text;
};

void ExpectIntervals(const std::vector<Interval>& actual, const std::vector<Expected>& expected) {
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
  ExpectIntervals(sheet.densityConsistency, {{0, 3.0, "締まった"}, {3.0, 12.5, "軟らかい"}, {12.5, 20.0, "締まった"}});
  ExpectIntervals(sheet.notes, {{7.0, 9.0, "貝殻混じり。\n腐植物点在。"}, {18.3, 19.0, "礫を挟む"}});
  EXPECT_EQ(logsheet::OneLine(sheet.notes[0].text), "貝殻混じり。 腐植物点在。");
  EXPECT_NEAR(sheet.maxDepth, 31.9, 1e-9);  // the tone runs below the last layer
}

TEST(BoringLogSheet, OneThinLayerAndManyTonesAndNotes) {
  dvtest::TempDir dir;
  std::string body = Layer(0.3, "表土");
  const char* tones[] = {"褐", "灰褐", "暗灰", "灰", "青灰", "暗緑灰", "緑灰", "黒"};
  for (int i = 0; i < 8; ++i) body += Tone(2.5 * (i + 1) + (i == 7 ? 0.5 : 0), tones[i]);  // down to 20.5 m
  for (int i = 0; i < 7; ++i) body += Note(3.0 * i, 3.0 * i + 2.0, "記事");
  const logsheet::Sheet sheet = logsheet::BuildSheet(ReadText(dir, "thin.xml", body));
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
  EXPECT_NEAR(pages[2].second, 77.7, 1e-9);
  // Rows close together move the break above both.
  log.penetrationTests.clear();
  log.penetrationTests.emplace_back().depth = 25.7;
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
  EXPECT_EQ(sheet.water[1].state, "作業後");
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
  const auto L = [](double a, double b, double h, bool fromTop = false) {
    Label l;
    l.anchorTop = a;
    l.anchorBottom = b;
    l.height = h;
    l.fromTop = fromTop;
    return l;
  };
  std::vector<Case> cases = {
      {"fits: centred, or at the top", {L(0, 10, 2), L(10, 20, 2, true)}, {4, 10}, {2, 2}},
      {"thin intervals push down", {L(10, 10.5, 3), L(10.5, 11, 3), L(11, 30, 3)}, {8.75, 11.75, 19}, {3, 3, 3}},
      {"the area's bottom pushes up", {L(95, 96, 3), L(99, 100, 3)}, {94, 97}, {3, 3}},
      {"too much is cut", {L(0, 1, 6), L(1, 2, 6)}, {0, 6}, {6, 4}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    logsheet::StackLabels(c.labels, 0, 100 - (std::string(c.what) == "too much is cut" ? 90 : 0));
    for (std::size_t i = 0; i < c.labels.size(); ++i) {
      EXPECT_NEAR(c.labels[i].top, c.tops[i], 1e-9) << i;
      EXPECT_NEAR(c.labels[i].shown, c.shown[i], 1e-9) << i;
    }
  }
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
