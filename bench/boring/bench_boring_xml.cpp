// Header reads of a corpus of boring files against a bare libxml2 pull loop over the same files.
#include <benchmark/benchmark.h>
#include <libxml/xmlreader.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BoringCorpus.h"
#include "HeaderReads.h"
#include "boring/Boring.h"

namespace {

constexpr int kFiles = 5000;

const std::vector<std::string>& Corpus() {
  static const std::vector<std::string> files = [] {
    const auto folder = std::filesystem::temp_directory_path() / "dvbench-boring-corpus";
    dvbench::WriteBoringCorpus(folder, kFiles);
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; ++i) paths.push_back((folder / ff::Format("BED%05d.XML", i)).string());
    return paths;
  }();
  return files;
}

// Every node of every file pulled with the library's own file reader and nothing else done (encoding: forced, or
// nullptr for the declared one).
void PullEveryNode(benchmark::State& state, const std::vector<std::string>& files, const char* encoding) {
  for (auto _ : state) {
    long nodes = 0;
    for (const auto& f : files) {
      xmlTextReaderPtr r = xmlReaderForFile(f.c_str(), encoding, XML_PARSE_NONET | XML_PARSE_COMPACT);
      if (!r) continue;
      while (xmlTextReaderRead(r) == 1) ++nodes;
      xmlFreeTextReader(r);
    }
    benchmark::DoNotOptimize(nodes);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(files.size()));
}

void HeaderRead(benchmark::State& state) { dvbench::ReadHeaders(state, Corpus()); }

void BareLibxml2PullLoop(benchmark::State& state) { PullEveryNode(state, Corpus(), "UTF-8"); }

// The same two loops over the files declared and written as UTF-8 only: there the bare loop reads what the header
// read reads (in the whole corpus it stops at the first Shift_JIS byte of the real Shift_JIS files).
std::vector<std::string> Utf8Subset() {
  std::vector<std::string> subset;
  const auto& files = Corpus();
  for (std::size_t i = 1; i < files.size(); i += 10) subset.push_back(files[i]);
  return subset;
}

void HeaderReadUtf8(benchmark::State& state) { dvbench::ReadHeaders(state, Utf8Subset()); }

void BareLoopUtf8(benchmark::State& state) { PullEveryNode(state, Utf8Subset(), nullptr); }

void FullRead(benchmark::State& state) {
  const auto& files = Corpus();
  for (auto _ : state) {
    int ok = 0;
    for (std::size_t i = 0; i < files.size(); i += 10) {
      CBoring b;
      ok += b.ReadXml(files[i]) ? 1 : 0;
    }
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(files.size() / 10));
}

}  // namespace

BENCHMARK(HeaderRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BareLibxml2PullLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(HeaderReadUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BareLoopUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(FullRead)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
