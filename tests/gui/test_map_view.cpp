// The map view under Qt's offscreen platform: the KuniJiban layer's drawing rules at chosen pixels, the marker
// click, tile reload, fitting to the area, the JPEG picture and the clipboard, and the cross-section and
// boring-information tools. The tile server and the KuniJiban service are loopback servers named in Servers.json.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QBuffer>
#include <QMenuBar>
#include <QPainter>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <random>
#include <tuple>
#include <thread>

#include "../online/FakeServices.h"
#include "MainWindow.h"
#include "GuiTestMain.h"
#include "RecordingSink.h"
#include "ui/ProgressDlg.h"
#include "PngBytes.h"
#include "TempDir.h"
#include "app/ManagerApp.h"
#include "mapview/MapProject.h"
#include "map/PointIndex.h"
#include "mapview/MapView.h"
#include "project/ProjectSignals.h"
#include "ui/Colors.h"
#include "online/KunijibanAgent.h"

namespace {

using dvtest::PngOf;

/// A program folder whose servers are one loopback server, an application object and its map view, drawn into a
/// window of the given size with the centre in the middle of tile (tx, ty) at zoom z and scale 1.
struct MapFixture {
  dvtest::TempDir home;
  dvtest::FakeServices services;
  std::unique_ptr<CManagerApp> app;
  std::unique_ptr<CProjectSignals> projectSignals;  ///< the project's notifications, which the view follows
  std::unique_ptr<CManagerView> view;
  QSize size;

  MapFixture(int width, int height) : size(width, height) {
    const std::string origin = services.origin();
    dvtest::WriteBytes(home / "Servers.json", "{\"gsiTiles\": \"" + origin + "\", \"kunijiban\": \"" + origin + "\"}");
    app = std::make_unique<CManagerApp>(home.path());
    projectSignals = std::make_unique<CProjectSignals>(app->project);
    view = std::make_unique<CManagerView>(std::make_unique<CAppMapProject>(*app), projectSignals.get(),
                                          app->OnlineEnvironment(), app->proxy, std::make_shared<online::FetchPool>(4));
    view->resize(size);
    view->agent().SetOnline(false);  // no tiles: a white background
    view->SetLayer(CManagerView::Layer::Scale, false);
  }
  map::CViewport& viewport() { return view->agent().viewport(); }
  void CentreOnTile(int z, double tx, double ty) {
    map::CViewport& v = viewport();
    v.zoom = z;
    v.scale = 1.0;
    const map::LonLat c = map::TileToLonLat(z, tx, ty);
    v.centreLon = c.lon;
    v.centreLat = c.lat;
    v.window = {0, 0, size.width(), size.height()};
  }
  QImage Paint() {
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    view->PaintMap(p, size);
    return image;
  }
  /// Sets the project's area to the rectangle between two pixels of the view.
  void SetAreaToPixels(double x1, double y1, double x2, double y2) {
    const map::CViewport& v = viewport();
    const map::LonLat nw = v.PixelToLonLat(x1, y1), se = v.PixelToLonLat(x2, y2);
    app->doc.area.corner1.SetLatitudeDegrees(nw.lat);
    app->doc.area.corner1.SetLongitudeDegrees(nw.lon);
    app->doc.area.corner2.SetLatitudeDegrees(se.lat);
    app->doc.area.corner2.SetLongitudeDegrees(se.lon);
  }
  /// Every tile of zoom 15 around tile (28817, 12802) keeps the server waiting (until released, at most ten
  /// seconds), then answers a blue tile.
  void StallTilesAroundTheCentre() {
    for (int x = 28814; x <= 28821; ++x) {
      for (int y = 12799; y <= 12805; ++y) {
        services.Set("/xyz/std/15/" + std::to_string(x) + "/" + std::to_string(y) + ".png",
                     dvtest::FakeServices::Answer{200, PngOf(qRgb(0, 0, 160)), "image/png", true});
      }
    }
  }
  /// Paints until the KuniJiban tile has arrived (its fetch runs in the background), then once more.
  QImage PaintWhenLoaded(int z, int x, int y) {
    Paint();
    for (int i = 0; i < 500 && !view->kunijiban().GetMarkers(z, x, y); ++i) {
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Paint();
  }
};

std::string MarkerJson(int x, int id, double lon, double lat) {
  return "{\"header\":{\"xyz\":{\"source\":{\"x\":" + std::to_string(x) + "}}},\"data\":{\"values\":[{\"id\":" +
         std::to_string(id) + ",\"latitude\":" + QString::number(lat, 'g', 17).toStdString() +
         ",\"longitude\":" + QString::number(lon, 'g', 17).toStdString() +
         ",\"client_class_id\":1,\"approval\":\"approved\"}]}}";
}

bool Near(QColor a, QColor b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace

int main(int argc, char** argv) { return dvtest::RunGuiTests(argc, argv); }

TEST(OnlineLayer, MarkersAndTheirInformation) {
  MapFixture f(400, 300);
  dvtest::RecordingSink sink;
  // Zoom 13 asks the marker service; one marker at the window's centre pixel (200, 150).
  f.CentreOnTile(13, 7281.5, 3226.5);
  const map::CViewport& v = f.viewport();
  const map::LonLat at = v.PixelToLonLat(200, 150);
  f.services.Set("/viewer/server/markers.php?x=7281&y=3226&z=13", MarkerJson(7281, 7, at.lon, at.lat));
  f.services.Set("/viewer/server/marker.php?id=7",
                 R"({"data":{"values":{"boring_xml_url":1,"boring_view_url":0,"soilmap_view_url":3}}})");

  EXPECT_EQ(f.Paint().pixelColor(200, 150), QColor(Qt::white));  // the layer is off
  f.view->SetLayer(CManagerView::Layer::Online, true);
  const QImage image = f.PaintWhenLoaded(13, 7281, 3226);
  // A radius-4 red circle with a white outline over a radius-5 white circle with a black outline.
  EXPECT_EQ(image.pixelColor(200, 150), QColor(255, 0, 0));
  EXPECT_EQ(image.pixelColor(202, 150), QColor(255, 0, 0));
  EXPECT_EQ(image.pixelColor(204, 150), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(205, 150), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(200, 145), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(208, 150), QColor(Qt::white));  // the background again

  // A press on the marker shows what the service holds and does not pan.
  const double lon = v.centreLon;
  QTest::mousePress(f.view.get(), Qt::LeftButton, {}, QPoint(202, 151));
  QTest::mouseMove(f.view.get(), QPoint(250, 151));
  QTest::mouseRelease(f.view.get(), Qt::LeftButton, {}, QPoint(250, 151));
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.Last(), "ボーリングデータ：XML, 土性図");
  EXPECT_EQ(sink.shown.back().icon, ff::win::MessageKind::Information);
  EXPECT_EQ(v.centreLon, lon);
  // An answer that cannot be read says so instead of an empty list.
  f.services.Set("/viewer/server/marker.php?id=7", "<html>503 Service Unavailable</html>");
  QTest::mouseClick(f.view.get(), Qt::LeftButton, {}, QPoint(202, 151));
  ASSERT_EQ(sink.shown.size(), 2u);
  EXPECT_EQ(sink.Last(), "ボーリング情報を取得できませんでした。");
  sink.shown.pop_back();

  // Away from the marker a press pans.
  QTest::mousePress(f.view.get(), Qt::LeftButton, {}, QPoint(100, 100));
  QTest::mouseMove(f.view.get(), QPoint(150, 100));
  QTest::mouseRelease(f.view.get(), Qt::LeftButton, {}, QPoint(150, 100));
  EXPECT_EQ(sink.shown.size(), 1u);
  EXPECT_LT(v.centreLon, lon);

  // At zoom 8 the layer draws nothing, asks nothing, and a press where a marker would be pans.
  f.CentreOnTile(8, 227.5, 100.5);
  EXPECT_EQ(f.Paint().pixelColor(200, 150), QColor(Qt::white));
  const double lon8 = v.centreLon;
  QTest::mousePress(f.view.get(), Qt::LeftButton, {}, QPoint(200, 150));
  QTest::mouseRelease(f.view.get(), Qt::LeftButton, {}, QPoint(240, 150));
  EXPECT_LT(v.centreLon, lon8);
  EXPECT_EQ(f.services.server().count("z=8"), 0u);
  EXPECT_EQ(sink.shown.size(), 1u);
}

// Tiles and marker tiles that could not be fetched come back by themselves while the window sits idle: the view's
// timer asks for them again once the back-off has passed (on the injected clocks), with no paint in between. While
// markers are missing the status bar says so.
TEST(OnlineLayer, FailedTilesAndMarkersComeBackWhileIdle) {
  MapFixture f(400, 300);
  dvtest::RecordingSink sink;
  f.view->agent().SetOnline(true);
  f.CentreOnTile(13, 7281.5, 3226.5);
  f.view->SetLayer(CManagerView::Layer::Online, true);
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  f.view->agent().clock = [&] { return now; };
  f.view->kunijiban().clock = [&] { return now; };
  QSignalSpy notes(f.view.get(), &CManagerView::markersNoteChanged);
  const std::string markers = "/viewer/server/markers.php?x=7281&y=3226&z=13";
  const std::string tile = "/xyz/std/13/7281/3226.png";
  for (int x = 7280; x <= 7282; ++x) {  // the marker tiles around it hold no markers
    for (int y = 3225; y <= 3227; ++y) {
      f.services.Set("/viewer/server/markers.php?x=" + std::to_string(x) + "&y=" + std::to_string(y) + "&z=13",
                     "{\"header\":{\"xyz\":{\"source\":{\"x\":" + std::to_string(x) + "}}},\"data\":{\"values\":[]}}");
    }
  }
  f.services.Set(markers, dvtest::FakeServices::Answer{503, "busy", "text/plain"});
  f.Paint();  // the one paint: it asks for the tiles and the marker tile, which fail
  EXPECT_TRUE(QTest::qWaitFor([&] { return !f.view->MissingMarkersNote().isEmpty(); }, 30000));
  EXPECT_EQ(f.view->MissingMarkersNote(), " KuniJiban：1 タイルのマーカーを取得できていません（自動で再取得します） ");
  f.view->RetryFailedDownloads();  // a tick sees the failures: their delays start, and the note is told
  ASSERT_FALSE(notes.isEmpty());
  EXPECT_EQ(notes.back().at(0).toString(), f.view->MissingMarkersNote());

  // The servers are back; the timer (shortened for the test) asks again once 30 s have passed on the clocks.
  const map::LonLat at = f.viewport().PixelToLonLat(200, 150);
  f.services.Set(markers, MarkerJson(7281, 7, at.lon, at.lat));
  f.services.Set(tile, PngOf(qRgb(0, 128, 0)));
  f.view->retryTimer().setInterval(10);
  // Several ticks of the timer pass before the clocks reach the delay: nothing is asked for again.
  QSignalSpy ticks(&f.view->retryTimer(), &QTimer::timeout);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ticks.count() >= 5; }, 30000)) << ticks.count();
  EXPECT_EQ(f.services.server().count(markers), 1u);  // not before the delay
  EXPECT_EQ(f.services.server().count(tile), 1u);
  now += std::chrono::seconds(30);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return f.view->kunijiban().MissingMarkerTiles() == 0 &&
               std::filesystem::exists(f.home / "_cache/Std/13/7281/3226.png");
      },
      30000));
  EXPECT_EQ(f.services.server().count(markers), 2u);
  EXPECT_EQ(f.services.server().count(tile), 2u);
  EXPECT_TRUE(std::filesystem::exists(f.home / "_cache/Std/13/7281/3226.png"));
  // The next tick after the answer clears the note.
  const auto cleared = [&] {
    return f.view->MissingMarkersNote().isEmpty() && !notes.isEmpty() && notes.back().at(0).toString().isEmpty();
  };
  EXPECT_TRUE(QTest::qWaitFor(cleared, 30000));
  EXPECT_EQ(f.view->MissingMarkersNote(), "");
  EXPECT_EQ(notes.back().at(0).toString(), "");
  EXPECT_EQ(f.Paint().pixelColor(200, 150), QColor(255, 0, 0));  // the marker is drawn
}

TEST(OnlineLayer, DensityCellsAndAShortList) {
  MapFixture f(800, 600);
  // Zoom 12 asks the density service. The window's centre pixel (400, 300) is the top-left corner of tile
  // (1820, 806); its cell k of row 0 covers x 400 + 16k .. 400 + 16k + 15, y 300 .. 315, and is filled one pixel
  // short of that in both directions.
  f.CentreOnTile(12, 1820.0, 806.0);
  struct Case {
    int count;
    QColor colour;
  } cases[] = {
      {0, Qt::white},          {1, {255, 220, 200}}, {2, {255, 160, 160}}, {3, {255, 100, 100}},
      {4, {255, 100, 100}},    {5, {255, 50, 50}},   {6, {255, 50, 50}},   {7, {255, 0, 0}},
      {8, {255, 0, 0}},        {9, {160, 0, 0}},     {10, {160, 0, 0}},    {11, {128, 0, 0}},
      {250, {128, 0, 0}},
  };
  // Row 0 holds the counts of the table, row 1 starts with a count of 1, everything else is 0.
  std::string rows;
  for (int l = 0; l < 16; ++l) {
    std::string values;
    for (std::size_t k = 0; k < 16; ++k) {
      int count = 0;
      if (l == 0 && k < std::size(cases)) count = cases[k].count;
      if (l == 1 && k == 0) count = 1;
      values += (k == 0 ? "" : ",") + std::to_string(count);
    }
    rows += (l == 0 ? "[" : ",[") + values + "]";
  }
  f.services.Set("/viewer/server/mosaic.php?x=1820&y=806&z=12",
                 R"({"header":{"xyz":{"mosaic":{"zoom":12}}},"data":{"values":[)" + rows + "]}}");
  // The tile to the east stops after 20 counts: row 0 and four cells of row 1 are drawn, nothing after them.
  f.services.Set("/viewer/server/mosaic.php?x=1821&y=806&z=12",
                 R"({"header":{"xyz":{"mosaic":{"zoom":12}}},"data":{"values":[[3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3],[3,3,3,3]]}})");
  f.view->SetLayer(CManagerView::Layer::Online, true);
  f.PaintWhenLoaded(12, 1821, 806);
  const QImage image = f.PaintWhenLoaded(12, 1820, 806);
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const int left = 400 + 16 * static_cast<int>(k);
    EXPECT_EQ(image.pixelColor(left + 7, 307), cases[k].colour) << "count " << cases[k].count;
    EXPECT_EQ(image.pixelColor(left, 300), cases[k].colour) << "count " << cases[k].count;
    EXPECT_EQ(image.pixelColor(left + 14, 314), cases[k].colour) << "count " << cases[k].count;
    EXPECT_EQ(image.pixelColor(left + 15, 307), QColor(Qt::white)) << "the gap after count " << cases[k].count;
    EXPECT_EQ(image.pixelColor(left + 7, 315), QColor(Qt::white)) << "the gap below count " << cases[k].count;
  }
  EXPECT_EQ(image.pixelColor(400 + 7, 316 + 7), QColor(255, 220, 200));  // row 1, cell 0: count 1
  // The short list: the tile's left edge is at 656; its row 1 holds cells 0..3 only.
  EXPECT_EQ(image.pixelColor(656 + 16 * 8 + 7, 300 + 7), QColor(255, 100, 100));
  EXPECT_EQ(image.pixelColor(656 + 16 * 3 + 7, 316 + 7), QColor(255, 100, 100));
  EXPECT_EQ(image.pixelColor(656 + 16 * 4 + 7, 316 + 7), QColor(Qt::white));
}

TEST(MapView, BoringSymbols) {
  MapFixture f(400, 300);
  f.CentreOnTile(14, 14408.5, 6401.5);  // zoom 14: radius 4, no names
  const map::CViewport& v = f.viewport();
  const auto add = [&](CBoringGroup& group, QPointF at, int sourceKind) {
    CBoring b;
    b.name = "B";
    b.sourceKind = sourceKind;
    // A point whose pixel is exactly `at`: int() of the offset from the centre (200, 150) truncates toward zero.
    const auto inside = [](double c, double mid) { return c < mid ? c - 0.8 : c + 0.2; };
    const map::LonLat ll = v.PixelToLonLat(inside(at.x(), 200), inside(at.y(), 150));
    b.latLon.SetLatitudeDegrees(ll.lat);
    b.latLon.SetLongitudeDegrees(ll.lon);
    group.Add(b);
  };
  f.app->mainList.EnsureProjectGroup();
  CBoringGroup& own = *f.app->mainList.GetGroup(0);
  CBoringGroup& imported = f.app->mainList.AddGroup("g");
  add(imported, {300, 100}, 0);
  add(imported, {302, 101}, 0);  // within 2 pixels of the one before: not drawn
  add(imported, {300, 200}, 0);
  add(imported, {303, 200}, 0);  // 3 pixels away: drawn over it
  add(imported, {1, 1}, 0);      // cut by the window's corner
  add(own, {100, 100}, 2);       // fetched from the service
  add(own, {100, 200}, 1);
  f.view->SetLayer(CManagerView::Layer::Borings, true);
  const QImage image = f.Paint();
  const QColor outline(32, 32, 32), white(Qt::white);
  struct Case {
    QPoint at;
    QColor colour;
  } cases[] = {
      {{300, 100}, {0, 196, 196}}, {{304, 100}, outline}, {{296, 100}, outline}, {{300, 96}, outline},
      {{305, 100}, white},         {{306, 101}, white},   {{303, 200}, {0, 196, 196}}, {{307, 200}, outline},
      {{296, 200}, outline},       {{1, 1}, {0, 196, 196}}, {{100, 100}, {255, 0, 0}}, {{104, 100}, outline},
      {{100, 200}, {255, 128, 64}},
  };
  for (const auto& c : cases) EXPECT_EQ(image.pixelColor(c.at), c.colour) << c.at.x() << "," << c.at.y();

  // Through a painter that clips (the symbols are then drawn by the painter, not stamped) the picture is the same.
  QImage clipped(f.size, QImage::Format_RGB32);
  {
    QPainter p(&clipped);
    p.setClipRect(QRect(QPoint(0, 0), f.size));
    f.view->PaintMap(p, f.size);
  }
  EXPECT_TRUE(clipped == image);
}

TEST(MapView, ScaleBar) {
  struct Case {
    double metres;
    const char* middle;
    const char* end;
  } cases[] = {{5000, "2.5", "5km"}, {2000, "1", "2km"}, {1000, "500", "1000m"}, {200, "100", "200m"},
               {50000, "25", "50km"}};
  for (const auto& c : cases) {
    const auto labels = CManagerView::ScaleBarLabels(c.metres);
    EXPECT_EQ(labels[0].toStdString(), "0");
    EXPECT_EQ(labels[1].toStdString(), c.middle) << c.metres;
    EXPECT_EQ(labels[2].toStdString(), c.end) << c.metres;
  }
  // Zoom 16 at 35.7 N: half of a 400-pixel window is w = 387.4 m on the ground, so the bar is 200 m long and ends
  // 104 pixels east of the window's left edge. Lines at y 288..290 from x 10 to 114, ticks at x 10, 62 and 114 up
  // to y 285.
  MapFixture f(400, 300);
  f.CentreOnTile(16, 58000.5, 25800.5);
  f.view->SetLayer(CManagerView::Layer::Scale, true);
  const QImage image = f.Paint();
  const QColor black(Qt::black), white(Qt::white);
  struct Pixel {
    int x, y;
    QColor colour;
  } pixels[] = {{62, 290, black}, {62, 288, black}, {114, 289, black}, {10, 286, black}, {62, 286, black},
                {114, 286, black}, {40, 286, white}, {90, 286, white}, {130, 289, white}};
  for (const auto& p : pixels) EXPECT_EQ(image.pixelColor(p.x, p.y), p.colour) << p.x << "," << p.y;
}

TEST(MapView, FitToArea) {
  MapFixture f(800, 600);
  QSignalSpy changed(f.view.get(), &CManagerView::viewChanged);
  map::CViewport& v = f.viewport();
  v.zoom = 10;
  v.scale = 1.0;
  v.centreLon = 136.0;
  v.centreLat = 36.0;
  f.view->FitToArea();  // no area: nothing
  EXPECT_EQ(v.zoom, 10);
  EXPECT_EQ(v.scale, 1.0);
  EXPECT_EQ(v.centreLon, 136.0);
  EXPECT_EQ(changed.count(), 0);

  // The area 136.00..136.03 E, 36.00..36.02 N measures 2.701 km along its north edge and 2.226 km along its west
  // edge. The window of 800 x 600 pixels at zoom 10, scale 1 spans 98.52 km x 74.21 km, so the ratio is
  // min(74.21 / (2.226 * 1.1), 98.52 / (2.701 * 1.1)) = 30.30 and the area fits up to a size of 2^10 * 30.30 = 31028:
  // zoom 15 at 0.91 (29819); zoom 15 at 1.0 (32768) is too large. The other starting views give the same ratio
  // relative to their own size (within 0.1 %), whether the steps go up or down.
  f.app->doc.area.corner1.SetLatitudeDegrees(36.02);
  f.app->doc.area.corner1.SetLongitudeDegrees(136.0);
  f.app->doc.area.corner2.SetLatitudeDegrees(36.0);
  f.app->doc.area.corner2.SetLongitudeDegrees(136.03);
  struct Start {
    int zoom;
    double scale;
  } starts[] = {{10, 1.0}, {14, 1.35}, {17, 0.82}, {12, 0.8128668946369415}};
  for (const auto& s : starts) {
    v.zoom = s.zoom;
    v.scale = s.scale;
    v.centreLon = 136.0;
    v.centreLat = 36.0;
    f.view->FitToArea();
    EXPECT_EQ(v.zoom, 15) << s.zoom << " " << s.scale;
    EXPECT_EQ(v.scale, 0.91) << s.zoom << " " << s.scale;
    // Centred: the area's pixel rectangle has the window's centre (400, 300) in its middle.
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    v.LonLatToPixel(136.0, 36.02, x1, y1);
    v.LonLatToPixel(136.03, 36.0, x2, y2);
    EXPECT_NEAR((x1 + x2) / 2.0, 400, 1.0);
    EXPECT_NEAR((y1 + y2) / 2.0, 300, 1.0);
  }
  EXPECT_EQ(changed.count(), 4);
}

TEST(MapView, DoubleClickReloadsTheTileUnderTheCursor) {
  MapFixture f(400, 300);
  f.view->agent().SetOnline(true);
  f.CentreOnTile(15, 28817.5, 12802.5);
  dvtest::WriteBytes(f.home / "_cache/Std/15/28817/12802.png", PngOf(qRgb(1, 2, 3)));  // an old file
  f.services.Set("/xyz/std/15/28817/12802.png", PngOf(qRgb(9, 99, 9)));
  // The reload waits for its tile off the window's thread: a slow server does not hold the double click.
  f.services.Set("/xyz/std/15/28817/12802.png", dvtest::FakeServices::Answer{200, PngOf(qRgb(9, 99, 9)), "image/png", true});
  QTest::mouseDClick(f.view.get(), Qt::LeftButton, {}, QPoint(210, 160));
  // Back while the server still holds the answer (it holds it until released, at most ten seconds: a click that
  // waited would come back only after that, with nothing held).
  for (int i = 0; i < 500 && f.services.server().stalled() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(f.services.server().stalled(), 1);
  f.services.server().Release();
  const QImage* tile = nullptr;
  for (int i = 0; i < 250; ++i) {
    tile = f.view->agent().GetTile(15, 28817, 12802);
    if (tile && tile->pixel(5, 5) == qRgb(9, 99, 9)) break;
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->pixel(5, 5), qRgb(9, 99, 9));
  EXPECT_EQ(f.services.server().count("/xyz/std/15/28817/12802.png"), 1u);
  EXPECT_EQ(f.services.server().count(), 1u);
}

TEST(MapView, JpegPicturesAndTheClipboard) {
  MapFixture f(400, 300);
  dvtest::RecordingSink sink;
  f.CentreOnTile(15, 28817.5, 12802.5);
  f.view->SetLayer(CManagerView::Layer::Scale, true);

  // The whole window.
  const std::string window = (f.home / "window.jpg").string();
  ASSERT_TRUE(f.view->SaveJpeg(QString::fromStdString(window), false));
  EXPECT_EQ(sink.Last(), "JPEG 保存しました");
  QImage saved(QString::fromStdString(window));
  EXPECT_EQ(saved.size(), QSize(400, 300));
  EXPECT_TRUE(Near(saved.pixelColor(200, 100), Qt::white, 8));  // offline: white

  // A file that cannot be written shows nothing.
  sink.shown.clear();
  EXPECT_FALSE(f.view->SaveJpeg(QString::fromStdString((f.home / "missing/folder/x.jpg").string()), false));
  EXPECT_TRUE(sink.shown.empty());

  // The area alone, reaching 300 pixels past the window's east edge: every tile it needs comes from the server,
  // not only those of the window. The area's corners are the points under (300.2, 100.2) and (700.2, 250.2); with
  // the window's centre at (200, 150) they are drawn at x int(100.2 + 0.5) + 200 = 300 and int(500.2 + 0.5) + 200 =
  // 700, y int(-49.8 + 0.5) + 150 = 101 (int() truncates toward zero) and int(100.2 + 0.5) + 150 = 250: a picture of
  // 400 x 149 pixels.
  f.view->agent().SetOnline(true);
  for (int x = 28815; x <= 28820; ++x) {
    for (int y = 12800; y <= 12804; ++y) {
      f.services.Set("/xyz/std/15/" + std::to_string(x) + "/" + std::to_string(y) + ".png",
                     PngOf(x == 28818 ? qRgb(0, 160, 0) : qRgb(0, 0, 160)));
    }
  }
  const map::CViewport& v = f.viewport();
  f.SetAreaToPixels(300.2, 100.2, 700.2, 250.2);
  const double centreLon = v.centreLon;
  sink.shown.clear();
  sink.answers = {ff::win::MessageAnswer::Yes};
  const std::string area = (f.home / "area.jpg").string();
  f.view->askJpegPath = [&] { return QString::fromStdString(area); };
  f.view->SaveJpegCommand();
  ASSERT_EQ(sink.shown.size(), 2u);
  EXPECT_EQ(sink.shown[0].text,
            "選択範囲に限定して出力しますか？\n\n「はい」　紫の領域ラインで画像がカットされます\n「いいえ」画面全域をそのままJPEG保存します");
  EXPECT_EQ(sink.shown[0].caption, "JPEG保存の範囲");
  EXPECT_EQ(sink.shown[0].buttons, ff::win::MessageButtons::YesNoCancel);
  EXPECT_EQ(sink.shown[1].text, "JPEG 保存しました");
  QImage picture(QString::fromStdString(area));
  ASSERT_EQ(picture.size(), QSize(400, 149));
  // The question names the area's own colour.
  const struct {
    std::int32_t bgr;
    const char* name;
  } colours[] = {{0xFF00FF, "紫"}, {0x0000FF, "赤"}, {0x0000E0, "赤"}, {0xFF0000, "青"}, {0x00C000, "緑"},
                 {0x00FFFF, "黄"}, {0x000000, "黒"}};
  for (const auto& c : colours) EXPECT_EQ(CManagerView::ColourName(c.bgr), c.name) << c.bgr;
  // Tile column 28818 covers window x 328..583, i.e. picture x 28..283; the picture's east part, beyond the
  // window, shows column 28819.
  EXPECT_TRUE(Near(picture.pixelColor(150, 75), QColor(0, 160, 0), 12));
  EXPECT_TRUE(Near(picture.pixelColor(350, 75), QColor(0, 0, 160), 12));
  EXPECT_EQ(f.services.server().count("/xyz/std/15/28819/"), 3u);  // rows 12801..12803: the picture and a margin
  EXPECT_EQ(v.centreLon, centreLon);  // the view itself did not move
  EXPECT_EQ(f.view->agent().memoryTileCount(), 0u);

  // Cancel at the question: no file is asked for.
  sink.shown.clear();
  sink.answers = {ff::win::MessageAnswer::Cancel};
  bool asked = false;
  f.view->askJpegPath = [&] {
    asked = true;
    return QString();
  };
  f.view->SaveJpegCommand();
  EXPECT_FALSE(asked);
  EXPECT_EQ(sink.shown.size(), 1u);

  // The clipboard gets the window's picture; the context menu offers both commands.
  f.view->agent().SetOnline(false);
  f.view->CopyToClipboard();
  EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(400, 300));
  std::unique_ptr<QMenu> menu(f.view->CreateContextMenu());
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions()[0]->text().toStdString(), "jpegファイルに保存");
  EXPECT_EQ(menu->actions()[1]->text().toStdString(), "クリップボードにコピー");
}

TEST(MapView, AreaPictureFetchesBesideTheWindowAndSaysWhatFails) {
  MapFixture f(400, 300);
  dvtest::RecordingSink sink;
  f.CentreOnTile(15, 28817.5, 12802.5);
  f.view->agent().SetOnline(true);
  // Area-only without an area: said at once, no file asked for.
  sink.answers = {ff::win::MessageAnswer::Yes};
  bool asked = false;
  f.view->askJpegPath = [&] {
    asked = true;
    return QString();
  };
  f.view->SaveJpegCommand();
  EXPECT_FALSE(asked);
  EXPECT_EQ(sink.Last(), "範囲が設定されていないため、選択範囲のJPEG保存はできません。\n範囲選択で範囲を設定してください。");

  // Tiles that keep the server waiting: the window keeps handling events and shows a progress window meanwhile.
  f.StallTilesAroundTheCentre();
  f.SetAreaToPixels(100, 80, 300, 220);
  bool progressShown = false;
  QTimer::singleShot(150, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (qobject_cast<CProgressDlg*>(w) && w->isVisible()) progressShown = true;
    }
    f.services.server().Release();
  });
  sink.shown.clear();
  sink.answers = {ff::win::MessageAnswer::Yes};
  const std::string area = (f.home / "area.jpg").string();
  f.view->askJpegPath = [&] { return QString::fromStdString(area); };
  f.view->SaveJpegCommand();
  EXPECT_TRUE(progressShown);
  EXPECT_EQ(sink.Last(), "JPEG 保存しました");
  EXPECT_TRUE(Near(QImage(QString::fromStdString(area)).pixelColor(100, 70), QColor(0, 0, 160), 12));

  // A picture that cannot be written says so.
  sink.answers = {ff::win::MessageAnswer::No};
  const std::string bad = (f.home / "missing/folder/x.jpg").string();
  f.view->askJpegPath = [&] { return QString::fromStdString(bad); };
  f.view->SaveJpegCommand();
  EXPECT_EQ(sink.Last(), "JPEGファイルを保存できませんでした。\nファイル名=" + bad);
}

TEST(MapView, CancellingTheAreaPictureEndsQuietlyWithoutWaitingForItsDownloads) {
  MapFixture f(400, 300);
  dvtest::RecordingSink sink;
  f.CentreOnTile(15, 28817.5, 12802.5);
  f.view->agent().SetOnline(true);
  // Every tile keeps the server waiting (up to ten seconds, far beyond the cancel).
  f.StallTilesAroundTheCentre();
  f.SetAreaToPixels(100, 80, 300, 220);
  QTimer::singleShot(150, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* progress = qobject_cast<CProgressDlg*>(w); progress && w->isVisible()) progress->RequestCancel();
    }
  });
  sink.answers = {ff::win::MessageAnswer::Yes};
  const std::string area = (f.home / "area.jpg").string();
  f.view->askJpegPath = [&] { return QString::fromStdString(area); };
  f.view->SaveJpegCommand();
  // Back while the server still holds the downloads (the stalled downloads are not waited for: they are held up to
  // ten seconds, far beyond the cancel), with no message after the question and no file.
  EXPECT_GT(f.services.server().stalled(), 0);
  ASSERT_EQ(sink.shown.size(), 1u);
  EXPECT_EQ(sink.shown[0].caption, "JPEG保存の範囲");
  EXPECT_FALSE(std::filesystem::exists(area));
  f.services.server().Release();
}

TEST(MapView, SectionAndBoringInformationTools) {
  MapFixture f(400, 300);
  dvtest::RecordingSink sink;
  f.CentreOnTile(14, 14408.5, 6401.5);  // zoom 14: symbol radius 4, picked within 6 pixels
  const map::CViewport& v = f.viewport();
  // Borings of an imported group at pixels (100, 100), (200, 150) and (300, 150); the area covers x 150..350.
  f.app->mainList.EnsureProjectGroup();
  CBoringGroup& group = f.app->mainList.AddGroup("g");
  const QPoint pixels[] = {{100, 100}, {200, 150}, {300, 150}};
  for (int i = 0; i < 3; ++i) {
    CBoring b;
    b.name = "B" + std::to_string(i);
    const map::LonLat ll = v.PixelToLonLat(pixels[i].x(), pixels[i].y());
    b.latLon.SetLatitudeDegrees(ll.lat);
    b.latLon.SetLongitudeDegrees(ll.lon);
    group.Add(b);
  }
  f.SetAreaToPixels(150, 50, 350, 250);
  dvboring::CCross& section = f.app->doc.crosses.AddCross();
  const CManagerDoc before = f.app->doc;  // what the section dialog's session began with
  f.view->SetSectionTool(0);
  QSignalSpy edited(f.view.get(), &CManagerView::sectionEdited);
  QSignalSpy notes(f.view.get(), &CManagerView::statusNote);
  // The edits go through the project document: its subscribers hear of the sections, no step is kept until the
  // session is recorded, and meanwhile the project counts as modified.
  int sectionsTold = 0;
  f.app->project.Subscribe([&](const ProjectChange& c) { sectionsTold += c.Has(kPartSections) ? 1 : 0; });

  struct Press {
    QPoint at;
    int count;  // borings of the section afterwards
  } presses[] = {
      {{100, 100}, 0},  // outside the area
      {{205, 150}, 1},  // 5 pixels from the second boring: closer than r + 2 = 6
      {{306, 150}, 1},  // 6 pixels from the third: not picked
      {{303, 146}, 2},  // 5 pixels from the third
  };
  for (const auto& p : presses) {
    QTest::mousePress(f.view.get(), Qt::LeftButton, {}, p.at);
    QTest::mouseRelease(f.view.get(), Qt::LeftButton, {}, p.at);
    EXPECT_EQ(section.BoringCount(), p.count) << p.at.x() << "," << p.at.y();
  }
  // The click on the boring outside the area said why, once; the misses near nothing said nothing.
  ASSERT_EQ(notes.count(), 1);
  EXPECT_EQ(notes[0][0].toString().toStdString(),
            "範囲の外のボーリングは断面に追加できません。範囲内のボーリングをクリックしてください。");
  ASSERT_EQ(section.BoringCount(), 2);
  EXPECT_EQ(section.groupIndexes[1], 1);
  EXPECT_EQ(section.boringIndexes[1], 2);
  EXPECT_EQ(section.boringNames[1], "B2");
  EXPECT_EQ(f.view->CreateContextMenu(), nullptr);  // no context menu while sections are edited
  QTest::mousePress(f.view.get(), Qt::RightButton, {}, QPoint(20, 20));
  ASSERT_EQ(section.BoringCount(), 1);
  EXPECT_EQ(section.boringNames[0], "B1");
  EXPECT_EQ(edited.count(), 3);
  EXPECT_EQ(sectionsTold, 3);
  EXPECT_EQ(f.app->project.StepCount(), 0u);
  EXPECT_TRUE(f.app->project.IsModified());
  f.app->project.Record("断面の変更", before);
  EXPECT_EQ(f.app->project.StepCount(), 1u);
  f.app->project.Undo();
  EXPECT_EQ(f.app->doc.crosses.crosses[0].BoringCount(), 0);

  // The boring-information tool picks borings anywhere.
  f.view->SetSectionTool(-1);
  f.view->SetBoringInfoTool(true);
  QSignalSpy picked(f.view.get(), &CManagerView::boringPicked);
  QTest::mouseMove(f.view.get(), QPoint(101, 99));
  EXPECT_EQ(f.view->hoveredBoring(), std::make_pair(1, 0));
  EXPECT_EQ(f.view->cursor().shape(), Qt::PointingHandCursor);
  QTest::mousePress(f.view.get(), Qt::LeftButton, {}, QPoint(101, 99));
  ASSERT_EQ(picked.count(), 1);
  EXPECT_EQ(picked[0][0].toInt(), 1);
  EXPECT_EQ(picked[0][1].toInt(), 0);
  QTest::mouseRelease(f.view.get(), Qt::LeftButton, {}, QPoint(101, 99));
}

TEST(MapTools, AreaToolDrawsMovesAndResizesTheAreaThroughTheDocument) {
  MapFixture f(400, 300);
  f.CentreOnTile(14, 14408.5, 6401.5);
  const map::CViewport& v = f.viewport();
  CProjectDocument& project = f.app->project;
  const CManagerDoc before = project.records();  // what the area dialog's session began with
  std::vector<std::uint32_t> told;
  project.Subscribe([&](const ProjectChange& c) { told.push_back(c.parts); });
  QSignalSpy changed(f.view.get(), &CManagerView::areaChanged);
  f.view->SetAreaTool(true);
  EXPECT_EQ(f.view->cursor().shape(), Qt::CrossCursor);

  // Each drag starts from the area the one before left; the area is given by its corners' window pixels.
  struct Case {
    const char* what;
    QPoint press, release;
    QRect area;  ///< afterwards; a null rectangle: the area stays unset
  } cases[] = {
      {"a click without a drag", {100, 80}, {101, 80}, QRect()},
      {"a new rectangle", {100, 80}, {300, 220}, QRect(QPoint(100, 80), QPoint(300, 220))},
      {"the east edge", {302, 150}, {352, 150}, QRect(QPoint(100, 80), QPoint(350, 220))},
      {"the whole area", {200, 150}, {180, 140}, QRect(QPoint(80, 70), QPoint(330, 210))},
      {"the north edge", {200, 72}, {200, 52}, QRect(QPoint(80, 50), QPoint(330, 210))},
      {"the south-west corner: the west edge", {82, 209}, {62, 229}, QRect(QPoint(60, 50), QPoint(330, 210))},
  };
  int changes = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    told.clear();
    QTest::mousePress(f.view.get(), Qt::LeftButton, {}, c.press);
    QTest::mouseMove(f.view.get(), c.release);
    if (!c.area.isNull()) {
      // While the mouse is held the rubber band stands for the area where the release will leave it.
      const QImage image = f.Paint();
      const QColor colour = FromColorRef(static_cast<std::uint32_t>(project.records().area.color));
      EXPECT_EQ(image.pixelColor(c.area.right(), c.area.center().y()), colour);
      EXPECT_EQ(image.pixelColor(c.area.center().x(), c.area.top()), colour);
    }
    QTest::mouseRelease(f.view.get(), Qt::LeftButton, {}, c.release);
    const CPrmArea& area = project.records().area;
    if (c.area.isNull()) {
      EXPECT_FALSE(area.IsSet());
      EXPECT_TRUE(told.empty());
      continue;
    }
    ++changes;
    const map::LonLat nw = v.PixelToLonLat(c.area.left(), c.area.top());
    const map::LonLat se = v.PixelToLonLat(c.area.right(), c.area.bottom());
    EXPECT_NEAR(area.corner1.LongitudeDegrees(), nw.lon, 1e-6);
    EXPECT_NEAR(area.corner1.LatitudeDegrees(), nw.lat, 1e-6);
    EXPECT_NEAR(area.corner2.LongitudeDegrees(), se.lon, 1e-6);
    EXPECT_NEAR(area.corner2.LatitudeDegrees(), se.lat, 1e-6);
    EXPECT_NE(std::find(told.begin(), told.end(), kPartArea), told.end());
    EXPECT_EQ(changed.count(), changes);
    EXPECT_EQ(project.StepCount(), 0u);  // live edits: the session is the step
    EXPECT_TRUE(project.IsModified());
  }
  // The dialog's close records the session as one step, which undoes to the area it began with.
  project.Record("範囲の変更", before);
  EXPECT_EQ(project.StepCount(), 1u);
  EXPECT_EQ(project.UndoText(), "範囲の変更");
  project.Undo();
  EXPECT_FALSE(project.records().area.IsSet());
  f.view->SetAreaTool(false);
  EXPECT_FALSE(f.view->areaTool());
  EXPECT_EQ(f.view->cursor().shape(), Qt::ArrowCursor);
}

TEST(MapTools, ADragPansWithEveryToolButTheArea) {
  MapFixture f(400, 300);
  f.app->doc.crosses.AddCross();
  struct Case {
    const char* tool;
    std::function<void(CManagerView&)> choose;
    bool pans;
  } cases[] = {
      {"pan", [](CManagerView& view) { view.SetTool(nullptr); }, true},
      {"boring information", [](CManagerView& view) { view.SetBoringInfoTool(true); }, true},
      {"section", [](CManagerView& view) { view.SetSectionTool(0); }, true},
      {"area", [](CManagerView& view) { view.SetAreaTool(true); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    f.CentreOnTile(14, 14408.5, 6401.5);
    c.choose(*f.view);
    const map::CViewport& v = f.viewport();
    const double lon = v.centreLon, lat = v.centreLat;
    const map::LonLat pressed = v.PixelToLonLat(200, 150);
    QTest::mousePress(f.view.get(), Qt::LeftButton, {}, QPoint(200, 150));
    QTest::mouseMove(f.view.get(), QPoint(230, 170));
    QTest::mouseMove(f.view.get(), QPoint(260, 190));
    QTest::mouseRelease(f.view.get(), Qt::LeftButton, {}, QPoint(260, 190));
    if (c.pans) {
      // The position pressed stays under the cursor.
      int x = 0, y = 0;
      v.LonLatToPixel(pressed.lon, pressed.lat, x, y);
      EXPECT_NEAR(x, 260, 1);
      EXPECT_NEAR(y, 190, 1);
    } else {
      EXPECT_EQ(v.centreLon, lon);
      EXPECT_EQ(v.centreLat, lat);
    }
    f.view->SetTool(nullptr);
  }
}

TEST(MapView, RepaintsForEveryChangeOfTheProjectButTheHistoryAlone) {
  MapFixture f(400, 300);
  f.CentreOnTile(14, 14408.5, 6401.5);
  f.view->show();
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  f.view->installEventFilter(&counter);
  CProjectDocument& project = f.app->project;
  CBoringGroup& group = f.app->mainList.AddGroup("g");
  CPrmArea area;
  area.corner1.SetLatitudeDegrees(35.70);
  area.corner1.SetLongitudeDegrees(139.70);
  area.corner2.SetLatitudeDegrees(35.69);
  area.corner2.SetLongitudeDegrees(139.71);
  struct Case {
    const char* what;
    std::function<void()> change;
    bool repaints;
  } cases[] = {
      {"a command", [&] { project.SetArea(area); }, true},
      {"the history alone (saved)", [&] { project.MarkClean(); }, false},
      {"an undo", [&] { project.Undo(); }, true},
      {"a group hidden (the lists)",
       [&] {
         f.app->ListsChanging();
         group.visible = false;
         f.app->ListsChanged();
       },
       true},
      {"the base map", [&] { f.view->SetMapKind(1); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QCoreApplication::processEvents();
    counter.paints = 0;
    c.change();
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints > 0, c.repaints);
  }
  EXPECT_EQ(f.view->agent().mapKind(), 1);
}

TEST(MainWindow, ViewMenuLayerToggles) {
  dvtest::TempDir home;
  CManagerApp app(home.path());
  CMainFrame frame(app);
  QMenu* show = nullptr;
  for (QAction* a : frame.menuBar()->actions()) {
    if (a->text() == "表示(&V)") show = a->menu();
  }
  ASSERT_NE(show, nullptr);
  const auto action = [&](const char* text) -> QAction* {
    for (QAction* a : show->actions()) {
      if (a->iconText() == QString::fromUtf8(text)) return a;  // the text less its mnemonic
    }
    return nullptr;
  };
  QAction* online = action("KuniJibanの表示/非表示");
  QAction* legend = action("凡例の表示/非表示");
  ASSERT_NE(online, nullptr);
  ASSERT_NE(legend, nullptr);
  ASSERT_NE(action("全体表示"), nullptr);
  online->trigger();
  legend->trigger();
  EXPECT_TRUE(frame.view().LayerShown(CManagerView::Layer::Online));
  EXPECT_TRUE(frame.view().LayerShown(CManagerView::Layer::Legend));
  online->trigger();
  EXPECT_FALSE(frame.view().LayerShown(CManagerView::Layer::Online));
}

TEST(MapView, CatalogueMarkersInTheirOwnColourOnTheWindowOnly) {
  MapFixture f(400, 300);
  f.CentreOnTile(14, 14408.5, 6401.5);  // zoom 14: diamonds of half-width 5
  const map::CViewport& v = f.viewport();
  const map::LonLat at = v.PixelToLonLat(250.2, 120.2);
  f.view->SetCatalogMarkers({{at.lon, at.lat}});
  const QImage image = f.Paint();
  const QColor own = QColor::fromRgba(CMapLayers::kCatalogColour);
  struct Case {
    QPoint at;
    QColor colour;
  } cases[] = {
      {{250, 120}, own}, {{252, 120}, own}, {{250, 118}, own},  // inside the diamond
      {{254, 116}, Qt::white}, {{246, 124}, Qt::white},        // beside its corners: the background
      {{258, 120}, Qt::white},
  };
  for (const auto& c : cases) EXPECT_EQ(image.pixelColor(c.at), c.colour) << c.at.x() << "," << c.at.y();
  // Pictures (JPEG, clipboard) leave them out; clearing takes them off.
  EXPECT_NE(f.view->RenderWindow().pixelColor(250, 120), own);
  f.view->SetCatalogMarkers({});
  EXPECT_EQ(f.Paint().pixelColor(250, 120), QColor(Qt::white));
}

// Section lines carry their name at their ends: "A" and "A'" for "A-A'", beyond the end borings and clear of them.
TEST(MapLayers, SectionNamesAtTheLineEnds) {
  const struct {
    const char* name;
    const char* first;
    const char* last;
  } names[] = {{"A-A'", "A", "A'"}, {" Ｂ－Ｂ’ ", "Ｂ", "Ｂ’"}, {"測線1", "測線1", "測線1"},
               {"A-B-C", "A-B-C", "A-B-C"}, {"-A", "-A", "-A"}};
  for (const auto& n : names) {
    const auto [first, last] = CMapLayers::SectionEndLabels(n.name);
    EXPECT_EQ(first.toStdString(), n.first) << n.name;
    EXPECT_EQ(last.toStdString(), n.last) << n.name;
  }
  // The box lies beyond the end, away from the line, and does not cover the symbol (radius 4 + 2).
  const QSizeF size(30, 14);
  const struct {
    QPoint end, inner;
  } ends[] = {{{100, 100}, {200, 100}}, {{100, 100}, {100, 0}}, {{100, 100}, {40, 160}}, {{100, 100}, {100, 100}}};
  for (const auto& e : ends) {
    const QRectF box = CMapLayers::SectionEndLabelBox(e.end, e.inner, 4, size);
    EXPECT_EQ(box.size(), size);
    EXPECT_FALSE(box.intersects(QRectF(e.end.x() - 6, e.end.y() - 6, 12, 12))) << e.inner.x() << "," << e.inner.y();
    const QPointF away = box.center() - QPointF(e.end);
    const QPointF along = QPointF(e.end - e.inner);
    if (along != QPointF(0, 0)) EXPECT_GT(QPointF::dotProduct(away, along), 0);
    if (along == QPointF(0, 0)) EXPECT_LT(box.center().y(), e.end.y());
  }
}

namespace {

/// Adds a boring to a group at a window pixel of the viewport (its pixel is exactly that one).
void AddBoringAtPixel(CBoringGroup& group, const map::CViewport& v, QPoint at, const std::string& name) {
  CBoring b;
  b.name = name;
  // int() of the offset from the window's centre truncates toward zero.
  const auto inside = [](double c, double mid) { return c < mid ? c - 0.8 : c + 0.2; };
  const map::LonLat ll = v.PixelToLonLat(inside(at.x(), v.MidX()), inside(at.y(), v.MidY()));
  b.latLon.SetLatitudeDegrees(ll.lat);
  b.latLon.SetLongitudeDegrees(ll.lon);
  group.Add(b);
}

}  // namespace

TEST(MapView, ClusterMarksBelowZoom16AndSingleBoringsWhereTheySeparate) {
  MapFixture f(400, 300);
  // Zoom 12 at scale 1: the squares of the borings are 32 pixels, their edges at x = 72 + 32 k and y = 22 + 32 k.
  f.CentreOnTile(12, 3602.5, 1600.5);
  const map::CViewport& v = f.viewport();
  f.app->mainList.EnsureProjectGroup();
  CBoringGroup& group = f.app->mainList.AddGroup("g");
  // 30 borings just right of the edge x = 200 (square x 200..231, y 150..181), listed first.
  for (int i = 0; i < 30; ++i) AddBoringAtPixel(group, v, {201 + i % 6, 160 + i / 6}, "A" + std::to_string(i));
  // One boring just left of that edge, alone in its square (index 30).
  AddBoringAtPixel(group, v, {197, 165}, "S");
  // Nine borings in the square x 264..295, y 86..117: one more than a square draws singly (indexes 31 .. 39).
  for (int i = 0; i < 9; ++i) AddBoringAtPixel(group, v, {270 + 2 * i, 100}, "B" + std::to_string(i));
  // Eight in the square x 72..103, y 182..213: drawn one by one (indexes 40 .. 47).
  for (int i = 0; i < 8; ++i) AddBoringAtPixel(group, v, {78 + 3 * i, 200}, "C" + std::to_string(i));
  f.view->SetLayer(CManagerView::Layer::Borings, true);
  const QImage image = f.Paint();

  auto marks = f.view->clusterMarks();
  ASSERT_EQ(marks.size(), 2u);
  std::sort(marks.begin(), marks.end(), [](const auto& a, const auto& b) { return a.count > b.count; });
  EXPECT_EQ(marks[0].count, 30u);
  EXPECT_EQ(marks[1].count, 9u);
  // Each mark at the mean pixel of its borings (203.5, 162; 278, 100), within the rounding of the mean.
  EXPECT_LE(std::abs(marks[0].x - 203), 1);
  EXPECT_LE(std::abs(marks[0].y - 162), 1);
  EXPECT_LE(std::abs(marks[1].x - 278), 1);
  EXPECT_EQ(marks[1].y, 100);
  // The discs below their counts, the single borings in their own colour (the one beside the big mark over it).
  const QColor disc(0, 160, 160), single(0, 196, 196);
  struct Pixel {
    QPoint at;
    QColor colour;
  } pixels[] = {{{marks[0].x, marks[0].y + 9}, disc}, {{marks[1].x, marks[1].y + 9}, disc}, {{197, 165}, single},
                {{77, 200}, single}, {{78, 200}, QColor(32, 32, 32)} /* C1's outline over C0 */, {{99, 200}, single},
                {{150, 250}, Qt::white}};
  for (const auto& p : pixels) EXPECT_EQ(image.pixelColor(p.at), p.colour) << p.at.x() << "," << p.at.y();

  // The hover finds the single borings drawn, never the borings inside a mark (the first boring in list order
  // within reach, r + 2 = 5 pixels).
  struct Hover {
    QPoint at;
    std::optional<std::pair<int, int>> boring;
  } hovers[] = {
      {{199, 165}, std::make_pair(1, 30)},  // 2 pixels from S and 2.2 from A24 inside the mark: S
      {{194, 165}, std::make_pair(1, 30)},  // the far side of S
      {{203, 162}, std::nullopt},           // on the mark, borings all round
      {{270, 100}, std::nullopt},           // on B0, inside the mark of nine
      {{84, 203}, std::make_pair(1, 41)},   // C2 at 3 pixels, C1 and C3 at 4.2: C1
      {{78, 204}, std::make_pair(1, 40)},   // C0 at 4 pixels
      {{78, 205}, std::nullopt},            // 5 pixels: out of reach
  };
  for (const auto& h : hovers) EXPECT_EQ(f.view->BoringNear(h.at, false), h.boring) << h.at.x() << "," << h.at.y();

  // Zoom 16 around S: every boring drawn singly (16 times apart), no mark; A0 .. A5 lie 64 .. 69 pixels right of S.
  map::CViewport& z = f.viewport();
  z.zoom = 16;
  z.centreLat = group[30].latLon.LatitudeDegrees();
  z.centreLon = group[30].latLon.LongitudeDegrees();
  const QImage near = f.Paint();
  EXPECT_TRUE(f.view->clusterMarks().empty());
  int ax = 0, ay = 0;
  z.LonLatToPixel(group[0].latLon.LongitudeDegrees(), group[0].latLon.LatitudeDegrees(), ax, ay);
  EXPECT_EQ(near.pixelColor(200, 150), single);
  EXPECT_EQ(f.view->BoringNear(QPoint(ax + 1, ay), false), std::make_pair(1, 0));
  EXPECT_EQ(f.view->BoringNear(QPoint(200, 150), false), std::make_pair(1, 30));

  // A hidden group: nothing drawn, nothing found.
  f.app->ListsChanging();
  group.visible = false;
  f.app->ListsChanged();
  f.Paint();
  EXPECT_EQ(f.view->BoringNear(QPoint(ax, ay), false), std::nullopt);
}

TEST(MapView, ClusterCountsAreTheBoringsOfTheirSquares) {
  MapFixture f(400, 300);
  f.CentreOnTile(10, 900.5, 400.5);
  const map::CViewport& v = f.viewport();
  f.app->mainList.EnsureProjectGroup();
  CBoringGroup& group = f.app->mainList.AddGroup("g");
  // 3000 borings at random pixels well inside the window (the squares they fall in are all drawn), denser to
  // the left, so that there are marks of many counts and single borings beside them.
  std::mt19937 random(3);
  std::uniform_real_distribution<double> x(0, 1), y(40, 260);
  for (int i = 0; i < 3000; ++i) {
    const double t = x(random);
    AddBoringAtPixel(group, v, QPoint(static_cast<int>(40 + 320 * t * t * t), static_cast<int>(y(random))), "B");
  }
  f.view->SetLayer(CManagerView::Layer::Borings, true);
  f.Paint();
  // The borings of each square at the squares' level (zoom + 3), counted the plain way.
  const int level = CMapLayers::SquareLevel(v.zoom);
  struct Square {
    std::size_t count = 0;
    double wx = 0, wy = 0;
    std::vector<int> members;
  };
  std::map<std::pair<std::uint32_t, std::uint32_t>, Square> squares;
  for (int i = 0; i < 3000; ++i) {
    const map::TileXY w = map::LonLatToTile(0, group[static_cast<std::size_t>(i)].latLon.LongitudeDegrees(),
                                            group[static_cast<std::size_t>(i)].latLon.LatitudeDegrees());
    Square& s = squares[{map::CPointIndex::SquareOf(w.x, level), map::CPointIndex::SquareOf(w.y, level)}];
    ++s.count;
    s.wx += w.x;
    s.wy += w.y;
    s.members.push_back(i);
  }
  std::vector<std::pair<std::size_t, QPoint>> expected;
  std::size_t singles = 0;
  for (const auto& [key, s] : squares) {
    if (s.count <= CMapLayers::kMaxSingles) {
      singles += s.count;
      // Each boring of a square drawn singly is found at its pixel (it, or one listed before it within reach).
      for (const int i : s.members) {
        int bx = 0, by = 0;
        v.LonLatToPixel(group[static_cast<std::size_t>(i)].latLon.LongitudeDegrees(),
                        group[static_cast<std::size_t>(i)].latLon.LatitudeDegrees(), bx, by);
        const auto found = f.view->BoringNear(QPoint(bx, by), false);
        ASSERT_TRUE(found.has_value()) << i;
        EXPECT_LE(found->second, i);
      }
      continue;
    }
    int mx = 0, my = 0;
    v.TileToPixel(s.wx / static_cast<double>(s.count) * 1024, s.wy / static_cast<double>(s.count) * 1024, mx, my);
    expected.emplace_back(s.count, QPoint(mx, my));
  }
  ASSERT_GT(expected.size(), 10u);
  ASSERT_GT(singles, 10u);
  std::vector<std::pair<std::size_t, QPoint>> drawn;
  for (const auto& m : f.view->clusterMarks()) drawn.emplace_back(m.count, QPoint(m.x, m.y));
  const auto byCountAndPlace = [](const auto& a, const auto& b) {
    return std::make_tuple(a.first, a.second.x(), a.second.y()) < std::make_tuple(b.first, b.second.x(), b.second.y());
  };
  std::sort(expected.begin(), expected.end(), byCountAndPlace);
  std::sort(drawn.begin(), drawn.end(), byCountAndPlace);
  ASSERT_EQ(drawn.size(), expected.size());
  std::size_t total = singles;
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    EXPECT_EQ(drawn[i].first, expected[i].first);
    EXPECT_LE((drawn[i].second - expected[i].second).manhattanLength(), 1) << drawn[i].first;
    total += drawn[i].first;
  }
  EXPECT_EQ(total, 3000u);
}

TEST(MapView, ALargeListIsIndexedOnAWorkerAndThenDrawn) {
  MapFixture f(400, 300);
  f.CentreOnTile(12, 3602.5, 1600.5);
  f.view->SetLayer(CManagerView::Layer::Borings, true);
  f.view->show();
  f.Paint();  // the index of the empty list
  const map::CViewport& v = f.viewport();
  // More borings than are indexed at the paint, told as one list change.
  const std::size_t count = CMapLayers::kSyncIndexLimit + 10000;
  f.app->ListsChanging();
  CBoringGroup& group = f.app->mainList.AddGroup("g");
  for (std::size_t i = 0; i < count; ++i) {
    AddBoringAtPixel(group, v, QPoint(static_cast<int>(20 + i % 360), static_cast<int>(20 + i / 360 % 260)), "B");
  }
  f.app->ListsChanged();
  // The worker asks for the paint of the new index when it is done: the window then shows all of them.
  const auto shown = [&] {
    std::size_t total = 0;
    for (const auto& m : f.view->clusterMarks()) total += m.count;
    return total;
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == count; }, 30000)) << shown();
  EXPECT_EQ(f.view->BoringNear(QPoint(100, 100), false), std::nullopt);  // inside a mark
}
