#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>

#include "RecordingSink.h"
#include "ElevationSquare.h"
#include "TempDir.h"
#include "boring/XmlValueTable.h"
#include "dem/DownloadDem.h"
#include "dem/MeshCode.h"
#include "dem/SectionGround.h"
#include "geo/Coodinate.h"
#include "project/ManagerDoc.h"
#include "section/Cross.h"
#include "ff/File.h"

namespace fs = std::filesystem;

namespace {

CPrmArea Area(double north, double west, double south, double east) {
  CPrmArea a;
  a.corner1.SetLatitudeDegrees(north);
  a.corner1.SetLongitudeDegrees(west);
  a.corner2.SetLatitudeDegrees(south);
  a.corner2.SetLongitudeDegrees(east);
  return a;
}

// A downloader made of a shell script: it logs its run and writes the given result line.
void InstallScriptDownloader(const fs::path& home, const std::string& resultLine, int exitCode = 0) {
  const fs::path program = home / "GridPuller" / CMpDownloadDem::kProgram;
  dvtest::WriteBytes(program, "#!/bin/sh\necho run >> runs.log\nprintf '" + resultLine + "\\r\\n' > result.txt\nexit " +
                                  std::to_string(exitCode) + "\n");
  fs::permissions(program, fs::perms::owner_all);
}

}  // namespace

TEST(Mesh, CodesAndCover) {
  const auto m = dem::MeshParts::Unpack(dem::MeshCodeOf(139.7671, 35.6812));
  EXPECT_EQ(m.p, 53);
  EXPECT_EQ(m.q, 39);
  EXPECT_EQ(m.r, 4);
  EXPECT_EQ(m.s, 6);
  EXPECT_EQ(m.t, 1);
  EXPECT_EQ(m.u, 1);
  const CDemMeshCode code(m);
  EXPECT_EQ(code.primaryCode, 5339);
  EXPECT_EQ(code.secondaryCode, 46);
  EXPECT_EQ(code.tertiaryCode, 11);

  CDemMeshCodeAry one;
  one.CoverArea(35.6812, 139.7671, 35.6810, 139.7672);
  EXPECT_EQ(one.codes.size(), 1u);

  // The east edge exactly on a column boundary (139.7625, the west edge of u 1) takes that column too.
  CDemMeshCodeAry edge;
  edge.CoverArea(35.6812, 139.7550, 35.6810, 139.7625);
  ASSERT_EQ(edge.codes.size(), 2u);
  EXPECT_EQ(edge.codes[0].tertiaryCode, 10);
  EXPECT_EQ(edge.codes[1].tertiaryCode, 11);

  // Rows run north to south, columns west to east. Worked by hand: the north-west corner (35.6752, 139.7480) lies
  // in 5339-45-19 (t 1, u 9); the east edge 139.7560 reaches the square starting at 139.75 (s 6, u 0); the south
  // edge 35.6640 lies in the row t 9 of r 3, two rows south of the first.
  CDemMeshCodeAry grid;
  grid.CoverArea(35.6752, 139.7480, 35.6640, 139.7560);
  const std::vector<std::pair<int, int>> expected{{45, 19}, {46, 10}, {45, 9}, {46, 0}, {35, 99}, {36, 90}};
  ASSERT_EQ(grid.codes.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(grid.codes[i].primaryCode, 5339) << i;
    EXPECT_EQ(grid.codes[i].secondaryCode, expected[i].first) << i;
    EXPECT_EQ(grid.codes[i].tertiaryCode, expected[i].second) << i;
  }
}

TEST(Mesh, StepsWrapAtBandEdges) {
  struct Case {
    std::int64_t from, east, south;
  } cases[] = {
      {53394611, 53394612, 53394601},  // inside a secondary square
      {53394619, 53394710, 53394609},  // u 9 -> 0, s + 1
      {53394779, 53404070, 53394769},  // s 7 -> 0, q + 1
      {53990779, 53000070, 53990769},  // q 99 wraps to 0
      {53394601, 53394602, 53393691},  // t 0 -> 9, r - 1
      {53390601, 53390602, 52397691},  // r 0 -> 7, p - 1
      {390601, 390602, 99397691},      // p 0 wraps to 99
  };
  for (const auto& c : cases) {
    const auto m = dem::MeshParts::Unpack(c.from);
    EXPECT_EQ(m.Pack(), c.from);
    EXPECT_EQ(m.East().Pack(), c.east) << c.from;
    EXPECT_EQ(m.South().Pack(), c.south) << c.from;
  }
  // An area across the corner of four primary squares (36 N is the edge of p 53/54, 140 E of q 39/40).
  CDemMeshCodeAry grid;
  grid.CoverArea(36.004, 139.99, 35.996, 140.01);
  std::vector<int> primaries;
  for (const auto& c : grid.codes) {
    if (std::find(primaries.begin(), primaries.end(), c.primaryCode) == primaries.end()) primaries.push_back(c.primaryCode);
  }
  EXPECT_EQ(primaries, (std::vector<int>{5439, 5440, 5339, 5340}));
  EXPECT_EQ(grid.codes.front().primaryCode, 5439);
  EXPECT_EQ(grid.codes.back().primaryCode, 5340);
}

TEST(Mesh, FileNames) {
  CDemMeshCodeAry squares;
  squares.codes = {CDemMeshCode(dem::MeshParts::Unpack(53394611))};
  struct Case {
    const char* name;
    bool match;
  } cases[] = {
      {"fg-gml-5339-46-dem10b-20161001.xml", true},
      {"FG-GML-5339-46-11-DEM5A-20161001.xml", true},
      {"FG-GML-5339-46-23-DEM5A-20161001.xml", false},
      {"FG-GML-5339-46.xml", false},
      {"FG-GML-5339-45-DEM10B-20161001.xml", false},
      {"FG-GML-5339-x-DEM10B.xml", false},
      {"GML-5339-46-DEM10B.xml", false},
      {"FG-GML-5339-46-11-12-DEM5A.xml", false},
  };
  for (const auto& c : cases) EXPECT_EQ(squares.MatchesFileName(c.name), c.match) << c.name;
}

TEST(DemRequest, RequestXmlIsPrivateShiftJisAndComplete) {
  dvtest::TempDir dir;
  DemEnvironment env;
  env.loginId = "山田";
  env.loginPassword = "pw&<>";
  CMpDownloadDem download;
  download.BuildRequest(Area(35.6812, 139.7671, 35.5, 139.8), 10.0, dir / "dl", env);
  EXPECT_EQ(download.request.meshSize, 10);
  EXPECT_EQ(download.request.dlFolder, (dir / "dl").string() + "/");
  EXPECT_EQ(download.request.meshCodes.front(), "5339-46");
  EXPECT_NE(std::find(download.request.meshCodes.begin(), download.request.meshCodes.end(), "5339-36"),
            download.request.meshCodes.end());

  DemProxy proxy;
  proxy.useProxyServer = true;
  proxy.useAuth = true;
  proxy.server = "proxy.example";
  proxy.port = 8080;
  proxy.userName = "u";
  proxy.password = "p";
  const fs::path file = dir / "request.xml";
  dvtest::WriteBytes(file, "old");
  ASSERT_TRUE(download.WriteRequestXml(file, proxy));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string bytes = dvtest::ReadBytes(file);
  EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>", 0), 0u);
  EXPECT_NE(bytes.find("\x8E\x52\x93\x63"), std::string::npos);  // 山田 in code page 932

  CXmlValueTable t;
  for (const char* n : {"UseProxy", "UseIeProxy", "UseAuth", "Server", "Port", "MeshSize", "DlFolder"}) t.AddSingleName(n);
  t.AddListName("MeshCode");
  t.AddListName("Id");
  t.AddListName("Pw");
  ASSERT_TRUE(t.ReadFile(file.string()));
  EXPECT_EQ(t.GetSingle("UseProxy"), "1");
  EXPECT_EQ(t.GetSingle("UseAuth"), "1");
  EXPECT_EQ(t.GetSingle("Server"), "proxy.example");
  EXPECT_EQ(t.GetSingle("Port"), "8080");
  EXPECT_EQ(t.GetSingle("MeshSize"), "10");
  EXPECT_EQ(t.GetListCount("MeshCode"), static_cast<int>(download.request.meshCodes.size()));
  EXPECT_EQ(t.GetListItem("Id", 0), "u");
  EXPECT_EQ(t.GetListItem("Id", 1), "山田");
  EXPECT_EQ(t.GetListItem("Pw", 1), "pw&<>");  // escaped in the file, read back as typed
}

TEST(DemDownload, ResultsAndMessages) {
  dvtest::TempDir home;
  dvtest::RecordingSink sink;
  ff::win::CRunExe runner;
  DemEnvironment env{home.path(), "id", "pw", {}, &runner};
  CManagerDoc doc;
  doc.area = Area(35.6812, 139.7671, 35.6810, 139.7672);
  struct Case {
    std::string result;
    int exit;
    bool ok;
    std::string message;
  } cases[] = {
      {"ok", 0, true, ""},
      {"NG", 0, false, "標高データの取得に失敗しました。"},
      {"", 0, false, ""},
      {"OK", 999 % 256, true, ""},  // exit codes above 255 cannot be returned here; 999 comes only from a cancel
  };
  for (const auto& c : cases) {
    InstallScriptDownloader(home.path(), c.result, c.exit);
    sink.shown.clear();
    CMpDownloadDem d;
    EXPECT_EQ(d.Download(home / "Download", doc, env), c.ok) << c.result;
    EXPECT_EQ(sink.Last(), c.message) << c.result;
    EXPECT_FALSE(fs::exists(home / "GridPuller/request.xml"));  // the passwords do not stay on disk
  }
  // A cancelled wait fails the download without a message of its own (the caller says the cancel); it is not
  // taken for a failed start.
  InstallScriptDownloader(home.path(), "OK", 0);
  dvtest::WriteBytes(home / "GridPuller" / CMpDownloadDem::kProgram, "#!/bin/sh\nsleep 30\n");
  struct Cancel : ff::win::ICancelSource {
    bool CancelRequested() const override { return true; }
  } cancel;
  runner.cancelSource = &cancel;
  sink.shown.clear();
  CMpDownloadDem cancelled;
  EXPECT_FALSE(cancelled.Download(home / "Download", doc, env));
  EXPECT_TRUE(cancelled.cancelled);
  EXPECT_TRUE(sink.shown.empty());
  EXPECT_FALSE(fs::exists(home / "GridPuller/request.xml"));
  runner.cancelSource = nullptr;

  // A downloader that cannot be started: its path and the system's reason.
  fs::remove(home / "GridPuller" / CMpDownloadDem::kProgram);
  CMpDownloadDem d;
  EXPECT_FALSE(d.Download(home / "Download", doc, env));
  EXPECT_FALSE(d.cancelled);
  EXPECT_EQ(sink.Last(), "ダウンロードプログラムの起動に失敗しました。\nファイル名=" +
                             (home / "GridPuller" / CMpDownloadDem::kProgram).string() + "\nファイルが見つかりません。");
  EXPECT_FALSE(fs::exists(home / "GridPuller/request.xml"));
}

// ---- the ground surface along a section from the elevation files

namespace {

const std::string kSquare = dvtest::ElevationSquareXml(true);

CManagerDoc SquareProject(const std::string& folder) {
  CManagerDoc doc;
  doc.jobsite.zone = 9;
  doc.jobsite.groundSource = 0;  // elevation model
  doc.dem.source = 1;            // a folder of files
  doc.dem.meshKind = 0;          // 5 m
  doc.dem.folder = folder;
  doc.area.corner1.latitude = 354100;  // 35°41'00" N, 139°41'15" E
  doc.area.corner1.longitude = 1394115;
  doc.area.corner2.latitude = 354030;  // 35°40'30" N, 139°42'00" E
  doc.area.corner2.longitude = 1394200;
  return doc;
}

// The middle of cell (row, column) of the square in zone 9: east, north.
std::pair<double, double> CellMiddle(int row, int column) {
  const Geo::Coodinate plane(9);
  const ff::Pos<double> xy = plane.BlToXy(139.6875 + (column + 0.5) * 0.003125, 35.683333333 - (row + 0.5) * 0.0083333333 / 3);
  return {xy.y, xy.x};
}

// A section's axis from the middle of one cell to the middle of another.
void Axis(dvboring::CCrossBoring& s, std::pair<double, double> from, std::pair<double, double> to) {
  s.axis.clear();
  s.axis.push_back({from.first, from.second, 0.0});
  s.axis.push_back({to.first, to.second, std::hypot(to.first - from.first, to.second - from.second)});
}

}  // namespace

TEST(SectionGround, TheElevationFolderOfTheProject) {
  const struct {
    const char* what;
    std::function<void(CManagerDoc&)> change;
    bool folder;
  } cases[] = {
      {"elevation model from a folder", [](CManagerDoc&) {}, true},
      {"ground from the collars", [](CManagerDoc& d) { d.jobsite.groundSource = 1; }, false},
      {"downloaded elevations", [](CManagerDoc& d) { d.dem.source = 0; }, false},
      {"no folder named", [](CManagerDoc& d) { d.dem.folder.clear(); }, false},
      {"no area", [](CManagerDoc& d) { d.area.Reset(); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CManagerDoc doc = SquareProject("/data/dem");
    c.change(doc);
    EXPECT_EQ(dem::ProjectElevationFolder(doc), c.folder ? std::filesystem::path("/data/dem") : std::filesystem::path());
  }
}

// Along a row of cells the profile takes each cell's elevation where the section passes through it; a cell without
// an elevation leaves a gap; a folder without the area's files gives nothing (the collars are used then).
TEST(SectionGround, ProfileAlongTheSectionFromTheCells) {
  dvtest::TempDir dir;
  dvtest::WriteBytes(dir / "FG-GML-5339-45-15-DEM5A-20161001.xml", kSquare);
  const CManagerDoc doc = SquareProject(dir.path().string());
  const struct {
    int row;
    std::vector<double> elevations;  // at the middle of each of the four cells of the row (missing: none)
  } rows[] = {{0, {10, 11, 12, 13}}, {1, {20, ff::kMissing, 22, 23}}, {2, {30, 31, 32, 33}}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    dvboring::CCrossBoring section;
    Axis(section, CellMiddle(r.row, 0), CellMiddle(r.row, 3));
    int files = 0;
    const auto profile = dem::SectionGroundProfile(section, dir.path(), doc, &files);
    EXPECT_EQ(files, 1);
    const double length = section.axis.back().distance;
    ASSERT_FALSE(profile.empty());
    // Every 5 m, in order, within the section.
    for (std::size_t i = 1; i < profile.size(); ++i) {
      EXPECT_GT(profile[i].first, profile[i - 1].first);
      EXPECT_LE(profile[i].first - profile[i - 1].first, r.row == 1 ? length : 5.0 + 1e-9);
    }
    EXPECT_LE(profile.back().first, length + 1e-9);
    for (int column = 0; column < 4; ++column) {
      const double d = length * column / 3;  // the cell's middle
      const auto near = std::find_if(profile.begin(), profile.end(),
                                     [&](const auto& p) { return std::abs(p.first - d) <= 5.0; });
      if (ff::IsMissing(r.elevations[static_cast<std::size_t>(column)])) {
        EXPECT_EQ(near, profile.end()) << column;
      } else {
        ASSERT_NE(near, profile.end()) << column;
        EXPECT_EQ(near->second, r.elevations[static_cast<std::size_t>(column)]) << column;
      }
    }
  }
  // Across the rows (north to south) in the first column.
  dvboring::CCrossBoring section;
  Axis(section, CellMiddle(0, 0), CellMiddle(2, 0));
  const auto down = dem::SectionGroundProfile(section, dir.path(), doc);
  ASSERT_FALSE(down.empty());
  EXPECT_EQ(down.front().second, 10);
  EXPECT_EQ(down.back().second, 30);

  dvtest::TempDir empty;
  int files = -1;
  EXPECT_TRUE(dem::SectionGroundProfile(section, empty.path(), doc, &files).empty());
  EXPECT_EQ(files, 0);
}
