// The main window under Qt's offscreen platform: title, the save question, and the map's drawing rules at chosen
// pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>

#include "MainWindow.h"
#include "RecordingSink.h"
#include "TempDir.h"
#include "app/ManagerApp.h"
#include "mapview/MapView.h"

namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "test_gui";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

}  // namespace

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
