// One full paint of the map view at 1920 x 1080 (zoom 12): a screen of tiles already decoded in the memory cache,
// the scale bar and 100,000 visible borings spread at random over the window, so that nearly all are drawn. Aim:
// under 16 ms. For comparison, the same borings drawn as one QPainter ellipse each with the viewport's own pixel
// conversion (the straightforward way, which the view's sprites replace).
#include <benchmark/benchmark.h>

#include "QtBenchmarkMain.h"
#include <QPainter>
#include <random>

#include "TempDir.h"
#include "app/ManagerApp.h"
#include "mapview/MapProject.h"
#include "mapview/MapView.h"

namespace {

constexpr int kBorings = 100000;
const QSize kWindow(1920, 1080);

struct Scene {
  dvtest::TempDir home;
  CManagerApp app{home.path()};
  CManagerView view{std::make_unique<CAppMapProject>(app), nullptr, app.OnlineEnvironment(), app.proxy, nullptr};

  Scene() {
    view.resize(kWindow);
    map::CViewport& v = view.agent().viewport();
    v.zoom = 12;
    v.scale = 1.0;
    v.centreLon = 136.0;
    v.centreLat = 36.0;
    v.window = {0, 0, kWindow.width(), kWindow.height()};
    // A screen of tiles, each a different generated picture, already in the memory cache.
    int n = 0;
    for (const auto& cell : v.CoveringTiles()) {
      QImage tile(256, 256, QImage::Format_RGB32);
      tile.fill(qRgb(100 + n % 100, 150, 200 - n % 100));
      QPainter p(&tile);
      p.setPen(Qt::darkGray);
      for (int i = 0; i < 256; i += 32) p.drawLine(0, i, 255, i);
      view.agent().StoreTile(v.zoom, cell.x, cell.y, std::move(tile));
      ++n;
    }
    // Borings at random pixels of the window, in a group of imported borings.
    app.mainList.EnsureProjectGroup();
    CBoringGroup& group = app.mainList.AddGroup("bench");
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> x(0, kWindow.width() - 1), y(0, kWindow.height() - 1);
    for (int i = 0; i < kBorings; ++i) {
      CBoring b;
      b.name = QString("B%1").arg(i).toStdString();
      const map::LonLat ll = v.PixelToLonLat(x(random), y(random));
      b.latLon.SetLatitudeDegrees(ll.lat);
      b.latLon.SetLongitudeDegrees(ll.lon);
      group.Add(b);
    }
    view.SetLayer(CManagerView::Layer::Borings, true);
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void PaintMap1080pWith100kBorings(benchmark::State& state) {
  Scene& s = TheScene();
  s.view.SetLayer(CManagerView::Layer::Borings, true);
  QImage frame(kWindow, QImage::Format_RGB32);  // kept between paints, as the view keeps it
  for (auto _ : state) {
    QPainter p(&frame);
    s.view.PaintMap(p, kWindow);
    benchmark::DoNotOptimize(frame.constBits());
  }
  state.counters["borings"] = kBorings;
}
BENCHMARK(PaintMap1080pWith100kBorings)->Unit(benchmark::kMillisecond);

void PaintMapWithEllipsePerBoring(benchmark::State& state) {
  Scene& s = TheScene();
  s.view.SetLayer(CManagerView::Layer::Borings, false);
  const CBoringGroup& group = *s.app.mainList.GetGroup(1);
  QImage frame(kWindow, QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter p(&frame);
    s.view.PaintMap(p, kWindow);
    const map::CViewport& v = s.view.agent().viewport();
    p.setPen(QPen(QColor(32, 32, 32), 1));
    int lastX = -100000, lastY = -100000;
    for (std::size_t i = 0; i < group.size(); ++i) {
      int x = 0, y = 0;
      v.LonLatToPixel(group[i].latLon.LongitudeDegrees(), group[i].latLon.LatitudeDegrees(), x, y);
      if (x < 0 || y < 0 || x >= kWindow.width() || y >= kWindow.height()) continue;
      if (std::abs(x - lastX) <= 2 && std::abs(y - lastY) <= 2) continue;
      lastX = x;
      lastY = y;
      p.setBrush(QColor(0, 196, 196));
      p.drawEllipse(QPoint(x, y), 3, 3);
    }
    benchmark::DoNotOptimize(frame.constBits());
  }
  s.view.SetLayer(CManagerView::Layer::Borings, true);
}
BENCHMARK(PaintMapWithEllipsePerBoring)->Unit(benchmark::kMillisecond);

void PaintMapTilesOnly(benchmark::State& state) {
  Scene& s = TheScene();
  s.view.SetLayer(CManagerView::Layer::Borings, false);
  QImage frame(kWindow, QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter p(&frame);
    s.view.PaintMap(p, kWindow);
    benchmark::DoNotOptimize(frame.constBits());
  }
  s.view.SetLayer(CManagerView::Layer::Borings, true);
}
BENCHMARK(PaintMapTilesOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return dvbench::RunQtBenchmarks(argc, argv); }
