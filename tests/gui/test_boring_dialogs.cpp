// The boring commands of the main window: the folder dialog, the import with its progress window, the boring-add
// dialog on both lists and the boring-information dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <fstream>

#include "BoringAddDlg.h"
#include "BoringInfoDlg.h"
#include "BoringXmlText.h"
#include "DialogAnswer.h"
#include "MainWindow.h"
#include "RecordingSink.h"
#include "TempDir.h"
#include "app/ManagerApp.h"
#include "boring/BoringGroup.h"
#include "boring/BoringImport.h"
#include "section/Crossings.h"
#include "ui/FolderDlg.h"
#include "ui/ProgressDlg.h"

namespace fs = std::filesystem;

namespace {

// Writes one boring file for a test. Missing parent folders are created, so a path such as
// g1/a.xml also makes the group folder. The elevation is text, not a number, so that a test can
// pass "" for a boring without one. The stream is a temporary and closes at the end of the
// statement, so the file is complete before the code under test reads it.
void WriteXml(const fs::path& file, const std::string& name, double lon, double lat, const std::string& elevation) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << dvtest::BoringXmlText(name, lon, lat, elevation);
}

}  // namespace

// The check function given to the dialog decides whether accept() may close it. Three cases run
// through it: a folder without the list file, an empty folder name, and a folder with the file.
TEST(FolderDialog, ListFileCheckKeepsTheDialogOpen) {
  dvtest::TempDir dir;
  dvtest::RecordingSink sink;
  CFolderDlg dialog("ボーリングデータフォルダの変更", QString::fromStdString(dir.path().string()),
                    &CMainFrame::ListFileCheck);
  dialog.accept();  // no boring.mbo there
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(sink.Last(), "ボーリングデータファイルが存在しません。\nファイル名=" + (dir.path() / "boring.mbo").string() +
                             "\n\nボーリングデータフォルダを指定してください。");
  dialog.setFolder("");  // an empty folder is taken
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // One byte is enough: the check asks for the file, not for a list that can be parsed.
  std::ofstream(dir.path() / "boring.mbo") << "x";
  CFolderDlg again("c", QString::fromStdString(dir.path().string()), &CMainFrame::ListFileCheck);
  again.accept();
  EXPECT_EQ(again.result(), QDialog::Accepted);
}

/// Records, with each message, whether a progress window was on screen when it was shown.
struct ProgressAwareSink : dvtest::RecordingSink {
  // Runs parallel to the messages the base class records, so progressShown[1] belongs to shown[1].
  std::vector<bool> progressShown;
  ff::win::MessageAnswer Show(const std::string& text, const std::string& caption, ff::win::MessageKind icon,
                              ff::win::MessageButtons buttons) override {
    // The windows are looked at before the call goes on to the base class, so the value is the
    // state at the moment the message arrives. qobject_cast gives null for other top-level
    // widgets, which then do not count.
    bool visible = false;
    for (QWidget* w : QApplication::topLevelWidgets()) visible = visible || (qobject_cast<CProgressDlg*>(w) && w->isVisible());
    progressShown.push_back(visible);
    return RecordingSink::Show(text, caption, icon, buttons);
  }
};

// Runs the whole import through the main window: folder dialog, question, import, question about
// the error file. Of the three files b.xml is dropped for its elevation of 2500.0, which is what
// brings up the second question and leaves g1 with one boring.
TEST(ImportCommand, FromTheWindowWithItsQuestions) {
  dvtest::TempDir home, data;
  ProgressAwareSink sink;
  WriteXml(data.path() / "g1" / "a.xml", "A", 140.9, 38.24, "3.0");
  WriteXml(data.path() / "g1" / "b.xml", "B", 140.91, 38.25, "2500.0");  // implausible: dropped and reported
  WriteXml(data.path() / "g2" / "c.xml", "C", 140.92, 38.23, "2.0");
  CManagerApp app(home.path());
  CMainFrame frame(app);
  app.host = &frame;

  // The folder dialog opens on the default folder; the import then asks, imports and offers the error file.
  sink.answers = {ff::win::MessageAnswer::Ok, ff::win::MessageAnswer::No};
  // The answer has to be set up before ImportBorings, because that call does not return until the
  // folder dialog has been answered.
  dvtest::AnswerNextDialog<CFolderDlg>([&](CFolderDlg& d) {
    d.setFolder(QString::fromStdString(data.path().string()));
    d.accept();
  });
  frame.ImportBorings();
  // Two messages use up the two prepared answers in order: Ok starts the import, No declines to
  // show the error file.
  ASSERT_EQ(sink.shown.size(), 2u);
  EXPECT_EQ(sink.shown[0].text, "ボーリングデータの取り込みを行います。よろしいですか？");
  EXPECT_EQ(sink.shown[1].text,
            "ボーリングデータの取り込み中に読み込めないデータがありました。\nエラーファイルを表示しますか？");
  EXPECT_FALSE(sink.progressShown[1]) << "the progress window closes before the question";
  EXPECT_EQ(app.settings.defaultBoringFolder, data.path().string());
  EXPECT_TRUE(CBoringFile::ListFileExists(data.path().string()));
  ASSERT_GE(app.mainList.GroupCount(), 3u);  // [ボーリング], g1, g2
  EXPECT_EQ(app.mainList.GetGroup(1)->name, "g1");
  EXPECT_EQ(app.mainList.GetGroup(1)->size(), 1u);
  EXPECT_EQ(app.mainList.GetGroup(2)->size(), 1u);

  // With a project file open the import refuses at once.
  app.doc.projectFileName = "site.dvd";
  // No dialog answer is set up for this second run, so the refusal has to come before the folder
  // dialog opens.
  frame.ImportBorings();
  EXPECT_EQ(sink.Last(), "開いているファイルを閉じてから、実行してください。\n"
                         "ファイルを閉じるには「ファイル」メニューの「新規作成」を選択します。");
}

// Follows the project's list through two openings of the dialog: files added and kept with OK,
// then rows deleted and brought back with キャンセル. The project's list, the main list and the section
// have to stay in step throughout.
TEST(BoringAddDialog, ProjectListAddDeleteAndCancel) {
  dvtest::TempDir home, xml;
  dvtest::RecordingSink sink;
  WriteXml(xml.path() / "p1.xml", "P1", 140.9, 38.24, "3.25");
  WriteXml(xml.path() / "p2.xml", "P2", 140.91, 38.25, "");
  WriteXml(xml.path() / "p3.xml", "P3", 140.92, 38.26, "1.5");
  // The fourth file is not well-formed XML. It makes the count of 1 in the message below and adds
  // no row, so the grid ends with three rows from four files.
  std::ofstream(xml.path() / "broken.xml") << "<not a boring";
  CManagerApp app(home.path());
  app.doc.jobsite.zone = 10;
  CMainFrame frame(app);
  app.host = &frame;

  // The command returns with the dialog still open, so the test finds it as a child of the window
  // and drives it directly. Until it closes the window counts as busy.
  frame.EditProjectBorings();
  EXPECT_TRUE(frame.busy());
  auto* dialog = frame.findChild<CBoringAddDlg*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle().toStdString(), "ボーリング");
  int changes = 0;
  QObject::connect(dialog, &CBoringAddDlg::listChanged, [&] { ++changes; });

  dialog->AddFromFolder(xml.path());
  // One signal for the whole folder, not one for each of the three borings.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(sink.Last(), "1件のボーリングデータ(XML)を取得できませんでした。");
  QTableWidget* grid = dialog->grid();
  ASSERT_EQ(grid->rowCount(), 3);
  EXPECT_EQ(grid->item(0, 0)->text().toStdString(), "P1");
  EXPECT_EQ(grid->item(0, 1)->text().toStdString(), "38.2400000");
  EXPECT_EQ(grid->item(0, 2)->text().toStdString(), "140.9000000");
  EXPECT_EQ(grid->item(0, 3)->text().toStdString(), "3.250");
  EXPECT_EQ(grid->item(1, 3)->text().toStdString(), "");  // missing elevation
  EXPECT_EQ(grid->item(0, 4)->text().toStdString(), "p1.xml");
  EXPECT_EQ(app.doc.borings.ProjectGroup()->size(), 3u);
  EXPECT_EQ(app.mainList.ProjectGroup()->size(), 3u);  // merged at once, for the map
  EXPECT_TRUE(app.modified);
  EXPECT_NE(app.doc.borings.ProjectGroup()->operator[](0).east, 0.0);  // plane coordinates of zone 10

  dialog->accept();
  // No event loop runs in the test, so a deferred delete would stay pending. Without this line the
  // findChild after the second opening could return the closed dialog instead of the new one.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the closed dialog goes
  EXPECT_FALSE(frame.busy());
  EXPECT_EQ(app.settings.lastAddFolder, xml.path().string());

  // A section through P1 and P3 loses P3 when P2 and P3 are deleted; キャンセル brings both back.
  dvboring::CCross& section = app.doc.crosses.AddCross();
  // The arguments are the group and the boring's index in it: group 0 is the project group, 0 is
  // P1 and 2 is P3.
  section.AddBoring(0, 0, app.mainList);
  section.AddBoring(0, 2, app.mainList);
  frame.EditProjectBorings();
  dialog = frame.findChild<CBoringAddDlg*>();
  ASSERT_NE(dialog, nullptr);
  dialog->DeleteSelected();  // nothing selected
  EXPECT_EQ(sink.Last(), "選択された行が１つもありません。\n選択後、再度実行してください。");
  dialog->SelectRows({1, 2});
  EXPECT_EQ(dialog->SelectedRows(), (std::set<int>{1, 2}));
  dialog->DeleteSelected();
  ASSERT_EQ(dialog->grid()->rowCount(), 1);
  EXPECT_EQ(dialog->grid()->item(0, 0)->text().toStdString(), "P1");
  // The section went through P1 and P3. Rows 1 and 2 are P2 and P3, so deleting them takes one
  // boring from the section and leaves P1.
  EXPECT_EQ(app.doc.crosses.crosses[0].BoringCount(), 1);
  EXPECT_TRUE(dialog->crossesChanged());
  EXPECT_EQ(app.mainList.ProjectGroup()->size(), 1u);

  // Deleting had already changed the document, the merged main list and the section while the
  // dialog was open. Cancelling therefore has to undo all three, not just drop the grid's
  // contents.
  dialog->reject();
  EXPECT_FALSE(frame.busy());
  EXPECT_EQ(app.doc.borings.ProjectGroup()->size(), 3u);
  EXPECT_EQ(app.mainList.ProjectGroup()->size(), 3u);
  EXPECT_EQ(app.doc.crosses.crosses[0].BoringCount(), 2);
}

// The added list lives in its own folder and is written when the dialog is accepted with changes.
// Each dialog in a block is destroyed before the next one opens, so the next starts from the
// stored list.
TEST(BoringAddDialog, AddedListIsWrittenOnOkAndAllCanBeDeleted) {
  dvtest::TempDir home, xml;
  dvtest::RecordingSink sink;
  WriteXml(xml.path() / "x.xml", "X", 139.7, 35.68, "40.0");
  CManagerApp app(home.path());
  app.addedList.folder = app.AddedListFolder().string();
  fs::create_directories(app.AddedListFolder());
  app.mainList.EnsureProjectGroup();

  {
    CBoringAddDlg unchanged(app, CBoringAddDlg::Target::Added);
    EXPECT_EQ(unchanged.windowTitle().toStdString(), "追加ボーリングデータの設定");
    // Starts as true so that the check below also fails if the closed signal never arrives.
    bool changed = true;
    QObject::connect(&unchanged, &CBoringAddDlg::closed, [&](bool c) { changed = c; });
    unchanged.accept();  // nothing changed: closes as キャンセル
    EXPECT_FALSE(changed);
    EXPECT_FALSE(CBoringFile::ListFileExists(app.addedList.folder));
  }
  {
    CBoringAddDlg dialog(app, CBoringAddDlg::Target::Added);
    dialog.AddFromFolder(xml.path());
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.lastFolder(), xml.path());
  }
  // A separate list object reads the folder again, which shows that the boring reached the disk
  // and not just the list in memory.
  CBoringFileKj reread;
  reread.ReadFromFolder(app.addedList.folder, false, true);
  ASSERT_GE(reread.FindGroup("追加"), 0);
  EXPECT_EQ(reread.GetGroup(reread.FindGroup("追加"))->size(), 1u);

  CBoringAddDlg dialog(app, CBoringAddDlg::Target::Added);
  // One answer is prepared for two calls. The first DeleteAll takes Cancel and leaves the row; the
  // second finds no prepared answer and gets the sink's OK.
  sink.answers = {ff::win::MessageAnswer::Cancel};
  dialog.DeleteAll();
  EXPECT_EQ(sink.Last(), "全てのボーリングデータの削除を行います。よろしいですか？");
  EXPECT_EQ(dialog.grid()->rowCount(), 1);
  dialog.DeleteAll();  // answered OK
  EXPECT_EQ(dialog.grid()->rowCount(), 0);

  // KuniJiban needs the project's area first.
  dialog.AddFromKunijiban();
  EXPECT_EQ(sink.Last(), "範囲が設定されていません。\n「範囲選択」ダイアログで設定後、再度実行してください。");
}

// Covers the dialog before a boring is shown, after a successful read and after a failed one. A
// failed read returns false and changes nothing, so the fields are blank in the first case and
// still hold No.7 in the last.
TEST(BoringInfoDialog, ShowsTheClickedBoringInFull) {
  dvtest::TempDir dir;
  const fs::path file = dir.path() / "b.xml";
  // The degrees are built from the parts the dialog should show: 38 + 14/60 + 5.25/3600 is about
  // 38.234792 and has to come back as 38°14′05.25″, with the seconds padded to two digits and
  // rounded to two decimals.
  WriteXml(file, "No.7", 140.0 + 54.0 / 60 + 3.5 / 3600, 38.0 + 14.0 / 60 + 5.25 / 3600, "4.125");
  CBoringInfoDlg dialog("");
  EXPECT_FALSE(dialog.openButton()->isEnabled());
  EXPECT_FALSE(dialog.ShowBoring((dir.path() / "missing.xml").string()));
  EXPECT_EQ(dialog.Value(0).toStdString(), "");
  ASSERT_TRUE(dialog.ShowBoring(file.string()));
  EXPECT_EQ(dialog.Value(0).toStdString(), "No.7");
  EXPECT_EQ(dialog.Value(1).toStdString(), "38°14′05.25″");
  EXPECT_EQ(dialog.Value(2).toStdString(), "140°54′03.50″");
  EXPECT_EQ(dialog.Value(3).toStdString(), "4.125");
  EXPECT_EQ(dialog.Value(4).toStdString(), "10.000");
  EXPECT_EQ(dialog.Value(5).toStdString(), "");  // no water level in the file
  EXPECT_TRUE(dialog.openButton()->isEnabled());
  // A file that cannot be read leaves the shown boring.
  EXPECT_FALSE(dialog.ShowBoring((dir.path() / "missing.xml").string()));
  EXPECT_EQ(dialog.Value(0).toStdString(), "No.7");
}

#include "ui/DialogPlacement.h"

// Two separate dialogs of the same class are used, so the place has to outlive the first object.
// Install comes before either is shown.
TEST(DialogPlacement, ADialogOpensWhereItWasLeft) {
  CDialogPlacement::Install();
  // The place is read back from the first dialog and not compared with the constants, since a
  // window system may adjust the geometry it is asked for.
  QRect where;
  {
    CBoringInfoDlg first("");
    first.show();
    first.setGeometry(130, 140, 420, 300);
    where = first.geometry();
    first.close();
  }
  CBoringInfoDlg second("");
  second.show();
  EXPECT_EQ(second.geometry(), where);
  second.close();
}

#include "mapview/MapView.h"

TEST(BoringInfoDialog, OpensOnceAndTakesTheBoringClickedOnTheMap) {
  dvtest::TempDir home, xml;
  dvtest::RecordingSink sink;
  WriteXml(xml.path() / "g" / "k.xml", "K-1", 140.9, 38.24, "7.5");
  CManagerApp app(home.path());
  CMainFrame frame(app);
  // Made first so that the project group takes index 0 and "g" becomes group 1, the group passed
  // to boringPicked below.
  app.mainList.EnsureProjectGroup();
  CBoringImport import;
  int failed = 0;
  import.ImportFolder((xml.path() / "g").string(), app.mainList.AddGroup("g"), 3, failed);

  frame.OpenBoringInfo();
  CBoringInfoDlg* dialog = frame.boringInfo();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(frame.busy());
  EXPECT_TRUE(frame.view().boringInfoTool());
  frame.OpenBoringInfo();  // a second open shows the same dialog
  EXPECT_EQ(frame.boringInfo(), dialog);
  // Emitting the view's signal stands in for a click on the map, so this tests the connection from
  // the view to the dialog without any mouse position.
  emit frame.view().boringPicked(1, 0);
  EXPECT_EQ(dialog->Value(0).toStdString(), "K-1");
  EXPECT_EQ(dialog->Value(3).toStdString(), "7.500");
  dialog->reject();
  // The window forgets the dialog as soon as it closes; unlike the boring-add test, no deferred
  // delete has to be processed first.
  EXPECT_EQ(frame.boringInfo(), nullptr);
  EXPECT_FALSE(frame.busy());
  EXPECT_FALSE(frame.view().boringInfoTool());
}

#include "../online/KjAreaFixture.h"

// Runs the download against a local fake server. AddFromKunijiban returns once the download is
// over, so the grid and the messages can be checked right after the call.
TEST(BoringAddDialog, KuniJibanDownloadOfTheAreaRunsBesideTheWindow) {
  dvtest::TempDir home, out;
  dvtest::RecordingSink sink;
  dvtest::FakeServices services;
  const dvtest::kj::AreaFixture fx(services);
  // Directs the download to the fake server. It is written before the app is made on this home
  // folder.
  std::ofstream(home / "Servers.json") << "{\"kunijiban\": \"" << services.origin() << "\"}";
  CManagerApp app(home.path());
  app.doc.jobsite.zone = 7;
  // The first corner takes west and north, the second east and south, so the two span the area
  // diagonally.
  app.doc.area.corner1.SetLongitudeDegrees(fx.area.west);
  app.doc.area.corner1.SetLatitudeDegrees(fx.area.north);
  app.doc.area.corner2.SetLongitudeDegrees(fx.area.east);
  app.doc.area.corner2.SetLatitudeDegrees(fx.area.south);
  app.mainList.EnsureProjectGroup();

  CBoringAddDlg dialog(app, CBoringAddDlg::Target::Project);
  dialog.kunijibanPause = std::chrono::milliseconds(0);
  std::vector<std::string> titles;
  bool onWindowThread = true;
  // Replaces the folder chooser, which would otherwise wait for a user. It records the title and
  // checks that it is called on the dialog's own thread, because Qt widgets may be used from the
  // GUI thread alone.
  dialog.chooseFolder = [&](const std::string& title, const fs::path&) -> std::optional<fs::path> {
    titles.push_back(title);
    onWindowThread = onWindowThread && QThread::currentThread() == dialog.thread();
    return out.path();
  };
  dialog.AddFromKunijiban();
  EXPECT_EQ(titles, std::vector<std::string>{"読み込み先の指定"});
  EXPECT_TRUE(onWindowThread);
  // Marker 102 lies inside the area, 103 outside; 101 and 104 lie on its edges, which the project's corners (packed
  // degrees, minutes and seconds) keep or lose by rounding. 105 answers an HTML page.
  std::set<std::string> names;
  // Collected into a set, so the checks do not depend on the order in which the files arrive.
  for (int r = 0; r < dialog.grid()->rowCount(); ++r) names.insert(dialog.grid()->item(r, 0)->text().toStdString());
  EXPECT_TRUE(names.count("B-102"));
  EXPECT_FALSE(names.count("B-103"));
  for (const auto& name : names) EXPECT_TRUE(name == "B-101" || name == "B-102" || name == "B-104") << name;
  EXPECT_EQ(dialog.group()[0].sourceKind, 2);
  // The HTML answer is one file: said once, in the one message that ends the download.
  std::vector<std::string> texts;
  for (const auto& shown : sink.shown) texts.push_back(shown.text);
  // The whole list of messages is compared, so one extra message fails the test. The count comes
  // from the grid because the two markers on the area's edges may or may not be included.
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "1件のファイルを取得できませんでした（ほかのファイルはダウンロードしました）：\n"
                       "  105.xml：ボーリングデータ(XML)ではありません\n\n" +
                       std::to_string(names.size()) +
                       "件をダウンロードしました。\n"
                       "同じ読み込み先に再度実行すると、取得できなかったファイルだけをダウンロードします。"}));
  EXPECT_EQ(dialog.lastFolder(), out.path());
  EXPECT_TRUE(dialog.isEnabled());
}

// Clearing the folder takes away the borings of g1, through which the section A-B runs. No has to
// leave everything as it was; Yes empties the section but keeps it in the document.
TEST(ProjectBoringFolder, ClearingAsksFirstNamingTheSectionsThatLoseBorings) {
  dvtest::TempDir home, data;
  dvtest::RecordingSink sink;
  WriteXml(data.path() / "g1" / "a.xml", "A", 140.9, 38.24, "3.0");
  WriteXml(data.path() / "g1" / "b.xml", "B", 140.91, 38.25, "2.5");
  CManagerApp app(home.path());
  CMainFrame frame(app);
  app.host = &frame;
  int failCount = 0;
  sink.answers = {ff::win::MessageAnswer::Ok, ff::win::MessageAnswer::No};
  ASSERT_EQ(app.ImportCommand(data.path().string(), nullptr, failCount), CManagerApp::ImportResult::Imported);
  app.doc.boringFolder = data.path().string();
  app.LoadMainList(app.doc.boringFolder, false);
  dvboring::CCross& section = app.doc.crosses.AddCross();
  section.name = "A-B";
  section.AddBoring(1, 0, app.mainList);
  section.AddBoring(1, 1, app.mainList);
  const dvboring::CCrossAry before = app.doc.crosses;
  // Adding the section and loading the list are set-up, so the flag is reset to let the checks
  // below see just what the folder change does.
  app.modified = false;

  // クリア → OK, then No: nothing changes.
  const auto clearFolder = [] {
    // The prepared answer serves one dialog, so this has to be called again before each change of
    // folder.
    dvtest::AnswerNextDialog<CFolderDlg>([](CFolderDlg& d) {
      d.setFolder("");
      d.accept();
    });
  };
  sink.shown.clear();
  sink.answers = {ff::win::MessageAnswer::No};
  clearFolder();
  frame.ChangeProjectBoringFolder();
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.Last(), "ボーリングデータフォルダを変更すると、以下の断面から見つからないボーリングが削除されます。\n\n"
                         " ・A-B\n\n変更してよろしいですか？");
  EXPECT_TRUE(app.doc.crosses.Equals(before));
  EXPECT_EQ(app.doc.boringFolder, data.path().string());
  EXPECT_EQ(app.mainList.GetGroup(1)->size(), 2u);
  EXPECT_FALSE(app.modified);

  // Yes: the section loses its borings, without a message per section.
  sink.shown.clear();
  sink.answers = {ff::win::MessageAnswer::Yes};
  clearFolder();
  frame.ChangeProjectBoringFolder();
  EXPECT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(app.doc.crosses.crosses[0].BoringCount(), 0);
  EXPECT_TRUE(app.doc.boringFolder.empty());
  EXPECT_TRUE(app.modified);
}

// Another boring folder whose B lies elsewhere moves the line points of the section A-B-C in plan: the change asks,
// naming the points; Yes keeps them where they were on the ground, No keeps their distances, Cancel the folder.
TEST(ProjectBoringFolder, PointsMovedInPlanAreNamedAndCanKeepTheirPlace) {
  dvtest::TempDir home, first, second;
  // Writes a list file with A, B and C in which the latitude of B alone varies. The plane
  // coordinates are computed before writing. B lies about 111 m off the line A-C in the first
  // folder and about 167 m in the second.
  const auto writeList = [](const fs::path& folder, double bLatitude) {
    CBoringFile list;
    CBoringGroup& g = list.AddGroup("g");
    const struct {
      const char* name;
      double lat, lon;
    } borings[] = {{"A", 38.2, 140.9}, {"B", bLatitude, 140.901}, {"C", 38.2, 140.902}};
    for (const auto& d : borings) {
      CBoring b;
      b.name = d.name;
      b.latLon.SetLatitudeDegrees(d.lat);
      b.latLon.SetLongitudeDegrees(d.lon);
      b.collarElevation = 5;
      g.Add(b);
    }
    list.ComputePlaneCoordinates(10);
    return list.WriteToFolder(folder.string());
  };
  ASSERT_TRUE(writeList(first.path(), 38.201));
  ASSERT_TRUE(writeList(second.path(), 38.2015));
  dvtest::RecordingSink sink;
  CManagerApp app(home.path());
  CMainFrame frame(app);
  app.host = &frame;
  app.doc.jobsite.zone = 10;
  app.doc.boringFolder = first.path().string();
  app.LoadMainList(app.doc.boringFolder, false);
  app.OnZoneChange(10);
  const int g = app.mainList.FindGroup("g");
  ASSERT_GE(g, 0);
  dvboring::CCross& section = app.doc.crosses.AddCross();
  section.name = "A-C";
  for (int i = 0; i < 3; ++i) section.AddBoring(g, i, app.mainList);
  const std::int32_t border = app.doc.crosses.borders.Add().id;
  const dvboring::SectionPlan before = dvboring::SectionPlan::Of(section, app.mainList);
  // The longitude of B is midway between A and C, so both legs are about 141 m and half the length
  // is at B. In the second folder a leg is about 188 m, so a point that follows B goes from about
  // 141 to 188.
  const double length = before.Length();
  // At A (does not move), on A-B, at B, on B-C.
  section.lines.LineFor(border).points = {{0, 1, -1}, {length * 0.25, 0, -1}, {length * 0.5, -1, -1},
                                          {length * 0.8, -2, -1}};
  const dvboring::CCrossAry original = app.doc.crosses;
  // Puts the sections, the folder and the list back to the first folder before each answer, so the
  // three cases do not depend on one another or on their order.
  const auto change = [&](ff::win::MessageAnswer answer) {
    app.doc.crosses = original;
    app.doc.boringFolder = first.path().string();
    app.LoadMainList(app.doc.boringFolder, false);
    app.OnZoneChange(10);
    sink.shown.clear();
    sink.answers = {answer};
    dvtest::AnswerNextDialog<CFolderDlg>([&](CFolderDlg& d) {
      d.setFolder(QString::fromStdString(second.path().string()));
      d.accept();
    });
    frame.ChangeProjectBoringFolder();
  };

  change(ff::win::MessageAnswer::No);
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown.back().buttons, ff::win::MessageButtons::YesNoCancel);
  const std::string question = sink.Last();
  EXPECT_EQ(question.find("1 点目"), std::string::npos) << question;  // the point at A stays
  for (const char* named : {"A-C　境界線1　2 点目", "A-C　境界線1　3 点目", "A-C　境界線1　4 点目"}) {
    EXPECT_NE(question.find(named), std::string::npos) << named << "\n" << question;
  }
  EXPECT_EQ(app.doc.boringFolder, second.path().string());
  // No accepts the new folder but leaves the distances along the section alone, so the points
  // shift on the ground together with the line.
  EXPECT_EQ(app.doc.crosses.crosses[0].lines.lines[0].points, original.crosses[0].lines.lines[0].points);

  change(ff::win::MessageAnswer::Cancel);
  EXPECT_EQ(app.doc.boringFolder, first.path().string());
  EXPECT_TRUE(app.doc.crosses.Equals(original));

  change(ff::win::MessageAnswer::Yes);
  EXPECT_EQ(app.doc.boringFolder, second.path().string());
  const dvboring::SectionPlan after = dvboring::SectionPlan::Of(app.doc.crosses.crosses[0], app.mainList);
  const auto& kept = app.doc.crosses.crosses[0].lines.lines[0].points;
  const auto& was = original.crosses[0].lines.lines[0].points;
  ASSERT_EQ(kept.size(), 4u);
  EXPECT_EQ(kept[0], was[0]);
  // Starts at 1 because the point at A was checked above and does not move.
  for (std::size_t i = 1; i < 4; ++i) {
    SCOPED_TRACE(i);
    // e0, n0 is the place on the ground before the change; e1, n1 is where the adjusted distance
    // puts the point on the new line; e2, n2 is where the old distance would have put it.
    double e0 = 0, n0 = 0, e1 = 0, n1 = 0, e2 = 0, n2 = 0;
    ASSERT_TRUE(before.PositionAt(was[i].distance, e0, n0));
    ASSERT_TRUE(after.PositionAt(kept[i].distance, e1, n1));
    ASSERT_TRUE(after.PositionAt(was[i].distance, e2, n2));
    EXPECT_NE(kept[i].distance, was[i].distance);
    EXPECT_EQ(kept[i].elevation, was[i].elevation);
    // Nearer to where it was than its old distance would put it; at B exactly there.
    EXPECT_LT(std::hypot(e1 - e0, n1 - n0), std::hypot(e2 - e0, n2 - n0));
  }
}

// Deleting a boring of the project's own list that a section goes through moves the points of the section's lines
// in plan: the same question as a new boring folder, and キャンセル keeps the boring.
TEST(BoringAddDialog, DeletingASectionsBoringAsksAboutThePointsThatMove) {
  dvtest::TempDir home;
  dvtest::RecordingSink sink;
  CManagerApp app(home.path());
  app.doc.jobsite.zone = 10;
  app.mainList.zone = 10;
  app.doc.borings.EnsureProjectGroup();
  CBoringGroup& own = *app.doc.borings.ProjectGroup();
  // A, B off the line A-C by about 55 m, C.
  const struct {
    const char* name;
    double lat, lon;
  } borings[] = {{"A", 38.2, 140.9}, {"B", 38.2005, 140.901}, {"C", 38.2, 140.902}};
  for (const auto& d : borings) {
    CBoring b;
    b.name = d.name;
    b.latLon.SetLatitudeDegrees(d.lat);
    b.latLon.SetLongitudeDegrees(d.lon);
    b.collarElevation = 5;
    own.Add(b);
  }
  app.MergeProjectGroup();
  const int g = app.mainList.FindGroup(app.mainList.ProjectGroup()->name);
  ASSERT_GE(g, 0);
  dvboring::CCross& section = app.doc.crosses.AddCross();
  section.name = "A-C";
  for (int i = 0; i < 3; ++i) section.AddBoring(g, i, app.mainList);
  const std::int32_t border = app.doc.crosses.borders.Add().id;
  // A-B-C is about 207 m and A-C alone about 175 m. The points at 0.75 and 0.9 of the length are
  // at about 155 and 186 m, so once B is gone the last one would lie beyond the end of the line if
  // its distance stayed.
  const double length = dvboring::SectionPlan::Of(section, app.mainList).Length();
  ASSERT_GT(length, 100);
  // At A (stays) and two on the far side of B (move: the line A-C is shorter than A-B-C).
  section.lines.LineFor(border).points = {{0, 1, -1}, {length * 0.75, 0, -1}, {length * 0.9, -1, -1}};
  const dvboring::CCrossAry original = app.doc.crosses;
  // A copy, not a reference: own is the live group that each case below changes, and this is what
  // it is restored from.
  const CBoringGroup originalGroup = own;

  // Cancel keeps all three borings. No and Yes both delete B; they differ in whether the points
  // keep their distances.
  const struct {
    ff::win::MessageAnswer answer;
    std::size_t borings;  // in the project's list afterwards
    bool distancesKept;
  } cases[] = {{ff::win::MessageAnswer::Cancel, 3, true},
               {ff::win::MessageAnswer::No, 2, true},
               {ff::win::MessageAnswer::Yes, 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    app.doc.crosses = original;
    *app.doc.borings.ProjectGroup() = originalGroup;
    app.MergeProjectGroup();
    // Made after the list has been restored and merged, so each case starts with a grid of three
    // rows, and row 1 is B.
    CBoringAddDlg dialog(app, CBoringAddDlg::Target::Project);
    sink.shown.clear();
    sink.answers = {c.answer};
    dialog.SelectRows({1});
    dialog.DeleteSelected();
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown.back().buttons, ff::win::MessageButtons::YesNoCancel);
    const std::string question = sink.Last();
    EXPECT_EQ(question.find("1 点目"), std::string::npos) << question;
    EXPECT_NE(question.find("A-C　境界線1　2 点目"), std::string::npos) << question;
    EXPECT_NE(question.find("A-C　境界線1　3 点目"), std::string::npos) << question;
    EXPECT_NE(question.find("[キャンセル] ボーリングを削除しません。"), std::string::npos) << question;
    EXPECT_EQ(app.doc.borings.ProjectGroup()->size(), c.borings);
    EXPECT_EQ(dialog.grid()->rowCount(), static_cast<int>(c.borings));
    const auto& points = app.doc.crosses.crosses[0].lines.lines[0].points;
    const auto& was = original.crosses[0].lines.lines[0].points;
    EXPECT_EQ(app.doc.crosses.crosses[0].BoringCount(), static_cast<int>(c.borings));
    EXPECT_EQ(points[0], was[0]);
    // Compares a yes-or-no result with the expected one: the distances must be unchanged for
    // Cancel and No, and must both have changed for Yes.
    for (std::size_t i = 1; i < 3; ++i) EXPECT_EQ(points[i].distance == was[i].distance, c.distancesKept) << i;
    dialog.reject();
  }
  // A boring that no section goes through moves nothing: no question.
  app.doc.crosses = original;
  *app.doc.borings.ProjectGroup() = originalGroup;
  // Goes in after A, B and C and so becomes row 3, which the section does not use. Deleting it
  // brings the list back to three borings.
  app.doc.borings.ProjectGroup()->Add(CBoring{});
  app.MergeProjectGroup();
  CBoringAddDlg dialog(app, CBoringAddDlg::Target::Project);
  sink.shown.clear();
  dialog.SelectRows({3});
  dialog.DeleteSelected();
  EXPECT_TRUE(sink.shown.empty()) << sink.Last();
  EXPECT_EQ(app.doc.borings.ProjectGroup()->size(), 3u);
  dialog.reject();
}
