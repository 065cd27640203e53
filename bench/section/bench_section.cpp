// One full paint of the section graph at 1600 x 900: 50 borings of 30 layers each (soil colours from two soil
// types with N-value classes, topsoil crossed, an N value per metre) and 5 boundary lines of 200 points. Aim: under
// 16 ms.
#include <benchmark/benchmark.h>

#include "QtBenchmarkMain.h"
#include <QImage>
#include <QPainter>
#include <random>

#include "section/Cross.h"
#include "section/SectionGraph.h"
#include "soil/SoilSetting.h"

namespace {

constexpr int kBorings = 50, kLayers = 30, kLines = 5, kPoints = 200;
const QSize kArea(1600, 900);

// The graph works through pointers to the members above it and the list points into `borings`, so
// a Scene must stay where it was built; members are destroyed in reverse order, the graph first.
struct Scene {
  std::vector<CBoring> borings;
  dvboring::CCrossBoring list;
  dvboring::CCross cross;
  dvboring::CBorderMng borders;
  CSoilSetting soils;
  CSectionGraph graph;

  Scene() {
    soils.types.types = {{"表土", {{0, 0x205080}}},
                         {"粘性土", {{0, 0x00C000}, {2, 0x00A000}, {4, 0x008000}, {8, 0x006000}}},
                         {"砂質土", {{0, 0x00FFFF}, {10, 0x00C0FF}, {30, 0x0080FF}, {50, 0x0040FF}}}};
    soils.names.rows = {{"表土", "表土"}, {"粘土", "粘性土"}, {"砂", "砂質土"}};
    // Fixed seed, so that each run paints the same N values.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> n(0, 60);
    // Sized once, before addresses are taken: growing the vector later would leave the pointers in
    // `list.items` dangling.
    borings.resize(kBorings);
    for (int i = 0; i < kBorings; ++i) {
      CBoring& b = borings[static_cast<std::size_t>(i)];
      b.name = "No." + std::to_string(i + 1);
      b.sectionDistance = 20.0 * i;
      b.collarElevation = 10.0 - 0.05 * i;
      b.totalLength = kLayers;
      for (int k = 0; k < kLayers; ++k) {
        tagDRAWSOIL s;
        // Layer 0 is topsoil, then the soil changes every five layers: k = 1 to 4 clay, 5 to 9
        // sand, 10 to 14 clay.
        s.soilName = k == 0 ? "表土" : (k / 5) % 2 ? "砂" : "粘土";
        s.depth = k + 1.0;
        // Stays within 0 to 3, as the clay and sand types have four classes each; topsoil has only
        // class 0.
        s.nRangeIndex = k == 0 ? 0 : k % 4;
        b.drawSoils.push_back(s);
        tagBORING t;
        t.depth = k + 0.15;
        t.nValue = t.blowCount = n(random);
        b.nValues.push_back(t);
      }
      list.items.push_back(&b);
    }
    // The borings belong to the vector, so the list must not delete them.
    list.ownsItems = false;
    for (int l = 0; l < kLines; ++l) {
      auto& line = cross.lines.LineFor(borders.Add().id);
      // Points lie 4.9 apart, from 0 to 975.1, nearly the whole span of the borings (0 to 980).
      // The lines share one wave, each 5 below the last, so they never cross.
      for (int p = 0; p < kPoints; ++p) line.AddPoint(p * 980.0 / kPoints, 8.0 - 5.0 * l - 2.0 * std::sin(p * 0.1));
    }
    graph.SetBorings(&list);
    graph.cross = &cross;
    graph.borders = &borders;
    graph.soils = &soils;
    graph.SetArea(QRectF(QPointF(0, 0), kArea));
  }
};

void PaintSectionGraph(benchmark::State& state) {
  // Static, so the scene is built once even when the library calls this function again to settle
  // the iteration count.
  static Scene scene;
  QImage frame(kArea, QImage::Format_RGB32);  // kept between paints, as the view keeps its buffer
  for (auto _ : state) {
    QPainter p(&frame);
    scene.graph.Paint(p);
    benchmark::DoNotOptimize(frame.constBits());
  }
  state.counters["borings"] = kBorings;
  state.counters["points"] = kLines * kPoints;
}
BENCHMARK(PaintSectionGraph)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return dvbench::RunQtBenchmarks(argc, argv); }
