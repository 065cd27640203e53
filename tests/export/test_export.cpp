#include <gtest/gtest.h>
#include <signal.h>

#include <boost/property_tree/json_parser.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "BoringXmlText.h"
#include "RecordingSink.h"
#include "TempDir.h"
#include "app/ManagerApp.h"
#include "boring/BoringGroup.h"
#include "boring/BoringReader.h"
#include "export/DvBor.h"
#include "export/RequestFile.h"
#include "ff/File.h"
#include "ff/Text.h"
#include "geo/Coodinate.h"

namespace fs = std::filesystem;

namespace {

const std::string kSandType = "\x8D\xBB\x8E\xBF\x93\x79";  // 砂質土 in code page 932

// One soil name maps to one soil type, and that type has two colour bands with lower bounds 0 and
// 10. Colours keep red in the low byte: 0x0000FF comes out as 255,0,0 in soil.tit.
CSoilSetting Soils() {
  CSoilSetting s;
  s.names.rows = {{"砂", "砂質土"}};
  s.types.types = {{"砂質土", {{0, 0x0000FF}, {10, 0xFF0000}}}};
  return s;
}

// Polls up to 500 times with 10 ms pauses, so it gives up after roughly five seconds. The
// condition runs again on each round and must therefore read fresh state, such as the log file,
// not a copy taken earlier.
bool WaitFor(const std::function<bool()>& condition) {
  for (int i = 0; i < 500; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

TEST(TargetFiles, BoringFileText) {
  CBoring b;
  b.name = "B-1";
  b.east = 12.3455;
  b.north = -12.3455;
  b.collarElevation = 5.5;
  for (auto [d, n] : {std::pair{1.15, 4.0}, {2.15, 10.0}}) {
    tagBORING& t = b.AddNValue();
    t.depth = d;
    t.blowCount = n;
  }
  tagSOIL& sand = b.AddLayer();
  sand.bottomDepth = 1.5;
  sand.soilName = "砂";
  sand.averageN = 4.2;
  tagSOIL& unknown = b.AddLayer();
  unknown.bottomDepth = 4.0;
  unknown.soilName = "謎";
  CDvBorFile file;
  file.borings = {CDvBor::From(b, Soils()), CDvBor::From(CBoring(), Soils())};
  file.borings[1].boringName = "E\"";
  const std::string expected =
      "\xEF\xBB\xBF{\r\n"
      "\t\"BoringInformation\" : {\r\n"
      "\t\t\"Version\" : 1e+000 \r\n"
      "\t}\r\n"
      "\t,\r\n"
      "\t\"BoringData\" : [\r\n"
      "\t\t\"BaseData\" : {\r\n"
      "\t\t\t\"Name\" : \"B-1\"\r\n"
      "\t\t\t\"AngleXY\" : 0.000000\r\n"
      "\t\t\t\"AngleZ\" : 0.000000\r\n"
      "\t\t\t\"Position\" : [\r\n"
      "\t\t\t\t12.346 ,\r\n"
      "\t\t\t\t-12.345 ,\r\n"
      "\t\t\t\t5.500000 \r\n"
      "\t\t\t]\r\n"
      "\t\t}\r\n"
      "\t\t,\r\n"
      "\t\t\"N\" : [\r\n"
      "\t\t\t[\r\n"
      "\t\t\t\t\"From\" : 1.150000 ,\r\n"
      "\t\t\t\t\"To\" : 0.000000 ,\r\n"
      "\t\t\t\t\"N\" : 4.000000 \r\n"
      "\t\t\t]\r\n"
      "\t\t\t,[\r\n"
      "\t\t\t\t\"From\" : 2.150000 ,\r\n"
      "\t\t\t\t\"To\" : 0.000000 ,\r\n"
      "\t\t\t\t\"N\" : 10.000000 \r\n"
      "\t\t\t]\r\n"
      "\t\t]\r\n"
      "\t\t,\r\n"
      "\t\t\"Tiso\" : [\r\n"
      "\t\t\t[\r\n"
      "\t\t\t\t\"From\" : 0.000000 ,\r\n"
      "\t\t\t\t\"To\" : 1.500000 ,\r\n"
      "\t\t\t\t\"DosituName\" : \"砂\" ,\r\n"
      "\t\t\t\t\"TisoName\" : \"砂質土0\" \r\n"
      "\t\t\t]\r\n"
      "\t\t\t,[\r\n"
      "\t\t\t\t\"From\" : 1.500000 ,\r\n"
      "\t\t\t\t\"To\" : 4.000000 ,\r\n"
      "\t\t\t\t\"DosituName\" : \"謎\" ,\r\n"
      "\t\t\t\t\"TisoName\" : \"\" \r\n"
      "\t\t\t]\r\n"
      "\t\t]\r\n"
      "\t]\r\n"
      "\t,\r\n"
      "\t\"BoringData\" : [\r\n"
      "\t\t\"BaseData\" : {\r\n"
      "\t\t\t\"Name\" : \"E\\\"\"\r\n"  // the quote of the name escaped
      "\t\t\t\"AngleXY\" : 0.000000\r\n"
      "\t\t\t\"AngleZ\" : 0.000000\r\n"
      "\t\t\t\"Position\" : [\r\n"
      // The missing marker is printed as the number it is (the double nearest -9e32).
      "\t\t\t\t-900000000000000066309858349023232.000 ,\r\n"
      "\t\t\t\t-900000000000000066309858349023232.000 ,\r\n"
      "\t\t\t\t-900000000000000066309858349023232.000000 \r\n"
      "\t\t\t]\r\n"
      "\t\t}\r\n"
      "\t\t,\r\n"
      "\t\t\"N\" : [\r\n"
      "\t\t]\r\n"
      "\t\t,\r\n"
      "\t\t\"Tiso\" : [\r\n"
      "\t\t]\r\n"
      "\t]\r\n"
      "}\r\n";
  EXPECT_EQ(file.Render(), expected);
  dvtest::TempDir dir;
  ASSERT_TRUE(file.WriteGbor(dir / "boring.gbor"));
  EXPECT_EQ(dvtest::ReadBytes(dir / "boring.gbor"), expected);
  EXPECT_FALSE(file.WriteGbor(dir / "no/boring.gbor"));
}

// Names from boring files and the user reach the target's files encoded for each: the JSON strings of boring.gbor
// read back by a JSON parser as the name itself, the line-based files keep one line per entry.
TEST(TargetFiles, HostileNamesStayInsideTheirFieldAndLine) {
  const std::vector<std::string> names{"O'Brien \"B-1\"", "a\\b\\", "line1\nline2\r\nline3", "tab\there",
                                       std::string("nul\0in", 6), "\x01\x1f\x7f", "末尾\\\"", "{\"x\":[1]}"};
  const auto gborLines = [](const std::string& name) {
    CDvBorFile file;
    CDvBor b;
    b.boringName = name;
    b.soils.push_back({0.0, 1.0, name, name});
    file.borings.push_back(b);
    return ff::SplitLines(file.Render());
  };
  const auto requestLines = [](const std::string& name) {
    CRequestFile request;
    request.siteName = name;
    return ff::DecodeTextLines(ff::EncodeTextLines(request.Lines(CPrmExport()), ff::TextEncoding::Utf8Bom));
  };
  const std::size_t plainGbor = gborLines("X").size(), plainRequest = requestLines("X").size();
  for (const std::string& name : names) {
    SCOPED_TRACE(ff::JsonEscape(name));
    const auto lines = gborLines(name);
    ASSERT_EQ(lines.size(), plainGbor);
    int strings = 0;
    for (const std::string& line : lines) {
      // Every "key" : "text" line of the file is one JSON member whose text is the name.
      const std::string_view trimmed = ff::TrimAscii(line);
      if (!trimmed.starts_with("\"Name\"") && !trimmed.starts_with("\"DosituName\"") &&
          !trimmed.starts_with("\"TisoName\"")) {
        continue;
      }
      std::string member(trimmed);
      if (member.ends_with(",")) member.pop_back();
      std::istringstream in("{" + member + "}");
      boost::property_tree::ptree tree;
      ASSERT_NO_THROW(boost::property_tree::read_json(in, tree)) << member;
      ASSERT_EQ(tree.size(), 1u);
      EXPECT_TRUE(tree.begin()->second.data() == name) << member;
      ++strings;
    }
    EXPECT_EQ(strings, 3);

    const auto request = requestLines(name);
    ASSERT_EQ(request.size(), plainRequest);
    EXPECT_EQ(request[1].substr(0, 5), "name=");
    for (const char c : request[1]) EXPECT_GE(static_cast<unsigned char>(c), 0x20u);
  }
  // soil.tit: one line per colour class whatever the soil type's name holds.
  dvtest::TempDir dir;
  CSoilTypeAry types;
  types.types = {{"砂\r\n質土", {{0, 0x0000FF}}}};
  ASSERT_TRUE(CExportDvData::WriteSoilTit(dir / "soil.tit", types));
  const auto soil = ff::DecodeTextLines(dvtest::ReadBytes(dir / "soil.tit"));
  ASSERT_EQ(soil.size(), 3u);
  EXPECT_EQ(soil[2], "\"砂  質土0\",\"\",255,0,0,\"\"");
}

TEST(TargetFiles, RequestParamSoilAndArea) {
  dvtest::TempDir dir;
  CRequestFile request;
  // Soil, border and section files stay unset, and the expected text then has no [soil], [border]
  // or [cross] part at all, not even a zero count.
  request.areaFile = "area.txt";
  request.demFile = "dem.txt";
  request.boringFiles = {"boring.gbor", "boringHide.gbor"};
  CPrmExport parameters;
  parameters.zScale = 2.5;
  ASSERT_TRUE(request.WriteRequest(dir / "request.txt", parameters));
  // The test sets no project name, so the name line shows the default in code page 932. Only
  // multiZ differs from the default parameters, through zScale.
  EXPECT_EQ(dvtest::ReadBytes(dir / "request.txt"),
            "[param]\r\nname=\x96\xB3\x91\xE8\r\nmultiZ=2.5\r\nestimGround=Delauney,1.000000e-07\r\n"
            "estimBorder=I_BSpline,0.0,0.1\r\ncontrPitch=1.0\r\ncontrPitchE=5.0\r\nmeshPitch=5.0\r\n"
            "[area]\r\narea.txt\r\n[dem]\r\ndem.txt\r\n[boring]\r\n2\r\nboring.gbor\r\nboringHide.gbor\r\n");
  // The first number picks the method, and the method decides which values follow. Kinds 0 and 3
  // print the second and third value with one decimal, so 1.26 becomes 1.3; kind 7 ignores those
  // and prints the fourth in exponent form.
  EXPECT_EQ(FormatEstimation({0, 1.26, -2, 0}), "BSpline,1.3,-2.0");
  EXPECT_EQ(FormatEstimation({3, 0, 0.1, 0}), "BS_Horizon,0.0,0.1");
  EXPECT_EQ(FormatEstimation({7, 0, 0, 2.5e-3}), "Delauney,2.500000e-03");

  CDvParamFile param;
  param.fileNames = {"a.xml", "b.xml", "c.xml"};
  // Points are held as longitude, latitude but written latitude first. The third point has no
  // latitude: its field stays empty while the comma remains, so the longitude keeps its column and
  // the point still counts towards the 4.
  param.polygon = {{139.25, 35.5}, {139.5, 35.5}, {139.5, ff::kMissing}, {139.25, 35.25}};
  param.zoneNo = 9;
  ASSERT_TRUE(param.WriteParamFile(dir / "param.txt"));
  // The literal is split after the byte order mark because a hex escape takes in all the hex
  // digits that follow; joined up, \xBF would swallow the 1 of "1.00".
  EXPECT_EQ(dvtest::ReadBytes(dir / "param.txt"),
            "\xEF\xBB\xBF" "1.00\r\n3\r\na.xml\r\nb.xml\r\nc.xml\r\n4\r\n35.5000000,139.2500000\r\n"
            "35.5000000,139.5000000\r\n,139.5000000\r\n35.2500000,139.2500000\r\n0\r\n9\r\n\r\n0\r\n");

  CSoilTypeAry types = Soils().types;
  // Each colour band becomes its own line, named by the type followed by the band's lower bound,
  // here 0 and 10. That is the same name the "TisoName" entries in the boring file use, so the two
  // formats have to change together.
  ASSERT_TRUE(CExportDvData::WriteSoilTit(dir / "soil.tit", types));
  EXPECT_EQ(dvtest::ReadBytes(dir / "soil.tit"),
            "\x2F\x2F\x20\x44\x6F\x72\x76\x61\x6E\x65\x20\x93\x79\x8E\xBF\x81\x41\x8A\xE2\x8E\xED\x81\x41\x8A\xE2\x8B"
            "\x89\x83\x66\x81\x5B\x83\x5E\r\n1\r\n\"" +
                kSandType + "0\",\"\",255,0,0,\"\"\r\n\"" + kSandType + "10\",\"\",0,0,255,\"\"\r\n");

  // The area file: the upper (east, north, top) and the lower (west, south, bottom) corner of the model box.
  CManagerDoc doc;
  doc.jobsite.zone = 9;
  // The corners lie on both sides of the zone 9 origin (36 N, 139 degrees 50 minutes E), so the
  // projected values take both signs and a swapped corner or axis shows up in the text.
  doc.area.corner1.SetLatitudeDegrees(36.004);
  doc.area.corner1.SetLongitudeDegrees(139.828);
  doc.area.corner2.SetLatitudeDegrees(35.996);
  doc.area.corner2.SetLongitudeDegrees(139.839);
  // The bottom height is missing, so the second line must end in a comma with nothing after it.
  ASSERT_TRUE(CExportDvData::WriteAreaFile(dir / "area.txt", doc, 25.5, ff::kMissing));
  const Geo::Coodinate zone9(9);
  const auto nw = zone9.BlToXy(doc.area.corner1.LongitudeDegrees(), doc.area.corner1.LatitudeDegrees());
  const auto se = zone9.BlToXy(doc.area.corner2.LongitudeDegrees(), doc.area.corner2.LatitudeDegrees());
  // In this projection x grows to the north and y to the east. The upper corner therefore combines
  // y of the south-east point with x of the north-west point, and the lower corner takes the other
  // two values.
  EXPECT_EQ(dvtest::ReadBytes(dir / "area.txt"), ff::Format("%.3f,%.3f,25.500\r\n%.3f,%.3f,\r\n\r\n", se.y, nw.x, nw.y, se.x));
  // Confirms that the first line really holds the larger easting and northing; the text comparison
  // alone would not show that.
  EXPECT_GT(se.y, nw.y);
  EXPECT_GT(nw.x, se.x);
}

TEST(TargetFiles, SafeFileNames) {
  // Slashes, backslashes and control characters such as a tab turn into an underscore. A name of
  // just ".." gets an underscore in front so that it cannot mean the parent folder, and an empty
  // name becomes "_" so that a file name is left.
  struct Case {
    const char* name;
    const char* file;
  } cases[] = {{"断面1", "断面1"}, {"../x", ".._x"}, {"a/b\\c", "a_b_c"}, {"..", "_.."}, {"", "_"}, {"t\tab", "t_ab"}};
  for (const auto& c : cases) EXPECT_EQ(CExportDvData::SafeFileName(c.name), c.file) << c.name;
}

// ---- a whole project: borings in two groups, two sections sharing a boring, a border, one boring outside

namespace {

// A complete project in temporary folders. Members are destroyed in reverse order, so the
// application goes first, while the message sink and both folders still exist.
struct Site {
  dvtest::TempDir home, data;
  dvtest::RecordingSink sink;
  std::unique_ptr<CManagerApp> app;

  Site() {
    // Five borings around 36.0 N 139.83 E (zone 9); "far" lies outside the area.
    const struct {
      const char* group;
      const char* name;
      double lon, lat;
      const char* elevation;
    } borings[] = {{"g1", "A", 139.830, 36.000, "10"}, {"g1", "B", 139.832, 36.001, "12"},
                   {"g2", "C", 139.834, 36.000, "8"},  {"g2", "D", 139.831, 35.999, "9"},
                   {"g2", "far", 139.900, 36.100, "20"}};
    // The folder of each file becomes its group on import, which is how "g1" ends up as group 1
    // and "g2" as group 2 in the AddBoring calls below.
    for (const auto& b : borings) {
      dvtest::WriteBytes(data / b.group / (std::string(b.name) + ".xml"),
                         dvtest::BoringXmlText(b.name, b.lon, b.lat, b.elevation));
    }
    // The soil tables must be in place before Reopen, which loads the settings from this home
    // folder.
    fs::create_directories(home / "Systems");
    fs::copy_file(fs::path(DV_SOURCE_DIR) / "resources/Systems/SoilName.csv", home / "Systems/SoilName.csv");
    fs::copy_file(fs::path(DV_SOURCE_DIR) / "resources/Systems/SoilType.csv", home / "Systems/SoilType.csv");
    Reopen();
    int fails = 0;
    app->ImportCommand(data.path().string(), nullptr, fails);
    app->OnZoneChange(9);
    CManagerDoc& doc = app->doc;
    doc.jobsite.zone = 9;
    doc.jobsite.siteName = "テスト現場";
    // With 1 the ground heights come from the borings themselves (dem.txt), so no login or
    // elevation download is needed. Tests of the other source set this to 0.
    doc.jobsite.groundSource = 1;
    doc.area.corner1.SetLatitudeDegrees(36.005);
    doc.area.corner1.SetLongitudeDegrees(139.825);
    doc.area.corner2.SetLatitudeDegrees(35.995);
    doc.area.corner2.SetLongitudeDegrees(139.840);
    auto& crosses = doc.crosses;
    crosses.borders.Add();
    dvboring::CCross& s1 = crosses.AddCross();
    // The slash cannot stay in a file name, so this section is exported as 断面_1.crs.
    s1.name = "断面/1";
    s1.AddBoring(1, 0, app->mainList);  // A
    s1.AddBoring(1, 1, app->mainList);  // B
    s1.lines.LineFor(1).AddPoint(10.0, 5.0);
    s1.lines.LineFor(1).AddPoint(1e6, 5.0);  // beyond the last boring: left out
    // This section gets no name of its own and is exported under the default, as 断面2.crs. Together
    // the two sections use A, B and C, which leaves D inside the area but in no section.
    dvboring::CCross& s2 = crosses.AddCross();
    s2.AddBoring(1, 1, app->mainList);  // B again
    s2.AddBoring(2, 0, app->mainList);  // C
  }
  // Replaces the application by a new one on the same home folder. The key and lock paths are
  // redirected into that folder before the settings are loaded, so a test does not touch the files
  // of the user running it.
  void Reopen() {
    app = std::make_unique<CManagerApp>(home.path());
    app->secretKeyFile = home / "key";
    app->lockFile = home / "lock";
    app->LoadSettings();
  }
  fs::path Out() const { return home / "DvData"; }
};

}  // namespace

TEST(Export, BoringGroundSource) {
  Site site;
  ASSERT_EQ(site.app->mainList.FindGroup("g1"), 1);
  ASSERT_EQ(site.app->Transfer(), CManagerApp::TransferResult::Exported);  // no target program installed
  const auto files = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(site.Out())) names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order. The sort compares bytes, so "GMLs" comes before the
    // lower-case names and 断面2 before 断面_1.
    std::sort(names.begin(), names.end());
    return names;
  }();
  EXPECT_EQ(files, (std::vector<std::string>{"GMLs", "area.txt", "boring.gbor", "boringHide.gbor", "dem.txt",
                                             "request.txt", "soil.tit", "境界線1.bdr", "断面2.crs", "断面_1.crs"}));
  // dem.txt: the four borings inside the area; boring.gbor: A, B, C once each; boringHide.gbor: D.
  EXPECT_EQ(ff::DecodeTextLines(dvtest::ReadBytes(site.Out() / "dem.txt")).size(), 4u);
  const std::string gbor = dvtest::ReadBytes(site.Out() / "boring.gbor");
  for (const char* name : {"\"A\"", "\"B\"", "\"C\""}) EXPECT_NE(gbor.find(name), std::string::npos) << name;
  // B belongs to both sections. The first and last match being the same position proves that it is
  // written once.
  EXPECT_EQ(gbor.find("\"B\""), gbor.rfind("\"B\""));
  EXPECT_NE(dvtest::ReadBytes(site.Out() / "boringHide.gbor").find("\"D\""), std::string::npos);
  EXPECT_EQ(gbor.find("\"D\""), std::string::npos);
  // The border has one point on section 1 (the other lies beyond its last boring).
  EXPECT_EQ(ff::DecodeTextLines(dvtest::ReadBytes(site.Out() / "境界線1.bdr")).size(), 1u);

  const auto request = ff::DecodeTextLines(dvtest::ReadBytes(site.Out() / "request.txt"));
  EXPECT_EQ(request[1], "name=テスト現場");
  // Skips the [param] header and its seven value lines, which the format test above checks in
  // full.
  const std::vector<std::string> tail(request.begin() + 8, request.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"[area]", "area.txt", "[dem]", "dem.txt", "[soil]", "soil.tit", "[boring]",
                                            "2", "boring.gbor", "boringHide.gbor", "[border]", "1",
                                            "境界線1.bdr,4227327", "[cross]", "2", "断面_1.crs", "断面2.crs"}));

  // Only the section borings: no boringHide.gbor.
  site.app->doc.exportSettings.onlySectionBorings = true;
  ASSERT_EQ(site.app->Transfer(), CManagerApp::TransferResult::Exported);
  // The first transfer wrote this file to the same folder, so its absence also shows that old
  // exports are cleared away.
  EXPECT_FALSE(fs::exists(site.Out() / "boringHide.gbor"));
}

// The boundary file places a section's points on the distance axis of the boring list: a boring whose file cannot
// be read keeps its place, and points before the first boring or past the last one are left out.
TEST(Export, BoundaryPointsKeepTheirPlanPlaceWhenABoringFileIsMissing) {
  for (const bool missing : {false, true}) {
    SCOPED_TRACE(missing ? "B's file removed" : "all files");
    dvtest::TempDir dir;
    dvtest::RecordingSink sink;
    CBoringFile list;
    CBoringGroup& group = list.AddGroup("g1");
    // A (0, 0), B (30, 40), C (60, 0): B at 50 m, C at 100 m along the section.
    const struct {
      const char* name;
      double east, north;
    } borings[] = {{"A", 0, 0}, {"B", 30, 40}, {"C", 60, 0}};
    for (const auto& d : borings) {
      const fs::path file = dir / (std::string(d.name) + ".xml");
      dvtest::WriteBytes(file, dvtest::BoringXmlText(d.name, 139.83, 36.0, "5.0"));
      CBoring b;
      ASSERT_TRUE(ReadBoring(file.string(), &b, nullptr));
      b.east = d.east;
      b.north = d.north;
      group.Add(b);
    }
    if (missing) fs::remove(dir / "B.xml");
    CManagerDoc doc;
    dvboring::CCross& cross = doc.crosses.AddCross();
    cross.name = "S";
    for (int i = 0; i < 3; ++i) cross.AddBoring(0, i, list);
    dvboring::CBorder& border = doc.crosses.borders.Add();
    border.name = "L";
    cross.lines.LineFor(border.id).points = {{-5, 1, -1}, {0, 0, -1}, {25, -2.5, -1}, {75, -7.5, -1},
                                             {100, -10, -1}, {130, -13, -1}};
    CExportDvData exporter;
    exporter.WriteBorderFiles(dir.path(), doc, list);
    EXPECT_EQ(ff::DecodeTextLines(dvtest::ReadBytes(dir / "L.bdr")),
              (std::vector<std::string>{"0.000,0.000,0.000", "15.000,20.000,-2.500", "45.000,20.000,-7.500",
                                        "60.000,0.000,-10.000"}));
  }
}

// Section and border names that become the same file name, or one too long for a file system, still give one file
// each, and request.txt lists exactly the files in the folder.
TEST(Export, FileNamesOfSectionsAndBordersAreUniqueShortAndListedExactly) {
  Site site;
  auto& crosses = site.app->doc.crosses;
  const std::string longName(300, 'x');
  // Site already occupies 断面_1.crs and 断面2.crs. The first two names here both reduce to 断面_1 and
  // get ~2 and ~3, the third gets ~2, and the two long names collide with each other after being
  // cut.
  for (const std::string& name : {std::string("断面\\1"), std::string("断面_1"), std::string("断面2"), longName, longName}) {
    dvboring::CCross& s = crosses.AddCross();
    s.name = name;
    s.AddBoring(1, 0, site.app->mainList);
    s.AddBoring(1, 1, site.app->mainList);
  }
  dvboring::CBorder& second = crosses.borders.Add();
  second.name = "境界線1";  // the first border's name, which the editing dialog would refuse
  crosses.crosses[0].lines.LineFor(second.id).AddPoint(10.0, 6.0);
  crosses.borders.Add().name = std::string(300, 'b');
  crosses.crosses[0].lines.LineFor(crosses.borders.borders.back().id).AddPoint(10.0, 7.0);

  ASSERT_EQ(site.app->Transfer(), CManagerApp::TransferResult::Exported);
  const auto request = ff::DecodeTextLines(dvtest::ReadBytes(site.Out() / "request.txt"));
  // Returns the entries below a header, using the count on the line after it, or an empty list if
  // the header is absent. It suits only the parts that carry a count: [area], [dem] and [soil]
  // have a file name there, on which stoi would throw.
  const auto section = [&](const std::string& header) {
    std::vector<std::string> names;
    const auto at = std::find(request.begin(), request.end(), header);
    if (at == request.end()) return names;
    const int count = std::stoi(*(at + 1));
    for (int i = 0; i < count; ++i) names.push_back(*(at + 2 + i));
    return names;
  };
  // The limit covers the four bytes of the extension. A suffix such as ~2 has to fit as well, so
  // the second long name gives up two more characters and both file names end up equally long.
  const std::string xs = std::string(CExportDvData::kMaxFileNameBytes - 4, 'x');
  EXPECT_EQ(section("[cross]"), (std::vector<std::string>{"断面_1.crs", "断面2.crs", "断面_1~2.crs", "断面_1~3.crs",
                                                          "断面2~2.crs", xs + ".crs", xs.substr(0, xs.size() - 2) + "~2.crs"}));
  std::vector<std::string> borders;
  // A border entry is the file name, a comma and a number; only the name is compared.
  for (const auto& entry : section("[border]")) borders.push_back(entry.substr(0, entry.find(',')));
  EXPECT_EQ(borders, (std::vector<std::string>{"境界線1.bdr", "境界線1~2.bdr",
                                               std::string(CExportDvData::kMaxFileNameBytes - 4, 'b') + ".bdr"}));
  std::set<std::string> listed;
  for (const auto& names : {section("[cross]"), borders, section("[boring]")}) listed.insert(names.begin(), names.end());
  for (const char* single : {"area.txt", "dem.txt", "soil.tit", "request.txt"}) listed.insert(single);
  std::set<std::string> written;
  for (const auto& e : fs::directory_iterator(site.Out())) {
    // Leaves out the GMLs folder, which request.txt does not list.
    if (e.is_regular_file()) written.insert(e.path().filename().string());
  }
  EXPECT_EQ(written, listed);
}

// An export folder that cannot be emptied, or a table of contents that cannot be written, fails the transfer with
// a message; the target is not started on old or partial data.
TEST(Export, AFolderThatCannotBeWrittenFailsTheTransfer) {
  struct Case {
    const char* name;
    // Puts an obstacle in the export folder's place before the transfer. A plain file there stops
    // the emptying step. A folder named request.txt gets past that step and fails only at the
    // write, as the expected message shows.
    std::function<void(const fs::path& out)> spoil;
    std::string message;
  } cases[] = {
      {"export folder is a file", [](const fs::path& out) { dvtest::WriteBytes(out, "not a folder"); },
       "転送フォルダを空にできませんでした。\nフォルダ名="},
      {"request.txt cannot be replaced", [](const fs::path& out) { fs::create_directories(out / "request.txt/x"); },
       "転送データの書き込みに失敗しました。\nファイル名="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Site site;
    fs::create_directories(site.home / "target");
    const fs::path target = site.home / "target/dvtarget";
    fs::copy_file(DV_TARGET_STANDIN, target);
    // A working target is configured on purpose: without one, no process would start anyway and
    // the checks on processId and run.txt would prove nothing.
    site.app->settings.targetPath = target.string();
    c.spoil(site.Out());
    EXPECT_EQ(site.app->Transfer(), CManagerApp::TransferResult::ExportFailed);
    // The message goes on with a path inside the temporary folder, which differs from run to run,
    // so only the fixed beginning is compared.
    EXPECT_EQ(site.sink.Last().substr(0, c.message.size()), c.message);
    EXPECT_EQ(site.app->runner.processId, 0);
    EXPECT_FALSE(fs::exists(site.Out() / "run.txt"));
  }
  if (::geteuid() != 0) {  // root ignores folder permissions
    Site site;
    ASSERT_EQ(site.app->Transfer(), CManagerApp::TransferResult::Exported);
    // The folder can still be listed, but without write permission its entries cannot be removed
    // or replaced. The permission is given back afterwards so that the folder can be cleaned up.
    fs::permissions(site.Out(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(site.app->Transfer(), CManagerApp::TransferResult::ExportFailed);
    fs::permissions(site.Out(), fs::perms::owner_all);
  }
}

TEST(Export, PreChecks) {
  Site site;
  CManagerDoc& doc = site.app->doc;
  // A copy, since the cases change the document through a reference. The loop restores area and
  // ground source first, so each case breaks one condition only.
  const CPrmArea area = doc.area;
  struct Case {
    std::function<void()> change;
    std::string message;
  } cases[] = {
      {[&] { doc.area.Reset(); }, "範囲選択が行われていません。"},
      {[&] {
         // Moves the area to 29 to 30 N and keeps its longitudes, so it stays a valid area that
         // contains none of the borings. The last case instead pulls the east edge in to 139.833,
         // which cuts off C (139.834) although section 2 uses it.
         doc.area.corner1.SetLatitudeDegrees(30.0);
         doc.area.corner2.SetLatitudeDegrees(29.0);
       },
       "範囲選択した領域にボーリングが一つも存在しません。"},
      {[&] { doc.jobsite.groundSource = 0; },
       "標高の取得方法が\"ダウンロード\"の場合は「国土地理院 ログイン情報」の設定を行ってください。"},
      {[&] { doc.area.corner2.SetLongitudeDegrees(139.833); }, "範囲外に断面が定義されています。"},
  };
  // Counts the requests for the login dialog. The final count of 1 shows that only the missing
  // login opens it, and not the other three failures.
  struct Host : IAppHost {
    int loginDialogs = 0;
    void OpenLoginDialog() override { ++loginDialogs; }
  } host;
  site.app->host = &host;
  for (auto& c : cases) {
    doc.area = area;
    doc.jobsite.groundSource = 1;
    c.change();
    EXPECT_EQ(site.app->Transfer(), CManagerApp::TransferResult::ExportFailed) << c.message;
    EXPECT_EQ(site.sink.Last(), c.message);
    // The checks come before the writing, so a refused transfer leaves no request.txt behind.
    EXPECT_FALSE(fs::exists(site.Out() / "request.txt"));
  }
  EXPECT_EQ(host.loginDialogs, 1);
}

TEST(Export, ElevationFilesFromAFolderAndFromTheDownloader) {
  Site site;
  CManagerDoc& doc = site.app->doc;
  doc.jobsite.groundSource = 0;
  // The area lies in the squares 5439-00-.. (36.0 N is p 54, 139.83 E is q 39, s 6).
  dvtest::TempDir mirror;
  // The area runs from 35.995 to 36.005 N, across the edge between p 53 and p 54. Its north part
  // lies in 5439-06 and its south part in 5339-76, while 5439-07 is the next square to the east
  // and must be left out.
  dvtest::WriteBytes(mirror / "FG-GML-5439-06-DEM10B-20161001.xml", "<dem/>");
  dvtest::WriteBytes(mirror / "FG-GML-5439-07-DEM10B-20161001.xml", "<dem/>");
  dvtest::WriteBytes(mirror / "FG-GML-5339-76-DEM10B-20161001.xml", "<dem/>");
  // The same file name again in a subfolder must not add an entry: the count in param.txt stays 2.
  dvtest::WriteBytes(mirror / "sub/FG-GML-5339-76-DEM10B-20161001.xml", "<dem/>");
  doc.dem.source = 1;
  doc.dem.folder = mirror.path().string();
  ASSERT_EQ(site.app->Transfer(), CManagerApp::TransferResult::Exported);
  const auto param = ff::DecodeTextLines(dvtest::ReadBytes(site.Out() / "param.txt"));
  ASSERT_GE(param.size(), 3u);
  EXPECT_EQ(param[1], "2");
  EXPECT_EQ(param[2], "FG-GML-5339-76-DEM10B-20161001.xml");
  EXPECT_EQ(param[3], "FG-GML-5439-06-DEM10B-20161001.xml");
  // The zone number is third from the end, followed by an empty line and a 0, as in the parameter
  // file checked above.
  EXPECT_EQ(param[param.size() - 3], "9");
  EXPECT_TRUE(fs::exists(site.Out() / "GMLs/FG-GML-5439-06-DEM10B-20161001.xml"));
  EXPECT_FALSE(fs::exists(site.Out() / "dem.txt"));

  // The downloader stand-in with the same mirror: one download for two exports of the same area and mesh.
  doc.dem.source = 0;
  doc.dem.meshKind = 1;  // 10 m
  // Downloading needs a login; without it the transfer stops at the message tested in PreChecks.
  site.app->settings.gsiLoginId = "id";
  site.app->settings.gsiPassword = "pw";
  fs::create_directories(site.home / "GridPuller");
  fs::copy_file(DV_GRIDPULLER_STANDIN, site.home / "GridPuller/GridPuller");
  dvtest::WriteBytes(site.home / "GridPuller/mirror.txt", mirror.path().string() + "\r\n");
  ASSERT_EQ(site.app->Transfer(), CManagerApp::TransferResult::Exported);
  EXPECT_TRUE(fs::exists(site.home / "Download/FG-GML-5439-06-DEM10B-20161001.xml"));
  fs::remove(site.home / "Download/FG-GML-5439-07-DEM10B-20161001.xml");
  // A foreign file serves as the witness: a new download empties the folder, so the marker
  // survives exactly when the earlier files are used again.
  dvtest::WriteBytes(site.home / "Download/marker.xml", "kept");
  ASSERT_EQ(site.app->Transfer(), CManagerApp::TransferResult::Exported);
  EXPECT_TRUE(fs::exists(site.home / "Download/marker.xml"));  // not downloaded again
  doc.dem.meshKind = 0;  // 5 m: a new download into an emptied folder, and no 5 m file in the mirror
  EXPECT_EQ(site.app->Transfer(), CManagerApp::TransferResult::ExportFailed);
  EXPECT_FALSE(fs::exists(site.home / "Download/marker.xml"));
  EXPECT_EQ(site.sink.Last(), "標高データの取得に失敗しました。");
}

TEST(Transfer, StartsTheTargetOnceThenSignalsItAndStopsIt) {
  Site site;
  fs::create_directories(site.home / "target");
  const fs::path target = site.home / "target/dvtarget";
  fs::copy_file(DV_TARGET_STANDIN, target);
  site.app->settings.targetPath = target.string();
  const fs::path log = site.home / "target/target.log";
  // Reads the log anew on each call, so it can be polled through WaitFor while the target is still
  // writing.
  const auto logHas = [&](const std::string& text) { return dvtest::ReadBytes(log).find(text) != std::string::npos; };

  ASSERT_EQ(site.app->Transfer(), CManagerApp::TransferResult::Launched);
  const std::int32_t pid = site.app->runner.processId;
  ASSERT_GT(pid, 0);
  // Waiting for this entry first means that the start line is expected to be in the log already,
  // so the next check can do without polling.
  ASSERT_TRUE(WaitFor([&] { return logHas("run.txt"); }));
  EXPECT_TRUE(logHas("started [-DvBoring] [" + site.Out().string() + "/]"));
  EXPECT_TRUE(WaitFor([&] { return dvtest::ReadBytes(site.home / "target/DvPid.txt") == std::to_string(pid) + "\r\n"; }));

  // A second transfer while it runs: no second process; the running one is told through demget_complate.txt.
  ASSERT_EQ(site.app->Transfer(), CManagerApp::TransferResult::Launched);
  // The unchanged id shows that no second process was started.
  EXPECT_EQ(site.app->runner.processId, pid);
  EXPECT_TRUE(WaitFor([&] { return logHas("demget_complate.txt " + std::to_string(pid)); }));
  EXPECT_TRUE(fs::exists(site.Out() / "run.txt"));

  // The remembered id belonging to another program: a new start.
  ff::win::CRunExe other;
  other.processId = pid;
  // An id alone does not identify the target, because the system may give it to another process
  // later. The program path has to match too, and the next line shows that upper and lower case do
  // not matter.
  EXPECT_FALSE(ff::win::CRunExe::IsRunningProgram(pid, site.home / "target/another"));
  EXPECT_TRUE(ff::win::CRunExe::IsRunningProgram(pid, site.home / "target/DVTARGET"));

  // Shut-down writes stop.txt, and the target ends. (Start-up, which the shut-down belongs to, begins a new project.)
  const CManagerDoc project = site.app->doc;
  site.app->Startup("");
  site.app->Shutdown();
  site.app->doc = project;
  site.app->OnZoneChange(9);
  site.app->settings.targetPath = target.string();
  EXPECT_TRUE(fs::exists(site.Out() / "stop.txt"));
  EXPECT_TRUE(WaitFor([&] { return logHas("ended"); }));
  // The log entry comes before the process is really gone. The next transfer would signal a target
  // that still runs instead of starting one, so the test waits for the process itself.
  EXPECT_TRUE(WaitFor([&] { return !ff::win::CRunExe::IsRunningProgram(pid, target); }));
  ::kill(pid, SIGKILL);  // in case it is still there

  // With the target gone, the next transfer starts it again.
  fs::remove(log);
  ASSERT_EQ(site.app->Transfer(), CManagerApp::TransferResult::Launched);
  const std::int32_t second = site.app->runner.processId;
  EXPECT_NE(second, pid);
  // The signal follows only after the program has reported its start, since one sent earlier could
  // end it before it is able to log "ended".
  EXPECT_TRUE(WaitFor([&] { return logHas("started"); }));
  ::kill(second, SIGTERM);
  EXPECT_TRUE(WaitFor([&] { return logHas("ended"); }));
}

TEST(RunExe, WaitExitCodesAndCancel) {
  dvtest::TempDir dir;
  const fs::path script = dir / "run.sh";
  dvtest::WriteBytes(script, "#!/bin/sh\npwd > where.txt\nexit 7\n");
  fs::permissions(script, fs::perms::owner_all);
  ff::win::CRunExe runner;
  int code = 0;
  // A non-zero exit code still counts as a successful run: the return value tells whether the
  // program ran to its end, and the code is handed back separately. The relative where.txt shows
  // that it runs in its own folder.
  ASSERT_TRUE(runner.RunAndWait(script, code));
  EXPECT_EQ(code, 7);
  EXPECT_EQ(dvtest::ReadBytes(dir / "where.txt"), dir.path().string() + "\n");  // its own folder
  EXPECT_FALSE(runner.RunAndWait(dir / "missing", code));

  dvtest::WriteBytes(script, "#!/bin/sh\nsleep 30\n");
  struct CancelSoon : ff::win::ICancelSource {
    int asked = 0;
    // The interface method is const, so the counter is changed through a cast, which is allowed
    // because the object itself is not const. The first three questions get false and the fourth
    // cancels, so the wait loop goes round a few times first.
    bool CancelRequested() const override { return ++const_cast<CancelSoon*>(this)->asked > 3; }
  } cancel;
  runner.cancelSource = &cancel;
  int pumped = 0;
  // The short sleep paces the wait loop. The count proves that events are still handled while the
  // program runs, which keeps a user interface alive during a long wait.
  runner.pumpEvents = [&] { ++pumped; std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
  EXPECT_FALSE(runner.RunAndWait(script, code));
  // On a cancel the code is overwritten with a fixed value, so a caller can tell it from a program
  // that could not be started.
  EXPECT_EQ(code, ff::win::CRunExe::kCancelledExitCode);
  EXPECT_GT(pumped, 0);
}

namespace {

// Every file under folder with its bytes, by path relative to it.
std::map<std::string, std::string> FolderContents(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(e.path(), folder).string();
    files[name] = e.is_regular_file() ? dvtest::ReadBytes(e.path()) : std::string("<folder>");
  }
  return files;
}

// The progress window of a test: it records what it is told and asks to cancel once the downloader waits.
struct CancelWhenWaiting : ff::win::IProgress {
  fs::path waitingFile;
  std::vector<std::string> lines;
  void SetLine1(const std::string& text) override { lines.push_back(text); }
  void SetLine2(const std::string&) override {}
  void SetRange(int) override {}
  void Step() override {}
  bool Cancelled() const override { return fs::exists(waitingFile); }
};

}  // namespace

// A cancel while the transfer waits for a downloader that never ends: the downloader is asked to end (and killed
// when it does not), the cancel is said, and the previous export stays exactly as it was.
TEST(Transfer, CancelOfTheDownloaderWaitEndsItAndKeepsThePreviousExport) {
  const struct {
    const char* hang;    // hang.txt of the stand-in
    bool endsOnRequest;  // it ends on SIGTERM (else only the kill after the grace time ends it)
  } cases[] = {{"", true}, {"ignore-term", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hang);
    Site site;
    CManagerDoc& doc = site.app->doc;
    doc.jobsite.groundSource = 0;
    dvtest::TempDir mirror;
    dvtest::WriteBytes(mirror / "FG-GML-5439-06-DEM10B-20161001.xml", "<dem/>");
    doc.dem.source = 1;
    doc.dem.folder = mirror.path().string();
    ASSERT_EQ(site.app->Transfer(), CManagerApp::TransferResult::Exported);
    const auto previous = FolderContents(site.Out());
    ASSERT_TRUE(previous.count("request.txt"));

    doc.dem.source = 0;
    doc.dem.meshKind = 1;  // 10 m
    site.app->settings.gsiLoginId = "id";
    site.app->settings.gsiPassword = "pw";
    const fs::path puller = site.home / "GridPuller";
    fs::create_directories(puller);
    fs::copy_file(DV_GRIDPULLER_STANDIN, puller / "GridPuller");
    dvtest::WriteBytes(puller / "mirror.txt", mirror.path().string() + "\r\n");
    dvtest::WriteBytes(puller / "hang.txt", c.hang);
    site.app->runner.terminateGrace = std::chrono::milliseconds(200);
    CancelWhenWaiting progress;
    progress.waitingFile = puller / "waiting.txt";
    site.app->exporter.progress = &progress;

    EXPECT_EQ(site.app->Transfer(), CManagerApp::TransferResult::Cancelled);
    site.app->exporter.progress = nullptr;
    EXPECT_EQ(site.sink.Last(), "キャンセルしました。");
    EXPECT_EQ(site.sink.shown.back().icon, ff::win::MessageKind::Information);
    ASSERT_FALSE(progress.lines.empty());
    EXPECT_EQ(progress.lines.front(), "標高データのダウンロードを待っています（0 秒）");
    EXPECT_EQ(fs::exists(puller / "terminated.txt"), c.endsOnRequest);
    EXPECT_FALSE(fs::exists(puller / "request.xml"));  // the passwords do not stay on disk
    EXPECT_EQ(FolderContents(site.Out()), previous);

    // The cancelled download counts for nothing: the next transfer downloads the area.
    fs::remove(puller / "hang.txt");
    ASSERT_EQ(site.app->Transfer(), CManagerApp::TransferResult::Exported);
    EXPECT_TRUE(fs::exists(site.home / "Download/FG-GML-5439-06-DEM10B-20161001.xml"));
    EXPECT_TRUE(fs::exists(site.Out() / "GMLs/FG-GML-5439-06-DEM10B-20161001.xml"));
  }
}

// A target program that cannot be started is said with its path and the system's reason; the export is written
// and where it went is said. With no target set, the transfer asks for one first.
TEST(Transfer, TargetThatCannotBeStartedIsSaidWithThePathAndTheReason) {
  const std::string written = "\n\n転送データは書き出しました。\nフォルダ名=";
  const struct {
    const char* name;
    std::function<fs::path(const fs::path& home)> install;
    std::string reason;
  } cases[] = {
      {"no such file", [](const fs::path& home) { return home / "none/dvtarget"; }, "ファイルが見つかりません。"},
      {"not executable",
       [](const fs::path& home) {
         dvtest::WriteBytes(home / "target/dvtarget", "#!/bin/sh\n");
         fs::permissions(home / "target/dvtarget", fs::perms::owner_read | fs::perms::owner_write);
         return home / "target/dvtarget";
       },
       "実行する権限がありません。"},
      {"a folder",
       [](const fs::path& home) {
         fs::create_directories(home / "target/dvtarget");
         return home / "target/dvtarget";
       },
       "実行する権限がありません。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Site site;
    const fs::path target = c.install(site.home.path());
    site.app->settings.targetPath = target.string();
    EXPECT_EQ(site.app->Transfer(), CManagerApp::TransferResult::Exported);
    EXPECT_EQ(site.sink.Last(), "転送先プログラムを起動できませんでした。\nファイル名=" + target.string() + "\n" +
                                    c.reason + written + site.Out().string());
    EXPECT_EQ(site.sink.shown.back().icon, ff::win::MessageKind::Exclamation);
    EXPECT_TRUE(fs::exists(site.Out() / "request.txt"));
    EXPECT_FALSE(fs::exists(site.Out() / "run.txt"));
    EXPECT_EQ(site.app->runner.processId, 0);
  }

  // No target set (a fresh installation here, or the Windows default of an older settings file): the question
  // first; left unset, the export alone, and where it went.
  struct Host : IAppHost {
    std::optional<std::string> answer;
    int asked = 0;
    std::optional<std::string> AskTargetProgram() override {
      ++asked;
      return answer;
    }
  };
  for (const std::string& unset : {std::string(), std::string("C:\\Qorin\\Brelt3DVer3\\Brelt3D3.exe")}) {
    SCOPED_TRACE(unset);
    Site site;
    Host host;
    site.app->host = &host;
    site.app->settings.targetPath = unset;
    EXPECT_EQ(site.app->Transfer(), CManagerApp::TransferResult::Exported);
    EXPECT_EQ(host.asked, 1);
    EXPECT_EQ(site.sink.Last(), "転送データを書き出しました。\nフォルダ名=" + site.Out().string() +
                                    "\n\n転送先プログラムが設定されていないため、起動していません。\n"
                                    "「設定」メニューの「環境設定」で転送先プログラムを設定してください。");
    EXPECT_TRUE(fs::exists(site.Out() / "request.txt"));

    // Answered: the program becomes the setting and is started.
    fs::create_directories(site.home / "target");
    const fs::path target = site.home / "target/dvtarget";
    fs::copy_file(DV_TARGET_STANDIN, target);
    host.answer = target.string();
    EXPECT_EQ(site.app->Transfer(), CManagerApp::TransferResult::Launched);
    EXPECT_EQ(host.asked, 2);
    EXPECT_EQ(site.app->settings.targetPath, target.string());
    EXPECT_EQ(site.sink.Last(), "転送データを書き出し、転送先プログラムに渡しました。\nフォルダ名=" +
                                    site.Out().string() + "\nプログラム=" + target.string());
    EXPECT_EQ(site.sink.shown.back().icon, ff::win::MessageKind::Information);
    EXPECT_TRUE(fs::exists(site.Out() / "run.txt"));
    const std::int32_t pid = site.app->runner.processId;
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGTERM);
    EXPECT_TRUE(WaitFor([&] { return !ff::win::CRunExe::IsRunningProgram(pid, target); }));
  }
}

// A page or file that no program can open is said, with its address: a desktop without a browser (no opener on
// the path) does not leave the command silent.
TEST(RunExe, OpeningWithoutAnOpenerIsSaid) {
  dvtest::RecordingSink sink;
  dvtest::TempDir empty;
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", empty.path().c_str(), 1);
  const bool opened = ff::win::CRunExe::OpenWithShellOrSay("https://maps.example.jp/development/ichiran.html");
  ::setenv("PATH", oldPath.c_str(), 1);
  EXPECT_FALSE(opened);
  EXPECT_EQ(sink.Last(), "ページを開くプログラムを起動できませんでした。\nアドレス=https://maps.example.jp/development/ichiran.html");
  EXPECT_FALSE(ff::win::CRunExe::OpenWithShellOrSay((empty / "Manual.html").string()));
  EXPECT_EQ(sink.Last(), "ファイルが見つかりません。\nファイル名=" + (empty / "Manual.html").string());
  // The manual ships with the program folder's seed.
  const std::string manual = dvtest::ReadBytes(fs::path(DV_SOURCE_DIR) / "resources/SystemData/Manual.html");
  EXPECT_NE(manual.find("<title>取り扱い説明書"), std::string::npos);
}

// A project opened while its boring data folder is missing (an unplugged drive, a renamed share) keeps its sections
// as they were: the open changes nothing, a save writes them back unchanged, and once the folder is back the export
// has its section and border files again.
TEST(Export, SectionsWhoseBoringsAreMissingKeepTheirEntries) {
  Site site;
  const fs::path project = site.home / "site.dvd";
  ASSERT_TRUE(site.app->SaveProject(project.string()));
  const std::string saved = dvtest::ReadBytes(project);
  const auto counts = [&] {
    std::vector<int> n;
    for (const auto& c : site.app->doc.crosses.crosses) n.push_back(c.BoringCount());
    return n;
  };
  const std::vector<int> before = counts();
  ASSERT_EQ(before, (std::vector<int>{2, 2}));

  const fs::path away = site.data.path().string() + "-away";
  fs::rename(site.data.path(), away);
  site.Reopen();
  ASSERT_TRUE(site.app->OpenProject(project.string()));
  EXPECT_EQ(counts(), before);
  EXPECT_FALSE(site.app->project.IsModified());
  // One message for both sections, naming their borings.
  EXPECT_EQ(site.sink.Last(), "次の断面のボーリングデータが見つかりませんでした（断面にはそのまま残します）。\n"
                              "断面/1：A、B\n断面2：B、C");
  ASSERT_TRUE(site.app->SaveProject(project.string()));
  EXPECT_TRUE(dvtest::ReadBytes(project) == saved);
  // The boundary dialog's columns: none for the missing borings, which it names.
  dvboring::CCrossBoring columns;
  columns.ForSection(site.app->doc.crosses.crosses[0], site.app->mainList);
  EXPECT_TRUE(columns.items.empty());
  EXPECT_EQ(columns.missing, (std::vector<std::string>{"A", "B"}));

  fs::rename(away, site.data.path());
  site.Reopen();
  ASSERT_TRUE(site.app->OpenProject(project.string()));
  EXPECT_EQ(counts(), before);
  ASSERT_EQ(site.app->Transfer(), CManagerApp::TransferResult::Exported);
  EXPECT_TRUE(fs::exists(site.Out() / "断面_1.crs"));
  EXPECT_TRUE(fs::exists(site.Out() / "断面2.crs"));
  EXPECT_TRUE(fs::exists(site.Out() / "境界線1.bdr"));
}
