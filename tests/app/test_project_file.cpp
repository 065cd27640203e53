#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>
#include <vector>

#include "ArchiveBytes.h"
#include "RecordingSink.h"
#include "TempDir.h"
#include "app/ManagerApp.h"
#include "boring/BoringGroup.h"

namespace fs = std::filesystem;
using dvtest::D;
using dvtest::I32;
using dvtest::Str;

namespace {

// A project file of version v laid out item by item from the file layout table, with: site "S", zone 9, area
// corners (35°, 139°) and (35°30', 139°30'), DEM source 1 with mesh kind 1, one section "X" through the borings
// (group 1 as stored, index 0) and (group 1, index 1), Z scale 2.0, mesh pitch 10.0, and in the project list one
// boring "P" with marker kind 7 where the version carries it.
std::string ProjectImage(std::int32_t v, const std::string& boringFolder) {
  std::string b = I32(v);
  if (v > 20170123) b += Str(boringFolder);
  b += I32(15) + D(1.5) + D(136.2) + D(36.1) + I32(3);   // map
  b += Str("S") + I32(1);                                  // site name, ground source
  if (v <= 20170130) b += I32(123);                        // field no longer used
  b += I32(9);                                             // zone
  if (v >= 20180711) {                                     // project boring list
    b += I32(9) + I32(1) + std::string("\x01", 1);          // zone, one group, visible
    // the group's name "[ボーリング]" in UTF-16, then one boring
    const char16_t name[] = u"[ボーリング]";
    std::string n("\xFF\xFE\xFF", 3);
    n += static_cast<char>(std::char_traits<char16_t>::length(name));
    for (const char16_t* c = name; *c; ++c) n += std::string{static_cast<char>(*c & 0xFF), static_cast<char>(*c >> 8)};
    b += n + I32(1);
    b += D(10.0) + D(20.0);                                // east, north
    if (v >= 20241023) b += I32(7) + I32(0) + I32(2);      // marker kind, flag, origin
    b += Str("P") + D(360000.0) + D(1360000.0) + D(5.0) + D(12.0) + Str("p.xml");
  }
  b += D(350000.0) + D(1390000.0) + D(353000.0) + D(1393000.0);  // area corners
  if (v >= 20170130) b += I32(0x00FF00);                   // area colour
  b += I32(1);                                             // DEM source
  if (v > 20170202) b += I32(1);                           // mesh kind
  b += Str("dem");                                         // DEM folder
  b += I32(1) + Str("X") + I32(0x0000FF) + I32(2);         // one section with two borings
  const std::int32_t group = v < 20180711 ? 0 : 1;         // old files count groups from the first imported one
  b += I32(group) + I32(group) + I32(0) + I32(1);
  if (v >= 20170220) b += Str("B0") + Str("B1");
  b += I32(0);                                             // no lines
  b += I32(0) + I32(1);                                    // no borders, next id 1
  if (v >= 20170120) b += D(2.0);                          // Z scale
  if (v > 20240304) b += D(10.0);                          // mesh pitch
  return b;
}

struct Fixture {
  dvtest::TempDir home;
  dvtest::TempDir data;
  dvtest::RecordingSink sink;
  CManagerApp app{home.path()};

  Fixture() {
    app.secretKeyFile = home / "key";
    app.lockFile = home / "lock";
    // A boring data folder with one imported group "G" of borings B0, B1.
    CBoringFile list;
    CBoringGroup& g = list.AddGroup("G");
    for (const char* n : {"B0", "B1"}) {
      CBoring b;
      b.name = n;
      b.latLon.latitude = 360000.0;
      b.latLon.longitude = 1360000.0;
      g.Add(b);
    }
    list.zone = 9;  // the zone of the projects below: opening them recomputes nothing
    list.WriteToFolder(data.path().string());
  }
};

}  // namespace

TEST(ProjectFile, EveryAcceptedVersionOpens) {
  for (std::int32_t v : {20170121, 20170130, 20170220, 20180710, 20180711, 20241022, 20241023}) {
    SCOPED_TRACE(v);
    Fixture f;
    const fs::path file = f.home / "p.dvd";
    dvtest::WriteBytes(file, ProjectImage(v, f.data.path().string()));
    f.app.settings.defaultBoringFolder = v > 20170123 ? "" : f.data.path().string();
    ASSERT_TRUE(f.app.OpenProject("  " + file.string() + " "));
    const CManagerDoc& d = f.app.doc;
    EXPECT_EQ(d.projectFileName, "p.dvd");
    EXPECT_EQ(d.jobsite.siteName, "S");
    EXPECT_EQ(d.jobsite.zone, 9);
    EXPECT_EQ(d.map.zoom, 15);
    EXPECT_EQ(d.map.baseMapKind, 3);
    EXPECT_EQ(d.area.corner2.longitude, 1393000.0);
    EXPECT_EQ(d.area.color, v >= 20170130 ? 0x00FF00 : 0xFF00FF);
    EXPECT_EQ(d.dem.source, 1);
    EXPECT_EQ(d.dem.meshKind, v > 20170202 ? 1 : 0);
    EXPECT_EQ(d.dem.folder, "dem");
    EXPECT_EQ(d.exportSettings.zScale, 2.0);
    EXPECT_EQ(d.exportSettings.meshPitch, v > 20240304 ? 10.0 : 5.0);
    ASSERT_EQ(d.crosses.crosses.size(), 1u);
    EXPECT_EQ(d.crosses.crosses[0].groupIndexes, (std::vector<std::int32_t>{1, 1}));  // "G" follows the project group
    // Files up to 20170123 name no boring folder: the main list is empty, and names cannot be looked up.
    const std::string b0 = v > 20170123 ? "B0" : "", b1 = v > 20170123 ? "B1" : "";
    EXPECT_EQ(d.crosses.crosses[0].boringNames, (std::vector<std::string>{b0, b1}));
    EXPECT_TRUE(f.sink.shown.empty()) << f.sink.Last();
    const CBoringGroup* project = f.app.doc.borings.ProjectGroup();
    ASSERT_NE(project, nullptr);
    if (v >= 20180711) {
      ASSERT_EQ(project->size(), 1u);
      EXPECT_EQ((*project)[0].name, "P");
      EXPECT_EQ((*project)[0].markerKind, v >= 20241023 ? 7 : 0);
      EXPECT_EQ((*project)[0].sourceKind, v >= 20241023 ? 2 : 0);
      EXPECT_TRUE((*project)[0].markerFlag == (v < 20241023));
      // The main list shows the project's borings in its first group, computed for the project's zone.
      ASSERT_NE(f.app.mainList.ProjectGroup(), nullptr);
      EXPECT_EQ(f.app.mainList.ProjectGroup()->size(), 1u);
    } else {
      EXPECT_TRUE(project->empty());
    }
    EXPECT_EQ(f.app.mainList.zone, 9);
    EXPECT_FALSE(f.app.modified);
    if (v <= 20170123) {
      f.sink.shown.clear();
      continue;  // no boring list: the sections cannot survive the next validation
    }

    // Saved again, it is the newest form: the same file as a 20241023 image of what was read.
    ASSERT_TRUE(f.app.SaveProject(file.string()));
    CManagerApp again(f.home.path());
    again.settings = f.app.settings;
    ASSERT_TRUE(again.OpenProject(file.string()));
    if (v > 20170123) EXPECT_TRUE(again.doc.crosses.Equals(f.app.doc.crosses));
    EXPECT_TRUE(again.doc.borings.Equals(f.app.doc.borings));
    EXPECT_TRUE(again.doc.area.Equals(f.app.doc.area));
    EXPECT_EQ(dvtest::ReadBytes(file).substr(0, 4), I32(20241023));
  }
}

TEST(ProjectFile, NewestVersionIsWrittenExactly) {
  Fixture f;
  const fs::path file = f.home / "p.dvd";
  const std::string image = ProjectImage(20241023, f.data.path().string());
  dvtest::WriteBytes(file, image);
  ASSERT_TRUE(f.app.OpenProject(file.string()));
  ASSERT_TRUE(f.app.SaveProject(file.string()));
  EXPECT_EQ(dvtest::ReadBytes(file), image);
}

// The image above with one border "R" (id 4, colour 0x123456, next id 5) on the section: the records of a project
// whose section view and border style the block after the records carries.
std::string ImageWithBorder(const std::string& boringFolder) {
  std::string b = ProjectImage(20241023, boringFolder);
  const std::string tail = I32(0) + I32(0) + I32(1) + D(2.0) + D(10.0);  // no lines, no borders, next id, transfer
  EXPECT_EQ(b.substr(b.size() - tail.size()), tail);
  b.resize(b.size() - tail.size());
  return b + I32(0) + I32(1) + I32(4) + Str("R") + I32(0x123456) + I32(5) + D(2.0) + D(10.0);
}

// The block after the records, laid out by hand: "DVEX", then chunks (tag, length, payload).
std::string ViewsChunk(double top, double bottom, double ratio) {
  return I32(1) + I32(28) + I32(1) + D(top) + D(bottom) + D(ratio);
}
std::string StylesChunk(std::int32_t id, char style, std::int32_t fill) {
  return I32(2) + I32(13) + I32(1) + I32(id) + std::string(1, style) + I32(fill);
}
std::string WaterChunk(std::int32_t reading) { return I32(3) + I32(8) + I32(1) + I32(reading); }

// The choices of the ground surface's borings are kept in the project file's trailing block, after the sections'
// chunks (their defaults here), as chunk 4: a count, then per boring its use and the length and bytes of its path.
TEST(ProjectFile, GroundChoicesAreKeptInTheTrailingBlock) {
  Fixture f;
  const fs::path file = f.home / "p.dvd";
  const std::string image = ProjectImage(20241023, f.data.path().string());
  dvtest::WriteBytes(file, image);
  ASSERT_TRUE(f.app.OpenProject(file.string()));
  EXPECT_TRUE(f.app.doc.jobsite.groundUse.empty());
  f.app.project.Apply("地表面に使うボーリングの変更", [](CManagerDoc& d) {
    d.jobsite.groundUse["/data/B5.xml"] = true;
    d.jobsite.groundUse["/data/B0.xml"] = false;
  });
  EXPECT_TRUE(f.app.project.IsModified());
  ASSERT_TRUE(f.app.SaveProject(file.string()));
  const std::string ground = I32(4) + I32(38) + I32(2) + std::string(1, '\0') + I32(12) + "/data/B0.xml" +
                             std::string(1, '\x01') + I32(12) + "/data/B5.xml";
  const std::string withChoices = image + "DVEX" + ViewsChunk(ff::kMissing, ff::kMissing, 0) + I32(2) + I32(4) +
                                  I32(0) + WaterChunk(0) + ground;
  EXPECT_TRUE(dvtest::ReadBytes(file) == withChoices);
  EXPECT_FALSE(fs::exists(f.home / "p.ground"));

  CManagerApp again(f.home.path());
  again.settings = f.app.settings;
  ASSERT_TRUE(again.OpenProject(file.string()));
  EXPECT_EQ(again.doc.jobsite.groundUse, (std::map<std::string, bool>{{"/data/B0.xml", false}, {"/data/B5.xml", true}}));
  EXPECT_TRUE(f.sink.shown.empty()) << f.sink.Last();

  // Without choices the block goes: the file is the records alone again.
  again.project.Apply("地表面に使うボーリングの変更", [](CManagerDoc& d) { d.jobsite.groundUse.clear(); });
  ASSERT_TRUE(again.SaveProject(file.string()));
  EXPECT_TRUE(dvtest::ReadBytes(file) == image);
  // A project opened after another forgets the other's choices.
  ASSERT_TRUE(f.app.OpenProject(file.string()));
  EXPECT_TRUE(f.app.doc.jobsite.groundUse.empty());

  // A chunk of choices that is cut short or holds a use other than 0 or 1 makes the file a damaged one.
  for (const std::string& bad : {I32(4) + I32(9) + I32(1) + std::string(1, '\x01') + I32(12) + "/da",
                                 I32(4) + I32(9) + I32(1) + std::string(1, '\x02') + I32(0)}) {
    dvtest::WriteBytes(file, image + "DVEX" + bad);
    EXPECT_FALSE(again.OpenProject(file.string()));
  }
}

// A section's view (range, exaggeration) and a border's line style and fill are kept after the last record: the
// version stays 20241023 and the records stay as installed copies read them (they stop after the transfer settings),
// and a project without such settings is written exactly as before.
TEST(ProjectFile, SectionViewsAndBorderStylesFollowTheRecords) {
  Fixture f;
  const fs::path file = f.home / "p.dvd";
  const std::string records = ImageWithBorder(f.data.path().string());
  const std::string image =
      records + "DVEX" + ViewsChunk(30.0, -40.0, 5.0) + StylesChunk(4, '\x01', 0x00C0FF) + WaterChunk(3);
  dvtest::WriteBytes(file, image);
  ASSERT_TRUE(f.app.OpenProject(file.string()));
  EXPECT_TRUE(f.sink.shown.empty()) << f.sink.Last();
  ASSERT_EQ(f.app.doc.crosses.crosses.size(), 1u);
  EXPECT_EQ(f.app.doc.crosses.crosses[0].view,
            (dvboring::SectionView{30.0, -40.0, 5.0, dvboring::WaterReading::Shallowest}));
  ASSERT_EQ(f.app.doc.crosses.borders.borders.size(), 1u);
  EXPECT_EQ(f.app.doc.crosses.borders.borders[0].style, dvboring::BorderStyle::Inferred);
  EXPECT_EQ(f.app.doc.crosses.borders.borders[0].fill, 0x00C0FFu);
  ASSERT_TRUE(f.app.SaveProject(file.string()));
  EXPECT_EQ(dvtest::ReadBytes(file), image);

  // Back to the defaults: the block goes and the file is the records alone again.
  f.app.project.Apply("表示の変更", [](CManagerDoc& d) {
    d.crosses.crosses[0].view = {};
    d.crosses.borders.borders[0].style = dvboring::BorderStyle::Confirmed;
    d.crosses.borders.borders[0].fill = dvboring::kNoFill;
  });
  ASSERT_TRUE(f.app.SaveProject(file.string()));
  EXPECT_EQ(dvtest::ReadBytes(file), records);

  // Only a view: every chunk is written, the others with their defaults (fill -1, the mean reading).
  f.app.project.Apply("表示の変更", [](CManagerDoc& d) {
    d.crosses.crosses[0].view = {ff::kMissing, -12.5, 0};
  });
  ASSERT_TRUE(f.app.SaveProject(file.string()));
  EXPECT_EQ(dvtest::ReadBytes(file),
            records + "DVEX" + ViewsChunk(ff::kMissing, -12.5, 0) + StylesChunk(4, '\0', -1) + WaterChunk(0));
}

// What may follow the records: read leniently where installed copies read the file too, refused where the block is
// damaged (before anything of the open project is replaced).
TEST(ProjectFile, TheBlockAfterTheRecordsReadOrRefused) {
  struct Case {
    const char* what;
    std::string after;
    bool opens;
    double top;  // the section's top when it opens
  };
  const std::string views = ViewsChunk(30.0, -40.0, 5.0);
  const std::vector<Case> cases = {
      {"nothing", "", true, ff::kMissing},
      {"bytes without the mark", "xy", true, ff::kMissing},
      {"another mark", "ABCD" + views, true, ff::kMissing},
      {"the mark alone", "DVEX", true, ff::kMissing},
      {"a chunk of a later version skipped", "DVEX" + I32(9) + I32(3) + "abc" + views, true, 30.0},
      {"a view for a section the file lacks", "DVEX" + I32(1) + I32(52) + I32(2) + D(1) + D(0) + D(0) + D(2) + D(1) + D(0), true, 1.0},
      {"a style of a border the file lacks", "DVEX" + StylesChunk(99, '\x01', 0), true, ff::kMissing},
      {"a chunk cut short", "DVEX" + views.substr(0, 20), false, 0},
      {"a length that disagrees with the count", "DVEX" + I32(1) + I32(27) + I32(1) + D(1) + D(0) + D(0), false, 0},
      {"a negative length", "DVEX" + I32(9) + I32(-1), false, 0},
      {"top below bottom", "DVEX" + ViewsChunk(-40.0, 30.0, 5.0), false, 0},
      {"an elevation beyond the plausible range", "DVEX" + ViewsChunk(20000.0, 0.0, 0), false, 0},
      {"an exaggeration that is no number", "DVEX" + ViewsChunk(1.0, 0.0, std::nan("")), false, 0},
      {"a negative exaggeration", "DVEX" + ViewsChunk(1.0, 0.0, -2.0), false, 0},
      {"an unknown style", "DVEX" + StylesChunk(4, '\x02', -1), false, 0},
      {"a fill beyond 24 bits", "DVEX" + StylesChunk(4, '\x00', 0x01000000), false, 0},
      {"a water reading of the list", "DVEX" + WaterChunk(4) + views, true, 30.0},
      {"an unknown water reading", "DVEX" + WaterChunk(5), false, 0},
      {"a water chunk of the wrong length", "DVEX" + I32(3) + I32(12) + I32(1) + I32(0) + I32(0), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    const fs::path file = f.home / "p.dvd";
    dvtest::WriteBytes(file, ImageWithBorder(f.data.path().string()) + c.after);
    f.app.doc.jobsite.siteName = "untouched";
    if (!c.opens) {
      EXPECT_FALSE(f.app.OpenProject(file.string()));
      EXPECT_EQ(f.sink.Last(), "ファイルの読込みに失敗しました。");
      EXPECT_EQ(f.app.doc.jobsite.siteName, "untouched");
      continue;
    }
    ASSERT_TRUE(f.app.OpenProject(file.string()));
    const double top = f.app.doc.crosses.crosses[0].view.top;
    if (ff::IsMissing(c.top)) {
      EXPECT_TRUE(ff::IsMissing(top)) << top;
    } else {
      EXPECT_EQ(top, c.top);
    }
    EXPECT_EQ(f.app.doc.crosses.borders.borders[0].style, dvboring::BorderStyle::Confirmed);
  }
}

TEST(ProjectFile, RefusedAndDamagedFiles) {
  Fixture f;
  const std::string caption = "Brelt_3D 基本データ作成ツール";
  EXPECT_FALSE(f.app.OpenProject((f.home / "missing.dvd").string()));
  EXPECT_EQ(f.sink.Last(), "ファイルの読込みに失敗しました。");
  EXPECT_EQ(f.sink.shown.back().caption, caption);

  f.app.doc.jobsite.siteName = "untouched";
  for (std::int32_t v : {20170120, 20241024}) {
    dvtest::WriteBytes(f.home / "v.dvd", ProjectImage(20241023, "").replace(0, 4, I32(v)));
    EXPECT_FALSE(f.app.OpenProject((f.home / "v.dvd").string()));
    EXPECT_EQ(f.sink.Last(), "このファイルは Brelt_3D 基本データ作成ツール のデータファイルではありません。");
    EXPECT_EQ(f.app.doc.jobsite.siteName, "untouched");
  }
  const std::string image = ProjectImage(20241023, "");
  dvtest::WriteBytes(f.home / "short.dvd", image.substr(0, image.size() - 3));
  EXPECT_FALSE(f.app.OpenProject((f.home / "short.dvd").string()));
  EXPECT_EQ(f.sink.Last(), "ファイルの読込みに失敗しました。");
  EXPECT_EQ(f.app.doc.jobsite.siteName, "untouched");  // a damaged file leaves the open project as it was
  EXPECT_EQ(f.app.doc.projectPath, "");
}

TEST(ProjectFile, AZoneOutsideOneToNineteenIsRefusedOnRead) {
  Fixture f;
  f.app.doc.jobsite.siteName = "untouched";
  const std::string image = ProjectImage(20241023, f.data.path().string());
  // The zone follows the boring folder (string), the map (int32, 3 doubles, int32), the site name "S" and the
  // ground source.
  const std::size_t at = 4 + Str(f.data.path().string()).size() + 4 + 3 * 8 + 4 + Str("S").size() + 4;
  ASSERT_EQ(image.substr(at, 4), I32(9));
  for (const std::int32_t zone : {0, 20, -1, 2147483647}) {
    SCOPED_TRACE(zone);
    std::string bad = image;
    bad.replace(at, 4, I32(zone));
    dvtest::WriteBytes(f.home / "z.dvd", bad);
    EXPECT_FALSE(f.app.OpenProject((f.home / "z.dvd").string()));
    EXPECT_EQ(f.sink.Last(), "ファイルの読込みに失敗しました。\n平面直角座標系の系番号 " + std::to_string(zone) +
                                 " は 1～19 の範囲外です。");
    EXPECT_EQ(f.app.doc.jobsite.siteName, "untouched");
    EXPECT_EQ(f.app.doc.projectPath, "");
  }
}

TEST(Commands, AnErrorOfTheCoreIsReportedAndTheProjectPutBack) {
  Fixture f;
  f.app.doc.jobsite.siteName = "before";
  f.app.modified = false;
  const bool completed = f.app.RunGuarded([&] {
    f.app.doc.jobsite.siteName = "half";
    f.app.doc.jobsite.zone = 0;
    f.app.modified = true;
    (void)f.app.doc.area.Extent(f.app.doc.jobsite.zone);  // a precondition of the conversion is broken
    f.app.doc.area.corner1.latitude = 350000.0;
    f.app.doc.area.corner1.longitude = 1390000.0;
    f.app.doc.area.corner2 = f.app.doc.area.corner1;
    (void)f.app.doc.area.Extent(f.app.doc.jobsite.zone);
  });
  EXPECT_FALSE(completed);
  EXPECT_EQ(f.sink.Last(), "処理中にエラーが発生しました。\nプロジェクトは処理前の状態に戻しました。");
  EXPECT_EQ(f.app.doc.jobsite.siteName, "before");
  EXPECT_EQ(f.app.doc.jobsite.zone, 1);
  EXPECT_FALSE(f.app.doc.area.IsSet());
  EXPECT_FALSE(f.app.modified);

  f.sink.shown.clear();
  EXPECT_TRUE(f.app.RunGuarded([&] { f.app.doc.jobsite.siteName = "after"; }));
  EXPECT_EQ(f.app.doc.jobsite.siteName, "after");
  EXPECT_TRUE(f.sink.shown.empty());
}

// A command that fails after it changed the boring lists (here a new folder loaded and the zone changed) leaves
// the lists, the records and the history as they were before it.
TEST(Commands, AFailedCommandPutsTheBoringListsBackToo) {
  Fixture f;
  f.app.LoadMainList(f.data.path().string(), false);
  f.app.OnZoneChange(9);
  ASSERT_EQ(f.app.mainList.FindGroup("G"), 1);
  CPrmJobsite site;
  site.siteName = "前";
  site.zone = 9;
  f.app.project.SetSite(site);
  const std::size_t groups = f.app.mainList.GroupCount();
  const double east = f.app.mainList.GetBoring(1, 0)->east;
  const dvtest::TempDir empty;
  CBoringFile none;
  none.WriteToFolder(empty.path().string());

  const bool completed = f.app.RunGuarded([&] {
    site.siteName = "途中";
    site.zone = 2;
    f.app.project.SetSite(site);  // the main list is recomputed for zone 2
    f.app.LoadMainList(empty.path().string(), false);
    f.app.addedList.GetOrCreateAddedGroup().Add(CBoring{});
    f.app.MergeAddedGroup();
    throw std::runtime_error("a broken precondition");
  });
  EXPECT_FALSE(completed);
  EXPECT_EQ(f.app.mainList.folder, f.data.path().string());
  EXPECT_EQ(f.app.mainList.GroupCount(), groups);
  ASSERT_EQ(f.app.mainList.FindGroup("G"), 1);
  EXPECT_EQ(f.app.mainList.GetBoring(1, 0)->east, east);
  EXPECT_EQ(f.app.mainList.zone, 9);
  EXPECT_TRUE(f.app.addedList.GetOrCreateAddedGroup().empty());
  EXPECT_EQ(f.app.doc.jobsite.siteName, "前");
  EXPECT_EQ(f.app.project.StepCount(), 1u);
  EXPECT_EQ(f.app.project.UndoText(), "現場情報の変更");
}

// Undoing a change of the project's boring folder brings the folder's list back; the zone's undo recomputes it.
TEST(Commands, UndoingTheBoringFolderReloadsTheList) {
  Fixture f;
  const dvtest::TempDir other;
  CBoringFile list;
  list.AddGroup("H");
  list.zone = 9;
  list.WriteToFolder(other.path().string());
  f.app.doc.jobsite.zone = 9;
  f.app.doc.boringFolder = f.data.path().string();
  f.app.LoadMainList(f.data.path().string(), false);

  // The lists' subscribers hear once per operation (a read merges the added and project groups and recomputes
  // positions: one notice), and only when the list they then read is complete.
  std::vector<bool> listNotices;  // whether group "H" was there when told
  f.app.project.Subscribe([&](const ProjectChange& change) {
    if (change.Has(kPartLists)) listNotices.push_back(f.app.mainList.FindGroup("H") >= 0);
  });
  f.app.LoadMainList(other.path().string(), false);  // as the folder command does before its question
  EXPECT_EQ(listNotices, std::vector<bool>{true});
  f.app.project.SetBoringFolder(other.path().string(), f.app.doc.crosses);
  EXPECT_EQ(f.app.mainList.FindGroup("H"), 1);
  EXPECT_TRUE(f.app.modified);
  listNotices.clear();
  f.app.project.Undo();
  EXPECT_EQ(f.app.doc.boringFolder, f.data.path().string());
  EXPECT_EQ(f.app.mainList.FindGroup("G"), 1);
  EXPECT_EQ(f.app.mainList.FindGroup("H"), -1);
  EXPECT_EQ(listNotices, std::vector<bool>{false});
  EXPECT_FALSE(f.app.modified);
  f.app.project.Redo();
  EXPECT_EQ(f.app.mainList.FindGroup("H"), 1);
}

// Saving marks the clean state; opening clears the history; a failed open leaves the project and its modified
// state alone.
TEST(ProjectFile, SaveMarksCleanOpenClearsTheHistoryAndAFailedOpenKeepsTheChanges) {
  Fixture f;
  CPrmJobsite site;
  site.siteName = "保存前";
  site.zone = 9;
  f.app.project.SetSite(site);
  const fs::path file = f.home / "s.dvd";
  ASSERT_TRUE(f.app.SaveProject(file.string()));
  EXPECT_FALSE(f.app.modified);
  f.app.project.Undo();
  EXPECT_TRUE(f.app.modified);
  f.app.project.Redo();
  EXPECT_FALSE(f.app.modified);
  site.siteName = "変更後";
  f.app.project.SetSite(site);

  EXPECT_FALSE(f.app.OpenProject((f.home / "missing.dvd").string()));
  EXPECT_EQ(f.app.doc.jobsite.siteName, "変更後");
  EXPECT_TRUE(f.app.modified);
  EXPECT_EQ(f.app.project.StepCount(), 2u);

  ASSERT_TRUE(f.app.OpenProject(file.string()));
  EXPECT_EQ(f.app.doc.jobsite.siteName, "保存前");
  EXPECT_FALSE(f.app.modified);
  EXPECT_FALSE(f.app.project.CanUndo());
}

TEST(ProjectFile, MissingBoringFolderMessages) {
  Fixture f;
  const fs::path file = f.home / "p.dvd";
  dvtest::WriteBytes(file, ProjectImage(20241023, "/no/such/folder"));
  ASSERT_TRUE(f.app.OpenProject(file.string()));
  EXPECT_EQ(f.sink.shown.at(0).text, "ボーリングデータの読み込みに失敗しました。\nフォルダ名=/no/such/folder\n");
  EXPECT_EQ(f.app.mainList.ProjectGroup()->size(), 1u);

  f.app.settings.defaultBoringFolder = f.data.path().string();
  ASSERT_TRUE(f.app.OpenProject(file.string()));
  EXPECT_EQ(f.sink.Last(), "ボーリングデータの読み込みに失敗しました。\nフォルダ名=/no/such/folder\n\n"
                           "初期値のボーリングデータでファイルを読み込みます。");
  EXPECT_EQ(f.app.mainList.FindGroup("G"), 1);
}

TEST(ProjectFile, SavePathsAndFailures) {
  Fixture f;
  struct AskingHost : IAppHost {
    std::optional<std::string> answer;
    int asked = 0;
    std::vector<std::string> folders;
    std::optional<std::string> AskSavePath(const std::string& folder, const std::string&) override {
      ++asked;
      folders.push_back(folder);
      return answer;
    }
  } host;
  f.app.host = &host;
  f.app.mainList.folder = f.data.path().string();

  ASSERT_TRUE(f.app.SaveProject((f.home / "UPPER.DVD").string()));  // upper-case extension: no dialog
  EXPECT_EQ(host.asked, 0);
  EXPECT_EQ(f.app.doc.boringFolder, f.data.path().string());  // an empty folder stores the list's folder
  EXPECT_EQ(f.app.doc.projectPath, "");  // only a dialog renames the project

  EXPECT_FALSE(f.app.SaveProject((f.home / "a.txt").string()));  // other extension: the dialog, cancelled
  EXPECT_EQ(host.asked, 1);
  host.answer = (f.home / "chosen.dvd").string();
  ASSERT_TRUE(f.app.SaveProject(""));
  EXPECT_EQ(f.app.doc.projectFileName, "chosen.dvd");
  // An untitled project offers no folder (never the program folder); a saved one offers its own.
  host.answer.reset();
  EXPECT_FALSE(f.app.SaveProject((f.home / "b.txt").string()));
  EXPECT_EQ(host.folders, (std::vector<std::string>{"", "", f.home.path().string()}));

  // A failed save leaves the previous file as it was.
  const std::string before = dvtest::ReadBytes(f.home / "chosen.dvd");
  EXPECT_FALSE(f.app.SaveProject((f.home / "no-folder/x.dvd").string()));
  EXPECT_EQ(f.sink.Last(), "ファイルの書込みに失敗しました。");
  EXPECT_EQ(dvtest::ReadBytes(f.home / "chosen.dvd"), before);
}
