#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

#include "TempDir.h"
#include "boring/Boring.h"
#include "boring/BoringReader.h"
#include "boring/XmlValueTable.h"

namespace fs = std::filesystem;

namespace {
std::string Fixture(const char* name) { return std::string(DV_FIXTURES_DIR) + "/boring/" + name; }
}  // namespace

TEST(BoringXml, FullReadOfAShiftJisFormat2File) {
  CBoring b;
  ASSERT_TRUE(ReadBoring(Fixture("dtd210_sjis.xml"), &b, nullptr));
  EXPECT_DOUBLE_EQ(b.dtdVersion, 2.1);
  EXPECT_EQ(b.name, "No.1");
  EXPECT_EQ(b.serialNo, 7);
  EXPECT_EQ(b.latLon.latitude, 354030.5);
  EXPECT_NEAR(b.latLon.longitude, 1361230.12346, 1e-9);  // seconds rounded to five decimals
  EXPECT_DOUBLE_EQ(b.surveyStart.day, 43556);             // 20190401
  EXPECT_DOUBLE_EQ(b.surveyEnd.day, 43560);               // 2019.04.05
  EXPECT_NEAR(b.collarElevation, 12.346, 1e-12);
  EXPECT_DOUBLE_EQ(b.totalLength, 10.0);  // format 2: the old total length, not the new one
  EXPECT_EQ(b.surveyName, "県道①号線　地質調査（㈱試験）");  // vendor characters of the code page
  EXPECT_DOUBLE_EQ(b.waterLevel, 2.75);
  EXPECT_DOUBLE_EQ(b.waterLevelUsed, 2.75);
  EXPECT_EQ(b.waterReadings, (std::vector<double>{2.5, 3.0}));  // each reading, the mean above

  ASSERT_EQ(b.nValues.size(), 3u);
  EXPECT_NEAR(b.nValues[0].depth, 1.15, 1e-12);
  EXPECT_DOUBLE_EQ(b.nValues[1].blowCount, 10);
  EXPECT_EQ(b.nValues[2].blowCount, ff::kMissing);  // fewer blow counts than depths
  EXPECT_EQ(b.nValues[2].nValue, ff::kMissing);

  ASSERT_EQ(b.layers.size(), 3u);
  const struct {
    double bottom;
    const char* soil;
    const char* color;
    double averageN;
  } expected[] = {
      // The two names shown as the log shows them (the target's "砂,礫混じり" is its writer's business).
      {1.5, "砂、礫混じり", "暗褐", 4.2},  // (1.15*4 + (6.1+4)*0.35/2) / 1.5 = 4.245
      {4.0, "粘土", "", 9.5},
      {10.0, "砂礫", "灰、青灰", 10.0},  // the colour at 4.001 lies inside this layer, as on the log sheet
  };
  const std::pair<const char*, const char*> names[] = {{"砂", "礫混じり"}, {"粘土", ""}, {"砂礫", ""}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(b.layers[i].bottomDepth, expected[i].bottom) << i;
    EXPECT_EQ(b.layers[i].soilName, expected[i].soil) << i;
    EXPECT_EQ(b.layers[i].colorName, expected[i].color) << i;
    EXPECT_NEAR(b.layers[i].averageN, expected[i].averageN, 1e-9) << i;
    EXPECT_EQ(b.layers[i].firstName, names[i].first) << i;
    EXPECT_EQ(b.layers[i].secondName, names[i].second) << i;
    EXPECT_EQ(b.layers[i].group, LayerGroup::SoilRock) << i;
  }
}

TEST(BoringXml, Format4LayersAndLength) {
  CBoring b;
  ASSERT_TRUE(ReadBoring(Fixture("dtd400_utf8.xml"), &b, nullptr));
  EXPECT_DOUBLE_EQ(b.dtdVersion, 4.0);
  EXPECT_DOUBLE_EQ(b.totalLength, 8.0);  // the new total length
  EXPECT_DOUBLE_EQ(b.collarElevation, -1.5);
  EXPECT_EQ(b.surveyEnd.status, ff::Date::Status::Invalid);  // "2018-11"
  ASSERT_EQ(b.layers.size(), 2u);
  EXPECT_EQ(b.layers[0].soilName, "盛土");  // rock-soil layers first
  EXPECT_EQ(b.layers[1].soilName, "シルト混じり砂");
  EXPECT_EQ(b.layers[1].averageN, ff::kMissing);  // no tests at all
  EXPECT_EQ(b.waterLevel, ff::kMissing);
  EXPECT_TRUE(b.waterReadings.empty());
}

TEST(BoringXml, EveryEncodingReadsTheSame) {
  CBoring reference;
  ASSERT_TRUE(ReadBoring(Fixture("dtd400_utf8.xml"), &reference, nullptr));
  reference.surveyEnd.Clear();
  for (const char* name : {"eucjp.xml", "utf16.xml"}) {
    CBoring b;
    const BoringReadResult read = ReadBoring(Fixture(name), &b, nullptr);
    ASSERT_TRUE(read) << name << ": " << read.Describe();
    b.xmlPath = reference.xmlPath;
    // The end date "2018-11" is invalid, and invalid dates never compare equal: compare it apart.
    EXPECT_EQ(b.surveyEnd.status, ff::Date::Status::Invalid);
    b.surveyEnd.Clear();
    EXPECT_TRUE(b.Equals(reference)) << name;
  }
  // Declared Shift_JIS, bytes UTF-8.
  CBoring lying;
  ASSERT_TRUE(ReadBoring(Fixture("123456.xml"), &lying, nullptr));
  EXPECT_EQ(lying.surveyName, "河川改修");
  EXPECT_EQ(lying.layers.at(1).soilName, "シルト混じり砂");
}

TEST(BoringXml, HeaderRead) {
  CBoring b;
  ASSERT_TRUE(ReadBoringHeader(Fixture("123456.xml"), b));
  EXPECT_EQ(b.serialNo, 123456);  // from the digits-only file name
  EXPECT_EQ(b.name, "123456");    // empty boring name: the file name
  EXPECT_EQ(b.latLon.latitude, 360032.98);
  EXPECT_DOUBLE_EQ(b.totalLength, 8.0);
  EXPECT_EQ(b.xmlPath, Fixture("123456.xml"));
  EXPECT_TRUE(b.layers.empty());
  EXPECT_EQ(b.surveyName, "");

  ASSERT_TRUE(ReadBoringHeader(Fixture("dtd210_sjis.xml"), b));
  EXPECT_EQ(b.serialNo, -1);  // the header read takes the number from the file name only
  EXPECT_EQ(b.name, "No.1");

  EXPECT_FALSE(ReadBoringHeader(Fixture("no_position.xml"), b));
  EXPECT_EQ(b.name, "");  // the record stays cleared
  EXPECT_FALSE(ReadBoringHeader(Fixture("does-not-exist.xml"), b));
  EXPECT_FALSE(ReloadBoring(b));  // no path
}

TEST(BoringXml, DigitNamesTooLargeForAnIntegerKeepNoSerial) {
  dvtest::TempDir dir;
  fs::copy_file(Fixture("123456.xml"), dir / "99999999999.xml");
  CBoring b;
  ASSERT_TRUE(ReadBoringHeader((dir / "99999999999.xml").string(), b));
  EXPECT_EQ(b.serialNo, -1);
}

TEST(BoringXml, ExternalEntitiesAreNeverLoaded) {
  // The fixture with its broken end tag repaired: well-formed, with an entity that names a file on this machine.
  std::string text = dvtest::ReadBytes(Fixture("external_entity.xml"));
  const auto broken = text.find("<broken>");
  ASSERT_NE(broken, std::string::npos);
  text.erase(broken, std::strlen("<broken>"));
  dvtest::TempDir dir;
  dvtest::WriteBytes(dir / "entity.xml", text);
  CBoring b;
  ASSERT_TRUE(ReadBoringHeader((dir / "entity.xml").string(), b));
  EXPECT_EQ(b.name.rfind('A', 0), 0u);
  const auto hostname = dvtest::ReadBytes("/etc/hostname");
  if (hostname.size() > 2) {
    EXPECT_EQ(b.name.find(hostname.substr(0, hostname.size() - 1)), std::string::npos);
  }
  EXPECT_DOUBLE_EQ(b.collarElevation, 5.5);
  EXPECT_EQ(b.latLon.longitude, 1360000.0);
}

// A fault after every value wanted still makes the file unreadable: the header read checks the document to its end.
TEST(BoringXml, AParseErrorAfterTheValuesIsAFailure) {
  CBoring b;
  const BoringReadResult r = ReadBoringHeader(Fixture("external_entity.xml"), b);
  EXPECT_EQ(r.status, BoringReadStatus::Malformed) << r.Describe();
  EXPECT_EQ(r.line, 4);
  EXPECT_NE(r.reason.find("mismatch"), std::string::npos) << r.reason;
  EXPECT_EQ(b.name, "");  // the record stays cleared
}

TEST(XmlValueTable, NodeRules) {
  const std::string doc =
      "<?xml version='1.0'?><r xmlns:x='urn:x' v='1.5' x:w='attr' y:w2='undeclared'>"
      "<a>first</a><a>second</a>"        // a later single value overwrites
      "<b><c>inner</c></b>"              // text only directly after the start tag
      "<l>1</l><l></l><l> 2.5 </l><l>3m</l><l><!-- c --></l>"
      "<m><![CDATA[cdata]]></m></r>";
  CXmlValueTable t;
  for (const char* n : {"a", "b", "v", "w", "w2", "m"}) t.AddSingleName(n);
  t.AddListName("l");
  ASSERT_TRUE(t.ReadMemory(doc));
  EXPECT_EQ(t.GetSingle("a"), "second");
  EXPECT_EQ(t.GetSingle("b"), "");
  EXPECT_EQ(t.GetSingle("v"), "1.5");
  EXPECT_EQ(t.GetSingle("w"), "attr");  // local name of a prefixed attribute
  EXPECT_EQ(t.GetSingle("w2"), "undeclared");
  EXPECT_EQ(t.GetSingle("m"), "");      // CDATA is not text
  EXPECT_EQ(t.GetSingle("unregistered"), "");
  EXPECT_EQ(t.GetListCount("l"), 3);  // empty elements add nothing
  EXPECT_EQ(t.GetListItem("l", 1), " 2.5 ");
  EXPECT_EQ(t.GetListItem("l", 3), "");
  EXPECT_EQ(t.GetListItem("l", -1), "");
  EXPECT_DOUBLE_EQ(t.GetListAverage("l"), (1 + 2.5 + 3) / 3.0);
  EXPECT_EQ(t.GetListAverage("nothing"), ff::kMissing);

  CXmlValueTable many;
  for (int i = 0; i < 25; ++i) many.AddListName("n" + std::to_string(i));
  ASSERT_TRUE(many.ReadMemory("<r><n19>x</n19><n20>y</n20></r>"));
  EXPECT_EQ(many.GetListCount("n19"), 1);
  EXPECT_EQ(many.GetListCount("n20"), 0);  // the 21st list name is dropped
}

TEST(XmlValueTable, ErrorsAndEarlyStop) {
  CXmlValueTable empty;
  EXPECT_TRUE(empty.ReadFile("/nonexistent"));  // nothing registered: the file is not even opened

  CXmlValueTable t;
  t.AddSingleName("a");
  EXPECT_FALSE(t.ReadFile("/nonexistent/file.xml"));
  EXPECT_EQ(t.errorText(), "SHCreateStreamOnFile 失敗");
  EXPECT_TRUE(t.ReadMemory(""));
  EXPECT_EQ(t.errorText(), "");
  // Once every single value is found the reader stops: the broken rest of the document is never seen.
  ASSERT_TRUE(t.ReadMemory("<r><a>1</a><a>2</a>"));
  EXPECT_EQ(t.GetSingle("a"), "1");
}

TEST(BoringXml, EverySampleReads) {
  const fs::path root = DV_DATA_DIR "/boring-xml";
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const auto ext = entry.path().extension().string();
    if (ext != ".xml" && ext != ".XML") continue;
    ++files;
    const std::string path = entry.path().string();
    CBoring header, full;
    ASSERT_TRUE(ReadBoring(path, &full, nullptr)) << path;
    const bool hasPosition = !ff::IsMissing(full.latLon.latitude) || !ff::IsMissing(full.latLon.longitude);
    EXPECT_EQ(ReadBoringHeader(path, header).ok(), hasPosition) << path;
    if (hasPosition) {
      EXPECT_EQ(header.latLon, full.latLon) << path;
      EXPECT_EQ(header.name, full.name) << path;
      EXPECT_NEAR(header.latLon.LatitudeDegrees(), 35.5, 10) << path;  // Japan
      if (full.dtdVersion >= 2.0) EXPECT_FALSE(full.layers.empty()) << path;  // 1.x names its layers otherwise
    }
  }
  EXPECT_GE(files, 40);
}

TEST(BoringXml, TheNamedDtdNeedNotExist) {
  const fs::path sample = DV_DATA_DIR "/boring-xml/groovyjovy_boring-rs/docs/dtd/BED0110.XML";
  ASSERT_TRUE(fs::exists(sample));
  dvtest::TempDir dir;
  fs::copy_file(sample, dir / "BED0110.XML");
  CBoring without, with;
  ASSERT_TRUE(ReadBoring((dir / "BED0110.XML").string(), &without, nullptr));
  fs::copy_file(sample.parent_path() / "BED0110.DTD", dir / "BED0110.DTD");
  ASSERT_TRUE(ReadBoring((dir / "BED0110.XML").string(), &with, nullptr));
  EXPECT_EQ(dvtest::ReadBytes(dir / "BED0110.DTD").size(), fs::file_size(sample.parent_path() / "BED0110.DTD"));
  for (CBoring* b : {&with, &without}) {  // an invalid date never equals another
    if (b->surveyStart.status == ff::Date::Status::Invalid) b->surveyStart.Clear();
    if (b->surveyEnd.status == ff::Date::Status::Invalid) b->surveyEnd.Clear();
  }
  EXPECT_TRUE(with.Equals(without));
  EXPECT_FALSE(with.name.empty());
}

// A KiK-net boring surveyed in the old Tokyo datum (測地系 0): its position is moved to JGD2011 wherever the program
// uses it. Expected: the position 36.26361 N, 136.71972 E (the file's) taken through the published Tokyo to JGD2000
// geocentric translation (dx -146.414 m, dy +507.337 m, dz +680.507 m; Bessel 1841 to GRS80), computed by hand:
// 36.2667035 N, 136.7167268 E. The check allows 5e-5 degrees (about 5 m).
TEST(BoringXml, TokyoDatumPositionsAreMovedToJgd2011) {
  const std::string path =
      std::string(DV_DATA_DIR) + "/boring-xml/GeoFUKUI_opendata/data/BOREHOLE_KIK-NET_BED10117000020009.xml";
  CBoring full, header;
  CBoringLog log;
  ASSERT_TRUE(ReadBoring(path, &full, &log));
  ASSERT_TRUE(ReadBoringHeader(path, header));
  for (const CBoring* b : {&full, &header}) {
    EXPECT_EQ(b->datum, geo::Datum::Tokyo);
    EXPECT_NEAR(b->fileLatLon.LatitudeDegrees(), 36.26361, 1e-9);  // the file's own values stay beside
    EXPECT_NEAR(b->fileLatLon.LongitudeDegrees(), 136.71972, 1e-9);
    EXPECT_NEAR(b->latLon.LatitudeDegrees(), 36.2667035, 5e-5);
    EXPECT_NEAR(b->latLon.LongitudeDegrees(), 136.7167268, 5e-5);
  }
  EXPECT_EQ(header.latLon, full.latLon);
  EXPECT_NEAR(log.latitude, 36.2667035, 5e-5);
  EXPECT_NEAR(log.longitude, 136.7167268, 5e-5);
  EXPECT_DOUBLE_EQ(log.fileLatitude, 36.26361);
  EXPECT_EQ(log.datum, geo::Datum::Tokyo);

  // JGD2000 and JGD2011 files, and files without a datum, keep their position as written.
  CBoring jgd;
  ASSERT_TRUE(ReadBoring(Fixture("dtd210_sjis.xml"), &jgd, nullptr));  // no 測地系
  EXPECT_EQ(jgd.datum, geo::Datum::Unknown);
  EXPECT_EQ(jgd.latLon, jgd.fileLatLon);
  EXPECT_EQ(geo::DatumFromCode("02"), geo::Datum::Jgd2011);
  EXPECT_EQ(geo::DatumFromCode("1"), geo::Datum::Jgd2000);
  EXPECT_EQ(geo::DatumFromCode("9"), geo::Datum::Unknown);
  EXPECT_EQ(geo::DatumFromCode(""), geo::Datum::Unknown);
}

// Readers on several threads at once (the import, the boring table) share one datum transformation: every thread's
// read of a Tokyo-datum file gives the same position.
TEST(BoringXml, TokyoDatumShiftIsTheSameOnEveryThread) {
  const std::string path =
      std::string(DV_DATA_DIR) + "/boring-xml/GeoFUKUI_opendata/data/BOREHOLE_KIK-NET_BED10117000020009.xml";
  constexpr int kThreads = 4, kReads = 20;
  std::vector<std::vector<CLatLon>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kReads; ++i) {
        CBoring b;
        if (ReadBoringHeader(path, b)) got[static_cast<std::size_t>(t)].push_back(b.latLon);
      }
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& positions : got) {
    ASSERT_EQ(positions.size(), static_cast<std::size_t>(kReads));
    for (const CLatLon& p : positions) {
      EXPECT_NEAR(p.LatitudeDegrees(), 36.2667035, 5e-5);
      EXPECT_NEAR(p.LongitudeDegrees(), 136.7167268, 5e-5);
      EXPECT_EQ(p, got[0][0]);
    }
  }
}

namespace {

/// A format 3.00 boring whose title values and first layer and test are given as texts.
std::string BoringWith(const std::string& latD, const std::string& lonD, const std::string& elevation,
                       const std::string& length, const std::string& layerBottom, const std::string& testDepth) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ボーリング情報 DTD_version=\"3.00\"><標題情報>"
         "<ボーリング名>P</ボーリング名><経度_度>" + lonD + "</経度_度><経度_分>30</経度_分><経度_秒>0</経度_秒>"
         "<緯度_度>" + latD + "</緯度_度><緯度_分>10</緯度_分><緯度_秒>0</緯度_秒>"
         "<孔口標高>" + elevation + "</孔口標高><総掘進長>" + length + "</総掘進長></標題情報>"
         "<コア情報><岩石土区分><岩石土区分_下端深度>" + layerBottom + "</岩石土区分_下端深度>"
         "<岩石土区分_岩石土名>砂</岩石土区分_岩石土名></岩石土区分>"
         "<標準貫入試験><標準貫入試験_開始深度>" + testDepth + "</標準貫入試験_開始深度>"
         "<標準貫入試験_合計打撃回数>10</標準貫入試験_合計打撃回数></標準貫入試験></コア情報></ボーリング情報>\n";
}

}  // namespace

// Numbers no boring can have fail the read with the value named, in the header read (import, map), the full read
// and the log alike; values at the edges of the ranges and missing values read.
TEST(BoringReader, ImplausibleNumbersFailTheReadNamingTheValue) {
  const struct {
    const char* name;
    std::string xml;
    const char* what;  // nullptr: reads
    bool header;       // the header read sees it too
  } cases[] = {
      {"plain", BoringWith("35", "139", "12.5", "10", "10", "1.15"), nullptr, true},
      {"edges", BoringWith("20", "153", "-10999", "5000", "5000", "0"), nullptr, true},
      {"missing values", BoringWith("35", "139", "", "", "", ""), nullptr, true},
      {"latitude 99999", BoringWith("99999", "139", "1", "10", "10", "1"), "緯度", true},
      {"latitude 19", BoringWith("19", "139", "1", "10", "10", "1"), "緯度", true},
      {"longitude 1e9", BoringWith("35", "1000000000", "1", "10", "10", "1"), "経度", true},
      {"longitude 121", BoringWith("35", "121", "1", "10", "10", "1"), "経度", true},
      {"collar -1e17", BoringWith("35", "139", "-1e17", "10", "10", "1"), "孔口標高", true},
      {"collar -11001", BoringWith("35", "139", "-11001", "10", "10", "1"), "孔口標高", true},
      {"collar 9001", BoringWith("35", "139", "9001", "10", "10", "1"), "孔口標高", true},
      {"length 1e9", BoringWith("35", "139", "1", "1e9", "10", "1"), "総掘進長", true},
      {"length -1", BoringWith("35", "139", "1", "-1", "10", "1"), "総掘進長", true},
      {"layer 1e10", BoringWith("35", "139", "1", "10", "1e10", "1"), "層の下端深度", false},
      {"test depth 5001", BoringWith("35", "139", "1", "10", "10", "5001"), "標準貫入試験の深度", false},
      // Beyond a double the text is no number at all: the value is missing, as an empty one.
      {"collar 1e309", BoringWith("35", "139", "1e309", "10", "10", "1"), nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CBoringXmlFile record;
    CBoringLog log;
    const BoringReadResult full = ReadBoringMemory(c.xml, "p.xml", &record, &log, false);
    const BoringReadResult header = ReadBoringMemory(c.xml, "p.xml", &record, nullptr, true);
    if (!c.what) {
      EXPECT_TRUE(full.ok()) << full.Describe();
      EXPECT_TRUE(header.ok()) << header.Describe();
      continue;
    }
    EXPECT_EQ(full.status, BoringReadStatus::Implausible) << full.Describe();
    EXPECT_NE(full.UserText().find(c.what), std::string::npos) << full.UserText();
    EXPECT_EQ(full.UserText().rfind("値が範囲外です。", 0), 0u) << full.UserText();
    EXPECT_NE(full.Describe().find("implausible"), std::string::npos);
    EXPECT_EQ(header.ok(), !c.header) << header.Describe();
    // A failed read leaves nothing of the boring behind.
    EXPECT_TRUE(log.layers.empty());
  }
}
