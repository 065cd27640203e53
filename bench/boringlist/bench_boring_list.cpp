// Reading a boring list file (boring.mbo) of 100,000 and 1,000,000 borings, written with the list's own format
// from generated borings (names, positions over Japan, elevations, file paths of the length met in practice): the
// wall time of one read and the memory the list holds afterwards, per boring (aims: 1,000,000 read in under 2 s,
// held in under 1 KB a boring).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "boring/BoringFile.h"
#include "ff/Text.h"

namespace fs = std::filesystem;

namespace {

/// The bytes the allocator has handed out and not taken back.
double HeapBytes() { return static_cast<double>(mallinfo2().uordblks); }

/// The folder holding the boring.mbo of count borings in groups of 500 (written once, then reused).
fs::path ListFolder(int count) {
  const fs::path folder = fs::temp_directory_path() / ("dvbench-boring-list-" + std::to_string(count));
  if (fs::exists(folder / ".complete")) return folder;
  fs::create_directories(folder);
  std::mt19937 random(4242);
  std::uniform_real_distribution<double> lon(129.5, 145.5), lat(31.0, 45.0), unit(0, 1);
  CBoringFile list;
  list.zone = 9;
  CBoringGroup* group = nullptr;
  for (int i = 0; i < count; ++i) {
    if (i % 500 == 0) {
      group = &list.AddGroup(ff::Format("%04d_地質調査業務委託_%d", 1980 + i / 500 % 45, i / 500));
    }
    CBoring b;
    b.name = ff::Format("No.%d", i % 500 + 1);
    b.latLon.SetLatitudeDegrees(lat(random));
    b.latLon.SetLongitudeDegrees(lon(random));
    b.collarElevation = unit(random) * 200;
    b.totalLength = 5 + unit(random) * 60;
    b.east = unit(random) * 1e5;
    b.north = unit(random) * 1e5;
    b.sourceKind = 3;
    b.xmlPath = ff::Format("/home/engineer/ボーリングデータ/%04d_地質調査業務委託_%d/DATA/BED%04d.XML", 1980 + i / 500 % 45,
                           i / 500, i % 500 + 1);
    group->Add(b);
  }
  list.WriteToFolder(folder.string());
  std::ofstream(folder / ".complete") << "";
  return folder;
}

void ReadBoringList(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const fs::path file = CBoringFile::ListFilePath(ListFolder(count).string());
  double held = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const double before = HeapBytes();
    auto list = std::make_unique<CBoringFile>();
    state.ResumeTiming();
    if (list->ReadFile(file) != CBoringFile::ReadResult::Ok) state.SkipWithError("the list could not be read");
    state.PauseTiming();
    held = HeapBytes() - before;
    list.reset();  // not timed
    state.ResumeTiming();
  }
  state.counters["bytes_per_boring"] = held / count;
  state.counters["file_MB"] = static_cast<double>(fs::file_size(file)) / 1e6;
}
BENCHMARK(ReadBoringList)->ArgName("borings")->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
