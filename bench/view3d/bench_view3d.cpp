// The 3D view: one frame of 2,000 borings, 20 sections with five borders, their boundary surfaces and the ground
// surface at 1280 x 800 (aim: 30 frames a second on Mesa's software renderer, so under 33 ms; building the surfaces
// under 50 ms), and building the scene of 100,000 borings from the project
// (aim under 1 s). The frame needs an OpenGL context: run under xvfb-run with QT_QPA_PLATFORM=xcb (scripts/bench.sh).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <cmath>
#include <cstdio>
#include <random>

#include <sys/resource.h>

#include "QtBenchmarkMain.h"
#include "project/ManagerDoc.h"
#include "scene3d/Scene3D.h"
#include "soil/SoilSetting.h"
#include "view3d/SceneRenderer.h"

namespace {

CSoilSetting Soils() {
  CSoilSetting soils;
  const char* names[] = {"粘土", "シルト", "砂", "礫", "砂礫", "泥岩"};
  const char* types[] = {"粘性土", "シルト質土", "砂質土", "礫質土", "砂礫土", "軟岩"};
  for (int i = 0; i < 6; ++i) {
    soils.names.rows.push_back({names[i], types[i]});
    soils.types.types.push_back({types[i], {{0, static_cast<std::uint32_t>(0x203040 * (i + 1))}, {10, 0x808080U}}});
  }
  return soils;
}

/// A project of `count` borings on a square site of 100 m per 100 borings' side, 20 sections across it, one log
/// of eight layers and thirty tests shared by every boring.
struct Project {
  CManagerDoc doc;
  CBoringFile list;
  CSoilSetting soils = Soils();
  scene3d::ColumnLog log;

  explicit Project(int count) {
    list.EnsureProjectGroup();
    CBoringGroup& g = list.AddGroup("G");
    std::mt19937 random(3);
    const double side = 100.0 * std::sqrt(count / 100.0) * 10;
    std::uniform_real_distribution<double> u(0, side);
    for (int i = 0; i < count; ++i) {
      CBoring b;
      char name[32];
      std::snprintf(name, sizeof name, "B%d", i);
      b.name = name;
      b.xmlPath = std::string("/data/") + name + ".xml";
      b.east = -30000 + u(random);
      b.north = 15000 + u(random);
      b.collarElevation = 10 + 5 * std::sin(b.east / 300) + 3 * std::cos(b.north / 200);
      b.totalLength = 30;
      g.Add(b);
    }
    // Five borders, each drawn on every section: five boundary surfaces.
    for (int b = 0; b < 5; ++b) doc.crosses.borders.Add().color = static_cast<std::uint32_t>(0x3060C0 + 0x202010 * b);
    for (int s = 0; s < 20; ++s) {
      dvboring::CCross& cross = doc.crosses.AddCross();
      for (int k = 0; k < 8; ++k) cross.AddBoring(1, (s * 97 + k * 13) % count, list);
      for (int b = 0; b < 5; ++b) {
        const int border = doc.crosses.borders.borders[static_cast<std::size_t>(b)].id;
        for (double d = 0; d < 2000; d += 50) cross.lines.LineFor(border).AddPoint(d, -5 - 4.0 * b - d / 400);
      }
    }
    const char* names[] = {"粘土", "シルト", "砂", "礫", "砂礫", "泥岩"};
    for (int k = 0; k < 8; ++k) log.layers.push_back({3.75 * (k + 1), names[k % 6], "", ff::kMissing});
    for (int k = 0; k < 30; ++k) log.tests.push_back({k + 1.0, (k * 7) % 25 + 1.0, (k * 7) % 25 + 1.0});
  }

  scene3d::Scene Build(scene3d::SceneInput* keep = nullptr) const {
    const scene3d::LogLookup lookup = [this](const std::string&) { return &log; };
    scene3d::SceneInput input =
        scene3d::CollectSceneInput(doc, list, soils, scene3d::BoringSet::ShownGroups, lookup);
    scene3d::Scene scene = scene3d::BuildScene(input);
    if (keep) *keep = std::move(input);
    return scene;
  }
};

void BuildScene(benchmark::State& state) {
  const Project project(static_cast<int>(state.range(0)));
  std::size_t triangles = 0;
  for (auto _ : state) {
    const scene3d::Scene scene = project.Build();
    triangles = scene.columns.TriangleCount() + scene.ground.TriangleCount();
    benchmark::DoNotOptimize(triangles);
  }
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BuildScene)->Arg(100000)->Unit(benchmark::kMillisecond);

// The two halves of BuildScene above: taking the borings and their intervals from the project, and the meshes.
void CollectInput(benchmark::State& state) {
  const Project project(static_cast<int>(state.range(0)));
  const scene3d::LogLookup lookup = [&project](const std::string&) { return &project.log; };
  for (auto _ : state) {
    scene3d::SceneInput input = scene3d::CollectSceneInput(project.doc, project.list, project.soils,
                                                           scene3d::BoringSet::ShownGroups, lookup);
    benchmark::DoNotOptimize(input.columns.data());
  }
}
BENCHMARK(CollectInput)->Arg(100000)->Unit(benchmark::kMillisecond);

// The collar check alone, as it ran on every rebuild before its answer was kept for unchanged collars (CollectInput
// above now gives its last answer after the first round).
void CollarCheck(benchmark::State& state) {
  const Project project(static_cast<int>(state.range(0)));
  std::vector<scene3d::Vec3> collars;
  const CBoringGroup& group = *project.list.GetGroup(1);
  for (std::size_t i = 0; i < group.size(); ++i) collars.push_back({group[i].east, group[i].north, group[i].collarElevation});
  for (auto _ : state) {
    const auto found = scene3d::FindCollarOutliers(collars, nullptr);
    benchmark::DoNotOptimize(found.data());
  }
}
BENCHMARK(CollarCheck)->Arg(100000)->Unit(benchmark::kMillisecond);

void Meshes(benchmark::State& state) {
  const Project project(static_cast<int>(state.range(0)));
  scene3d::SceneInput input;
  project.Build(&input);
  for (auto _ : state) {
    const scene3d::Scene scene = scene3d::BuildScene(input);
    benchmark::DoNotOptimize(scene.columns.vertices.data());
  }
}
BENCHMARK(Meshes)->Arg(100000)->Unit(benchmark::kMillisecond);

// The boundary surfaces of the 20 sections' five borders (aim under 50 ms).
void BoundarySurfaces(benchmark::State& state) {
  const Project project(static_cast<int>(state.range(0)));
  scene3d::SceneInput input;
  project.Build(&input);
  std::size_t triangles = 0;
  for (auto _ : state) {
    const auto surfaces = scene3d::BuildBoundarySurfaces(input.curtains, input.borders, {});
    triangles = 0;
    for (const auto& s : surfaces) triangles += s.triangles.size();
    benchmark::DoNotOptimize(triangles);
  }
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BoundarySurfaces)->Arg(2000)->Unit(benchmark::kMillisecond);

void Frame(benchmark::State& state) {
  QOpenGLContext context;
  QOffscreenSurface surface;
  if (!context.create()) {
    state.SkipWithError("no OpenGL context (run under xvfb-run with QT_QPA_PLATFORM=xcb)");
    return;
  }
  surface.setFormat(context.format());
  surface.create();
  context.makeCurrent(&surface);
  const QSize size(1280, 800);
  QOpenGLFramebufferObject fbo(size, QOpenGLFramebufferObject::CombinedDepthStencil);
  fbo.bind();
  const Project project(static_cast<int>(state.range(0)));
  const scene3d::Scene scene = project.Build();
  CSceneRenderer renderer;
  if (!renderer.Initialize()) {
    state.SkipWithError(renderer.error().toStdString().c_str());
    return;
  }
  renderer.Upload(scene);
  Camera3D camera;
  camera.Fit(scene.bounds, size);
  camera.distance *= 0.6f;  // closer than the whole, as one works
  QOpenGLFunctions* gl = context.functions();
  // Processor time of every thread (the software renderer's included): steadier than the wall time on a busy machine.
  const auto processorMs = [] {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
  };
  const double before = processorMs();
  for (auto _ : state) {
    renderer.Render(camera, size, {});
    gl->glFinish();
    camera.Orbit(1, 0);
  }
  state.counters["cpu_ms"] = (processorMs() - before) / static_cast<double>(state.iterations());
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  std::size_t surfaceTriangles = 0;
  for (const auto& s : scene.surfaces) surfaceTriangles += s.second.TriangleCount();
  state.counters["triangles"] = static_cast<double>(scene.columns.TriangleCount() + scene.ground.TriangleCount());
  state.counters["surface_triangles"] = static_cast<double>(surfaceTriangles);
  state.SetLabel(reinterpret_cast<const char*>(gl->glGetString(GL_RENDERER)));
  renderer.Release();
  fbo.release();
  context.doneCurrent();
}
BENCHMARK(Frame)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return dvbench::RunQtBenchmarks(argc, argv); }
