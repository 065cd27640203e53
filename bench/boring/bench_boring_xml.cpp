// The import's reads of boring files against a bare libxml2 pull loop over the same files. The corpus is the real
// sample files of the tests, repeated under new names up to 10,000 files. The bare loop reads each file, picks UTF-8
// or code page 932 by byte validity and pulls every node; the header read is what every import does, the full read
// what a project does with each boring. The import runs on one thread and on every core.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "BareLoop.h"
#include "BoringCorpus.h"
#include "HeaderReads.h"
#include "boring/Boring.h"
#include "boring/BoringGroup.h"
#include "boring/BoringImport.h"
#include "boring/BoringReader.h"

namespace {

constexpr int kFiles = 10000;

const std::filesystem::path& CorpusFolder() {
  static const std::filesystem::path folder = dvbench::WriteSampleCorpus("dvbench-boring-samples", kFiles);
  return folder;
}

const std::vector<std::string>& Corpus() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> paths;
    for (const auto& name : CBoringImport::XmlFiles(CorpusFolder().string())) {
      paths.push_back((CorpusFolder() / name).string());
    }
    return paths;
  }();
  return files;
}

void BareLoop(benchmark::State& state) {
  const auto& files = Corpus();
  for (auto _ : state) {
    const long nodes = dvbench::BarePull(files);
    benchmark::DoNotOptimize(nodes);
    state.counters["nodes"] = static_cast<double>(nodes);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(files.size()));
}

void HeaderRead(benchmark::State& state) { dvbench::ReadHeaders(state, Corpus()); }

void FullRead(benchmark::State& state) {
  const auto& files = Corpus();
  for (auto _ : state) {
    int ok = 0;
    for (const auto& f : files) {
      CBoring b;
      ok += ReadBoring(f, &b, nullptr) ? 1 : 0;
    }
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(files.size()));
}

// The folder import (header reads, then the borings appended in file order) with state.range(0) threads, 0 for one
// per core; measured in wall time.
void Import(benchmark::State& state) {
  const std::string folder = CorpusFolder().string();
  for (auto _ : state) {
    CBoringImport import;
    import.readThreads = static_cast<int>(state.range(0));
    CBoringGroup group;
    int failed = 0;
    import.ImportFolder(folder, group, 3, failed);
    benchmark::DoNotOptimize(group.size());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Corpus().size()));
}

// The same import of 100,000 small generated files (the corpus of bench_gis), on one thread and on every core: the
// rate on every core against the rate on one (aim: the parser's rate on every core).
void ImportGenerated(benchmark::State& state) {
  const auto folder = std::filesystem::temp_directory_path() / "dvbench-gpkg-site-100000";
  dvbench::WriteBoringCorpus(folder, 100000);
  std::size_t count = 0;
  for (auto _ : state) {
    CBoringImport import;
    import.readThreads = static_cast<int>(state.range(0));
    CBoringGroup group;
    int failed = 0;
    import.ImportFolder(folder.string(), group, 3, failed);
    count = group.size();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
  state.counters["threads"] = state.range(0) ? static_cast<double>(state.range(0))
                                             : static_cast<double>(std::thread::hardware_concurrency());
}

}  // namespace

BENCHMARK(ImportGenerated)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(2);
BENCHMARK(BareLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(HeaderRead)->Unit(benchmark::kMillisecond);
BENCHMARK(FullRead)->Unit(benchmark::kMillisecond);
BENCHMARK(Import)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
