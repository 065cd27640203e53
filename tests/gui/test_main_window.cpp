// The main window under Qt's offscreen platform: title, the save question, and the map's drawing rules at chosen
// pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include "DialogAnswer.h"
#include "GuardedApplication.h"
#include "MainWindow.h"
#include "GuiTestMain.h"
#include "RecordingSink.h"
#include "TempDir.h"
#include "app/ManagerApp.h"
#include "export/CmdExportDlg.h"
#include "ff/Err.h"
#include "Panels.h"
#include "mapview/MapView.h"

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
  frame.UpdateFlowButtons();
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
  frame.UpdateFlowButtons();
  EXPECT_FALSE(frame.flowPanel().dem->isEnabled());
  EXPECT_TRUE(frame.flowPanel().transfer->isEnabled());
}

TEST(MapView, AreaSectionsAndBoringsAtChosenPixels) {
  App();
  dvtest::TempDir home;
  CManagerApp app(home.path());
  CMainFrame frame(app);
  CManagerView& view = frame.view();
  view.agent().SetOnline(false);  // no tiles: a white background
  view.scaleShown = false;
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
  view.boringsShown = true;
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

TEST(AreaTool, PartsDragAndBusyState) {
  App();
  dvtest::TempDir home;
  dvtest::RecordingSink sink;
  CManagerApp app(home.path());
  app.doc.jobsite.zone = 6;
  CMainFrame frame(app);
  CManagerView& view = frame.view();
  view.agent().SetOnline(false);
  view.resize(400, 300);
  map::CViewport& v = view.agent().viewport();
  v.zoom = 14;
  v.centreLon = 136.0;
  v.centreLat = 36.0;
  v.window = {0, 0, 400, 300};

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

  // OK closes the dialog: no longer busy, the project is modified.
  auto* dialog = frame.findChild<CAreaDlg*>();
  ASSERT_NE(dialog, nullptr);
  dialog->accept();
  EXPECT_FALSE(frame.busy());
  EXPECT_FALSE(view.areaTool());
  EXPECT_TRUE(app.modified);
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
