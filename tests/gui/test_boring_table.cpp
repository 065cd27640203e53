// The boring table below the map: rows of the main list, details read in the background, search and range
// filters, rings on the map, the double click (map centred, log opened), CSV export; and the model on a generated list of 100,000 borings.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <fstream>

#include "AreaDlg.h"
#include "BoringXmlText.h"
#include "MainWindow.h"
#include "RecordingSink.h"
#include "TempDir.h"
#include "app/ManagerApp.h"
#include "boring/BoringImport.h"
#include "boringlog/BoringLogWindow.h"
#include "boringtable/BoringTableModel.h"
#include "boringtable/BoringTablePanel.h"
#include "ff/File.h"
#include "mapview/MapView.h"

namespace fs = std::filesystem;
using boringtable::Column;

namespace {

bool WaitForDetails(CBoringTableModel& model) {
  QElapsedTimer t;
  t.start();
  while (model.readingDetails() && t.elapsed() < 20000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  QApplication::processEvents();
  return !model.readingDetails();
}

std::vector<std::string> ShownNames(const CBoringTableModel& model) {
  std::vector<std::string> out;
  for (int r = 0; r < model.rowCount(); ++r) out.push_back(model.RowAt(r).name);
  return out;
}

}  // namespace

TEST(BoringTable, FindsBoringsOfTheMainListAndShowsThem) {
  dvtest::TempDir home, data, out;
  dvtest::RecordingSink sink;
  const fs::path samples = fs::path(DV_DATA_DIR) / "boring-xml";
  fs::create_directories(data.path() / "g");
  // Two real files (a 3.00 file surveyed in 1999, a 4.00 file surveyed in 2021) and one without survey details.
  fs::copy_file(samples / "groovyjovy_boring-rs/docs/dtd/BED0300.XML", data.path() / "g" / "a.xml");
  fs::copy_file(samples / "GeoFUKUI_opendata/data/BOREHOLE_FUKUI_VER4_18000230652004105-BED0001.xml",
                data.path() / "g" / "b.xml");
  std::ofstream(data.path() / "g" / "c.xml", std::ios::binary) << dvtest::BoringXmlText("C-1", 140.9, 38.24, "7.5");
  CManagerApp app(home.path());
  CMainFrame frame(app);
  app.host = &frame;
  app.mainList.EnsureProjectGroup();
  CBoringImport import;
  int failed = 0;
  import.ImportFolder((data.path() / "g").string(), app.mainList.AddGroup("g"), 3, failed);
  ASSERT_EQ(app.mainList.GetGroup(1)->size(), 3u);
  frame.show();

  EXPECT_FALSE(frame.boringTableDock().isVisible());
  frame.ShowBoringTable();
  CBoringTablePanel& table = frame.boringTable();
  CBoringTableModel& model = table.model();
  ASSERT_TRUE(WaitForDetails(model));
  ASSERT_EQ(model.rowCount(), 3);
  EXPECT_EQ(table.CountText().toStdString(), "3 件中 3 件を表示");
  const int c = model.ViewRowOf(1, 2);
  ASSERT_GE(c, 0);
  EXPECT_EQ(model.RowAt(c).name, "C-1");
  EXPECT_EQ(model.data(model.index(c, static_cast<int>(Column::Layers))).toString().toStdString(), "1");
  EXPECT_EQ(model.data(model.index(c, static_cast<int>(Column::Start))).toString().toStdString(), "");

  // The search takes the survey name read in the background; the years drop the boring without dates.
  table.searchField().setText("共同溝");
  ASSERT_EQ(model.rowCount(), 1);
  EXPECT_EQ(model.data(model.index(0, static_cast<int>(Column::Start))).toString().toStdString(), "1999-05-01");
  table.searchField().clear();
  table.rangeField(0).setText("2000");
  ASSERT_EQ(model.rowCount(), 1);
  EXPECT_EQ(model.data(model.index(0, static_cast<int>(Column::Elevation))).toString().toStdString(), "118.05");
  table.rangeField(0).clear();
  table.rangeField(3).setText("-");  // not a number yet: no bound
  EXPECT_EQ(model.rowCount(), 3);
  table.rangeField(2).setText("1");  // collar elevation 1 .. 100 m
  table.rangeField(3).setText("100");
  EXPECT_EQ(ShownNames(model), std::vector<std::string>{"C-1"});
  table.searchField().setText("C-");
  table.onlyInAreaBox().setChecked(true);
  table.clearButton().click();
  EXPECT_EQ(model.rowCount(), 3);
  EXPECT_TRUE(table.searchField().text().isEmpty() && table.rangeField(2).text().isEmpty() &&
              table.rangeField(3).text().isEmpty() && !table.onlyInAreaBox().isChecked());

  // Selected rows are ringed on the map; a double click centres the map on the boring.
  const int row = model.ViewRowOf(1, 2);
  table.view().selectRow(row);
  ASSERT_EQ(frame.view().highlighted().size(), 1u);
  EXPECT_NEAR(frame.view().highlighted()[0].first, 140.9, 1e-3);
  EXPECT_NEAR(frame.view().highlighted()[0].second, 38.24, 1e-3);
  const QRect cell = table.view().visualRect(model.index(row, 1));
  // An item view takes a double click as the second press on the item pressed first.
  QTest::mouseClick(table.view().viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(table.view().viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_NEAR(frame.view().agent().viewport().centreLon, 140.9, 1e-3);
  EXPECT_NEAR(frame.view().agent().viewport().centreLat, 38.24, 1e-3);
  // ... and opens its log.
  const auto logs = frame.findChildren<CBoringLogWindow*>(Qt::FindDirectChildrenOnly);
  ASSERT_EQ(logs.size(), 1);
  EXPECT_EQ(logs[0]->xmlPath(), (data.path() / "g" / "c.xml").string());

  // The area decides the in-area column and its filter; the selection survives the rebuild.
  app.doc.area.corner1.SetLatitudeDegrees(38.3);
  app.doc.area.corner1.SetLongitudeDegrees(140.8);
  app.doc.area.corner2.SetLatitudeDegrees(38.2);
  app.doc.area.corner2.SetLongitudeDegrees(141.0);
  app.project.Notify(kPartArea);  // the records were changed in place
  EXPECT_EQ(model.data(model.index(row, static_cast<int>(Column::InArea))).toString().toStdString(), "○");
  table.onlyInAreaBox().setChecked(true);
  EXPECT_EQ(ShownNames(model), std::vector<std::string>{"C-1"});
  EXPECT_EQ(table.SelectedBorings(), (std::vector<std::pair<int, int>>{{1, 2}}));
  // An edit in the area dialog reaches the table as the map's does.
  frame.AreaStep();
  CAreaDlg* areaDialog = frame.findChild<CAreaDlg*>();
  ASSERT_NE(areaDialog, nullptr);
  const CPrmArea kept = app.doc.area;
  app.doc.area.corner2.SetLongitudeDegrees(140.85);
  emit areaDialog->areaEdited();
  EXPECT_EQ(model.rowCount(), 0);
  app.doc.area = kept;
  emit areaDialog->finishedEditing(false);
  EXPECT_EQ(ShownNames(model), std::vector<std::string>{"C-1"});
  areaDialog->close();

  // CSV of the shown rows.
  table.onlyInAreaBox().setChecked(false);
  table.view().sortByColumn(static_cast<int>(Column::Name), Qt::AscendingOrder);
  const fs::path csv = out.path() / "一覧.csv";
  table.askCsvPath = [&] { return QString::fromStdString(csv.string()); };
  table.csvButton().click();
  const std::string bytes = ff::ReadFileBytes(csv).value_or("");
  ASSERT_EQ(bytes.rfind("\xEF\xBB\xBFグループ,ボーリング名,", 0), 0u);
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 4);
  EXPECT_NE(bytes.find("\r\ng,C-1,,,,7.50,10.00,,1,○\r\n"), std::string::npos);
  table.askCsvPath = [&] { return QString::fromStdString((out.path() / "none" / "x.csv").string()); };
  table.csvButton().click();
  EXPECT_EQ(sink.Last().rfind("CSVファイルを書き込めませんでした。", 0), 0u);

  // A changed list reaches the table; details already read are not read again.
  app.ListsChanging();
  app.mainList.GetGroup(1)->RemoveAt(0);
  app.ListsChanged();
  EXPECT_EQ(model.rowCount(), 2);
  EXPECT_FALSE(model.readingDetails());
  frame.boringTableDock().hide();
  EXPECT_TRUE(frame.view().highlighted().empty());
}

// The background read over many rows that share a few files (the project's borings and an imported group may name
// the same file): every row gets the details of its own file, as a read of that file alone gives them, the rows of
// a cut file are marked as not read in full, and the progress counts every row once.
TEST(BoringTable, ModelReadsTheDetailsOfEveryRowSharedFilesIncluded) {
  dvtest::TempDir dir;
  const fs::path samples = fs::path(DV_DATA_DIR) / "boring-xml";
  const std::vector<fs::path> files = {dir.path() / "a.xml", dir.path() / "b.xml", dir.path() / "c.xml",
                                       dir.path() / "cut.xml"};
  fs::copy_file(samples / "groovyjovy_boring-rs/docs/dtd/BED0300.XML", files[0]);
  fs::copy_file(samples / "GeoFUKUI_opendata/data/BOREHOLE_FUKUI_VER4_18000230652004105-BED0001.xml", files[1]);
  std::ofstream(files[2], std::ios::binary) << dvtest::BoringXmlText("C-1", 140.9, 38.24, "7.5");
  const std::string whole = ff::ReadFileBytes(files[0]).value_or("");
  ASSERT_GT(whole.size(), 1000u);
  std::ofstream(files[3], std::ios::binary) << whole.substr(0, whole.size() / 2);

  constexpr int kRows = 61;
  std::vector<boringtable::Row> rows(kRows);
  for (int i = 0; i < kRows; ++i) {
    rows[static_cast<std::size_t>(i)].index = i;
    rows[static_cast<std::size_t>(i)].name = "R" + std::to_string(i);
    rows[static_cast<std::size_t>(i)].xmlPath = files[static_cast<std::size_t>(i) % files.size()].string();
  }
  CBoringTableModel model;
  int lastRead = -1, total = -1;
  bool increasing = true;
  QObject::connect(&model, &CBoringTableModel::detailsProgress, [&](int read, int count) {
    increasing = increasing && read >= lastRead;
    lastRead = read;
    total = count;
  });
  model.SetRows(rows);
  ASSERT_TRUE(WaitForDetails(model));
  EXPECT_TRUE(increasing);
  EXPECT_EQ(lastRead, kRows);
  EXPECT_EQ(total, kRows);
  EXPECT_EQ(model.detailsRead(), kRows);

  for (const boringtable::Row& row : model.rows()) {
    boringtable::Row alone;
    alone.xmlPath = row.xmlPath;
    boringtable::ReadDetails(alone);
    SCOPED_TRACE(row.name + " " + row.xmlPath);
    EXPECT_TRUE(row.details.read);
    EXPECT_EQ(row.details.failed, row.xmlPath == files[3].string());
    EXPECT_EQ(row.details.failed, alone.details.failed);
    EXPECT_EQ(row.details.surveyName, alone.details.surveyName);
    EXPECT_EQ(row.details.startYmd, alone.details.startYmd);
    EXPECT_EQ(row.details.layerCount, alone.details.layerCount);
    EXPECT_EQ(ff::IsMissing(row.details.deepestN), ff::IsMissing(alone.details.deepestN));
    if (!ff::IsMissing(alone.details.deepestN)) EXPECT_EQ(row.details.deepestN, alone.details.deepestN);
  }
  // The comparison above is not empty-against-empty: the first file has a survey name.
  EXPECT_FALSE(model.rows()[0].details.surveyName.empty());
}

TEST(BoringTable, ModelFiltersAndSortsAHundredThousandBorings) {
  constexpr int kRows = 100000;
  std::vector<boringtable::Row> rows(kRows);
  for (int i = 0; i < kRows; ++i) {
    boringtable::Row& r = rows[static_cast<std::size_t>(i)];
    r.group = i / 1000;
    r.index = i % 1000;
    r.groupName = "G" + std::to_string(i / 1000);
    r.name = "B-" + std::to_string(i);
    r.collarElevation = i % 100;
    r.totalLength = 5 + i % 50;
    r.details.read = true;
    r.details.startYmd = (1990 + i % 35) * 10000 + 401;
    r.details.surveyName = i % 2 ? "道路調査" : "河川調査";
    r.UpdateSearchKey();
  }
  CBoringTableModel model;
  model.SetRows(std::move(rows), false);
  EXPECT_EQ(model.rowCount(), kRows);

  boringtable::Filter f;
  f.text = "b-9999";
  model.SetFilter(f);
  EXPECT_EQ(model.rowCount(), 11);  // B-9999 and B-99990 .. B-99999
  model.sort(static_cast<int>(Column::Name), Qt::DescendingOrder);
  EXPECT_EQ(model.RowAt(0).name, "B-99999");
  EXPECT_EQ(model.RowAt(10).name, "B-9999");

  f.text = "河川 g7";  // even numbers of groups G7 and G70 .. G79
  f.yearFrom = 2000;
  f.yearTo = 2004;  // i % 35 in 10 .. 14
  f.elevationMax = 49.5;
  model.SetFilter(f);
  int expected = 0;
  for (int i = 0; i < kRows; ++i) {
    const int g = i / 1000;
    expected += (i % 2 == 0 && (g == 7 || (g >= 70 && g <= 79)) && i % 35 >= 10 && i % 35 <= 14 && i % 100 <= 49);
  }
  EXPECT_EQ(model.rowCount(), expected);
  model.sort(static_cast<int>(Column::Elevation), Qt::AscendingOrder);
  for (int r = 1; r < model.rowCount(); ++r) {
    ASSERT_LE(model.RowAt(r - 1).collarElevation, model.RowAt(r).collarElevation);
  }
  EXPECT_EQ(model.ViewRowOf(0, 0), -1);
}

TEST(BoringTable, SelectionStaysOverFiltersSortsAndNewRows) {
  // 3000 rows in 3 groups; every row selected, then filtered, sorted, refilled: the selected borings still shown
  // stay selected, and the map hears of each change once.
  const auto makeRows = [](int count) {
    std::vector<boringtable::Row> rows(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      boringtable::Row& r = rows[static_cast<std::size_t>(i)];
      r.group = i / 1000;
      r.index = i % 1000;
      r.groupName = "G" + std::to_string(i / 1000);
      r.name = "B-" + std::to_string(i % 1000);
      r.longitude = 140.0 + i * 1e-4;
      r.latitude = 38.0;
      r.details.read = true;
      r.UpdateSearchKey();
    }
    return rows;
  };
  CBoringTablePanel table;
  table.resize(800, 400);
  table.show();
  table.SetRows(makeRows(3000), false);
  int told = 0;
  std::size_t ringed = 0;
  QObject::connect(&table, &CBoringTablePanel::selectionChanged, [&](const std::vector<std::pair<double, double>>& l) {
    ++told;
    ringed = l.size();
  });
  table.view().selectAll();
  EXPECT_EQ(ringed, 3000u);
  // "b-99" finds B-99 and B-990 .. B-999 of each group: 33 rows, all still selected.
  struct Step {
    const char* what;
    std::function<void()> act;
    std::size_t shown, selected;
  } steps[] = {
      {"search b-99", [&] { table.searchField().setText("b-99"); }, 33, 33},
      {"sort by name, descending", [&] { table.model().sort(static_cast<int>(Column::Name), Qt::DescendingOrder); }, 33, 33},
      {"search g1 b-99", [&] { table.searchField().setText("g1 b-99"); }, 11, 11},
      {"search cleared: only what was still shown stays selected", [&] { table.searchField().clear(); }, 3000, 11},
      {"the rows filled again: kept by group and index", [&] { table.SetRows(makeRows(3000), false); }, 3000, 11},
  };
  for (const Step& s : steps) {
    told = 0;
    s.act();
    EXPECT_EQ(static_cast<std::size_t>(table.model().rowCount()), s.shown) << s.what;
    EXPECT_EQ(table.SelectedBorings().size(), s.selected) << s.what;
    EXPECT_EQ(ringed, s.selected) << s.what;
    EXPECT_EQ(told, 1) << s.what;
  }
}

TEST(BoringTable, RowsMenuLeavesBoringsOutOfTheGroundInOneStepOfTheProject) {
  dvtest::TempDir home, data;
  dvtest::RecordingSink sink;
  fs::create_directories(data.path() / "g");
  for (int i = 0; i < 3; ++i) {
    std::ofstream(data.path() / "g" / ("b" + std::to_string(i) + ".xml"), std::ios::binary)
        << dvtest::BoringXmlText("T-" + std::to_string(i), 140.9 + i * 1e-3, 38.24, "7.5");
  }
  CManagerApp app(home.path());
  CMainFrame frame(app);
  app.host = &frame;
  app.mainList.EnsureProjectGroup();
  CBoringImport import;
  int failed = 0;
  import.ImportFolder((data.path() / "g").string(), app.mainList.AddGroup("g"), 3, failed);
  frame.show();
  frame.ShowBoringTable();
  CBoringTablePanel& table = frame.boringTable();
  CBoringTableModel& model = table.model();
  ASSERT_TRUE(WaitForDetails(model));
  ASSERT_EQ(model.rowCount(), 3);
  EXPECT_EQ(table.RowMenu(), nullptr);  // nothing selected
  // The table sorted by name, descending: the menu takes the selected borings, not the rows at those places.
  model.sort(static_cast<int>(Column::Name), Qt::DescendingOrder);
  table.view().selectRow(0);  // T-2
  table.view().selectionModel()->select(model.index(1, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);  // T-1
  const std::string p1 = (*app.mainList.GetGroup(1))[1].xmlPath, p2 = (*app.mainList.GetGroup(1))[2].xmlPath;
  ASSERT_EQ(model.RowAt(0).xmlPath, p2);
  const auto offAction = [&](QMenu& menu) -> QAction* {
    for (QAction* a : menu.actions()) {
      if (a->text() == "地表面に使わない") return a;
    }
    return nullptr;
  };
  std::unique_ptr<QMenu> menu = table.RowMenu();
  ASSERT_NE(menu, nullptr);
  QAction* off = offAction(*menu);
  ASSERT_NE(off, nullptr);
  EXPECT_FALSE(off->isChecked());
  const std::size_t steps = app.project.StepCount();
  off->setChecked(true);
  EXPECT_EQ(app.doc.jobsite.groundUse, (std::map<std::string, bool>{{p1, false}, {p2, false}}));
  EXPECT_EQ(app.project.StepCount(), steps + 1);  // both in one step
  EXPECT_EQ(app.project.UndoText(), "地表面に使うボーリングの変更");
  // Shown checked now; unchecked, both are used again.
  menu = table.RowMenu();
  off = offAction(*menu);
  ASSERT_NE(off, nullptr);
  EXPECT_TRUE(off->isChecked());
  off->setChecked(false);
  EXPECT_EQ(app.doc.jobsite.groundUse, (std::map<std::string, bool>{{p1, true}, {p2, true}}));
  // Undone step by step.
  app.project.Undo();
  EXPECT_EQ(app.doc.jobsite.groundUse, (std::map<std::string, bool>{{p1, false}, {p2, false}}));
  app.project.Undo();
  EXPECT_TRUE(app.doc.jobsite.groundUse.empty());
  // One of the two chosen: the menu of both is not checked.
  app.project.Apply("地表面に使うボーリングの変更", [&](CManagerDoc& d) { d.jobsite.groundUse[p1] = false; });
  menu = table.RowMenu();
  EXPECT_FALSE(offAction(*menu)->isChecked());
  EXPECT_EQ(model.rowCount(), 3);  // the table's rows stay
}
