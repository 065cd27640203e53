// The map's per-paint work for a 4K window (the covering tiles, then a memory-cache lookup of each; aim: under
// 0.2 ms together) and the throughput of tile downloads from a loopback server with 1, 8 and 32 fetches in flight.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <thread>

#include <QBuffer>
#include <QImage>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "LoopbackServer.h"
#include "PngBytes.h"
#include "TempDir.h"
#include "map/MapAgent.h"
#include "map/TileSource.h"

namespace {


map::CViewport View4k() {
  map::CViewport v;
  v.zoom = 15;
  v.scale = 1.0;
  const map::LonLat c = map::TileToLonLat(15, 28817.3, 12802.6);
  v.centreLon = c.lon;
  v.centreLat = c.lat;
  v.window = {0, 0, 3840, 2160};
  return v;
}

void CoveringTiles4k(benchmark::State& state) {
  const map::CViewport v = View4k();
  std::vector<map::TileCell> cells;
  for (auto _ : state) {
    v.CoveringTiles(cells);
    benchmark::DoNotOptimize(cells.data());
  }
  state.counters["tiles"] = static_cast<double>(cells.size());
}
BENCHMARK(CoveringTiles4k);

void PaintLookup4k(benchmark::State& state) {
  dvtest::TempDir dir;
  online::OnlineEnv env;
  env.programFolder = dir.path();
  map::CMapAgent agent(env, nullptr);
  agent.viewport() = View4k();
  const std::string png = dvtest::PngOf(qRgb(120, 160, 200));
  std::vector<map::TileCell> cells;
  agent.viewport().CoveringTiles(cells);
  for (const auto& c : cells) {
    dvtest::WriteBytes(agent.TileFilePath(15, c.x, c.y), png);
    agent.GetTile(15, c.x, c.y);  // requested
    agent.GetTile(15, c.x, c.y);  // loaded from the disk cache
  }
  for (auto _ : state) {
    agent.viewport().CoveringTiles(cells);
    for (const auto& c : cells) benchmark::DoNotOptimize(agent.GetTile(15, c.x, c.y));
  }
  state.counters["tiles"] = static_cast<double>(cells.size());
}
BENCHMARK(PaintLookup4k)->Unit(benchmark::kMicrosecond);

void FetchFromLoopback(benchmark::State& state) {
  const std::string png = dvtest::PngOf(qRgb(120, 160, 200));
  // The second argument is the server's time per answer in milliseconds: 0 measures the program's own cost, a few
  // milliseconds stand for a tile server across a network, where fetches in flight overlap their waits.
  const auto latency = std::chrono::milliseconds(state.range(1));
  dvtest::LoopbackServer server([&](const httplib::Request&, httplib::Response& res) {
    if (latency.count() > 0) std::this_thread::sleep_for(latency);
    res.set_content(png, "image/png");
  }, 40);
  const int tiles = 256;
  // Processor time of the whole process (downloads and server alike) against wall time while tiles download: near
  // the number of cores, more in flight cannot be faster.
  double cpuSeconds = 0;
  double wallSeconds = 0;
  const auto processCpu = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  };
  for (auto _ : state) {
    state.PauseTiming();
    auto dir = std::make_unique<dvtest::TempDir>();
    online::OnlineEnv env;
    env.programFolder = dir->path();
    env.servers.gsiTiles = server.origin();
    // A new pool each time: its threads start and open their connections within the measured time, as on the
    // map's first paint.
    auto pool = std::make_shared<online::FetchPool>(static_cast<int>(state.range(0)));
    std::mutex m;
    std::condition_variable cv;
    int done = 0;
    // The waiting thread is woken once, by the last tile: waking it for each would put the benchmark's own
    // context switches on the cores the downloads share.
    auto agent = std::make_unique<map::CMapAgent>(env, pool, [&] {
      std::lock_guard lock(m);
      if (++done == tiles) cv.notify_all();
    });
    state.ResumeTiming();
    const double cpu0 = processCpu();
    const auto wall0 = std::chrono::steady_clock::now();
    for (int i = 0; i < tiles; ++i) agent->GetTile(15, 28000 + i % 16, 12000 + i / 16);
    {
      std::unique_lock lock(m);
      cv.wait(lock, [&] { return done >= tiles; });
    }
    cpuSeconds += processCpu() - cpu0;
    wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    state.PauseTiming();
    state.counters["peak in flight"] = pool->peakRunning();
    // Stopping the pool and emptying the cache folder are not part of the downloads.
    agent.reset();
    pool.reset();
    dir.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * tiles);
  state.counters["cores busy"] = wallSeconds > 0 ? cpuSeconds / wallSeconds : 0;
}
BENCHMARK(FetchFromLoopback)
    ->ArgsProduct({{1, 8, 32}, {0, 20}})
    ->ArgNames({"inFlight", "serverMs"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
