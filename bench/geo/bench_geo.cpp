// Throughput of the plane rectangular conversion: points per second on one core.
//
// A boring list converts every boring of a folder with one converter per zone; the aim is 10 million points per
// second, so that converting a whole list is never noticeable when the site zone changes.
//
// Measured on the shared 2-core build machine (Release): the plain evaluation, eight sines for the meridian arc plus
// sin, cos and tan of the latitude and the ellipsoid looked up per point, ran 7.0 M points/s. With one sine and one
// cosine per point (the arc by the double-angle recurrence, tan as sin / cos) and the constants kept in the
// converter it runs 22.5 M points/s. BM_MeridianArc and BM_MeridianArcRecurrence show the two arcs side by side.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "geo/Coodinate.h"
#include "geo/MeridianArc.h"
#include "ff/Missing.h"

namespace {

// A grid of points over zone 9 (Kanto), 1024 points, so that the loop does not convert the same point again and
// again.
std::vector<ff::Pos<double>> ZoneNinePoints() {
  std::vector<ff::Pos<double>> points;
  for (int i = 0; i < 32; ++i) {
    for (int j = 0; j < 32; ++j) points.push_back({138.9 + 0.05 * i, 34.9 + 0.09 * j});
  }
  return points;
}

void BM_BlToXy(benchmark::State& state) {
  const auto points = ZoneNinePoints();
  const Geo::Coodinate zone(9);
  for (auto _ : state) {
    for (const auto& p : points) benchmark::DoNotOptimize(zone.BlToXy(p.x, p.y));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points.size()));
}
BENCHMARK(BM_BlToXy);

// The meridian arc alone, term by term: its eight sines made up most of a conversion before the recurrence.
void BM_MeridianArc(benchmark::State& state) {
  const auto points = ZoneNinePoints();
  const Geo::MeridianArc& arc = Geo::MeridianArc::Grs80();
  for (auto _ : state) {
    for (const auto& p : points) benchmark::DoNotOptimize(arc.Length(ff::DegToRad(p.y)));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points.size()));
}
BENCHMARK(BM_MeridianArc);

// The meridian arc by the double-angle recurrence, as a conversion evaluates it (sin and cos of phi included).
void BM_MeridianArcRecurrence(benchmark::State& state) {
  const auto points = ZoneNinePoints();
  const Geo::MeridianArc& arc = Geo::MeridianArc::Grs80();
  for (auto _ : state) {
    for (const auto& p : points) {
      const double phi = ff::DegToRad(p.y);
      benchmark::DoNotOptimize(arc.Length(phi, std::sin(phi), std::cos(phi)));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points.size()));
}
BENCHMARK(BM_MeridianArcRecurrence);

}  // namespace

BENCHMARK_MAIN();
