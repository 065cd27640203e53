// One full paint of the map view at 1920 x 1080 (zoom 12): a screen of tiles already decoded in the memory cache,
// the scale bar and 100,000 or 1,000,000 visible borings spread at random over the window. Aims: under 16 ms with
// 100,000, and 1,000,000 at most 1.5 times that. For comparison, the same borings drawn as one QPainter ellipse
// each with the viewport's own pixel conversion (the straightforward way), and the tiles alone. The hover: the
// boring under the cursor at random pixels (aim under 1 ms with 1,000,000); zoomed in to 17 around the window's
// centre, where the borings stand apart.
#include <benchmark/benchmark.h>

#include "QtBenchmarkMain.h"
#include <QPainter>
#include <memory>
#include <random>

#include "TempDir.h"
#include "app/ManagerApp.h"
#include "mapview/MapProject.h"
#include "mapview/MapView.h"

namespace {

const QSize kWindow(1920, 1080);

struct Scene {
  dvtest::TempDir home;
  CManagerApp app{home.path()};
  CManagerView view{std::make_unique<CAppMapProject>(app), nullptr, app.OnlineEnvironment(), app.proxy, nullptr};

  explicit Scene(int borings) {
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
    for (int i = 0; i < borings; ++i) {
      CBoring b;
      b.name = QString("B%1").arg(i).toStdString();
      const map::LonLat ll = v.PixelToLonLat(x(random), y(random));
      b.latLon.SetLatitudeDegrees(ll.lat);
      b.latLon.SetLongitudeDegrees(ll.lon);
      group.Add(b);
    }
    view.SetLayer(CManagerView::Layer::Borings, true);
    view.WaitForBoringIndex();  // a list this large is indexed on a worker thread
  }
};

// One scene at a time: a million borings take a good part of the memory.
Scene& TheScene(int borings) {
  static std::unique_ptr<Scene> scene;
  static int count = -1;
  if (count != borings) {
    scene.reset();
    scene = std::make_unique<Scene>(borings);
    count = borings;
  }
  return *scene;
}

void SetZoom(Scene& s, int zoom) {
  map::CViewport& v = s.view.agent().viewport();
  v.zoom = zoom;
}

void PaintMap1080p(benchmark::State& state) {
  Scene& s = TheScene(static_cast<int>(state.range(0)));
  SetZoom(s, 12);
  s.view.SetLayer(CManagerView::Layer::Borings, true);
  QImage frame(kWindow, QImage::Format_RGB32);  // kept between paints, as the view keeps it
  for (auto _ : state) {
    QPainter p(&frame);
    s.view.PaintMap(p, kWindow);
    benchmark::DoNotOptimize(frame.constBits());
  }
  state.counters["borings"] = static_cast<double>(state.range(0));
}

// The paint zoomed in to 17 (32 times closer): a few hundred borings of the million in the window, with names.
void PaintMapZoomedIn(benchmark::State& state) {
  Scene& s = TheScene(static_cast<int>(state.range(0)));
  SetZoom(s, 17);
  QImage frame(kWindow, QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter p(&frame);
    s.view.PaintMap(p, kWindow);
    benchmark::DoNotOptimize(frame.constBits());
  }
  SetZoom(s, 12);
}

// The hover's look-up of the boring under the cursor (what every mouse move of the picking tools asks), at the
// zoom of the paint and zoomed in.
void Hover(benchmark::State& state) {
  Scene& s = TheScene(static_cast<int>(state.range(0)));
  SetZoom(s, static_cast<int>(state.range(1)));
  {
    QImage frame(kWindow, QImage::Format_RGB32);
    QPainter p(&frame);
    s.view.PaintMap(p, kWindow);  // the view has painted once before the mouse moves over it
  }
  std::mt19937 random(7);
  std::uniform_int_distribution<int> x(0, kWindow.width() - 1), y(0, kWindow.height() - 1);
  std::int64_t hits = 0;
  for (auto _ : state) {
    const auto near = s.view.BoringNear(QPoint(x(random), y(random)), false);
    hits += near.has_value();
    benchmark::DoNotOptimize(near);
  }
  state.counters["hit_share"] = state.iterations() ? static_cast<double>(hits) / static_cast<double>(state.iterations()) : 0;
  SetZoom(s, 12);
}

void PaintMapWithEllipsePerBoring(benchmark::State& state) {
  Scene& s = TheScene(static_cast<int>(state.range(0)));
  SetZoom(s, 12);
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

void PaintMapTilesOnly(benchmark::State& state) {
  Scene& s = TheScene(100000);
  SetZoom(s, 12);
  s.view.SetLayer(CManagerView::Layer::Borings, false);
  QImage frame(kWindow, QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter p(&frame);
    s.view.PaintMap(p, kWindow);
    benchmark::DoNotOptimize(frame.constBits());
  }
  s.view.SetLayer(CManagerView::Layer::Borings, true);
}

// The scenes of 100,000 borings first, then those of 1,000,000: each scene is built once.
BENCHMARK(PaintMap1080p)->ArgName("borings")->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(PaintMapZoomedIn)->ArgName("borings")->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(Hover)->ArgNames({"borings", "zoom"})->Args({100000, 12})->Args({100000, 17})->Unit(benchmark::kMicrosecond);
BENCHMARK(PaintMapWithEllipsePerBoring)->ArgName("borings")->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(PaintMapTilesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(PaintMap1080p)->ArgName("borings")->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(PaintMapZoomedIn)->ArgName("borings")->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(Hover)->ArgNames({"borings", "zoom"})->Args({1000000, 12})->Args({1000000, 17})->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return dvbench::RunQtBenchmarks(argc, argv); }
