// The main window under Qt's offscreen platform: title, the save question, and the map's drawing rules at chosen
// pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QFileDialog>
#include <QMenuBar>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QSettings>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>

#include "BoringLine.h"
#include "DialogAnswer.h"
#include "GuardedApplication.h"
#include "MainWindow.h"
#include "GuiTestMain.h"
#include "RecordingSink.h"
#include "TempDir.h"
#include "geo/SelAxisNoDlg.h"
#include "app/ManagerApp.h"
#include "export/CmdExportDlg.h"
#include "ff/Err.h"
#include "Panels.h"
#include "mapview/MapView.h"
#include "boring/BoringGroup.h"
#include "section/BorderDlgs.h"
#include "section/CrossDlg.h"
#include "AreaDlg.h"
#include "ui/FolderDlg.h"
#include "project/ProjectDocument.h"

#include <functional>

namespace {

// The application object lives in main(), so that it is destroyed before the library's own exit handlers run.
void App() { ASSERT_NE(QApplication::instance(), nullptr); }

}  // namespace

int main(int argc, char** argv) { return dvtest::RunGuiTests<CGuardedApplication>(argc, argv); }

TEST(MainWindow, TitleAndSaveQuestion) {
  App();
  dvtest::TempDir home;
  dvtest::RecordingSink sink;
  CManagerApp app(home.path());
  CMainFrame frame(app);
  EXPECT_EQ(frame.windowTitle().toStdString(), "無題 - Brelt_3D 基本データ作成ツール");
  app.doc.projectFileName = "site.dvd";
  frame.UpdateTitle();
  EXPECT_EQ(frame.windowTitle().toStdString(), "site.dvd - Brelt_3D 基本データ作成ツール");

  EXPECT_EQ(frame.AskToSaveChanges(), ff::win::MessageAnswer::No);  // nothing changed: no question
  EXPECT_TRUE(sink.shown.empty());
  app.modified = true;
  sink.answers = {ff::win::MessageAnswer::Cancel};
  EXPECT_EQ(frame.AskToSaveChanges(), ff::win::MessageAnswer::Cancel);
  EXPECT_EQ(sink.Last(), "ファイル '無題' の内容は変更されています。\n保存しますか？");
  EXPECT_EQ(sink.shown.back().buttons, ff::win::MessageButtons::YesNoCancel);

  // The recent-file list: newest first, no duplicates, at most 10.
  for (int i = 0; i < 12; ++i) frame.AddRecentFile("/p/" + std::to_string(i) + ".dvd");
  frame.AddRecentFile("/p/5.dvd");
  const QStringList recent = frame.RecentFiles();
  ASSERT_EQ(recent.size(), 10);
  EXPECT_EQ(recent.front().toStdString(), "/p/5.dvd");
  EXPECT_EQ(recent[1].toStdString(), "/p/11.dvd");
  EXPECT_EQ(recent.count("/p/5.dvd"), 1);

  // Clearing the list: enabled only while there is one, after its question.
  EXPECT_TRUE(frame.clearRecentAction()->isEnabled());
  sink.answers = {ff::win::MessageAnswer::Yes};
  frame.clearRecentAction()->trigger();
  EXPECT_EQ(sink.Last(), "メニューに表示している履歴ファイルリストを削除します。\nよろしいですか？");
  EXPECT_TRUE(frame.RecentFiles().isEmpty());
  EXPECT_FALSE(frame.clearRecentAction()->isEnabled());
}

// A fault of the core inside a command (here the transfer dialog converting the area with a zone the conversion
// refuses) is reported; the window stays and the project is as it was.
TEST(MainWindow, AnErrorOfTheCoreInACommandIsReportedAndTheWindowStays) {
  App();
  dvtest::TempDir home;
  dvtest::RecordingSink sink;
  CManagerApp app(home.path());
  CMainFrame frame(app);
  app.host = &frame;
  app.doc.jobsite.groundSource = 1;
  app.doc.jobsite.zone = 0;
  app.doc.area.corner1.latitude = 350000.0;
  app.doc.area.corner1.longitude = 1390000.0;
  app.doc.area.corner2.latitude = 350100.0;
  app.doc.area.corner2.longitude = 1390100.0;
  app.project.Notify(kPartSite);  // the records were changed in place
  frame.show();
  ASSERT_TRUE(frame.flowPanel().transfer->isEnabled());
  dvtest::AnswerNextDialog<CCmdExportDlg>([](CCmdExportDlg& d) { d.reject(); });  // should it open after all
  QTest::mouseClick(frame.flowPanel().transfer, Qt::LeftButton);
  EXPECT_EQ(sink.Last(), "処理中にエラーが発生しました。\nプロジェクトは処理前の状態に戻しました。");
  EXPECT_TRUE(frame.isVisible());
  EXPECT_EQ(app.doc.jobsite.zone, 0);
  EXPECT_EQ(app.doc.area.corner2.latitude, 350100.0);
  EXPECT_FALSE(app.modified);
}

// The application object catches what a command of any widget throws: the project is put back, the user told.
TEST(MainWindow, EveryCommandRunsGuarded) {
  App();
  dvtest::TempDir home;
  dvtest::RecordingSink sink;
  CManagerApp app(home.path());
  app.doc.jobsite.siteName = "before";
  QPushButton button("command");
  QObject::connect(&button, &QPushButton::clicked, [&] {
    app.doc.jobsite.siteName = "half";
    app.modified = true;
    throw ff::Err("a broken precondition");
  });
  button.show();
  CGuardedApplication::SetManager(&app);
  QTest::mouseClick(&button, Qt::LeftButton);
  CGuardedApplication::SetManager(nullptr);
  EXPECT_EQ(sink.Last(), "処理中にエラーが発生しました。\nプロジェクトは処理前の状態に戻しました。");
  EXPECT_EQ(app.doc.jobsite.siteName, "before");
  EXPECT_FALSE(app.modified);
}

TEST(MainWindow, ElevationStepFollowsTheGroundSource) {
  App();
  dvtest::TempDir home;
  CManagerApp app(home.path());
  CMainFrame frame(app);
  EXPECT_TRUE(frame.flowPanel().dem->isEnabled());  // a new site takes its ground from the elevation model
  app.doc.jobsite.groundSource = 1;  // boring collar elevations
  app.project.Notify(kPartSite);  // the records were changed in place
  EXPECT_FALSE(frame.flowPanel().dem->isEnabled());
  EXPECT_TRUE(frame.flowPanel().transfer->isEnabled());
}

TEST(MainWindow, CancelledSaveKeepsTheWindowAndTheToolbarFollowsBusyAndMapKind) {
  App();
  dvtest::TempDir home;
  dvtest::RecordingSink sink;
  CManagerApp app(home.path());
  CMainFrame frame(app);
  frame.show();
  // 終了 → はい → the file dialog cancelled: nothing was saved, so the window stays open with its changes.
  app.modified = true;
  sink.answers = {ff::win::MessageAnswer::Yes};
  dvtest::AnswerNextDialog<QFileDialog>([](QFileDialog& d) { d.reject(); });
  EXPECT_FALSE(frame.close());
  EXPECT_TRUE(frame.isVisible());
  EXPECT_TRUE(app.modified);
  // The same for 新規作成: the project stays.
  app.doc.jobsite.siteName = "現場";
  sink.answers = {ff::win::MessageAnswer::Yes};
  dvtest::AnswerNextDialog<QFileDialog>([](QFileDialog& d) { d.reject(); });
  frame.NewProject();
  EXPECT_EQ(app.doc.jobsite.siteName, "現場");

  // The toolbar: disabled with the menu bar while a step dialog is open.
  auto* bar = frame.findChild<QToolBar*>();
  ASSERT_NE(bar, nullptr);
  frame.AreaStep();
  EXPECT_FALSE(bar->isEnabled());
  frame.findChild<QDialog*>()->reject();
  EXPECT_TRUE(bar->isEnabled());
  // Its base-map buttons move the 表示 menu's check mark; the scale button is there.
  QAction* photo = nullptr;
  QAction* scale = nullptr;
  for (QAction* a : bar->actions()) {
    if (a->iconText() == "写真") photo = a;
    if (a->iconText() == "スケールの表示/非表示") scale = a;
  }
  ASSERT_NE(photo, nullptr);
  ASSERT_NE(scale, nullptr);
  photo->trigger();
  for (QAction* a : frame.menuBar()->actions()) {
    if (a->text() != "表示(&V)") continue;
    for (QAction* item : a->menu()->actions()) {
      if (item->iconText() == "写真") EXPECT_TRUE(item->isChecked());
      if (item->iconText() == "標準地図") EXPECT_FALSE(item->isChecked());
    }
  }
  EXPECT_EQ(frame.view().agent().mapKind(), 3);
  app.modified = false;
}

TEST(MainWindow, CrossSectionButtonsFollowTheSectionsAndDeleteAsks) {
  App();
  dvtest::TempDir home;
  dvtest::RecordingSink sink;
  CManagerApp app(home.path());
  CMainFrame frame(app);
  CFlowPanel& flow = frame.flowPanel();
  EXPECT_EQ(flow.crossFrame->title().toStdString(), "断面設定 (オプション)");
  const auto enabled = [&] {
    return std::vector<bool>{flow.crossAdd->isEnabled(), flow.crossChange->isEnabled(), flow.crossDelete->isEnabled(),
                             flow.crossBorder->isEnabled()};
  };
  EXPECT_EQ(enabled(), (std::vector<bool>{true, false, false, false}));

  // 追加 opens the section dialog on a new section; the window is busy until it closes.
  frame.CrossStep(false);
  ASSERT_NE(frame.crossDialog(), nullptr);
  EXPECT_TRUE(frame.busy());
  EXPECT_FALSE(flow.isEnabled());
  EXPECT_EQ(frame.view().sectionTool(), 0);
  frame.crossDialog()->accept();
  EXPECT_FALSE(frame.busy());
  EXPECT_EQ(frame.view().sectionTool(), -1);
  EXPECT_TRUE(app.modified);
  ASSERT_EQ(app.doc.crosses.crosses.size(), 1u);
  EXPECT_EQ(flow.crossList->count(), 1);
  EXPECT_EQ(flow.crossList->item(0)->text().toStdString(), "断面1");
  EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, true}));

  // 追加 then キャンセル leaves no section behind.
  frame.CrossStep(false);
  frame.crossDialog()->reject();
  EXPECT_EQ(app.doc.crosses.crosses.size(), 1u);
  EXPECT_EQ(flow.crossList->count(), 1);

  // 削除 asks first; No keeps the section.
  sink.answers = {ff::win::MessageAnswer::No, ff::win::MessageAnswer::Yes};
  frame.DeleteCross();
  EXPECT_EQ(sink.Last(), "断面1 を削除します。よろしいですか？");
  EXPECT_EQ(app.doc.crosses.crosses.size(), 1u);
  frame.DeleteCross();
  EXPECT_TRUE(app.doc.crosses.crosses.empty());
  EXPECT_EQ(enabled(), (std::vector<bool>{true, false, false, false}));
}

TEST(MapView, AreaSectionsAndBoringsAtChosenPixels) {
  App();
  dvtest::TempDir home;
  CManagerApp app(home.path());
  CMainFrame frame(app);
  CManagerView& view = frame.view();
  view.agent().SetOnline(false);  // no tiles: a white background
  view.SetLayer(CManagerView::Layer::Scale, false);
  map::CViewport& v = view.agent().viewport();
  v.zoom = 16;
  v.scale = 1.0;
  v.centreLon = 136.0;
  v.centreLat = 36.0;
  const QSize size(400, 300);
  v.window = {0, 0, size.width(), size.height()};

  // An area whose north-west corner lies at the window centre, drawn in pure green.
  app.doc.area.corner1.SetLatitudeDegrees(36.0);
  app.doc.area.corner1.SetLongitudeDegrees(136.0);
  app.doc.area.corner2.SetLatitudeDegrees(35.999);
  app.doc.area.corner2.SetLongitudeDegrees(136.001);
  app.doc.area.color = 0x00FF00;
  // A boring of an imported group 40 pixels west of the centre.
  app.mainList.EnsureProjectGroup();
  CBoring b;
  b.name = "B";
  const auto west = v.PixelToLonLat(v.MidX() - 40, v.MidY() - 40);
  b.latLon.SetLatitudeDegrees(west.lat);
  b.latLon.SetLongitudeDegrees(west.lon);
  app.mainList.AddGroup("g").Add(b);

  QImage image(size, QImage::Format_RGB32);
  const auto paint = [&] {
    QPainter p(&image);
    view.PaintMap(p, size);
  };
  paint();
  int cx = 0, cy = 0;
  v.LonLatToPixel(136.0, 36.0, cx, cy);
  EXPECT_EQ(image.pixelColor(cx + 20, cy), QColor(0, 255, 0));  // the area's north edge
  EXPECT_EQ(image.pixelColor(cx - 40, cy - 40), QColor(Qt::white));  // borings are hidden until shown
  view.SetLayer(CManagerView::Layer::Borings, true);
  paint();
  EXPECT_EQ(image.pixelColor(cx - 40, cy - 40), QColor(0, 196, 196));  // the symbol's fill
  EXPECT_EQ(CManagerView::SymbolRadius(13), 3);
  EXPECT_EQ(CManagerView::SymbolRadius(14), 4);
  EXPECT_EQ(CManagerView::SymbolRadius(16), 5);
}

#include <QInputMethodEvent>
#include <QTest>

#include "Panels.h"
#include "dem/DemDialogs.h"
#include "export/CmdExportDlg.h"
#include "ui/NumberEdit.h"

TEST(Dialogs, RangesAsTheirMessagesSayAndQtTextsInJapanese) {
  App();
  dvtest::RecordingSink sink;
  // A field without decimals from 0.5 (the mesh pitch): the message names the real bounds.
  CNumberEdit pitch;
  pitch.SetRange(0.5, 99.9);
  pitch.SetDecimals(0);
  EXPECT_EQ(pitch.Problem("100").toStdString(), "数値が範囲外です。\n\n（0.5 ～ 99.9 までの範囲で入力してください。）");
  EXPECT_EQ(pitch.Problem("99").toStdString(), "");

  // The proxy port: 1 to 65535, refused on OK with the number fields' message; a long host name is kept.
  online::ProxyConfig config;
  config.UseProxyServer = true;
  CProxyDlg proxy(config);
  proxy.show();
  const std::string host = "proxy-gateway.branch-office.example.co.jp";
  proxy.addressEdit().setText(QString::fromStdString(host));
  struct Case {
    const char* port;
    bool accepted;
  } cases[] = {{"0", false}, {"80800", false}, {"65536", false}, {"8080", true}};
  for (const Case& c : cases) {
    proxy.portEdit().setText(c.port);
    proxy.accept();
    EXPECT_EQ(proxy.result() == QDialog::Accepted, c.accepted) << c.port;
    if (!c.accepted) {
      EXPECT_EQ(sink.Last(), "数値が範囲外です。\n\n（1 ～ 65535 までの範囲で入力してください。）") << c.port;
      EXPECT_EQ(sink.shown.back().caption, "入力確認");
    }
  }
  EXPECT_EQ(proxy.Fields().address, host);
  EXPECT_EQ(proxy.Fields().port, "8080");
  proxy.portEdit().setText("123456");  // six digits cannot be typed
  EXPECT_NE(proxy.portEdit().text().toStdString(), "123456");

  // Qt's own buttons speak Japanese.
  QMessageBox box;
  box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  EXPECT_TRUE(box.button(QMessageBox::Yes)->text().startsWith("はい")) << box.button(QMessageBox::Yes)->text().toStdString();
  EXPECT_TRUE(box.button(QMessageBox::No)->text().startsWith("いいえ"));
  EXPECT_TRUE(box.button(QMessageBox::Cancel)->text().startsWith("キャンセル"));
}

TEST(Dialogs, AboutBoxNoticeAndTheZoneListsSpanningHeader) {
  App();
  dvtest::TempDir home;
  dvtest::RecordingSink sink;
  CManagerApp app(home.path());
  CMainFrame frame(app);
  QString text, notice;
  QStringList buttons;
  dvtest::AnswerNextDialog<QMessageBox>([&](QMessageBox& box) {
    text = box.text();
    notice = box.informativeText();
    for (QAbstractButton* b : box.buttons()) buttons << b->text();
    box.accept();
  });
  for (QAction* menu : frame.menuBar()->actions()) {
    if (menu->text() != "ヘルプ(&H)") continue;
    for (QAction* item : menu->menu()->actions()) {
      if (item->text() == "バージョン情報(&A)") item->trigger();
    }
  }
  EXPECT_EQ(text.toStdString(), "Brelt_3D 基本データ作成ツール, Version 1.05");
  EXPECT_TRUE(notice.startsWith("Copyright")) << notice.toStdString();
  EXPECT_TRUE(buttons.contains("Readme表示"));

  CSelAxisNoDlg zones(10, home.path());
  QHeaderView* header = zones.findChild<QTableWidget*>()->horizontalHeader();
  EXPECT_EQ(header->model()->headerData(2, Qt::Horizontal).toString().toStdString(), "経度(東経)");
  EXPECT_GE(header->sizeHint().height(), 2 * QHeaderView(Qt::Horizontal).sizeHint().height() - 2);
}

TEST(Dialogs, MessageBoxesAreWideEnoughForTheirLines) {
  App();
  dvtest::TempDir home;
  CManagerApp app(home.path());
  CMainFrame frame(app);
  const std::string text = "ボーリングデータの取り込み中に読み込めないデータがありました。\nエラーファイルを表示しますか？";
  int labelWidth = 0, lineWidth = 0;
  dvtest::AnswerNextDialog<QMessageBox>([&](QMessageBox& box) {
    auto* label = box.findChild<QLabel*>("qt_msgbox_label");
    ASSERT_NE(label, nullptr);
    labelWidth = label->width();
    lineWidth = label->fontMetrics().horizontalAdvance(QString::fromStdString(text).split('\n').front());
    box.accept();
  });
  frame.Show(text, "c", ff::win::MessageKind::Question, ff::win::MessageButtons::YesNo);
  EXPECT_GE(labelWidth, lineWidth);
}

TEST(Dialogs, NumberFieldMessages) {
  App();
  dvtest::RecordingSink sink;
  CNumberEdit edit;
  edit.SetRange(0.1, 99.9);
  edit.SetDecimals(1);
  struct Case {
    const char* text;
    const char* problem;
  } cases[] = {
      {"2.5", ""},
      {"abc", "値が正しくありません。\n\n（数値を入力してください。）"},
      {"100", "数値が範囲外です。\n\n（0.1 ～ 99.9 までの範囲で入力してください。）"},
      {"2.55", "小数桁がオーバーしています。\n\n（小数 1桁 以内で入力してください。）"},
  };
  for (const auto& c : cases) EXPECT_EQ(edit.Problem(c.text).toStdString(), c.problem) << c.text;
  CNumberEdit tens;
  tens.SetMode(CNumberEdit::Mode::Integer);
  tens.SetDecimals(-1);
  EXPECT_EQ(tens.Problem("25").toStdString(), "整数部下 1桁 はゼロで入力してください。");
  EXPECT_EQ(tens.Problem("1.5").toStdString(), "値が正しくありません。\n\n（数値を入力してください。）");
  // A bad value is refused in a box titled 入力確認 and the previous text comes back.
  edit.SetValue(3.0);
  edit.setText("abc");
  EXPECT_FALSE(edit.Validate());
  EXPECT_EQ(edit.text().toStdString(), "3.0");
  EXPECT_EQ(sink.shown.back().caption, "入力確認");
}

TEST(Dialogs, TransferSiteAndElevationSource) {
  App();
  dvtest::RecordingSink sink;
  CManagerDoc doc;
  doc.jobsite.zone = 9;
  doc.area.corner1.SetLatitudeDegrees(36.009);
  doc.area.corner1.SetLongitudeDegrees(139.83);
  doc.area.corner2.SetLatitudeDegrees(36.0);
  doc.area.corner2.SetLongitudeDegrees(139.84);
  CCmdExportDlg transfer(doc);
  const auto [w, h] = doc.area.Extent(9);
  EXPECT_EQ(transfer.GridText("5").toStdString(),
            QString("横: %1   縦: %2").arg(static_cast<int>(w / 5) + 1).arg(static_cast<int>(h / 5) + 1).toStdString());
  EXPECT_EQ(transfer.GridText("").toStdString(), "横: -   縦: -");
  transfer.reject();
  EXPECT_FALSE(transfer.changed());

  // The site name stops at 60 bytes of the Japanese code page: 30 full-width characters.
  dvtest::TempDir home;
  CSiteDlg site(doc.jobsite, home.path());
  QLineEdit* name = site.findChild<QLineEdit*>();
  ASSERT_NE(name, nullptr);
  name->setFocus();
  for (int i = 0; i < 31; ++i) {  // typed one character at a time, as an input method commits them
    QInputMethodEvent typing;
    typing.setCommitString(QString(QChar(u'土')));
    QApplication::sendEvent(name, &typing);
  }
  EXPECT_EQ(name->text().size(), 30);
  site.accept();
  EXPECT_EQ(site.result(), QDialog::Accepted);
  EXPECT_EQ(site.site().siteName.size(), 30u * 3);  // UTF-8 bytes in memory

  CSettingDlg settings("", "", nullptr);
  settings.accept();
  EXPECT_EQ(sink.Last(), "Dorvaneのパスを設定してください。");
  EXPECT_NE(settings.result(), QDialog::Accepted);
  EXPECT_EQ(settings.viewerPath(), "");  // "（既定のプログラム）" means the desktop's default

  CPrmDem dem;
  dem.source = 1;
  CCmdDemDlg elevation(dem);
  elevation.accept();  // the folder source without a folder
  EXPECT_EQ(sink.Last(), "フォルダを設定してください。");
  EXPECT_NE(elevation.result(), QDialog::Accepted);
}

#include "AreaDlg.h"
#include "ui/FolderDlg.h"

namespace {

/// A window on a small map (offline) with its view laid out, as the area tool needs it.
struct EditWindow {
  dvtest::TempDir home;
  CManagerApp app{home.path()};
  CMainFrame frame{app};
  explicit EditWindow() {
    app.doc.jobsite.zone = 6;
    CManagerView& view = frame.view();
    view.agent().SetOnline(false);
    view.resize(400, 300);
    map::CViewport& v = view.agent().viewport();
    v.zoom = 14;
    v.centreLon = 136.0;
    v.centreLat = 36.0;
    v.window = {0, 0, 400, 300};
  }
  ~EditWindow() { app.modified = false; }
  bool marked() const { return frame.windowTitle().contains('*'); }
};

}  // namespace

TEST(AreaTool, PartsDragAndBusyState) {
  App();
  dvtest::RecordingSink sink;
  EditWindow w;
  CManagerApp& app = w.app;
  CMainFrame& frame = w.frame;
  CManagerView& view = frame.view();
  const map::CViewport& v = view.agent().viewport();

  frame.AreaStep();
  EXPECT_TRUE(frame.busy());
  EXPECT_TRUE(view.areaTool());
  EXPECT_FALSE(frame.close());  // refused while the area dialog is open

  // A new rectangle dragged from (100, 80) to (300, 220).
  QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(100, 80));
  QTest::mouseMove(&view, QPoint(200, 150));
  QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(300, 220));
  ASSERT_TRUE(app.doc.area.IsSet());
  const auto nw = v.PixelToLonLat(100, 80), se = v.PixelToLonLat(300, 220);
  EXPECT_NEAR(app.doc.area.corner1.LongitudeDegrees(), nw.lon, 1e-6);
  EXPECT_NEAR(app.doc.area.corner2.LatitudeDegrees(), se.lat, 1e-6);

  struct Case {
    QPoint at;
    CManagerView::AreaPart part;
  } cases[] = {
      {{200, 150}, CManagerView::AreaPart::Move},  {{98, 150}, CManagerView::AreaPart::West},
      {{302, 150}, CManagerView::AreaPart::East},  {{200, 78}, CManagerView::AreaPart::North},
      {{200, 222}, CManagerView::AreaPart::South}, {{20, 20}, CManagerView::AreaPart::None},
  };
  for (const auto& c : cases) EXPECT_EQ(view.AreaPartAt(c.at), c.part) << c.at.x() << "," << c.at.y();

  // Moving the east edge 50 pixels east.
  QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(302, 150));
  QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(352, 150));
  EXPECT_NEAR(app.doc.area.corner2.LongitudeDegrees(), v.PixelToLonLat(350, 150).lon, 1e-6);
  EXPECT_NEAR(app.doc.area.corner1.LongitudeDegrees(), nw.lon, 1e-6);

  // A click without a drag, away from the area, leaves the area as it was.
  const CPrmArea before = app.doc.area;
  QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_TRUE(app.doc.area.Equals(before));

  auto* dialog = frame.findChild<CAreaDlg*>();
  ASSERT_NE(dialog, nullptr);
  // Cells take numbers in their ranges; a refused value brings the previous text back with the message.
  struct Cell {
    int column;
    const char* text;
    const char* message;
  } cells[] = {
      {0, "abc", "値が正しくありません。\n\n（数値を入力してください。）"},
      {1, "75", "数値が範囲外です。\n\n（0 ～ 59 までの範囲で入力してください。）"},
      {2, "60", "数値が範囲外です。\n\n（0 ～ 59.99999 までの範囲で入力してください。）"},
      {3, "100", "数値が範囲外です。\n\n（122 ～ 154 までの範囲で入力してください。）"},
      {0, "19", "数値が範囲外です。\n\n（20 ～ 46 までの範囲で入力してください。）"},
  };
  for (const Cell& c : cells) {
    const QString previous = dialog->grid().item(0, c.column)->text();
    dialog->grid().item(0, c.column)->setText(c.text);
    EXPECT_EQ(sink.Last(), c.message) << c.text;
    EXPECT_EQ(sink.shown.back().caption, "入力確認");
    EXPECT_EQ(dialog->grid().item(0, c.column)->text(), previous) << c.text;
  }
  EXPECT_TRUE(app.doc.area.Equals(before));
  // Full-width digits, signs, decimal point and spaces (an input method left on) are read as numbers, then checked.
  struct Typed {
    int column;
    const char* text;
    const char* shown;    ///< the cell afterwards
    const char* message;  ///< nullptr when accepted
  } typed[] = {
      {1, "　３０　", "30", nullptr},
      {2, "１２．５", "12.50000", nullptr},
      {4, "＋４", "4", nullptr},
      {1, "－５", "30", "数値が範囲外です。\n\n（0 ～ 59 までの範囲で入力してください。）"},
  };
  for (const Typed& t : typed) {
    sink.shown.clear();
    dialog->grid().item(1, t.column)->setText(QString::fromUtf8(t.text));
    EXPECT_EQ(sink.Last(), t.message ? t.message : "") << t.text;
    EXPECT_EQ(dialog->grid().item(1, t.column)->text().toStdString(), t.shown) << t.text;
  }
  EXPECT_EQ(app.doc.area.corner2.LatitudeParts().minutes, 30);
  EXPECT_DOUBLE_EQ(app.doc.area.corner2.LatitudeParts().seconds, 12.5);
  EXPECT_EQ(app.doc.area.corner2.LongitudeParts().minutes, 4);
  // A first corner typed south of the second: the corners change places and the dialog says so.
  EXPECT_FALSE(dialog->swapNote().isVisibleTo(dialog));
  dialog->grid().item(0, 0)->setText(QString::number(app.doc.area.corner2.LatitudeParts().degrees - 1));
  EXPECT_TRUE(dialog->swapNote().isVisibleTo(dialog));

  // OK closes the dialog: no longer busy, the project is modified.
  dialog->accept();
  EXPECT_FALSE(frame.busy());
  EXPECT_FALSE(view.areaTool());
  EXPECT_TRUE(app.modified);
}

// The corners change places only once both are typed in full: a corner being typed cell by cell keeps its row, so
// the cells typed next land in the corner they belong to.
TEST(Dialogs, AreaCornersChangePlacesOnlyWhenBothAreComplete) {
  App();
  dvtest::RecordingSink sink;
  CManagerDoc doc;
  doc.jobsite.zone = 9;
  CAreaDlg dialog(doc);
  const auto type = [&](int row, int column, const char* text) {
    dialog.grid().item(row, column)->setText(QString::fromUtf8(text));
  };
  // Corner 1 at 36°00'00" N 139°50'00" E, then corner 2 cell by cell towards 35°55'00" N 139°55'00" E: its longitude
  // reads 139° (west of corner 1) until its minutes are typed.
  const struct {
    int row, column;
    const char* text;
  } cells[] = {{0, 0, "36"}, {0, 1, "0"}, {0, 2, "0"}, {0, 3, "139"}, {0, 4, "50"}, {0, 5, "0"},
               {1, 0, "35"}, {1, 1, "55"}, {1, 2, "0"}, {1, 3, "139"}, {1, 4, "55"}, {1, 5, "0"}};
  for (const auto& c : cells) {
    type(c.row, c.column, c.text);
    EXPECT_FALSE(dialog.swapNote().isVisibleTo(&dialog)) << c.row << "," << c.column;
  }
  EXPECT_EQ(doc.area.corner1.LongitudeParts().minutes, 50);
  EXPECT_EQ(doc.area.corner2.LongitudeParts().minutes, 55);
  EXPECT_EQ(doc.area.corner1.LatitudeParts().degrees, 36);
  EXPECT_EQ(doc.area.corner2.LatitudeParts().minutes, 55);
  EXPECT_TRUE(sink.shown.empty());
  // Both complete, with corner 2 typed west of corner 1: now they are put in order, and the dialog says so.
  type(1, 4, "40");
  EXPECT_TRUE(dialog.swapNote().isVisibleTo(&dialog));
  EXPECT_EQ(doc.area.corner1.LongitudeParts().minutes, 40);
  EXPECT_EQ(doc.area.corner2.LongitudeParts().minutes, 50);
  // A cell emptied makes the corners incomplete again: nothing moves while it is typed anew.
  type(0, 4, "");
  type(0, 4, "30");
  EXPECT_EQ(doc.area.corner1.LongitudeParts().minutes, 30);
  EXPECT_EQ(doc.area.corner2.LongitudeParts().minutes, 50);
  dialog.reject();
}

TEST(Dialogs, ProxyFieldsAreCheckedBeforeOk) {
  App();
  dvtest::RecordingSink sink;
  online::ProxyConfig config;
  config.UseProxyServer = true;
  config.ProxyServer = "proxy.example";
  config.ProxyPort = -1;  // an empty port field
  CProxyDlg dialog(config);
  EXPECT_EQ(dialog.Fields().port, "");
  dialog.accept();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(sink.shown.empty());  // the port is needed while the proxy is on
  config.ProxyPort = 8080;
  CProxyDlg complete(config);
  complete.accept();
  EXPECT_EQ(complete.result(), QDialog::Accepted);
  EXPECT_EQ(online::ProxyFromFields(complete.Fields()).ProxyPort, 8080);
}

TEST(MainWindow, TransferAsksFirstWhenSectionsDisagreeWhereTheyCross) {
  App();
  dvtest::TempDir home;
  dvtest::RecordingSink sink;
  CManagerApp app(home.path());
  // Two sections crossing at right angles: S1 along x through (0, 0) and (100, 0), S2 along y through (50, -50) and
  // (50, 50); one border, on S1 from 0 m to -10 m, on S2 at -4 m: -5 m against -4 m at the crossing.
  CBoringGroup& group = app.mainList.AddGroup("g");
  const double positions[][2] = {{0, 0}, {100, 0}, {50, -50}, {50, 50}};
  for (int i = 0; i < 4; ++i) {
    CBoring b;
    b.name = "B" + std::to_string(i);
    b.east = positions[i][0];
    b.north = positions[i][1];
    group.Add(b);
  }
  const int g = static_cast<int>(app.mainList.GroupCount()) - 1;
  auto& crosses = app.doc.crosses;
  for (int s = 0; s < 2; ++s) {
    dvboring::CCross& c = crosses.AddCross();
    c.name = s == 0 ? "S1" : "S2";
    c.AddBoring(g, 2 * s, app.mainList);
    c.AddBoring(g, 2 * s + 1, app.mainList);
  }
  dvboring::CBorder& border = crosses.borders.Add();
  border.name = "基盤岩上面";
  crosses.crosses[0].lines.LineFor(border.id).points = {{0, 0, -1}, {100, -10, -1}};
  crosses.crosses[1].lines.LineFor(border.id).points = {{0, -4, -1}, {100, -4, -1}};
  CMainFrame frame(app);
  EXPECT_TRUE(frame.flowPanel().crossCheck->isEnabled());

  sink.answers = {ff::win::MessageAnswer::No};
  EXPECT_FALSE(frame.CrossingsAgreeOrGoOn());
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_NE(sink.Last().find("許容差（0.50 m）を超えて異なります（1 件）"), std::string::npos) << sink.Last();
  EXPECT_NE(sink.Last().find("S1 × S2　基盤岩上面　差 1.00 m"), std::string::npos) << sink.Last();
  EXPECT_EQ(sink.shown[0].buttons, ff::win::MessageButtons::YesNo);
  sink.answers = {ff::win::MessageAnswer::Yes};
  EXPECT_TRUE(frame.CrossingsAgreeOrGoOn());

  // Lines that agree within the tolerance: no question.
  crosses.crosses[1].lines.LineFor(border.id).points = {{0, -5.3, -1}, {100, -5.3, -1}};
  EXPECT_TRUE(frame.CrossingsAgreeOrGoOn());
  EXPECT_EQ(sink.shown.size(), 2u);
}

namespace fs = std::filesystem;

// Every kind of edit in the window is one step of the 編集 menu: named in 元に戻す / やり直し and the history list,
// undone and redone with the views following, and the title's modified mark following the saved state.
TEST(EditMenu, EveryKindOfEditUndoesRedoesAndFollowsTheSavedState) {
  App();
  dvtest::RecordingSink sink;
  struct Case {
    std::string text;
    std::function<void(EditWindow&)> setup;  ///< the project as it was opened
    std::function<void(EditWindow&)> edit;   ///< the edit, as the user makes it in the window
    std::function<bool(EditWindow&)> shows;  ///< the edit shows in the project and in the views
  };
  const auto none = [](EditWindow&) {};
  const auto oneSection = [](EditWindow& w) {
    dvboring::CCrossAry crosses;
    crosses.AddCross().name = "A-A'";
    w.app.project.SetSections(crosses, "断面の追加");
  };
  std::vector<Case> cases = {
      {"現場情報の変更", none,
       [&](EditWindow& w) {
         dvtest::AnswerNextDialog<CSiteDlg>([](CSiteDlg& d) {
           d.findChild<QLineEdit*>()->setText("北側造成地");
           d.accept();
         });
         w.frame.SiteStep();
       },
       [](EditWindow& w) { return w.app.doc.jobsite.siteName == "北側造成地"; }},
      {"範囲の変更", none,
       [](EditWindow& w) {
         w.frame.AreaStep();
         QTest::mousePress(&w.frame.view(), Qt::LeftButton, {}, QPoint(100, 80));
         QTest::mouseMove(&w.frame.view(), QPoint(200, 150));
         QTest::mouseRelease(&w.frame.view(), Qt::LeftButton, {}, QPoint(300, 220));
         w.frame.findChild<CAreaDlg*>()->accept();
       },
       [](EditWindow& w) { return w.app.doc.area.IsSet(); }},
      {"断面の追加", none,
       [](EditWindow& w) {
         w.frame.CrossStep(false);
         w.frame.crossDialog()->nameEdit().setText("B-B'");
         w.frame.crossDialog()->accept();
       },
       [](EditWindow& w) {
         return w.app.doc.crosses.crosses.size() == 1 && w.frame.flowPanel().crossList->count() == 1 &&
                w.frame.flowPanel().crossList->item(0)->text() == "B-B'";
       }},
      {"断面の変更", oneSection,
       [](EditWindow& w) {
         w.frame.CrossStep(true);
         w.frame.crossDialog()->nameEdit().setText("C-C'");
         w.frame.crossDialog()->accept();
       },
       [](EditWindow& w) { return w.frame.flowPanel().crossList->item(0)->text() == "C-C'"; }},
      {"断面の削除", oneSection,
       [&](EditWindow& w) {
         sink.answers = {ff::win::MessageAnswer::Yes};
         w.frame.DeleteCross();
       },
       [](EditWindow& w) {
         return w.app.doc.crosses.crosses.empty() && w.frame.flowPanel().crossList->count() == 0 &&
                !w.frame.flowPanel().crossDelete->isEnabled();
       }},
  };
  // The boring data folder: its list is loaded with the step and goes with its undo.
  const dvtest::TempDir data;
  {
    CBoringFile list;
    CBoring b;
    b.name = "B-1";
    list.AddGroup("現場A").Add(b);
    list.zone = 6;
    ASSERT_TRUE(list.WriteToFolder(data.path().string()));
  }
  cases.push_back({"ボーリングデータフォルダの変更", none,
                   [&](EditWindow& w) {
                     dvtest::AnswerNextDialog<CFolderDlg>([&](CFolderDlg& d) {
                       d.setFolder(QString::fromStdString(data.path().string()));
                       d.accept();
                     });
                     w.frame.ChangeProjectBoringFolder();
                   },
                   [&](EditWindow& w) {
                     return w.app.doc.boringFolder == data.path().string() && w.app.mainList.FindGroup("現場A") >= 0;
                   }});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EditWindow w;
    c.setup(w);
    w.app.project.ResetHistory();  // as opened
    const fs::path file = w.home / "site.dvd";
    ASSERT_TRUE(w.app.SaveProject(file.string()));
    EXPECT_FALSE(w.marked());
    int told = 0;
    // Edits of the project are counted; the lists' own notices (a folder read again) come beside them.
    const int id = w.app.project.Subscribe([&](const ProjectChange& change) {
      if ((change.parts & ~(kPartHistory | kPartLists)) != 0) ++told;
    });
    QAction& undo = *w.frame.undoAction();
    QAction& redo = *w.frame.redoAction();
    EXPECT_FALSE(undo.isEnabled());

    c.edit(w);
    ASSERT_TRUE(c.shows(w));
    EXPECT_GE(told, 1);  // a dialog's session also tells its live edits as it makes them
    const int toldByEdit = told;
    EXPECT_TRUE(w.marked());
    EXPECT_TRUE(undo.isEnabled());
    EXPECT_EQ(undo.text().toStdString(), "元に戻す(&U)：" + c.text);
    ASSERT_EQ(w.frame.historyList().count(), 2);  // the state before, and the one step
    EXPECT_EQ(w.frame.historyList().item(1)->text().toStdString(), c.text);
    EXPECT_EQ(w.frame.historyList().currentRow(), 1);

    undo.trigger();
    EXPECT_FALSE(c.shows(w));
    EXPECT_EQ(told, toldByEdit + 1);
    EXPECT_FALSE(w.marked());  // back at the saved state
    EXPECT_EQ(redo.text().toStdString(), "やり直し(&R)：" + c.text);
    EXPECT_EQ(w.frame.historyList().currentRow(), 0);

    redo.trigger();
    EXPECT_TRUE(c.shows(w));
    EXPECT_TRUE(w.marked());

    // Saved after the edit: undo leaves the saved state, redo returns to it; the history list goes there too.
    ASSERT_TRUE(w.app.SaveProject(file.string()));
    EXPECT_FALSE(w.marked());
    w.frame.historyList().setCurrentRow(0);
    EXPECT_FALSE(c.shows(w));
    EXPECT_TRUE(w.marked());
    redo.trigger();
    EXPECT_TRUE(c.shows(w));
    EXPECT_FALSE(w.marked());
    w.app.project.Unsubscribe(id);
  }
}

TEST(EditMenu, ShortcutsAndNewProjectClearsTheHistory) {
  App();
  dvtest::RecordingSink sink;
  EditWindow w;
  EXPECT_EQ(w.frame.undoAction()->shortcut(), QKeySequence("Ctrl+Z"));
  EXPECT_EQ(w.frame.redoAction()->shortcut(), QKeySequence("Ctrl+Y"));
  EXPECT_EQ(w.frame.undoAction()->text().toStdString(), "元に戻す(&U)");
  CPrmJobsite site;
  site.siteName = "変更";
  w.app.project.SetSite(site);
  EXPECT_TRUE(w.frame.undoAction()->isEnabled());
  sink.answers = {ff::win::MessageAnswer::No};
  w.frame.NewProject();
  EXPECT_FALSE(w.frame.undoAction()->isEnabled());
  EXPECT_FALSE(w.app.modified);
  EXPECT_EQ(w.frame.historyList().count(), 1);
  // A step dialog open: undo waits for it.
  w.app.project.SetSite(site);
  w.frame.AreaStep();
  EXPECT_FALSE(w.frame.undoAction()->isEnabled());
  w.frame.findChild<CAreaDlg*>()->reject();
  EXPECT_TRUE(w.frame.undoAction()->isEnabled());
}

// The panels follow the project by themselves: a change of the shown groups is told to every view as a change of
// the lists (never a step), the section list follows the current section chosen elsewhere, and a section added in
// its dialog shows in the list at once and goes again with キャンセル.
TEST(MainWindow, PanelsFollowTheProjectsNotices) {
  App();
  EditWindow w;
  w.app.ListsChanging();
  w.app.mainList.AddGroup("現場B");
  w.app.ListsChanged();
  auto* grid = w.frame.groupPanel().findChild<QTableWidget*>();
  ASSERT_NE(grid, nullptr);
  const int row = w.app.mainList.FindGroup("現場B");
  ASSERT_GE(row, 0);
  ASSERT_EQ(grid->rowCount(), static_cast<int>(w.app.mainList.GroupCount()));
  std::vector<std::uint32_t> told;
  const int id = w.app.project.Subscribe([&](const ProjectChange& change) { told.push_back(change.parts); });
  grid->item(row, 0)->setCheckState(Qt::Unchecked);
  EXPECT_FALSE(w.app.mainList.GetGroup(row)->visible);
  EXPECT_EQ(told, std::vector<std::uint32_t>{kPartLists});
  EXPECT_EQ(w.app.project.StepCount(), 0u);

  dvboring::CCrossAry crosses;
  crosses.AddCross().name = "A-A'";
  crosses.AddCross().name = "B-B'";
  w.app.project.SetSections(crosses, "断面の追加");
  QListWidget& list = *w.frame.flowPanel().crossList;
  ASSERT_EQ(list.count(), 2);
  w.app.project.SelectSection(0);
  EXPECT_EQ(list.currentRow(), 0);
  list.setCurrentRow(1);  // the user's choice reaches the project
  EXPECT_EQ(w.app.doc.crosses.current, 1);

  w.frame.CrossStep(false);
  EXPECT_EQ(list.count(), 3);
  w.frame.crossDialog()->reject();
  EXPECT_EQ(list.count(), 2);
  EXPECT_EQ(w.app.project.StepCount(), 1u);
  w.app.project.Unsubscribe(id);
}

// 境界線入力 tells its edits while it is open (the 3D view follows them before OK); キャンセル puts them back, tells
// that too, and leaves no step and no modified mark.
TEST(MainWindow, BoundaryInputTellsItsEditsWhileOpen) {
  App();
  dvtest::RecordingSink sink;
  EditWindow w;
  CBoringGroup& group = w.app.mainList.AddGroup("g");
  dvtest::AddBoringsEastward(group, 2, 100.0, 5, 10);
  dvboring::CCrossAry crosses;
  dvboring::CCross& cross = crosses.AddCross();
  cross.name = "A-A'";
  const int g = static_cast<int>(w.app.mainList.GroupCount()) - 1;
  cross.AddBoring(g, 0, w.app.mainList);
  cross.AddBoring(g, 1, w.app.mainList);
  w.app.project.SetSections(crosses, "断面の追加");
  w.app.project.SelectSection(0);
  w.app.project.MarkClean();
  const std::size_t steps = w.app.project.StepCount();
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "OK" : "キャンセル");
    std::vector<std::uint32_t> told;
    const int id = w.app.project.Subscribe([&](const ProjectChange& change) { told.push_back(change.parts); });
    bool toldWhileOpen = false, modifiedWhileOpen = false;
    dvtest::AnswerNextDialog<CBorderInputDlg>([&](CBorderInputDlg& d) {
      d.AddBorder();
      toldWhileOpen = std::any_of(told.begin(), told.end(), [](std::uint32_t p) { return (p & kPartBorders) != 0; });
      modifiedWhileOpen = w.app.project.IsModified();
      told.clear();
      if (d.infoDialog()) d.infoDialog()->accept();
      if (keep) {
        d.accept();
      } else {
        d.reject();
      }
    });
    w.frame.BorderStep();
    w.app.project.Unsubscribe(id);
    EXPECT_TRUE(toldWhileOpen);
    EXPECT_TRUE(modifiedWhileOpen);
    EXPECT_TRUE(std::any_of(told.begin(), told.end(), [](std::uint32_t p) { return (p & kPartBorders) != 0; }));
    EXPECT_EQ(w.app.doc.crosses.borders.borders.size(), keep ? 1u : 0u);
    EXPECT_EQ(w.app.project.StepCount(), keep ? steps + 1 : steps);
    EXPECT_EQ(w.app.project.IsModified(), keep);
  }
}

// いいえ to the save question, then an open that fails: the project keeps its changes and still counts as changed,
// so that 終了 asks again (from the recent-file menu with a file gone, and from 開く with a file that is no project).
TEST(MainWindow, AFailedOpenAfterNoKeepsTheChangesAndCloseStillAsks) {
  App();
  dvtest::RecordingSink sink;
  for (const bool fromOpen : {false, true}) {
    SCOPED_TRACE(fromOpen ? "開く" : "recent file");
    EditWindow w;
    w.frame.show();
    CPrmJobsite site;
    site.siteName = "変更";
    w.app.project.SetSite(site);
    ASSERT_TRUE(w.app.modified);
    sink.shown.clear();
    sink.answers = {ff::win::MessageAnswer::No, ff::win::MessageAnswer::Ok};
    std::string failure;
    if (fromOpen) {
      const fs::path foreign = w.home / "foreign.dvd";
      dvtest::WriteBytes(foreign, std::string("\x01\x00\x00\x00not a project", 17));
      // Answers that earlier tests left for dialogs that never opened run first, on nothing.
      QApplication::processEvents();
      dvtest::AnswerNextDialog<QFileDialog>([foreign](QFileDialog& d) {
        d.setDirectory(QString::fromStdString(foreign.parent_path().string()));
        d.findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(foreign.string()));
        QMetaObject::invokeMethod(&d, "accept");  // 開く with the file typed
      });
      w.frame.OpenProject();
      failure = "このファイルは Brelt_3D 基本データ作成ツール のデータファイルではありません。";
    } else {
      w.frame.AddRecentFile((w.home / "gone.dvd").string());
      QMenu* recent = nullptr;
      for (QAction* a : w.frame.menuBar()->actions()) {
        if (a->text() != "ファイル(&F)") continue;
        for (QAction* item : a->menu()->actions()) {
          if (item->menu() && item->iconText() == "最近使ったファイル") recent = item->menu();
        }
      }
      ASSERT_NE(recent, nullptr);
      ASSERT_FALSE(recent->actions().isEmpty());
      recent->actions().front()->trigger();
      failure = "ファイルの読込みに失敗しました。";
    }
    ASSERT_EQ(sink.shown.size(), 2u);
    EXPECT_EQ(sink.shown[0].text, "ファイル '無題' の内容は変更されています。\n保存しますか？");
    EXPECT_EQ(sink.shown[1].text, failure);
    EXPECT_EQ(w.app.doc.jobsite.siteName, "変更");
    EXPECT_TRUE(w.app.modified);
    EXPECT_TRUE(w.marked());
    EXPECT_TRUE(w.frame.undoAction()->isEnabled());

    sink.shown.clear();
    sink.answers = {ff::win::MessageAnswer::Cancel};
    EXPECT_FALSE(w.frame.close());  // 終了 asks; キャンセル keeps the window and the changes
    EXPECT_EQ(sink.Last(), "ファイル '無題' の内容は変更されています。\n保存しますか？");
    EXPECT_TRUE(w.frame.isVisible());
  }
}

// A section whose borings are not in the boring list (its folder unplugged) is marked in the flow panel, its tooltip
// naming them; one whose borings are all there is not.
TEST(MainWindow, TheFlowPanelMarksSectionsWithMissingBorings) {
  App();
  dvtest::TempDir home;
  dvtest::RecordingSink sink;
  CManagerApp app(home.path());
  CMainFrame frame(app);
  CFlowPanel& flow = frame.flowPanel();
  app.mainList.EnsureProjectGroup();
  dvboring::CCrossAry crosses;
  dvboring::CCross& kept = crosses.AddCross();
  kept.name = "A-A'";
  kept.groupIndexes = {1, 1};
  kept.boringIndexes = {0, 1};
  kept.boringNames = {"B-1", "B-2"};
  crosses.AddCross().name = "B-B'";
  flow.RefreshCrossList(crosses);
  ASSERT_EQ(flow.crossList->count(), 2);
  EXPECT_EQ(flow.crossList->item(0)->text().toStdString(), "A-A'（見つからないボーリング 2）");
  EXPECT_EQ(flow.crossList->item(0)->toolTip().toStdString(), "ボーリングデータが見つかりません：B-1、B-2");
  EXPECT_EQ(flow.crossList->item(1)->text().toStdString(), "B-B'");
  EXPECT_TRUE(flow.crossList->item(1)->toolTip().isEmpty());
}
