// The 3D view drawn by OpenGL: run under Xvfb (Mesa's software renderer) by CTest; without an OpenGL context (Qt's
// offscreen platform) the tests skip.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QTest>

#include "GuiTestMain.h"
#include "RecordingSink.h"
#include "TempDir.h"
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
    view.camera().pitch = 20;
    view.camera().yaw = 15;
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
  EXPECT_LT(differ, size.width() * size.height() / 200) << differ << " pixels differ";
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
  for (int i = 0; i < 2; ++i) {
    CBoring b;
    b.name = "B" + std::to_string(i);
    b.east = 100.0 * i;
    b.north = 0;
    b.collarElevation = 5;
    b.totalLength = 20;
    g.Add(b);
  }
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
  for (int waited = 0; !followed() && waited < 10000; waited += 20) QTest::qWait(20);
  ASSERT_TRUE(followed());
  EXPECT_DOUBLE_EQ(window.view().input().curtains[0].lines[0].points[2].z, -9);
  EXPECT_EQ(window.view().input().columns.size(), 2u);

  // Its undo goes back the same way.
  project.Undo();
  for (int waited = 0; followed() && waited < 10000; waited += 20) QTest::qWait(20);
  EXPECT_EQ(window.view().input().curtains[0].lines[0].points.size(), 2u);
}

int main(int argc, char** argv) { return dvtest::RunGuiTests(argc, argv); }
