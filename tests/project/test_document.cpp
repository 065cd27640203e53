// The project document: every kind of edit is a step that undoes, redoes, tells its subscribers what changed and
// moves the modified state against the state last saved.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "boring/BoringGroup.h"
#include "project/ProjectDocument.h"

namespace {

struct EditCase {
  const char* what;
  std::string text;           ///< the step's name
  std::uint32_t parts;        ///< what the subscribers are told
  std::function<void(CProjectDocument&)> edit;
  std::function<bool(const CManagerDoc&)> applied;  ///< the edit shows in the records
};

std::vector<EditCase> Cases() {
  CPrmJobsite site;
  site.siteName = "北側造成地";
  site.zone = 1;
  CPrmJobsite zone;
  zone.zone = 9;
  CPrmArea area;
  area.corner1.SetLatitudeDegrees(35.70);
  area.corner1.SetLongitudeDegrees(139.70);
  area.corner2.SetLatitudeDegrees(35.69);
  area.corner2.SetLongitudeDegrees(139.71);
  dvboring::CCrossAry sections;
  sections.AddCross().name = "A-A'";
  dvboring::CCrossAry borders;
  borders.borders.Add().name = "砂層下面";
  CBoringFile borings;
  borings.EnsureProjectGroup();
  CBoring b;
  b.name = "B-1";
  borings.ProjectGroup()->Add(b);
  CPrmDem dem;
  dem.meshKind = 1;
  CPrmExport transfer;
  transfer.zScale = 2.0;
  return {
      {"site", "現場情報の変更", kPartSite, [=](CProjectDocument& d) { d.SetSite(site); },
       [](const CManagerDoc& d) { return d.jobsite.siteName == "北側造成地"; }},
      {"zone", "現場情報の変更", kPartZone, [=](CProjectDocument& d) { d.SetSite(zone); },
       [](const CManagerDoc& d) { return d.jobsite.zone == 9; }},
      {"area", "範囲の変更", kPartArea, [=](CProjectDocument& d) { d.SetArea(area); },
       [](const CManagerDoc& d) { return d.area.IsSet(); }},
      {"sections", "断面の追加", kPartSections, [=](CProjectDocument& d) { d.SetSections(sections, "断面の追加"); },
       [](const CManagerDoc& d) { return d.crosses.crosses.size() == 1 && d.crosses.crosses[0].name == "A-A'"; }},
      {"borders", "境界線の変更", kPartBorders, [=](CProjectDocument& d) { d.SetSections(borders, "境界線の変更"); },
       [](const CManagerDoc& d) { return d.crosses.borders.borders.size() == 1; }},
      {"borings", "ボーリングの変更", kPartBorings, [=](CProjectDocument& d) { d.SetProjectBorings(borings); },
       [](const CManagerDoc& d) {
         CBoringFile list = d.borings;
         return list.ProjectGroup() && list.ProjectGroup()->size() == 1;
       }},
      {"folder", "ボーリングデータフォルダの変更", kPartFolder | kPartSections,
       [=](CProjectDocument& d) { d.SetBoringFolder("/data/site-b", sections); },
       [](const CManagerDoc& d) { return d.boringFolder == "/data/site-b" && d.crosses.crosses.size() == 1; }},
      {"elevation source", "標高取得方法の変更", kPartDem, [=](CProjectDocument& d) { d.SetDem(dem); },
       [](const CManagerDoc& d) { return d.dem.meshKind == 1; }},
      {"transfer settings", "転送設定の変更", kPartExport, [=](CProjectDocument& d) { d.SetExportSettings(transfer); },
       [](const CManagerDoc& d) { return d.exportSettings.zScale == 2.0; }},
      {"in place (a dialog's session)", "範囲の変更", kPartArea,
       [](CProjectDocument& d) {
         const CManagerDoc before = d.records();
         d.records().area.corner1.SetLatitudeDegrees(36.0);
         d.Record("範囲の変更", before);
       },
       [](const CManagerDoc& d) { return d.area.corner1.LatitudeDegrees() == 36.0; }},
  };
}

}  // namespace

TEST(ProjectDocument, EveryKindOfEditUndoesRedoesTellsAndFollowsTheSavedState) {
  for (const EditCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    CProjectDocument project;
    project.records().NewProject(ProjectDefaults{});
    project.records().projectPath = "/p/site.dvd";
    const CManagerDoc start = project.records();
    std::vector<std::uint32_t> told;
    project.Subscribe([&](const ProjectChange& change) { told.push_back(change.parts); });

    c.edit(project);
    EXPECT_TRUE(c.applied(project.records()));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told.back(), c.parts);
    EXPECT_TRUE(project.IsModified());
    EXPECT_EQ(project.UndoText(), c.text);

    project.Undo();
    EXPECT_FALSE(c.applied(project.records()));
    EXPECT_EQ(DifferingParts(project.records(), start), kPartNone);
    EXPECT_EQ(told.back(), c.parts | kPartHistory);
    EXPECT_FALSE(project.IsModified());  // back where the project began
    EXPECT_EQ(project.RedoText(), c.text);
    EXPECT_EQ(project.records().projectPath, "/p/site.dvd");  // the path is no step's

    project.Redo();
    EXPECT_TRUE(c.applied(project.records()));
    EXPECT_EQ(told.back(), c.parts | kPartHistory);

    // Saved here: clean; an undo leaves the saved state, the redo comes back to it.
    project.MarkClean();
    EXPECT_FALSE(project.IsModified());
    project.Undo();
    EXPECT_TRUE(project.IsModified());
    project.Redo();
    EXPECT_FALSE(project.IsModified());

    // The same edit again changes nothing: no step, nobody told.
    const std::size_t toldBefore = told.size();
    c.edit(project);
    EXPECT_EQ(project.StepCount(), 1u);
    EXPECT_EQ(told.size(), toldBefore);
  }
}

TEST(ProjectDocument, ANewStepDropsTheRedoStepsAndASavedStateAmongThem) {
  CProjectDocument project;
  CPrmJobsite site;
  site.siteName = "一";
  project.SetSite(site);
  site.siteName = "二";
  project.SetSite(site);
  project.MarkClean();  // saved with "二"
  project.Undo();
  site.siteName = "三";
  project.SetSite(site);  // "二" can no longer be reached
  EXPECT_EQ(project.StepCount(), 2u);
  EXPECT_TRUE(project.IsModified());
  project.Undo();
  EXPECT_EQ(project.records().jobsite.siteName, "一");
  EXPECT_TRUE(project.IsModified());
  project.GoTo(0);
  EXPECT_EQ(project.records().jobsite.siteName, "");
  project.GoTo(2);
  EXPECT_EQ(project.records().jobsite.siteName, "三");

  // A change no step can take back keeps the project modified until it is saved; a project opened or created
  // anew has no history and is clean.
  project.MarkClean();
  project.MarkChangedOutsideHistory();
  EXPECT_TRUE(project.IsModified());
  project.ResetHistory();
  EXPECT_FALSE(project.IsModified());
  EXPECT_FALSE(project.CanUndo());
  EXPECT_FALSE(project.CanRedo());
}

TEST(ProjectDocument, AGuardSnapshotPutsRecordsAndHistoryBack) {
  CProjectDocument project;
  CPrmJobsite site;
  site.siteName = "前";
  project.SetSite(site);
  project.MarkClean();
  const CProjectDocument::Snapshot saved = project.Save();
  site.siteName = "途中";
  project.SetSite(site);
  std::uint32_t told = 0;
  project.Subscribe([&](const ProjectChange& change) { told = change.parts; });
  project.Restore(saved);
  EXPECT_EQ(project.records().jobsite.siteName, "前");
  EXPECT_EQ(project.StepCount(), 1u);
  EXPECT_FALSE(project.IsModified());
  EXPECT_TRUE(told & kPartWhole);
}

// A dialog's session tells its live changes as it makes them; when キャンセル puts everything back no step is kept,
// and the parts it touched are told once more so that the views show the state put back. Choosing the current
// section is told but is never a step.
TEST(ProjectDocument, ASessionTellsItsLiveEditsAndACancelledOneTellsThemAgain) {
  CProjectDocument project;
  std::vector<std::uint32_t> told;
  project.Subscribe([&](const ProjectChange& change) { told.push_back(change.parts); });
  const CManagerDoc before = project.records();
  project.records().area.corner1.SetLatitudeDegrees(36.0);
  project.Touch(kPartArea);
  EXPECT_TRUE(project.IsModified());
  EXPECT_EQ(told, (std::vector<std::uint32_t>{kPartHistory, kPartArea}));

  told.clear();
  project.records().area = before.area;  // キャンセル
  project.Record("範囲の変更", before);
  EXPECT_EQ(project.StepCount(), 0u);
  EXPECT_FALSE(project.IsModified());
  EXPECT_EQ(told, (std::vector<std::uint32_t>{kPartArea | kPartHistory}));

  // A session that ends with a change is one step; its parts are not carried into the next session.
  project.records().area.corner1.SetLatitudeDegrees(36.0);
  project.Touch(kPartArea);
  project.Record("範囲の変更", before);
  EXPECT_EQ(project.StepCount(), 1u);
  told.clear();
  const CManagerDoc second = project.records();
  project.MarkEditInProgress();
  project.Record("範囲の変更", second);
  EXPECT_EQ(told, (std::vector<std::uint32_t>{kPartHistory, kPartHistory}));

  dvboring::CCrossAry sections;
  sections.AddCross().name = "A";
  sections.AddCross().name = "B";
  project.SetSections(sections, "断面の追加");
  const std::size_t steps = project.StepCount();
  told.clear();
  project.SelectSection(0);
  project.SelectSection(0);  // already current: nothing to tell
  project.SelectSection(5);  // out of range: ignored
  EXPECT_EQ(project.records().crosses.current, 0);
  EXPECT_EQ(told, std::vector<std::uint32_t>{kPartCurrent});
  EXPECT_EQ(project.StepCount(), steps);
}

TEST(ProjectDocument, LiveEditsOfADialogSessionAreToldAndRecordedAsOneStep) {
  CProjectDocument project;
  std::vector<std::uint32_t> told;
  project.Subscribe([&](const ProjectChange& change) { told.push_back(change.parts); });
  const CManagerDoc before = project.records();
  project.Edit(kPartArea, [](CManagerDoc& d) { d.area.corner1.SetLatitudeDegrees(35.5); });
  project.Edit(kPartArea, [](CManagerDoc& d) { d.area.corner1.SetLatitudeDegrees(35.6); });
  // Each edit tells its parts; the first also that the project is being edited. No step yet, but modified.
  EXPECT_EQ(told, (std::vector<std::uint32_t>{kPartHistory, kPartArea, kPartArea}));
  EXPECT_NEAR(project.records().area.corner1.LatitudeDegrees(), 35.6, 1e-9);
  EXPECT_EQ(project.StepCount(), 0u);
  EXPECT_TRUE(project.IsModified());

  project.Record("範囲の変更", before);
  EXPECT_EQ(project.StepCount(), 1u);
  EXPECT_EQ(project.UndoText(), "範囲の変更");
  project.Undo();
  EXPECT_EQ(DifferingParts(project.records(), before), kPartNone);
  EXPECT_FALSE(project.IsModified());
}
