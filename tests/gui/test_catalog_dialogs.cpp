// The window's catalogue commands: カタログへ登録 of a folder, the boring-add dialog's カタログから取得 for the
// project's area, and the read-only login told plainly.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <cstdlib>

#include "BoringAddDlg.h"
#include "BoringXmlText.h"
#include "CatalogDlgs.h"
#include "DialogAnswer.h"
#include "MainWindow.h"
#include "RecordingSink.h"
#include "SilentServer.h"
#include "SmallDisk.h"
#include "TempDir.h"
#include "app/ManagerApp.h"
#include "boring/BoringFile.h"
#include "boring/BoringImport.h"
#include "catalog/Catalog.h"
#include "catalog/Publish.h"
#include "ff/File.h"
#include "mapview/MapView.h"

namespace fs = std::filesystem;

namespace {

// An unset variable comes back as an empty string, because building a std::string from a null
// pointer is undefined. Callers test with empty() and so cannot tell unset from set but blank.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// corner1 takes the north-west corner and corner2 the south-east one, in degrees. All four
// arguments are doubles, so a swapped pair still compiles; the order is west, north, east, south.
void SetArea(CManagerApp& app, double west, double north, double east, double south) {
  app.doc.jobsite.zone = 10;
  app.doc.area.corner1.SetLongitudeDegrees(west);
  app.doc.area.corner1.SetLatitudeDegrees(north);
  app.doc.area.corner2.SetLongitudeDegrees(east);
  app.doc.area.corner2.SetLatitudeDegrees(south);
}

/// Answers a dialog of type T once it shows: what comes before it may run event loops of its own (the find of the
/// pick dialog), so the answer looks again on each turn of the loop until the dialog is there.
template <typename T = dvboring::CCatalogPickDlg, typename F>
void AnswerWhenShown(F answer) {
  // The timer lives on the heap because it must outlast this function: the dialog opens only after
  // the caller has gone on to the blocking command.
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, answer] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* d = qobject_cast<T*>(w); d && d->isVisible()) {
        // Stopped before the answer runs, so an answer that spins an event loop of its own cannot
        // be entered twice. deleteLater rather than delete, since this lambda, with its copy of
        // the answer, belongs to the timer's connection and is still running.
        timer->stop();
        timer->deleteLater();
        answer(*d);
        return;
      }
    }
  });
  // A zero interval fires on each turn of whichever loop is running, the nested loop of a modal
  // dialog included. That is how the answer gets in while the caller is blocked.
  timer->start(0);
}

/// A boring data folder of two groups: IN-1 and IN-2 inside the test area east of Sendai, OUT outside it.
void WriteTwoInOneOut(const dvtest::TempDir& data) {
  dvtest::WriteBytes(data / "g1" / "a.xml", dvtest::BoringXmlText("IN-1", 140.90, 38.25, "3.0"));
  dvtest::WriteBytes(data / "g1" / "b.xml", dvtest::BoringXmlText("IN-2", 140.91, 38.26, "2.0"));
  dvtest::WriteBytes(data / "g2" / "c.xml", dvtest::BoringXmlText("OUT", 141.50, 38.90, "2.0"));
}

}  // namespace

// The whole path in one go: a folder is published to the local catalogue, the area's borings are
// taken back out through the dialog, and accepting it fills the app's added list.
TEST(CatalogCommands, PublishAFolderThenAddTheAreasBoringsToTheAddedList) {
  dvtest::TempDir home, data;
  dvtest::RecordingSink sink;
  WriteTwoInOneOut(data);
  CManagerApp app(home.path());
  app.secretKeyFile = home / "key";

  // Publish: the folder has no list yet, so it is imported on the way; the local file is the default catalogue.
  dvboring::PublishToCatalog(app, nullptr, [&] { return std::optional<fs::path>(data.path()); });
  ASSERT_FALSE(sink.shown.empty());
  EXPECT_EQ(sink.Last(), "3件のボーリングをカタログに登録しました。");
  EXPECT_TRUE(CBoringFile::ListFileExists(data.path().string()));
  // All three are counted, OUT too: publishing takes the whole folder, and the area matters only
  // when borings are looked up.
  EXPECT_EQ(catalog::OpenLocalCatalog(home / catalog::kLocalFileName)->Count(), 3);

  // A file of the same content already in the Download folder is used instead of a second copy.
  dvtest::WriteBytes(home / "Download" / "mine.xml", dvtest::BoringXmlText("IN-2", 140.91, 38.26, "2.0"));
  // IN-1 (140.90, 38.25) and IN-2 (140.91, 38.26) lie within these bounds; OUT is beyond both,
  // with 141.50 > 140.95 and 38.90 > 38.30.
  SetArea(app, 140.85, 38.30, 140.95, 38.20);
  CBoringAddDlg dialog(app, CBoringAddDlg::Target::Added);
  std::vector<std::pair<double, double>> onMap;
  QObject::connect(&dialog, &CBoringAddDlg::catalogShown, [&](const auto& lonLats) { onMap = lonLats; });
  std::vector<std::string> offered;
  // Stands in for the pick dialog and takes all that is offered. When this hook is not set,
  // AddFromCatalog shows a real CCatalogPickDlg, as the limit test below relies on.
  dialog.pickFromCatalog = [&](const std::vector<catalog::Entry>& entries) {
    for (const auto& e : entries) offered.push_back(e.name);
    return entries;
  };
  dialog.AddFromCatalog();
  EXPECT_EQ(offered, (std::vector<std::string>{"IN-1", "IN-2"}));  // the area's only
  ASSERT_EQ(onMap.size(), 2u);  // the map shows them while the dialog is open
  EXPECT_NEAR(onMap[0].first, 140.90, 1e-6);
  EXPECT_NEAR(onMap[0].second, 38.25, 1e-6);
  ASSERT_EQ(dialog.grid()->rowCount(), 2);
  // A set, so the order of the group does not matter. IN-2 must point to mine.xml and not to a new
  // b.xml: the file already there is recognised by its content, as its name differs from the
  // published one.
  std::set<std::string> paths;
  for (std::size_t i = 0; i < dialog.group().size(); ++i) paths.insert(dialog.group()[i].xmlPath);
  EXPECT_EQ(paths, (std::set<std::string>{(home / "Download" / "a.xml").string(),
                                          (home / "Download" / "mine.xml").string()}));
  EXPECT_EQ(*ff::ReadFileBytes(home / "Download" / "a.xml"), dvtest::BoringXmlText("IN-1", 140.90, 38.25, "3.0"));
  EXPECT_FALSE(ff::IsMissing(dialog.group()[0].east));  // plane coordinates of the site's zone

  // Taken again: nothing new is written or listed, and the user is told.
  dialog.AddFromCatalog();
  EXPECT_EQ(dialog.grid()->rowCount(), 2);
  EXPECT_EQ(sink.Last(), "2件のボーリングデータは既に一覧にあるため、追加しませんでした。");
  // a.xml and mine.xml make two; a second copy of either boring would make it three.
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(home / "Download")) files += entry.is_regular_file() ? 1u : 0u;
  EXPECT_EQ(files, 2u);
  dialog.accept();
  EXPECT_EQ(app.addedList.GetOrCreateAddedGroup().size(), 2u);
}

TEST(CatalogCommands, FilesNotPublishedAreNamedInTheMessageWhenTheErrorFileCannotBeWritten) {
  // The folder gets a file system of its own that can be switched to read-only as a whole.
  // Permission bits would not do, since mounting needs root and root may write regardless of them.
  dvtest::SmallDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (needs root)";
  dvtest::TempDir home;
  dvtest::RecordingSink sink;
  dvtest::WriteBytes(disk / "g1" / "a.xml", dvtest::BoringXmlText("A-1", 140.90, 38.25, "3.0"));
  dvtest::WriteBytes(disk / "g1" / "b.xml", dvtest::BoringXmlText("B-1", 140.91, 38.26, "2.0"));
  {
    // The list is written while the disk is still writable and b.xml still whole. Without it the
    // publish would have to import the folder first, as in the test above, and b.xml would already
    // fail there.
    CBoringFile list;
    CBoringImport import;
    int failed = 0;
    ASSERT_TRUE(import.ImportTree(disk.path().string(), list, failed));
    list.folder = disk.path().string();
    ASSERT_TRUE(list.WriteToFolder(disk.path().string()));
  }
  // b.xml is cut after the import, so the publish cannot read it; the folder can no longer be written.
  const std::string b = dvtest::BoringXmlText("B-1", 140.91, 38.26, "2.0");
  // The list still names b.xml, but only half of its bytes remain. This has to come before
  // ReadOnly(true), after which the write would fail.
  dvtest::WriteBytes(disk / "g1" / "b.xml", b.substr(0, b.size() / 2));
  ASSERT_TRUE(disk.ReadOnly(true));
  // The home, and with it the local catalogue, is on another disk, so A-1 can still be registered
  // while the data folder is read-only.
  CManagerApp app(home.path());
  app.secretKeyFile = home / "key";
  dvboring::PublishToCatalog(app, nullptr, [&] { return std::optional<fs::path>(disk.path()); });
  ASSERT_FALSE(sink.shown.empty());
  const std::string& text = sink.Last();
  // rfind with position 0 tests only the start of the text. The count is 1: A-1 went in, B-1 did
  // not.
  EXPECT_EQ(text.rfind("1件のボーリングをカタログに登録しました。", 0), 0u) << text;
  // With no error file to look into, the message itself has to name the file that failed.
  EXPECT_NE(text.find("エラーファイルを書き込めません："), std::string::npos) << text;
  EXPECT_NE(text.find("b.xml"), std::string::npos) << text;
  disk.ReadOnly(false);
}

TEST(CatalogCommands, AnUnreachableServerIsToldAndTheDialogStaysUsable) {
  dvtest::TempDir home;
  dvtest::RecordingSink sink;
  CManagerApp app(home.path());
  app.secretKeyFile = home / "key";
  catalog::CatalogSettings s;
  s.kind = catalog::CatalogSettings::Kind::Server;
  // In order: host, port, database, user, password, TLS mode, connect time-out in seconds. Nothing
  // normally listens on port 1 of the loopback address, so the connection is refused at once
  // instead of timing out.
  s.server = {"127.0.0.1", 1, "dvcatalog", "someone", "pw", "disable", 2};
  ASSERT_TRUE(catalog::SaveSettings(s, home / catalog::kSettingsFileName, app.secretKeyFile));
  SetArea(app, 140.85, 38.30, 140.95, 38.20);
  CBoringAddDlg dialog(app, CBoringAddDlg::Target::Added);
  bool picked = false;
  dialog.pickFromCatalog = [&](const std::vector<catalog::Entry>& e) {
    picked = true;
    return e;
  };
  dialog.AddFromCatalog();
  EXPECT_FALSE(picked);
  EXPECT_NE(sink.Last().find("カタログのサーバーに接続できません（127.0.0.1:1/dvcatalog）"), std::string::npos)
      << sink.Last();
  EXPECT_TRUE(dialog.isEnabled());
  // A wait cursor left behind on the failing path would show here as a non-null override cursor.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // A server that takes the connection and never answers: told after the connection's time-out, the window's loop
  // running meanwhile (its timers fire), the dialog usable again.
  dvtest::SilentServer silent;
  // The dialog is not rebuilt: the new port and time-out can reach it only through the settings
  // file, so the file has to be saved before the next AddFromCatalog.
  s.server.port = silent.port();
  s.server.connectTimeoutSeconds = 1;
  ASSERT_TRUE(catalog::SaveSettings(s, home / catalog::kSettingsFileName, app.secretKeyFile));
  // A timer fires only while an event loop runs, so ticks stays 0 if the wait blocks the window's
  // thread. At 10 ms against a 1 s time-out there is room for up to about a hundred.
  int ticks = 0;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] { ++ticks; });
  probe.start(10);
  dialog.AddFromCatalog();
  probe.stop();
  EXPECT_FALSE(picked);
  EXPECT_GT(ticks, 0);
  EXPECT_NE(sink.Last().find("カタログのサーバーに接続できません"), std::string::npos) << sink.Last();
  EXPECT_TRUE(dialog.isEnabled());
}

TEST(CatalogCommands, AReadOnlyLoginIsToldBeforeAnyFolderIsAsked) {
  if (Env("DV_TEST_PG_PORT").empty()) GTEST_SKIP() << "no test server (DV_TEST_PG_* unset; scripts/test-pg.sh)";
  dvtest::TempDir home;
  dvtest::RecordingSink sink;
  CManagerApp app(home.path());
  app.secretKeyFile = home / "key";
  catalog::CatalogSettings s;
  s.kind = catalog::CatalogSettings::Kind::Server;
  s.server = {Env("DV_TEST_PG_HOST"), std::atoi(Env("DV_TEST_PG_PORT").c_str()), Env("DV_TEST_PG_DATABASE"),
              Env("DV_TEST_PG_READ"), Env("DV_TEST_PG_READ_PASSWORD"), "disable", 5};
  ASSERT_TRUE(catalog::SaveSettings(s, home / catalog::kSettingsFileName, app.secretKeyFile));
  // The folder callback only records that it was called and gives no folder; the refusal has to
  // come before it.
  bool asked = false;
  dvboring::PublishToCatalog(app, nullptr, [&] {
    asked = true;
    return std::optional<fs::path>();
  });
  EXPECT_FALSE(asked);
  EXPECT_EQ(sink.Last(), catalog::ReadOnlyText());
}

TEST(CatalogPickDialog, FiltersBySurveyYearAndName) {
  auto entry = [](const char* name, int start) {
    catalog::Entry e;
    e.name = name;
    e.surveyName = "調査";
    // The date is one number with the year in front: 20050000 / 10000 gives 2005, the text
    // expected in column 2. Month and day digits may be zero.
    e.surveyStart = start;
    e.longitude = 140.9;
    e.latitude = 38.2;
    e.publishedBy = "tanaka";
    return e;
  };
  dvboring::CCatalogPickDlg dialog({entry("B-1", 19990400), entry("B-2", 20050000), entry("K-3", 20100101)},
                                   "ローカル: x", true);
  EXPECT_EQ(dialog.grid()->rowCount(), 3);
  // From 2000 on: B-1 of 1999 drops out, while 2005 and 2010 both pass because 0 sets no upper
  // bound.
  dialog.SetFilter(2000, 0, "");
  ASSERT_EQ(dialog.grid()->rowCount(), 2);
  EXPECT_EQ(dialog.grid()->item(0, 0)->text(), "B-2");
  EXPECT_EQ(dialog.grid()->item(0, 2)->text(), "2005");
  // The full-width small letter matches B-1 and B-2, so width and case are both ignored. The year
  // bound is back to 0, which is why B-1 of 1999 returns.
  dialog.SetFilter(0, 0, "ｂ");
  EXPECT_EQ(dialog.grid()->rowCount(), 2);
  dialog.grid()->selectRow(1);
  ASSERT_EQ(dialog.selected().size(), 1u);
  EXPECT_EQ(dialog.selected()[0].name, "B-2");
}

TEST(CatalogCommands, ThePickDialogSaysWhenTheAreaHoldsMoreThanTheLimit) {
  dvtest::TempDir home;
  dvtest::RecordingSink sink;
  CManagerApp app(home.path());
  app.secretKeyFile = home / "key";
  {
    // Filled directly, without a publish, and in a scope of its own so that this handle is gone
    // before the dialog opens the same file. The three borings share one position, so the area
    // holds all of them.
    auto cat = catalog::OpenLocalCatalog(home / catalog::kLocalFileName);
    cat->Begin();
    for (const char* name : {"C-2", "C-1", "C-3"}) {
      const fs::path file = home / "files" / (std::string(name) + ".xml");
      dvtest::WriteBytes(file, dvtest::BoringXmlText(name, 140.90, 38.25, "3.0"));
      std::string error;
      const auto item = catalog::ReadItem(file.string(), error);
      ASSERT_TRUE(item) << error;
      cat->Insert(*item);
    }
    cat->Commit();
  }
  SetArea(app, 140.85, 38.30, 140.95, 38.20);
  CBoringAddDlg dialog(app, CBoringAddDlg::Target::Added);
  struct Case {
    std::size_t limit;
    int rows;
    bool said;
  };
  // With three borings in the area, a limit of 2 gives two rows and the notice. A limit of 3 is
  // just reached, not exceeded, so nothing is said, and 0 means no limit.
  for (const Case& c : {Case{2, 2, true}, Case{3, 3, false}, Case{0, 3, false}}) {
    dialog.findLimit = c.limit;
    std::size_t signalled = 0;
    // The lambda refers to a local of this pass while the dialog outlives it, so the connection
    // must be cut before the pass ends.
    const auto connection =
        QObject::connect(&dialog, &CBoringAddDlg::catalogLimitReached, [&](std::size_t n) { signalled = n; });
    // -1 tells a pick dialog that never appeared from one that appeared with no rows.
    int rows = -1;
    bool said = false;
    QString text;
    // Set up before AddFromCatalog, which does not return until the pick dialog is closed. The
    // label is read before reject, while the dialog is sure to exist.
    AnswerWhenShown([&](dvboring::CCatalogPickDlg& d) {
      rows = d.grid()->rowCount();
      said = d.limitLabel()->isVisibleTo(&d);
      text = d.limitLabel()->text();
      d.reject();
    });
    dialog.AddFromCatalog();
    QObject::disconnect(connection);
    EXPECT_EQ(rows, c.rows) << "limit " << c.limit;
    EXPECT_EQ(said, c.said) << "limit " << c.limit;
    EXPECT_EQ(signalled, c.said ? c.limit : 0u) << "limit " << c.limit;
    if (c.said) EXPECT_TRUE(text.contains("上限の 2 件を超えています")) << text.toStdString();
  }
  EXPECT_EQ(dialog.grid()->rowCount(), 0);  // nothing taken when the pick is cancelled
}

/// The 表示 menu's item of the catalogue's layer.
QAction* CatalogLayerAction(CMainFrame& frame) {
  // Both texts must match exactly, mnemonics included. After a renaming this gives null, which the
  // caller has to check before using the action.
  for (QAction* menu : frame.menuBar()->actions()) {
    if (menu->text() != "表示(&V)") continue;
    for (QAction* item : menu->menu()->actions()) {
      if (item->text() == "カタログのボーリングの表示/非表示(&C)") return item;
    }
  }
  return nullptr;
}

TEST(CatalogCommands, TheViewMenuShowsTheCatalogueOfTheAreaAsAStandingLayer) {
  dvtest::TempDir home, data;
  dvtest::RecordingSink sink;
  WriteTwoInOneOut(data);
  CManagerApp app(home.path());
  app.secretKeyFile = home / "key";
  dvboring::PublishToCatalog(app, nullptr, [&] { return std::optional<fs::path>(data.path()); });
  CMainFrame frame(app);
  QAction* layer = CatalogLayerAction(frame);
  ASSERT_NE(layer, nullptr);
  EXPECT_TRUE(layer->isCheckable());
  EXPECT_FALSE(layer->isChecked());  // off until asked for: no catalogue is opened at the start
  EXPECT_TRUE(frame.view().catalogMarkers().empty());

  // Without an area the user is told and the switch stays off.
  sink.shown.clear();
  // The publish above left its own message in the sink; with that cleared, a message found after
  // this trigger must come from the switch.
  layer->trigger();
  EXPECT_FALSE(layer->isChecked());
  ASSERT_FALSE(sink.shown.empty());
  EXPECT_NE(sink.Last().find("現場の範囲が設定されていません"), std::string::npos) << sink.Last();
  EXPECT_TRUE(frame.view().catalogMarkers().empty());

  SetArea(app, 140.85, 38.30, 140.95, 38.20);
  layer->trigger();
  EXPECT_TRUE(layer->isChecked());
  ASSERT_EQ(frame.view().catalogMarkers().size(), 2u);  // the area's only
  // Two markers at the same place would collapse into one here, so a size of 2 also shows that
  // they are distinct.
  std::set<std::pair<double, double>> shown(frame.view().catalogMarkers().begin(),
                                            frame.view().catalogMarkers().end());
  EXPECT_EQ(shown.size(), 2u);
  for (const auto& [lon, lat] : shown) EXPECT_TRUE(lon > 140.85 && lon < 140.95 && lat > 38.2 && lat < 38.3);

  // A wider area finds the third.
  SetArea(app, 140.0, 39.0, 142.0, 38.0);
  // The test changes the document's area directly, so the layer has to be told to look again. OUT
  // at (141.50, 38.90) now falls within 140 to 142 and 38 to 39.
  frame.RefreshCatalogLayer();
  EXPECT_EQ(frame.view().catalogMarkers().size(), 3u);
  EXPECT_EQ(frame.catalogLayer().size(), 3u);

  // The boring-add dialog shows its own find while open; closed, the layer is back.
  std::size_t whileOpen = 0;
  AnswerWhenShown<CBoringAddDlg>([&](CBoringAddDlg& add) {
    // The signal is emitted by hand, with no find: its single position must replace the layer's
    // three in the view, while the frame keeps its own list to restore afterwards.
    emit add.catalogShown({{140.9, 38.25}});
    whileOpen = frame.view().catalogMarkers().size();
    add.reject();
  });
  frame.EditAddedBorings();
  EXPECT_EQ(whileOpen, 1u);
  EXPECT_EQ(frame.view().catalogMarkers(), frame.catalogLayer());
  EXPECT_EQ(frame.view().catalogMarkers().size(), 3u);

  layer->trigger();
  EXPECT_FALSE(layer->isChecked());
  EXPECT_TRUE(frame.view().catalogMarkers().empty());
  EXPECT_TRUE(frame.catalogLayer().empty());

  // A catalogue that cannot be opened: told, and the layer goes off again.
  layer->trigger();
  ASSERT_TRUE(layer->isChecked());
  catalog::CatalogSettings s;
  s.kind = catalog::CatalogSettings::Kind::Server;
  s.server = {"127.0.0.1", 1, "dvcatalog", "someone", "pw", "disable", 2};
  ASSERT_TRUE(catalog::SaveSettings(s, home / catalog::kSettingsFileName, app.secretKeyFile));
  sink.shown.clear();
  frame.RefreshCatalogLayer();
  EXPECT_FALSE(layer->isChecked());
  EXPECT_TRUE(frame.view().catalogMarkers().empty());
  ASSERT_FALSE(sink.shown.empty());
  EXPECT_NE(sink.Last().find("接続できません"), std::string::npos) << sink.Last();
}

TEST(CatalogCommands, TheSettingsMenuWritesTheServerWithItsPasswordProtected) {
  dvtest::TempDir home;
  dvtest::RecordingSink sink;
  CManagerApp app(home.path());
  app.secretKeyFile = home / "key";
  CMainFrame frame(app);
  // Has to be registered before the menu item is triggered, since the dialog's own loop holds the
  // test until it is answered. The fields are found by object name, so renaming one in the dialog
  // makes findChild return null here.
  dvtest::AnswerNextDialog<dvboring::CCatalogSettingsDlg>([](dvboring::CCatalogSettingsDlg& d) {
    d.findChild<QRadioButton*>("server")->click();
    // The blanks around the host must be gone when it is read back below.
    d.findChild<QLineEdit*>("host")->setText(" db.team.local ");
    d.findChild<QSpinBox*>("port")->setValue(6432);
    d.findChild<QLineEdit*>("database")->setText("dvcatalog");
    d.findChild<QLineEdit*>("user")->setText("dv_read");
    // Holds non-ASCII characters to test the round trip through protection, and a plain "pw" that
    // can be searched for in the file's raw bytes.
    d.findChild<QLineEdit*>("password")->setText("秘密-pw");
    d.findChild<QComboBox*>("tls")->setCurrentText("verify-full");
    d.accept();
  });
  bool found = false;
  for (QAction* menu : frame.menuBar()->actions()) {
    if (menu->text() != "設定(&S)") continue;
    for (QAction* item : menu->menu()->actions()) {
      if (item->text() == "カタログの設定(&C)...") {
        found = true;
        item->trigger();
      }
    }
  }
  ASSERT_TRUE(found);
  // Starts from a fresh object, so the values compared below can only come from the file and the
  // key, not from the dialog.
  catalog::CatalogSettings s;
  ASSERT_TRUE(catalog::LoadSettings(s, home / catalog::kSettingsFileName, app.secretKeyFile));
  EXPECT_EQ(s.kind, catalog::CatalogSettings::Kind::Server);
  EXPECT_EQ(s.server.host, "db.team.local");
  EXPECT_EQ(s.server.port, 6432);
  EXPECT_EQ(s.server.user, "dv_read");
  EXPECT_EQ(s.server.password, "秘密-pw");
  EXPECT_EQ(s.server.tlsMode, "verify-full");
  // Searches the whole file, so a setting whose name contained "pw" would fail this check as well.
  EXPECT_EQ(ff::ReadFileBytes(home / catalog::kSettingsFileName)->find("pw"), std::string::npos);
  EXPECT_TRUE(sink.shown.empty());
}
