// The boring log reader against real exchange files of every format version, in both encodings, and against small
// files that leave values out. Expected values were read from the XML text of each file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "TempDir.h"
#include "boring/BoringLog.h"
#include "boring/BoringReader.h"
#include "boring/XmlValueTable.h"
#include "ff/Missing.h"

namespace {

/// A sample file of tests/data/boring-xml (see its README for the sources): the official examples by their names,
/// the others from the GeoFUKUI open data.
std::string LogFile(const std::string& name) {
  const std::string root = std::string(DV_DATA_DIR) + "/boring-xml/";
  // The prefix test must look at the start of the name only, which rfind with position 0 does.
  // Names such as BOREHOLE_FUKUI_18000103101300900-BED0001.xml also contain BED0, and a plain find
  // would send them to the wrong folder.
  if (name.rfind("BED0", 0) == 0) return root + "groovyjovy_boring-rs/docs/dtd/" + name;
  return root + "GeoFUKUI_opendata/data/" + name;
}

// One row of expected values. Rows are filled by position, so a new field needs a value at the
// same place in every row of kCases.
struct LogCase {
  const char* file;
  double version;
  std::size_t layers;
  const char* firstName;
  double firstBottom;
  const char* lastName;
  double lastBottom;
  std::size_t tests;
  // Counts from 0 and must stay below tests, because only the number of tests is checked before it
  // is used as an index.
  std::size_t testIndex;  // a chosen test
  double testDepth;
  double testN;
  double testPenetration;  // cm
  // When this is 0, the two fields after it are not compared and only fill the row.
  std::size_t waters;
  double firstWater;  // kMissing when the first level is left empty
  const char* firstWaterDate;
};

// The -99.99 in the 4.00 row is what the reader is expected to hand over unchanged. It is not the
// same as kMissing, which stands for a level left empty. Turning -99.99 into a text is left to the
// sheet.
const LogCase kCases[] = {
    // 1.10, Shift_JIS: 地質区分, dates split into year, month and day.
    {"BED0110.XML", 1.10, 9, "埋土", 1.80, "礫", 30.15, 15, 2, 2.50, 17, 30, 2, 5.05, "2001-05-20"},
    // 2.10, Shift_JIS: 土質岩種区分; the first water level is empty.
    {"BED0210.XML", 2.10, 10, "埋土", 1.80, "軟岩", 32.15, 15, 2, 3.15, 17, 30, 2, ff::kMissing, "2001-05-20"},
    // 2.10, declared shift_jis but UTF-8 bytes; no water level.
    {"BOREHOLE_K-NET_BED10117000010011.xml", 2.10, 8, "表土", 0.07, "粘土", 20.5, 20, 18, 19.15, 2, 31, 0, 0, ""},
    // 3.00, Shift_JIS: 岩石土区分.
    {"BED0300.XML", 3.00, 10, "埋土", 1.80, "軟岩", 32.15, 15, 13, 14.15, 50, 13, 2, ff::kMissing, "2001-05-20"},
    // 3.00, UTF-8.
    {"BOREHOLE_FUKUI_18000103101300900-BED0001.xml", 3.00, 9, "表土", 0.70, "粘土混じり砂礫", 16.43, 16, 12, 13.15, 45,
     30, 3, 1.22, "2013-10-21"},
    // 4.00, Shift_JIS: 工学的地質区分名現場土質名, penetrations in millimetres; the name starts with an ideographic
    // space.
    {"BED0400.XML", 4.00, 10, "埋土（砂）", 1.80, "軟岩", 32.15, 15, 0, 1.15, 3, 45, 2, -99.99, "2001-05-20"},
    // 4.00, UTF-8, refusals.
    {"BOREHOLE_FUKUI_VER4_18000230652004105-BED0001.xml", 4.00, 2, "表土", 0.10, "溶結凝灰岩", 11.00, 11, 0, 1.00, 50,
     2.0, 3, 2.77, "2021-05-14"},
};

TEST(BoringLog, ReadsEveryVersionAndEncoding) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    // A fresh log for each file, so no layer or test of the previous one can satisfy a check.
    CBoringLog log;
    ASSERT_TRUE(ReadBoring(LogFile(c.file), nullptr, &log));
    EXPECT_DOUBLE_EQ(log.dtdVersion, c.version);
    // Must be an ASSERT: front() and back() below are undefined on an empty vector.
    ASSERT_EQ(log.layers.size(), c.layers);
    EXPECT_EQ(log.layers.front().soilName, c.firstName);
    EXPECT_DOUBLE_EQ(log.layers.front().bottomDepth, c.firstBottom);
    EXPECT_EQ(log.layers.back().soilName, c.lastName);
    EXPECT_DOUBLE_EQ(log.layers.back().bottomDepth, c.lastBottom);
    // Stops here on a wrong count, before testIndex could reach past the end of the vector.
    ASSERT_EQ(log.penetrationTests.size(), c.tests);
    const auto& t = log.penetrationTests[c.testIndex];
    EXPECT_DOUBLE_EQ(t.depth, c.testDepth);
    EXPECT_DOUBLE_EQ(t.nValue, c.testN);
    EXPECT_DOUBLE_EQ(t.totalPenetration, c.testPenetration);
    ASSERT_EQ(log.groundWater.size(), c.waters);
    // The K-NET file has no water level, so there is no front element to look at.
    if (c.waters > 0) {
      // This also compares kMissing with itself when the level is empty, which works only because
      // the marker is an ordinary number. With NaN the check would fail.
      EXPECT_DOUBLE_EQ(log.groundWater.front().depth, c.firstWater);
      EXPECT_EQ(log.groundWater.front().date, c.firstWaterDate);
    }
  }
}

TEST(BoringLog, TitleAndLayerDetailsOfTheOlderAndNewerFormats) {
  CBoringLog old;
  ASSERT_TRUE(ReadBoring(LogFile("BED0110.XML"), nullptr, &old));
  EXPECT_EQ(old.boringName, "B-2");
  EXPECT_EQ(old.surveyStart, "1999-05-01");
  EXPECT_EQ(old.surveyEnd, "1999-05-20");
  EXPECT_DOUBLE_EQ(old.collarElevation, 0.23);
  EXPECT_DOUBLE_EQ(old.totalLength, 23.00);
  // The symbol is kept as text. Read as a number, 00001 would lose its zeros, and the FI of the
  // 3.00 file below could not be held at all.
  EXPECT_EQ(old.layers[0].soilSymbol, "00001");
  EXPECT_EQ(old.layers[0].colorTone, "黄褐灰");  // 色調_状態 in 1.10
  // Guards the access to the second reading, as the size checks before the indexed reads do
  // elsewhere.
  ASSERT_EQ(old.groundWater.size(), 2u);
  EXPECT_DOUBLE_EQ(old.groundWater[1].depth, 0.65);
  EXPECT_EQ(old.groundWater[1].date, "2001-05-25");
  EXPECT_EQ(old.groundWater[1].remarks, "被圧");
  // "00" blows is a real zero, not a missing value.
  EXPECT_DOUBLE_EQ(old.penetrationTests[5].nValue, 0);

  CBoringLog v3;
  ASSERT_TRUE(ReadBoring(LogFile("BED0300.XML"), nullptr, &v3));
  EXPECT_EQ(v3.surveyCompany, "株式会社○○コンサルタンツ");
  EXPECT_EQ(v3.layers[0].soilSymbol, "FI");
  EXPECT_EQ(v3.layers[0].colorTone, "黄褐色");
  EXPECT_EQ(v3.layers[1].colorTone, "黒灰");
  EXPECT_EQ(v3.layers[8].description, "シルト岩");
  EXPECT_TRUE(v3.layers[9].colorTone.empty());  // nine colours for ten layers
  EXPECT_DOUBLE_EQ(v3.penetrationTests[0].blows[0], 1);

  CBoringLog knet;
  ASSERT_TRUE(ReadBoring(LogFile("BOREHOLE_K-NET_BED10117000010011.xml"), nullptr, &knet));
  EXPECT_EQ(knet.boringName, "ISK011");
  EXPECT_EQ(knet.surveyStart, "1996-01-10");  // written unpadded
}

TEST(BoringLog, RefusalsWithPenetrationBelowThirtyCentimetres) {
  CBoringLog log;
  ASSERT_TRUE(ReadBoring(LogFile("BOREHOLE_FUKUI_VER4_18000230652004105-BED0001.xml"), nullptr, &log));
  // The loop below runs over a fixed 11 entries, so the count has to match first.
  ASSERT_EQ(log.penetrationTests.size(), 11u);
  // Total penetrations in the file (mm): 20 10 10 0 30 40 30 50 20 20 30.
  const double mm[] = {20, 10, 10, 0, 30, 40, 30, 50, 20, 20, 30};
  for (std::size_t i = 0; i < 11; ++i) {
    SCOPED_TRACE(i);
    const auto& t = log.penetrationTests[i];
    EXPECT_DOUBLE_EQ(t.depth, static_cast<double>(i + 1));
    // N is the blow count as recorded and is not scaled up to 30 cm. For the first test, 50 blows
    // over 2 cm would otherwise become 50 * 30 / 2 = 750.
    EXPECT_DOUBLE_EQ(t.nValue, 50);
    // The file gives millimetres and the log holds centimetres, so the first test's 20 becomes 2.
    EXPECT_DOUBLE_EQ(t.totalPenetration, mm[i] / 10);
    EXPECT_TRUE(t.IsRefusal());
  }
  EXPECT_DOUBLE_EQ(log.penetrationTests[3].totalPenetration, 0);  // 0 is a value, not missing

  CBoringLog v3;
  ASSERT_TRUE(ReadBoring(LogFile("BOREHOLE_FUKUI_18000103101300900-BED0001.xml"), nullptr, &v3));
  EXPECT_FALSE(v3.penetrationTests[12].IsRefusal());  // 45 blows over 30 cm
  // Together with the line above this fixes the limits: 50 blows with less than 30 cm counts as a
  // refusal, even when only 3 cm are lacking.
  EXPECT_TRUE(v3.penetrationTests[13].IsRefusal());   // 50 blows over 27 cm
  EXPECT_DOUBLE_EQ(v3.penetrationTests[13].nValue, 50);
}

TEST(BoringLog, MissingAndMalformedValuesStayMissing) {
  CBoringLog empty;
  ASSERT_TRUE(ReadBoring(LogFile("CBRDB_BEDCB53360435001.xml"), nullptr, &empty));
  EXPECT_EQ(empty.boringName, "CBRDB_BEDCB53360435001");  // no ボーリング名: the file's name, as in lists
  EXPECT_TRUE(empty.surveyStart.empty());
  EXPECT_TRUE(ff::IsMissing(empty.collarElevation));
  EXPECT_DOUBLE_EQ(empty.totalLength, 20.00);
  ASSERT_EQ(empty.layers.size(), 10u);
  EXPECT_DOUBLE_EQ(empty.layers[0].bottomDepth, 1.30);  // written 001.30
  // An occurrence with an empty level still produces a reading. Only its depth is missing.
  ASSERT_EQ(empty.groundWater.size(), 1u);
  EXPECT_TRUE(ff::IsMissing(empty.groundWater[0].depth));

  CBoringLog spt;
  ASSERT_TRUE(ReadBoring(LogFile("CBRDB_BEDCB53360338009.xml"), nullptr, &spt));
  ASSERT_EQ(spt.layers.size(), 11u);
  // A layer without a name keeps its place in the list, so the name checked next still belongs to
  // the third layer.
  EXPECT_TRUE(spt.layers[1].soilName.empty());
  EXPECT_EQ(spt.layers[2].soilName, "砂利・礫混り砂質シルト");
  ASSERT_EQ(spt.penetrationTests.size(), 1u);
  EXPECT_TRUE(ff::IsMissing(spt.penetrationTests[0].depth));
  EXPECT_TRUE(ff::IsMissing(spt.penetrationTests[0].nValue));
  EXPECT_TRUE(ff::IsMissing(spt.penetrationTests[0].totalPenetration));
  // With no blows and no penetration there is nothing to judge, so the answer must be false. The
  // missing marker must not be compared with the limits as if it were a measured value.
  EXPECT_FALSE(spt.penetrationTests[0].IsRefusal());

  CBoringLog text;
  ASSERT_TRUE(ReadBoring(LogFile("CBRDB_BEDCB53360726341.xml"), nullptr, &text));
  ASSERT_EQ(text.groundWater.size(), 1u);
  // Text that only begins with a number is rejected as a whole. A conversion that stops at the
  // first odd character would return 0 here, which looks like a real water level at the surface.
  EXPECT_TRUE(ff::IsMissing(text.groundWater[0].depth));  // "0-2.30"
}

// A member left out of one occurrence of its group must not shift the values of the later occurrences.
TEST(BoringLog, GroupsStayAlignedWhenAnOptionalElementIsLeftOut) {
  dvtest::TempDir dir;
  const auto path = dir / "b.xml";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before ReadBoring opens it. The raw string starts directly with the XML declaration,
  // since nothing may precede it in a document.
  std::ofstream(path) << R"(<?xml version="1.0" encoding="UTF-8"?>
<ボーリング情報 DTD_version="3.00"><標題情報><ボーリング名>X-1</ボーリング名><孔口標高>abc</孔口標高></標題情報>
<コア情報>
<岩石土区分><岩石土区分_下端深度>2.00</岩石土区分_下端深度><岩石土区分_岩石土名>砂</岩石土区分_岩石土名></岩石土区分>
<岩石土区分><岩石土区分_下端深度>5.00</岩石土区分_下端深度><岩石土区分_岩石土名>粘土</岩石土区分_岩石土名></岩石土区分>
<色調><色調_下端深度>1.00</色調_下端深度><色調_色調名>褐</色調_色調名></色調>
<色調><色調_下端深度>2.00</色調_下端深度><色調_色調名>灰</色調_色調名></色調>
<色調><色調_下端深度>4.00</色調_下端深度></色調>
<色調><色調_下端深度>5.00</色調_下端深度><色調_色調名>青灰</色調_色調名></色調>
<相対密度稠度><相対密度稠度_下端深度>5.00</相対密度稠度_下端深度><相対密度_状態/><相対稠度_状態>軟らかい</相対稠度_状態></相対密度稠度>
<観察記事><観察記事_上端深度>2.00</観察記事_上端深度><観察記事_下端深度>3.50</観察記事_下端深度><観察記事_記事>貝殻混じり</観察記事_記事></観察記事>
<標準貫入試験><標準貫入試験_開始深度>1.15</標準貫入試験_開始深度><標準貫入試験_合計打撃回数>4</標準貫入試験_合計打撃回数></標準貫入試験>
<標準貫入試験><標準貫入試験_開始深度>2.15</標準貫入試験_開始深度><標準貫入試験_0_10打撃回数>3</標準貫入試験_0_10打撃回数><標準貫入試験_合計打撃回数>9</標準貫入試験_合計打撃回数><標準貫入試験_合計貫入量>30</標準貫入試験_合計貫入量></標準貫入試験>
<孔内水位><孔内水位_孔内水位>1.50</孔内水位_孔内水位></孔内水位>
</コア情報></ボーリング情報>)";
  CBoringLog log;
  ASSERT_TRUE(ReadBoring(path.string(), nullptr, &log));
  EXPECT_EQ(log.boringName, "X-1");
  EXPECT_TRUE(ff::IsMissing(log.collarElevation));  // "abc"
  EXPECT_TRUE(ff::IsMissing(log.totalLength));      // not given
  ASSERT_EQ(log.layers.size(), 2u);
  EXPECT_EQ(log.layers[0].colorTone, "褐、灰");  // 1.00 falls into the first layer, 2.00 is its bottom
  // The tone ending at 4.00 lies in this layer too but has no name. It adds nothing, not even a
  // separator.
  EXPECT_EQ(log.layers[1].colorTone, "青灰");
  EXPECT_EQ(log.layers[1].consistency, "軟らかい");
  // The note runs from 2.00 to 3.50. It starts exactly at the first layer's bottom and belongs to
  // the layer below.
  EXPECT_EQ(log.layers[1].description, "貝殻混じり");
  ASSERT_EQ(log.penetrationTests.size(), 2u);
  EXPECT_DOUBLE_EQ(log.penetrationTests[0].nValue, 4);
  // Only the second test gives a total penetration and a count for the first 10 cm. If values were
  // paired by their order in the file alone, its 30 and 3 would move up to this first test.
  EXPECT_TRUE(ff::IsMissing(log.penetrationTests[0].totalPenetration));
  EXPECT_TRUE(ff::IsMissing(log.penetrationTests[0].blows[0]));
  EXPECT_DOUBLE_EQ(log.penetrationTests[1].blows[0], 3);
  EXPECT_DOUBLE_EQ(log.penetrationTests[1].totalPenetration, 30);
  ASSERT_EQ(log.groundWater.size(), 1u);
  EXPECT_DOUBLE_EQ(log.groundWater[0].depth, 1.50);
  EXPECT_TRUE(log.groundWater[0].date.empty());
}

TEST(BoringLog, UnreadableFilesFail) {
  dvtest::TempDir dir;
  CBoringLog log;
  EXPECT_EQ(ReadBoring((dir / "none.xml").string(), nullptr, &log).status, BoringReadStatus::CannotOpen);
  const auto text = dir / "text.xml";
  std::ofstream(text) << "not a boring file\n";
  // The result is kept in a variable because the line and the reason are checked as well as the
  // status.
  const BoringReadResult notXml = ReadBoring(text.string(), nullptr, &log);
  EXPECT_EQ(notXml.status, BoringReadStatus::Malformed) << notXml.Describe();
  EXPECT_EQ(notXml.line, 1);
  EXPECT_FALSE(notXml.reason.empty());
  const auto other = dir / "other.xml";
  std::ofstream(other) << "<?xml version=\"1.0\"?><r><a>1</a></r>\n";
  // This document is well-formed XML, so the failure is about its content and has a status apart
  // from Malformed.
  EXPECT_EQ(ReadBoring(other.string(), nullptr, &log).status, BoringReadStatus::NotBoring);
}

TEST(XmlValueTableGroup, MembersAlignWithTheirGroup) {
  CXmlValueTable t;
  t.AddListName("a");
  t.AddListName("b");
  t.AddListName("c");  // not in the group
  // Ties a and b to the element g: each g adds one entry to both lists, whether or not it contains
  // the member.
  t.AddListGroup("g", {"a", "b"});
  ASSERT_TRUE(t.ReadMemory("<r><b>outside</b><g><a>1</a></g><g><b>2</b></g><g><a/><b></b></g><g><a>4</a><b>4</b>"
                           "<c>x</c></g></r>"));
  // Four g elements give four entries each: a holds 1, empty, empty, 4 and b holds empty, 2,
  // empty, 4. The b standing before the first g is not counted, otherwise its list would have
  // five.
  ASSERT_EQ(t.GetListCount("a"), 4);
  ASSERT_EQ(t.GetListCount("b"), 4);
  EXPECT_EQ(t.GetListItem("a", 0), "1");
  EXPECT_EQ(t.GetListItem("b", 0), "");
  EXPECT_EQ(t.GetListItem("a", 1), "");
  EXPECT_EQ(t.GetListItem("b", 1), "2");
  // An element that is present but empty reads the same as one left out, so callers cannot tell
  // the two apart.
  EXPECT_EQ(t.GetListItem("a", 2), "");
  EXPECT_EQ(t.GetListItem("a", 3), "4");
  EXPECT_EQ(t.GetListItem("b", 3), "4");
  // A name outside the group is counted by its own occurrences, even when it stands inside a g.
  EXPECT_EQ(t.GetListCount("c"), 1);
}

}  // namespace
