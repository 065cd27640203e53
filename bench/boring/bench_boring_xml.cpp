// The import's reads of boring files against a bare libxml2 pull loop over the same files, on two corpora of 10,000
// files each: "real", the real files of the tests (tests/data/boring-xml, sources and licences in its README)
// repeated under new names, and "generated", files written in the element layout of published ones (BoringXml).
// The bare loop reads each file, picks UTF-8 or code page 932 by byte validity and pulls every node; the header read
// is what every import does, the full read what a project does with each boring. The import runs on one thread and
// on every core.
#include <benchmark/benchmark.h>

#include <array>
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

enum Kind { kReal, kGenerated };

// The folder the import reads and the files in it.
struct Corpus {
  std::filesystem::path folder;
  std::vector<std::string> files;
};

const Corpus& CorpusOf(Kind kind) {
  static const std::array<Corpus, 2> corpora = [] {
    Corpus real{dvbench::WriteSampleCorpus("dvbench-boring-samples", kFiles), {}};
    Corpus generated{dvbench::WriteBoringTree("dvbench-boring-generated", 1, kFiles) / "group00", {}};
    for (Corpus* c : {&real, &generated}) {
      for (const auto& name : CBoringImport::XmlFiles(c->folder.string())) c->files.push_back((c->folder / name).string());
    }
    return std::array<Corpus, 2>{real, generated};
  }();
  return corpora[static_cast<std::size_t>(kind)];
}

void BareLoop(benchmark::State& state, Kind kind) {
  const auto& files = CorpusOf(kind).files;
  for (auto _ : state) {
    const long nodes = dvbench::BarePull(files);
    benchmark::DoNotOptimize(nodes);
    state.counters["nodes"] = static_cast<double>(nodes);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(files.size()));
}

void HeaderRead(benchmark::State& state, Kind kind) { dvbench::ReadHeaders(state, CorpusOf(kind).files); }

void FullRead(benchmark::State& state, Kind kind) {
  const auto& files = CorpusOf(kind).files;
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

// The folder import (header reads, then the borings appended in file order) with threads threads, 0 for one per
// core; measured in wall time.
void Import(benchmark::State& state, Kind kind, int threads) {
  const Corpus& corpus = CorpusOf(kind);
  for (auto _ : state) {
    CBoringImport import;
    import.readThreads = threads;
    CBoringGroup group;
    int failed = 0;
    import.ImportFolder(corpus.folder.string(), group, 3, failed);
    benchmark::DoNotOptimize(group.size());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(corpus.files.size()));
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
BENCHMARK_CAPTURE(BareLoop, real, kReal)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HeaderRead, real, kReal)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FullRead, real, kReal)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Import, real/1, kReal, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Import, real/0, kReal, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BareLoop, generated, kGenerated)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HeaderRead, generated, kGenerated)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FullRead, generated, kGenerated)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Import, generated/1, kGenerated, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Import, generated/0, kGenerated, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
