// The 3D view drawn by OpenGL: run under Xvfb (Mesa's software renderer) by CTest; without an OpenGL context (Qt's
// offscreen platform) the tests skip.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTest>

#include "BoringLine.h"
#include "GuiTestMain.h"
#include "RecordingSink.h"
#include "ElevationSquare.h"
#include "TempDir.h"
#include "ff/Missing.h"
#include "project/ManagerDoc.h"
#include "scene3d/Scene3D.h"
#include "soil/SoilSetting.h"
#include "view3d/View3D.h"
#include "project/ProjectSignals.h"
#include "view3d/View3DWindow.h"

using namespace scene3d;

namespace {

bool HaveOpenGL() {
  QOpenGLContext context;
  return context.create();
}

#define REQUIRE_OPENGL()                                                                            \
  if (!HaveOpenGL()) GTEST_SKIP() << "no OpenGL context on platform " << qPrintable(QGuiApplication::platformName()) \
                                  << " (run under xvfb-run with QT_QPA_PLATFORM=xcb)"

ColumnInput Column(double east, double north, std::vector<ColumnSegment> segments) {
  ColumnInput c;
  c.east = east;
  c.north = north;
  c.collar = 10;
  c.length = segments.back().bottom;
  c.segments = std::move(segments);
  return c;
}

/// The mean position of the pixels close to a colour; (-1, -1) when there is none.
QPointF Centroid(const QImage& image, QColor want, int tolerance) {
  double sx = 0, sy = 0;
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - want.red()) <= tolerance && std::abs(c.green() - want.green()) <= tolerance &&
          std::abs(c.blue() - want.blue()) <= tolerance) {
        sx += x;
        sy += y;
        ++n;
      }
    }
  }
  return n ? QPointF(sx / n, sy / n) : QPointF(-1, -1);
}

}  // namespace

TEST(View3D, ColumnHasItsSoilColoursWhereItStands) {
  REQUIRE_OPENGL();
  CView3D view;
  view.resize(640, 480);
  SceneInput input;
  // Red clay over blue sand, 20 m each.
  input.columns.push_back(Column(1000, 2000, {{0, 20, 0x0000FF}, {20, 40, 0xFF0000}}));
  Scene scene = BuildScene(input);
  view.SetScene(input, std::move(scene), true);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  view.camera().exaggeration = 1;
  view.ShowFrom(CView3D::ViewFrom::South);
  const QSize size(640, 480);
  const QImage image = view.RenderImage(size);
  ASSERT_FALSE(image.isNull()) << qPrintable(view.glError());

  const ColumnPick& pick = view.scene().columnPicks[0];
  for (const auto& [depth, isRed] : {std::pair{10.0, true}, {30.0, false}}) {
    QPointF px;
    ASSERT_TRUE(view.camera().Project(QVector3D(static_cast<float>(pick.top.x), static_cast<float>(pick.top.y),
                                                static_cast<float>(pick.top.z - depth)),
                                      size, px));
    const QColor c = image.pixelColor(px.toPoint());
    if (isRed) {
      EXPECT_GT(c.red(), 100) << depth;
      EXPECT_LT(c.green(), 40) << depth;
      EXPECT_LT(c.blue(), 40) << depth;
    } else {
      EXPECT_GT(c.blue(), 100) << depth;
      EXPECT_LT(c.red(), 40) << depth;
      EXPECT_LT(c.green(), 40) << depth;
    }
  }
  // Beside the column: the background.
  QPointF beside;
  ASSERT_TRUE(view.camera().Project(QVector3D(static_cast<float>(pick.top.x + 10 * view.scene().columnRadius),
                                              static_cast<float>(pick.top.y), static_cast<float>(pick.top.z - 10)),
                                    size, beside));
  EXPECT_GT(image.pixelColor(beside.toPoint()).green(), 200);
}

TEST(View3D, FromAboveBoringsLieAsOnTheMap) {
  REQUIRE_OPENGL();
  CView3D view;
  view.resize(640, 480);
  SceneInput input;
  input.columns.push_back(Column(0, 0, {{0, 10, 0x0000FF}}));      // red, south-west
  input.columns.push_back(Column(300, 200, {{0, 10, 0x00FF00}}));  // green, 300 m east and 200 m north of it
  view.SetScene(input, BuildScene(input), true);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  view.ShowFrom(CView3D::ViewFrom::Above);
  const QImage image = view.RenderImage(QSize(640, 480));
  ASSERT_FALSE(image.isNull()) << qPrintable(view.glError());
  // The collars' caps face the light straight on: their colours are the soil colours shaded the same.
  const QPointF red = Centroid(image, QColor(223, 0, 0), 25);
  const QPointF green = Centroid(image, QColor(0, 223, 0), 25);
  ASSERT_GE(red.x(), 0);
  ASSERT_GE(green.x(), 0);
  // East is to the right and north up, as on the map; 300 m east for 200 m north.
  EXPECT_GT(green.x() - red.x(), 50);
  EXPECT_LT(green.y() - red.y(), -30);
  EXPECT_NEAR((green.x() - red.x()) / (red.y() - green.y()), 1.5, 0.15);
  // Where the camera puts the collars.
  for (const auto& [pick, seen] : {std::pair{view.scene().columnPicks[0], red}, {view.scene().columnPicks[1], green}}) {
    QPointF px;
    ASSERT_TRUE(view.camera().Project(
        QVector3D(static_cast<float>(pick.top.x), static_cast<float>(pick.top.y), static_cast<float>(pick.top.z)),
        QSize(640, 480), px));
    EXPECT_NEAR(seen.x(), px.x(), 10);  // the cap and the sides perspective shows
    EXPECT_NEAR(seen.y(), px.y(), 10);
  }
}

TEST(View3D, ColumnsFromTheRunTextureLookAsDrawnRunByRun) {
  REQUIRE_OPENGL();
  // 600 borings on a grid (columns facing the camera), red over blue with a boundary that differs per boring, and
  // thin runs of green: the picture of the run texture is the picture of the quads run by run.
  SceneInput input;
  for (int i = 0; i < 600; ++i) {
    const double boundary = 4.0 + 0.5 * (i % 23);
    input.columns.push_back(Column(40.0 * (i % 30), 40.0 * (i / 30),
                                   {{0, boundary, 0x0000FF}, {boundary, boundary + 0.3, 0x00FF00},
                                    {boundary + 0.3, 25, 0xFF0000}}));
  }
  const QSize size(640, 480);
  QImage pictures[2];
  CView3D view;
  view.resize(size);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  for (const bool texture : {true, false}) {
    Scene scene = BuildScene(input, texture);
    ASSERT_EQ(scene.runTexture.empty(), !texture);
    view.SetScene(input, std::move(scene), true);
    view.camera().exaggeration = 3;
    view.ShowFrom(CView3D::ViewFrom::South);
    view.camera().orthographic = false;  // turned as by the mouse
    view.camera().pitch = 20;
    view.camera().yaw = 15;
    // Columns as wide as the scene's radius at the target's distance (the sub-pixel runs of green then cover the
    // same share of the picture whatever the default width on the screen).
    view.options().columnPixels =
        static_cast<float>(view.scene().columnRadius) / view.camera().MetresPerPixel(size);
    pictures[texture ? 0 : 1] = view.RenderImage(size);
    ASSERT_FALSE(pictures[texture ? 0 : 1].isNull()) << qPrintable(view.glError());
  }
  // The same to the eye: a few pixels on the runs' edges may differ, and the front column's colours are where its
  // log has them.
  int differ = 0, column = 0;
  for (int y = 0; y < size.height(); ++y) {
    for (int x = 0; x < size.width(); ++x) {
      const QColor a = pictures[0].pixelColor(x, y), b = pictures[1].pixelColor(x, y);
      if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 60) ++differ;
      if (a.red() > 100 && a.green() < 60 && a.blue() < 60) ++column;
    }
  }
  EXPECT_GT(column, 1000);
  EXPECT_LT(differ, size.width() * size.height() / 200) << differ << " pixels differ, " << column << " of the columns";
  const ColumnPick& front = view.scene().columnPicks[15];  // the middle of the southern row
  for (const auto& [depth, isRed] : {std::pair{2.0, true}, {20.0, false}}) {
    QPointF px;
    ASSERT_TRUE(view.camera().Project(QVector3D(static_cast<float>(front.top.x), static_cast<float>(front.top.y),
                                                static_cast<float>(front.top.z - depth)),
                                      size, px));
    const QColor c = pictures[0].pixelColor(px.toPoint());
    EXPECT_EQ(c.red() > 100 && c.blue() < 60, isRed) << depth << " " << qPrintable(c.name());
    EXPECT_EQ(c.blue() > 100 && c.red() < 60, !isRed) << depth << " " << qPrintable(c.name());
  }
}

TEST(View3D, WindowFollowsAnEditOfABoundaryLine) {
  dvtest::RecordingSink sink;
  CProjectDocument project;
  CManagerDoc& doc = project.records();
  CBoringFile list;
  list.EnsureProjectGroup();
  CBoringGroup& g = list.AddGroup("G");
  dvtest::AddBoringsEastward(g, 2, 100.0, 5, 20);
  dvboring::CCross& cross = doc.crosses.AddCross();
  cross.AddBoring(1, 0, list);
  cross.AddBoring(1, 1, list);
  const int border = doc.crosses.borders.Add().id;
  cross.lines.LineFor(border).AddPoint(0, -3);
  cross.lines.LineFor(border).AddPoint(100, -4);
  CSoilSetting soils;
  CProjectSignals notices(project);
  C3DWindow window(doc, list, soils);
  window.Follow(notices);
  window.SetBoringSet(BoringSet::ShownGroups);
  ASSERT_EQ(window.view().input().curtains.size(), 1u);
  ASSERT_EQ(window.view().input().curtains[0].lines[0].points.size(), 2u);
  EXPECT_DOUBLE_EQ(window.view().input().curtains[0].lines[0].points[1].z, -4);

  // The boundary input dialog's OK: an edit in place, recorded as a step and told.
  const CManagerDoc before = doc;
  doc.crosses.crosses[0].lines.lines[0].AddPoint(50, -9);
  project.Record("境界線の変更", before);
  const auto followed = [&] { return window.view().input().curtains[0].lines[0].points.size() == 3u; };
  EXPECT_TRUE(QTest::qWaitFor(followed, 30000));
  ASSERT_TRUE(followed());
  EXPECT_DOUBLE_EQ(window.view().input().curtains[0].lines[0].points[2].z, -9);
  EXPECT_EQ(window.view().input().columns.size(), 2u);

  // Its undo goes back the same way.
  project.Undo();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !followed(); }, 30000));
  EXPECT_EQ(window.view().input().curtains[0].lines[0].points.size(), 2u);
}

namespace {

const std::string kElevationFile = dvtest::ElevationSquareXml(false);


/// The first pixel of the picture whose colour is within tolerance of want, as a count of such pixels.
int CountNear(const QImage& image, QColor want, int tolerance) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      n += std::abs(c.red() - want.red()) <= tolerance && std::abs(c.green() - want.green()) <= tolerance &&
           std::abs(c.blue() - want.blue()) <= tolerance;
    }
  }
  return n;
}

/// Two curtains along x and along y that cross once, the first with one boundary line of two points.
SceneInput CrossingCurtains() {
  SceneInput input;
  for (int s = 0; s < 2; ++s) {
    Curtain c;
    c.section = s;
    c.name = s == 0 ? "A" : "B";
    c.color = 0xFFFFFF;
    c.plan = s == 0 ? std::vector<Vec2>{{0, 50}, {100, 50}} : std::vector<Vec2>{{50, 0}, {50, 100}};
    c.distances = {0, 100};
    c.top = 10;
    c.bottom = -20;
    if (s == 0) c.lines.push_back({1, 0xFF00FF, {{0, 50, -5}, {40, 50, -5}}});
    input.curtains.push_back(std::move(c));
  }
  return input;
}

}  // namespace

TEST(View3D, ALoneCrossingAndATwoPointLineAreDrawn) {
  REQUIRE_OPENGL();
  const SceneInput input = CrossingCurtains();
  Scene scene = BuildScene(input);
  ASSERT_EQ(scene.crossingList.size(), 1u);
  ASSERT_EQ(scene.crossings.indices.size(), 2u);
  ASSERT_EQ(scene.lines.indices.size(), 2u);
  Scene bare = scene;
  bare.crossings = Mesh();
  bare.lines = Mesh();
  const QSize size(640, 480);
  CView3D view;
  view.resize(size);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  QImage pictures[2];
  for (int k = 0; k < 2; ++k) {
    view.SetScene(input, k == 0 ? scene : bare, true);
    view.camera().exaggeration = 1;
    view.camera().yaw = 30;
    view.camera().pitch = 10;
    view.FitAll();
    pictures[k] = view.RenderImage(size);
    ASSERT_FALSE(pictures[k].isNull()) << qPrintable(view.glError());
  }
  // Where each line is on the screen, the picture with it differs from the one without it.
  const Vec3& o = scene.origin;
  for (const auto& [what, at] : {std::pair{"crossing", Vec3{50 - o.x, 50 - o.y, -5}}, {"line", Vec3{20 - o.x, 50 - o.y, -5}}}) {
    QPointF px;
    ASSERT_TRUE(view.camera().Project(QVector3D(static_cast<float>(at.x), static_cast<float>(at.y), static_cast<float>(at.z)),
                                      size, px));
    int darker = 0;
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -2; dx <= 2; ++dx) {
        const QPoint p = px.toPoint() + QPoint(dx, dy);
        const QColor with = pictures[0].pixelColor(p), without = pictures[1].pixelColor(p);
        darker += with.green() + 30 < without.green();
      }
    }
    EXPECT_GT(darker, 0) << what;
  }
}

TEST(View3D, PicturesHaveTheScreensColoursAndTheOverlayGrowsWithThem) {
  REQUIRE_OPENGL();
  // A flat ground (one colour: the middle of the range) seen from above, half-transparent over the background.
  SceneInput input;
  input.groundPoints = {{0, 0, 10}, {200, 0, 10}, {200, 200, 10}, {0, 200, 10}};
  const QSize size(400, 300);
  CView3D view;
  view.resize(size);
  view.SetScene(input, BuildScene(input), true);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  view.ShowFrom(CView3D::ViewFrom::Above);
  const QImage picture = view.RenderImage(size);
  ASSERT_FALSE(picture.isNull()) << qPrintable(view.glError());
  const QImage screen = view.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  // Ground colour (206, 196, 110) lit straight from above (shade 0.5 + 0.5 * 0.75 / 0.9937 = 0.8774), 55 % over the
  // background (0.96, 0.97, 0.98).
  const QColor want(qRound(206 * 0.8774 * 0.55 + 244.8 * 0.45), qRound(196 * 0.8774 * 0.55 + 247.35 * 0.45),
                    qRound(110 * 0.8774 * 0.55 + 249.9 * 0.45));
  const QPoint middle(size.width() / 2, size.height() / 2);
  for (const auto& [what, image] : {std::pair{"picture", picture}, {"screen", screen}}) {
    const QColor c = image.pixelColor(middle);
    EXPECT_NEAR(c.red(), want.red(), 3) << what << " " << qPrintable(c.name());
    EXPECT_NEAR(c.green(), want.green(), 3) << what << " " << qPrintable(c.name());
    EXPECT_NEAR(c.blue(), want.blue(), 3) << what << " " << qPrintable(c.name());
  }

  // Twice the size: the north arrow's red takes four times the pixels.
  const QImage twice = view.RenderImage(size * 2, 2.0);
  ASSERT_FALSE(twice.isNull());
  const int once = CountNear(picture, QColor(200, 40, 40), 30), big = CountNear(twice, QColor(200, 40, 40), 30);
  ASSERT_GT(once, 50);
  EXPECT_NEAR(static_cast<double>(big) / once, 4.0, 0.6) << once << " " << big;
}

TEST(View3D, AChangeOfExaggerationKeepsTheSceneInView) {
  CView3D view;
  const QSize size(640, 480);
  view.resize(size);
  SceneInput input;
  input.columns.push_back(Column(0, 0, {{0, 60, 0x0000FF}}));
  input.columns.push_back(Column(400, 300, {{0, 60, 0x00FF00}}));
  view.SetScene(input, BuildScene(input), true);
  view.camera().yaw = 20;
  view.camera().pitch = 15;
  view.FitAll();
  for (const float e : {20.0f, 1.0f}) {
    view.SetExaggeration(e);
    const Bounds& b = view.scene().bounds;
    for (int k = 0; k < 8; ++k) {
      const QVector3D corner(static_cast<float>(k & 1 ? b.max.x : b.min.x), static_cast<float>(k & 2 ? b.max.y : b.min.y),
                             static_cast<float>(k & 4 ? b.max.z : b.min.z));
      QPointF px;
      ASSERT_TRUE(view.camera().Project(corner, size, px)) << e << " " << k;
      EXPECT_TRUE(QRectF(0, 0, size.width(), size.height()).contains(px)) << e << " " << k << " " << px.x() << "," << px.y();
    }
  }
}

TEST(View3D, WindowNamesBoringsItCannotShowAndFollowsTheSiteAndTheElevationFolder) {
  dvtest::TempDir dem;
  CProjectDocument project;
  CManagerDoc& doc = project.records();
  doc.jobsite.zone = 9;
  doc.jobsite.groundSource = 0;  // the ground from the elevation files
  doc.dem.source = 1;            // of a folder
  doc.dem.meshKind = 0;
  doc.dem.folder = dem.path().string();
  doc.area.corner1.latitude = 354101;
  doc.area.corner1.longitude = 1394114;
  doc.area.corner2.latitude = 354029;
  doc.area.corner2.longitude = 1394150;
  CBoringFile list;
  list.EnsureProjectGroup();
  CBoringGroup& g = list.AddGroup("G");
  const char* names[] = {"No.1", "No.2", "No.3"};
  for (int i = 0; i < 3; ++i) {
    CBoring b;
    b.name = names[i];
    b.latLon.latitude = 354040;
    b.latLon.longitude = 1394130 + i;
    b.east = 10.0 * i;
    b.north = 0;
    b.collarElevation = i == 1 ? ff::kMissing : 12;
    b.totalLength = 10;
    g.Add(b);
  }
  CSoilSetting soils;
  CProjectSignals notices(project);
  C3DWindow window(doc, list, soils);
  window.Follow(notices);
  EXPECT_EQ(window.view().input().columns.size(), 2u);
  EXPECT_NE(window.statusText().indexOf("孔口標高・座標のないボーリング 1 本（表示なし: No.2）"), -1)
      << qPrintable(window.statusText());
  EXPECT_NE(window.statusTip().indexOf("No.2"), -1);
  EXPECT_NE(window.statusText().indexOf("エリアの標高データなし"), -1) << qPrintable(window.statusText());

  // A file put into the folder is taken without any edit of the project.
  dvtest::WriteBytes(dem / "FG-GML-5339-45-15-DEM5A-20161001.xml", kElevationFile);
  const auto fromFiles = [&] { return window.statusText().contains("地表面: 標高データ 8 点"); };
  EXPECT_TRUE(QTest::qWaitFor(fromFiles, 30000));
  EXPECT_TRUE(fromFiles()) << qPrintable(window.statusText());

  // The title follows the site's name.
  CPrmJobsite site = doc.jobsite;
  site.siteName = "北側造成地";
  project.SetSite(site);
  const auto titled = [&] { return window.windowTitle() == "3D表示 - 北側造成地"; };
  EXPECT_TRUE(QTest::qWaitFor(titled, 30000));
  EXPECT_TRUE(titled()) << qPrintable(window.windowTitle());
}

namespace {

/// Sixteen borings B0..B15 on a 4 x 4 grid 50 m apart on a slope rising from 150 m; B5 says 0.00, a wrong collar.
void AddSlopeWithAWrongCollar(CBoringGroup& g) {
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) {
      CBoring b;
      b.name = "B" + std::to_string(j * 4 + i);
      b.xmlPath = "/logs/" + b.name + ".xml";
      b.east = i * 50.0;
      b.north = j * 50.0;
      b.collarElevation = j * 4 + i == 5 ? 0.0 : 150 + i * 10.0 + j * 5.0;
      b.totalLength = 10;
      g.Add(b);
    }
  }
}

}  // namespace

TEST(View3D, AWrongCollarIsNamedMarkedAndItsUseChosenFromItsMenu) {
  CProjectDocument project;
  CManagerDoc& doc = project.records();
  CBoringFile list;
  list.EnsureProjectGroup();
  CBoringGroup& g = list.AddGroup("G");
  AddSlopeWithAWrongCollar(g);
  CSoilSetting soils;
  CProjectSignals notices(project);
  C3DWindow window(doc, list, soils);
  window.Follow(notices);
  window.SetBoringSet(BoringSet::ShownGroups);
  EXPECT_NE(window.statusText().indexOf("孔口標高が周囲と 20 m 以上違うボーリング 1 本（B5）"), -1)
      << qPrintable(window.statusText());
  EXPECT_NE(window.statusTip().indexOf("B5　孔口 0.00 m　周囲 165.0 m　地表面に使わない"), -1)
      << qPrintable(window.statusTip());
  EXPECT_GE(window.view().scene().groundMin, 150);  // no pit

  // The boring's menu: 地表面に使わない is checked; unchecked, the window asks for the boring to be used.
  CView3D& view = window.view();
  view.resize(640, 480);
  view.camera().yaw = 0;
  view.camera().pitch = 20;
  view.FitAll();
  const ColumnPick& pick = view.scene().columnPicks[5];
  QPointF at;
  ASSERT_TRUE(view.camera().Project(QVector3D(static_cast<float>(pick.top.x), static_cast<float>(pick.top.y),
                                              static_cast<float>(pick.top.z - 5)),
                                    view.size(), at));
  std::unique_ptr<QMenu> menu = view.ColumnMenu(at);
  ASSERT_NE(menu, nullptr);
  QAction* off = nullptr;
  for (QAction* a : menu->actions()) {
    if (a->text().startsWith("地表面に使わない")) off = a;
  }
  ASSERT_NE(off, nullptr);
  EXPECT_TRUE(off->isChecked());
  std::vector<std::pair<std::string, bool>> asked;
  QObject::connect(&window, &C3DWindow::groundUseRequested,
                   [&](const std::string& path, bool use) { asked.emplace_back(path, use); });
  off->setChecked(false);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], (std::pair<std::string, bool>{"/logs/B5.xml", true}));
  // As the main window keeps it: a step of the project, which the window follows.
  project.Apply("地表面に使うボーリングの変更", [&](CManagerDoc& d) { d.jobsite.groundUse[asked[0].first] = asked[0].second; });
  const auto followed = [&] { return window.view().scene().groundMin < 1; };
  EXPECT_TRUE(QTest::qWaitFor(followed, 30000));
  EXPECT_TRUE(followed());
  EXPECT_NE(window.statusTip().indexOf("B5　孔口 0.00 m　周囲 165.0 m　地表面に使う"), -1);
  EXPECT_EQ(view.ColumnMenu(QPointF(1, 1)), nullptr);  // no boring there
}

TEST(View3D, AWrongCollarIsMarkedInRedInThePicture) {
  REQUIRE_OPENGL();
  SceneInput input;
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) {
      input.columns.push_back(Column(i * 50.0, j * 50.0, {{0, 10, 0xFF0000}}));
      input.columns.back().collar = j * 4 + i == 5 ? 0.0 : 150 + i * 10.0 + j * 5.0;
      input.columns.back().name = "B" + std::to_string(j * 4 + i);
    }
  }
  input.collarOutliers.push_back({5, 165});
  input.columns[5].collarOutlier = true;
  const QSize size(640, 480);
  CView3D view;
  view.resize(size);
  view.SetScene(input, BuildScene(input), true);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  view.camera().exaggeration = 1;
  view.ShowFrom(CView3D::ViewFrom::South);
  const QImage picture = view.RenderImage(size);
  ASSERT_FALSE(picture.isNull()) << qPrintable(view.glError());
  // The line from the collar up to the ground around it, and the label beside the collar.
  const ColumnPick& pick = view.scene().columnPicks[5];
  QPointF mid;
  ASSERT_TRUE(view.camera().Project(QVector3D(static_cast<float>(pick.top.x), static_cast<float>(pick.top.y),
                                              static_cast<float>(pick.top.z + 80)),
                                    size, mid));
  int red = 0;
  for (int dx = -3; dx <= 3; ++dx) {
    const QColor c = picture.pixelColor(mid.toPoint() + QPoint(dx, 0));
    red += c.red() > 180 && c.green() < 80 && c.blue() < 80;
  }
  EXPECT_GT(red, 0);
  EXPECT_GT(CountNear(picture, QColor(224, 0, 0), 40), 60);
}

TEST(View3D, BoundarySurfacesAreDrawnAndHiddenByBorder) {
  // Two crossing sections with one border: from above, its surface covers the middle in its colour.
  CProjectDocument project;
  CManagerDoc& doc = project.records();
  CBoringFile list;
  list.EnsureProjectGroup();
  CBoringGroup& g = list.AddGroup("G");
  const double positions[][2] = {{0, 0}, {100, 0}, {50, -50}, {50, 50}};
  for (int i = 0; i < 4; ++i) {
    CBoring b;
    b.name = "B" + std::to_string(i);
    b.east = positions[i][0];
    b.north = positions[i][1];
    b.collarElevation = 10;
    b.totalLength = 30;
    g.Add(b);
  }
  for (int s = 0; s < 2; ++s) {
    dvboring::CCross& c = doc.crosses.AddCross();
    c.name = s == 0 ? "S1" : "S2";
    c.AddBoring(1, 2 * s, list);
    c.AddBoring(1, 2 * s + 1, list);
  }
  const int rock = doc.crosses.borders.Add().id;
  doc.crosses.borders.borders.back().name = "基盤";
  doc.crosses.borders.borders.back().color = 0x00C000;
  doc.crosses.crosses[0].lines.LineFor(rock).points = {{0, -5, -1}, {100, -5, -1}};
  doc.crosses.crosses[1].lines.LineFor(rock).points = {{0, -5, -1}, {100, -5, -1}};
  CSoilSetting soils;
  C3DWindow window(doc, list, soils);
  window.SetBoringSet(BoringSet::ShownGroups);
  ASSERT_EQ(window.view().scene().surfaces.size(), 1u);
  ASSERT_EQ(window.surfaceMenu().actions().size(), 1);
  EXPECT_EQ(window.surfaceMenu().actions()[0]->text(), "基盤");
  EXPECT_NE(window.statusText().indexOf("境界面 1"), -1) << qPrintable(window.statusText());
  if (!HaveOpenGL()) GTEST_SKIP() << "no OpenGL context for the picture";

  CView3D& view = window.view();
  window.resize(800, 600);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  view.options().ground = false;
  view.options().curtains = false;
  view.ShowFrom(CView3D::ViewFrom::Above);
  const QSize size = view.size();
  const ColumnPick& pick = view.scene().columnPicks[0];
  QPointF middle;  // between the sections' ends, off the crossing's marks: (25, 10) on the surface at -5 m
  ASSERT_TRUE(view.camera().Project(QVector3D(static_cast<float>(pick.top.x + 25), static_cast<float>(pick.top.y + 10),
                                              static_cast<float>(-5 - view.scene().origin.z)),
                                    size, middle));
  const QImage shown = view.RenderImage(size);
  ASSERT_FALSE(shown.isNull()) << qPrintable(view.glError());
  const QColor c = shown.pixelColor(middle.toPoint());
  EXPECT_GT(c.green(), c.red() + 40) << qPrintable(c.name());
  EXPECT_GT(c.green(), c.blue() + 40) << qPrintable(c.name());
  window.surfaceMenu().actions()[0]->setChecked(false);
  const QColor hidden = view.RenderImage(size).pixelColor(middle.toPoint());
  EXPECT_LT(std::abs(hidden.green() - hidden.red()), 20) << qPrintable(hidden.name());
}

TEST(View3D, TheLegendIsInTheSavedPicture) {
  REQUIRE_OPENGL();
  // One magenta column, seen from the south far off to the right of the legend's corner; the ground through four
  // collars.
  SceneInput input;
  input.columns.push_back(Column(0, 0, {{0, 20, 0xFF00FF}}));
  input.legend = {{"砂質土", 0xFF00FF}};
  input.borders = {{1, "基盤", 0x00FFFF}};
  const QSize size(640, 480);
  CView3D view;
  view.resize(size);
  view.SetScene(input, BuildScene(input), true);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  view.ShowFrom(CView3D::ViewFrom::South);
  const QImage with = view.RenderImage(size);
  ASSERT_FALSE(with.isNull()) << qPrintable(view.glError());
  view.options().legend = false;
  const QImage without = view.RenderImage(size);
  const QImage corner = with.copy(0, 0, 200, 120), bare = without.copy(0, 0, 200, 120);
  // The soil's swatch (14 x 10 pixels less its frame) in the top left corner; the border is not drawn on any
  // section, so it has no row.
  EXPECT_GE(CountNear(corner, QColor(255, 0, 255), 10), 12 * 8);
  EXPECT_EQ(CountNear(bare, QColor(255, 0, 255), 10), 0);
  EXPECT_EQ(CountNear(corner, QColor(255, 255, 0), 10), 0);
}

TEST(View3D, FromAboveIsATruePlanAndTurningMakesItPerspectiveAgain) {
  CView3D view;
  const QSize size(640, 480);
  view.resize(size);
  SceneInput input;
  input.columns.push_back(Column(0, 0, {{0, 40, 0x0000FF}}));
  input.columns.push_back(Column(300, 0, {{0, 40, 0x00FF00}}));
  input.columns.back().collar = 120;  // 110 m higher
  view.SetScene(input, BuildScene(input), true);
  view.ShowFrom(CView3D::ViewFrom::Above);
  ASSERT_TRUE(view.camera().orthographic);
  const auto at = [&](const ColumnPick& c, bool top) {
    QPointF px;
    const Vec3& p = top ? c.top : c.bottom;
    EXPECT_TRUE(view.camera().Project(QVector3D(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)),
                                      size, px));
    return px;
  };
  const auto& picks = view.scene().columnPicks;
  // Every column is a point in plan, and the plan's scale is the same at any elevation: 300 m are 300 m / (m per px).
  for (const ColumnPick& c : picks) {
    EXPECT_NEAR(at(c, true).x(), at(c, false).x(), 0.5);
    EXPECT_NEAR(at(c, true).y(), at(c, false).y(), 0.5);
  }
  const double mpp = static_cast<double>(view.camera().MetresPerPixel(size));
  EXPECT_NEAR(at(picks[1], true).x() - at(picks[0], true).x(), 300 / mpp, 0.5);
  EXPECT_NEAR(at(picks[1], false).x() - at(picks[0], false).x(), 300 / mpp, 0.5);
  // A boring under the cursor is found in the plan too.
  EXPECT_EQ(view.ColumnAt(at(picks[1], true), size), 1);

  // Dragged with the left button: the view turns, in perspective.
  QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(300, 200));
  QMouseEvent move(QEvent::MouseMove, QPointF(340, 160), QPointF(340, 160), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(&view, &move);
  QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(340, 160));  // upwards: lower above the horizon
  EXPECT_FALSE(view.camera().orthographic);
  EXPECT_LT(view.camera().pitch, 90);
}

TEST(View3D, ReadoutOfThePointUnderTheCursorAndTheDistanceTool) {
  CView3D view;
  const QSize size(640, 480);
  view.resize(size);
  // A 40 m boring at (100, 100) with a collar at 10 m: 砂 to 20 m, 粘土 below; tests every metre. A flat ground at
  // 5 m over 200 m x 200 m around it.
  SceneInput input;
  input.columns.push_back(Column(100, 100, {{0, 20, 0x00FFFF}, {20, 40, 0x0000FF}}));
  input.columns[0].name = "No.7";
  input.columns[0].xmlPath = "/logs/No.7.xml";
  input.groundPoints = {{0, 0, 5}, {200, 0, 5}, {200, 200, 5}, {0, 200, 5}};
  ColumnLog log;
  log.layers = {{20.0, "砂", "", ff::kMissing}, {40.0, "粘土", "", ff::kMissing}};
  for (int d = 1; d < 40; ++d) log.tests.push_back({d + 0.15, d * 2.0, d * 2.0});
  view.SetLogLookup([&](const std::string& path) { return path == "/logs/No.7.xml" ? &log : nullptr; });
  view.SetScene(input, BuildScene(input), true);
  view.ShowFrom(CView3D::ViewFrom::South);
  const Vec3& o = view.scene().origin;
  const auto pixel = [&](double x, double y, double z) {
    QPointF px;
    EXPECT_TRUE(view.camera().Project(QVector3D(static_cast<float>(x - o.x), static_cast<float>(y - o.y),
                                                static_cast<float>(z - o.z)),
                                      size, px));
    return px;
  };
  const double mpp = static_cast<double>(view.camera().MetresPerPixel(size));
  struct Case {
    const char* what;
    Vec3 at;               // the point looked at
    bool elevation;        // an elevation is known there
    double z;              // and it is
    std::vector<QString> says;
  };
  view.options().ground = false;
  // From the south: the boring at 10 m below its collar (0 m), in 砂 with the test at 10.15 m (N 20).
  const std::vector<Case> fromSouth{
      {"boring in sand", {100, 100, 0}, true, 0, {"No.7 深度 10.", "砂", "N値 20（10.15 m）"}},
      {"boring in clay", {100, 100, -20}, true, -20, {"No.7 深度 30.", "粘土", "N値 60（30.15 m）"}},
  };
  for (const Case& c : fromSouth) {
    const CView3D::Readout r = view.ReadoutAt(pixel(c.at.x, c.at.y, c.at.z), size);
    ASSERT_TRUE(r.valid) << c.what;
    EXPECT_EQ(r.hasElevation, c.elevation) << c.what;
    EXPECT_NEAR(r.at.z, c.z, 2 * mpp / static_cast<double>(view.camera().exaggeration) + 0.05) << c.what;
    for (const QString& part : c.says) EXPECT_TRUE(r.text.contains(part)) << c.what << ": " << qPrintable(r.text);
  }

  // From above with the ground shown: the ground's elevation beside the boring, and a plan position beyond it.
  view.options().ground = true;
  view.ShowFrom(CView3D::ViewFrom::Above);
  const CView3D::Readout ground = view.ReadoutAt(pixel(40, 160, 5), size);
  ASSERT_TRUE(ground.hasElevation) << qPrintable(ground.text);
  EXPECT_NEAR(ground.at.x, 40, 2 * static_cast<double>(view.camera().MetresPerPixel(size)));
  EXPECT_NEAR(ground.at.y, 160, 2 * static_cast<double>(view.camera().MetresPerPixel(size)));
  EXPECT_NEAR(ground.at.z, 5, 1e-3);
  EXPECT_TRUE(ground.text.contains("地表面")) << qPrintable(ground.text);
  EXPECT_TRUE(ground.text.startsWith("X 160.")) << qPrintable(ground.text);  // survey X is the northing
  const CView3D::Readout beyond = view.ReadoutAt(pixel(-150, 100, 5), size);
  EXPECT_FALSE(beyond.hasElevation);
  EXPECT_FALSE(beyond.text.contains("標高")) << qPrintable(beyond.text);

  // The distance tool: two points on the ground 120 m and 50 m apart.
  EXPECT_TRUE(view.PickDistancePoint(pixel(20, 20, 5), size).isEmpty());
  const QString distance = view.PickDistancePoint(pixel(140, 70, 5), size);
  const double mppNow = static_cast<double>(view.camera().MetresPerPixel(size));
  const QRegularExpressionMatch m = QRegularExpression("水平 ([0-9.]+) m　斜距離 ([0-9.]+) m　標高差 (-?[0-9.]+) m").match(distance);
  ASSERT_TRUE(m.hasMatch()) << qPrintable(distance);
  EXPECT_NEAR(m.captured(1).toDouble(), 130, 3 * mppNow);
  EXPECT_NEAR(m.captured(3).toDouble(), 0, 0.01);
  EXPECT_TRUE(view.PickDistancePoint(pixel(-150, 100, 5), size).isEmpty());  // nothing with an elevation there
}

TEST(View3D, TheClipBoxLeavesOutWhatLiesOutsideIt) {
  REQUIRE_OPENGL();
  CProjectDocument project;
  CManagerDoc& doc = project.records();
  CBoringFile list;
  list.EnsureProjectGroup();
  CBoringGroup& g = list.AddGroup("G");
  dvtest::AddBoringsEastward(g, 2, 200.0, 10, 40);
  CSoilSetting soils;
  C3DWindow window(doc, list, soils);
  window.SetBoringSet(BoringSet::ShownGroups);
  window.resize(800, 600);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  CView3D& view = window.view();
  view.options().ground = false;
  view.options().legend = false;
  view.ShowFrom(CView3D::ViewFrom::South);
  const QSize size = view.size();
  const Vec3& o = view.scene().origin;
  const auto colourAt = [&](const QImage& image, double east, double z) {
    QPointF px;
    EXPECT_TRUE(view.camera().Project(QVector3D(static_cast<float>(east - o.x), static_cast<float>(-o.y),
                                                static_cast<float>(z - o.z)),
                                      size, px));
    return image.pixelColor(px.toPoint());
  };
  const auto drawn = [](const QColor& c) { return c.red() < 215; };  // the grey of a column without its log
  const QImage whole = view.RenderImage(size);
  ASSERT_FALSE(whole.isNull()) << qPrintable(view.glError());
  for (const double east : {0.0, 200.0}) {
    EXPECT_TRUE(drawn(colourAt(whole, east, 5))) << east;
    EXPECT_TRUE(drawn(colourAt(whole, east, -20))) << east;
  }
  // Only east of 100 m and between 0 m and 20 m: the first boring goes, the second keeps its top 10 m.
  window.SetClipBox(true, {100, -50, 0}, {300, 50, 20});
  const QImage clipped = view.RenderImage(size);
  // What is not drawn cannot be picked.
  for (const auto& [east, column] : {std::pair{0.0, -1}, {200.0, 1}}) {
    QPointF px;
    ASSERT_TRUE(view.camera().Project(QVector3D(static_cast<float>(east - o.x), static_cast<float>(-o.y),
                                                static_cast<float>(5 - o.z)),
                                      size, px));
    EXPECT_EQ(view.ColumnAt(px, size), column) << east;
  }
  EXPECT_FALSE(drawn(colourAt(clipped, 0, 5)));
  EXPECT_TRUE(drawn(colourAt(clipped, 200, 5)));
  EXPECT_FALSE(drawn(colourAt(clipped, 200, -20)));
  window.SetClipBox(false);
  EXPECT_TRUE(drawn(colourAt(view.RenderImage(size), 0, -20)));
}

TEST(View3D, NamesBesideTheCollarsWhenAskedFor) {
  REQUIRE_OPENGL();
  SceneInput input;
  input.columns.push_back(Column(0, 0, {{0, 20, 0x00FFFF}}));
  input.columns[0].name = "No.1";
  input.columns.push_back(Column(200, 0, {{0, 20, 0x00FFFF}}));
  input.columns[1].name = "No.2";
  const QSize size(640, 480);
  CView3D view;
  view.resize(size);
  view.SetScene(input, BuildScene(input), true);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  view.options().legend = false;
  view.ShowFrom(CView3D::ViewFrom::South);
  const QImage without = view.RenderImage(size);
  view.options().names = true;
  const QImage with = view.RenderImage(size);
  ASSERT_FALSE(with.isNull()) << qPrintable(view.glError());
  // Dark text up and to the right of each collar.
  for (const ColumnPick& c : view.scene().columnPicks) {
    QPointF px;
    ASSERT_TRUE(view.camera().Project(QVector3D(static_cast<float>(c.top.x), static_cast<float>(c.top.y),
                                                static_cast<float>(c.top.z)),
                                      size, px));
    const QRect box(px.toPoint() + QPoint(4, -20), QSize(40, 20));
    const int dark = CountNear(with.copy(box), QColor(30, 30, 30), 60) - CountNear(without.copy(box), QColor(30, 30, 30), 60);
    EXPECT_GT(dark, 10) << c.column;
  }
}

TEST(View3D, ColumnsKeepTheirWidthOnTheScreenAtAnyDistance) {
  REQUIRE_OPENGL();
  SceneInput input;
  input.columns.push_back(Column(0, 0, {{0, 40, 0x0000FF}}));
  input.columns.push_back(Column(3000, 0, {{0, 40, 0x0000FF}}));  // a site 3 km wide: its radius would be 12 m
  const QSize size(640, 480);
  CView3D view;
  view.resize(size);
  view.SetScene(input, BuildScene(input), true);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  view.options().legend = false;
  view.camera().exaggeration = 1;
  const ColumnPick& pick = view.scene().columnPicks[0];
  const auto width = [&] {
    const QImage image = view.RenderImage(size);
    QPointF px;
    EXPECT_TRUE(view.camera().Project(QVector3D(static_cast<float>(pick.top.x), static_cast<float>(pick.top.y),
                                                static_cast<float>(pick.top.z - 20)),
                                      size, px));
    int red = 0;
    for (int x = 0; x < size.width(); ++x) {
      const QColor c = image.pixelColor(x, px.toPoint().y());
      red += c.red() > 120 && c.green() < 60 && c.blue() < 60 && std::abs(x - px.x()) < 60;
    }
    return red;
  };
  for (const bool parallel : {true, false}) {
    view.ShowFrom(CView3D::ViewFrom::South);
    view.camera().orthographic = parallel;
    view.camera().target = QVector3D(static_cast<float>(pick.top.x), static_cast<float>(pick.top.y),
                                     static_cast<float>(pick.top.z - 20));
    view.camera().distance = 4000;
    const int far = width();
    view.camera().distance = 200;
    const int near = width();
    // 2 x 3 pixels, give or take the edges' pixels.
    EXPECT_NEAR(far, 6, 2) << parallel;
    EXPECT_NEAR(near, 6, 2) << parallel;
  }
}


TEST(View3D, BoringsHiddenFromTheirMenuStayHiddenUntilShownAgain) {
  CProjectDocument project;
  CManagerDoc& doc = project.records();
  CBoringFile list;
  list.EnsureProjectGroup();
  CBoringGroup& g = list.AddGroup("G");
  AddSlopeWithAWrongCollar(g);
  CSoilSetting soils;
  CProjectSignals notices(project);
  C3DWindow window(doc, list, soils);
  window.Follow(notices);
  window.SetBoringSet(BoringSet::ShownGroups);
  CView3D& view = window.view();
  view.resize(640, 480);
  view.camera().yaw = 0;
  view.camera().pitch = 20;
  view.FitAll();
  const std::size_t groundPoints = view.scene().groundPoints.size();
  ASSERT_EQ(groundPoints, 15u);
  QAction* showAll = nullptr;
  for (QAction* a : window.findChildren<QAction*>()) {
    if (a->text() == "すべて表示") showAll = a;
  }
  ASSERT_NE(showAll, nullptr);
  EXPECT_FALSE(showAll->isEnabled());

  const auto names = [&] {
    std::vector<std::string> all;
    for (const ColumnInput& c : view.input().columns) all.push_back(c.name);
    return all;
  };
  const auto hideFromMenu = [&](std::size_t column) {
    const ColumnPick& pick = view.scene().columnPicks[column];
    QPointF at;
    ASSERT_TRUE(view.camera().Project(QVector3D(static_cast<float>(pick.top.x), static_cast<float>(pick.top.y),
                                                static_cast<float>(pick.top.z - 5)),
                                      view.size(), at));
    std::unique_ptr<QMenu> menu = view.ColumnMenu(at);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions()[0]->text().toStdString(), view.input().columns[column].name);
    QAction* hide = nullptr;
    for (QAction* a : menu->actions()) {
      if (a->text() == "非表示") hide = a;
    }
    ASSERT_NE(hide, nullptr);
    hide->trigger();
  };
  hideFromMenu(2);  // B2
  ASSERT_EQ(view.input().columns.size(), 15u);
  const std::vector<std::string> shown = names();
  EXPECT_EQ(std::count(shown.begin(), shown.end(), "B2"), 0);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), "B3"), 1);
  // The wrong collar's mark stays on its own column, the ground keeps B2's collar.
  ASSERT_EQ(view.input().collarOutliers.size(), 1u);
  EXPECT_EQ(view.input().columns[view.input().collarOutliers[0].column].name, "B5");
  EXPECT_EQ(view.scene().groundPoints.size(), groundPoints);
  EXPECT_EQ(view.scene().columnPicks.size(), 15u);
  EXPECT_TRUE(showAll->isEnabled());
  EXPECT_NE(window.statusText().indexOf("非表示のボーリング 1 本"), -1) << qPrintable(window.statusText());
  // The wrong collar itself hidden too: its mark goes with it.
  hideFromMenu(4);  // B5 (now the fifth column)
  EXPECT_EQ(view.input().columns.size(), 14u);
  EXPECT_TRUE(view.input().collarOutliers.empty());
  EXPECT_TRUE(view.scene().marks.empty());
  EXPECT_EQ(window.hiddenBorings(), (std::set<std::string>{"/logs/B2.xml", "/logs/B5.xml"}));

  // An edit of the project rebuilds the scene: the borings stay hidden.
  project.Apply("地表面に使うボーリングの変更", [&](CManagerDoc& d) { d.jobsite.groundUse["/logs/B5.xml"] = true; });
  const auto followed = [&] { return window.view().scene().groundMin < 1; };
  EXPECT_TRUE(QTest::qWaitFor(followed, 30000));
  ASSERT_TRUE(followed());
  EXPECT_EQ(view.input().columns.size(), 14u);
  EXPECT_NE(window.statusText().indexOf("非表示のボーリング 2 本"), -1) << qPrintable(window.statusText());

  // すべて表示: every boring again, the action off.
  showAll->trigger();
  EXPECT_EQ(view.input().columns.size(), 16u);
  EXPECT_EQ(view.input().collarOutliers.size(), 1u);
  EXPECT_TRUE(window.hiddenBorings().empty());
  EXPECT_FALSE(showAll->isEnabled());
  EXPECT_EQ(window.statusText().indexOf("非表示"), -1) << qPrintable(window.statusText());
}

int main(int argc, char** argv) { return dvtest::RunGuiTests(argc, argv); }
