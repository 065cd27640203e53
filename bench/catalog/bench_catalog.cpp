// The catalogue at scale: 1,000,000 generated borings (half in 20 city clusters, half spread over Japan), then the
// area query of a site (0.01 degrees square, about 1 km, at a cluster's centre) in the local file and, when the
// test server's settings are in the environment (scripts/test-pg.sh), on the server. Publishing is measured against
// the import on the same 2,000 files.
//
// The local catalogue of 1,000,000 is built once and kept in the temporary folder, and each run works on a copy of
// it; the server's is built once per server (minutes). DV_BENCH_CATALOG_SIZE makes them smaller.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>
#include <ctime>

#include "boring/BoringFile.h"
#include "boring/BoringImport.h"
#include "catalog/Catalog.h"
#include "catalog/Publish.h"

namespace fs = std::filesystem;

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

int CatalogSize() {
  const int n = std::atoi(Env("DV_BENCH_CATALOG_SIZE").c_str());
  return n > 0 ? n : 1000000;
}

constexpr double kCityLon[20] = {139.69, 135.50, 136.91, 130.40, 141.35, 140.87, 132.46, 135.76, 139.64, 135.19,
                                 130.74, 133.92, 137.21, 138.38, 136.63, 131.61, 134.56, 140.11, 141.15, 139.06};
constexpr double kCityLat[20] = {35.69, 34.69, 35.18, 33.59, 43.06, 38.27, 34.39, 35.01, 35.44, 34.69,
                                 32.80, 34.66, 36.70, 34.97, 36.59, 33.24, 34.07, 36.37, 39.70, 37.90};

catalog::Item Generated(std::mt19937_64& rng, int i) {
  std::normal_distribution<double> spread(0.0, 0.05);
  std::uniform_real_distribution<double> lon(129.5, 145.5), lat(31.0, 45.0);
  catalog::Item item;
  catalog::Entry& e = item.entry;
  if (i % 2 == 0) {
    const int c = (i / 2) % 20;
    e.longitude = kCityLon[c] + spread(rng);
    e.latitude = kCityLat[c] + spread(rng);
  } else {
    e.longitude = lon(rng);
    e.latitude = lat(rng);
  }
  char name[32];
  std::snprintf(name, sizeof name, "BR-%07d", i);
  e.name = name;
  e.fileName = std::string(name) + ".xml";
  e.surveyName = "調査 " + std::to_string(i % 5000);
  e.surveyStart = 19700101 + (i % 50) * 10000;
  e.collarElevation = 5.0 + i % 100;
  e.totalLength = 10.0 + i % 40;
  e.deepestN = 50;
  e.layerCount = 5;
  e.datum = 3;
  // A small stand-in for the file (real files are some kilobytes; their size does not touch the area query).
  item.xml = "<?xml version=\"1.0\"?><ボーリング情報><ボーリング名>" + e.name + "</ボーリング名></ボーリング情報>";
  item.entry.hash = catalog::ContentHash(item.xml);
  return item;
}

void Fill(catalog::ICatalog& cat) {
  const int n = CatalogSize();
  if (cat.Count() >= n) return;
  std::mt19937_64 rng(42);
  for (int start = 0; start < n; start += 20000) {
    cat.Begin();
    for (int i = start; i < std::min(n, start + 20000); ++i) cat.Insert(Generated(rng, i));
    cat.Commit();
  }
}

fs::path WorkFolder() {
  const fs::path dir = fs::temp_directory_path() / "dv-bench-catalog";
  fs::create_directories(dir);
  return dir;
}

// The local catalogue of CatalogSize(): built once into a file kept between runs, and copied for each run, so that
// every run starts from the same catalogue however much the last one published into it.
catalog::ICatalog& Local() {
  static std::unique_ptr<catalog::ICatalog> cat = [] {
    const std::string name = "catalog-" + std::to_string(CatalogSize());
    const fs::path base = WorkFolder() / (name + ".base.sqlite");
    if (!fs::exists(base)) {
      const fs::path building = WorkFolder() / (name + ".building.sqlite");
      fs::remove(building);
      {
        auto c = catalog::OpenLocalCatalog(building);
        Fill(*c);
      }  // closed: the WAL is in the file
      fs::rename(building, base);
    }
    const fs::path work = WorkFolder() / (name + ".sqlite");
    for (const char* end : {"", "-wal", "-shm"}) fs::remove(work.string() + end);
    fs::copy_file(base, work);
    return catalog::OpenLocalCatalog(work);
  }();
  return *cat;
}

catalog::ServerSettings Server() {
  catalog::ServerSettings s;
  s.host = Env("DV_TEST_PG_HOST");
  s.port = std::atoi(Env("DV_TEST_PG_PORT").c_str());
  s.database = Env("DV_TEST_PG_DATABASE");
  s.user = Env("DV_TEST_PG_PUBLISH");
  s.password = Env("DV_TEST_PG_PUBLISH_PASSWORD");
  s.tlsMode = "disable";
  return s;
}

catalog::ICatalog* Remote() {
  static std::unique_ptr<catalog::ICatalog> cat = []() -> std::unique_ptr<catalog::ICatalog> {
    if (Env("DV_TEST_PG_PORT").empty()) return nullptr;
    auto c = catalog::OpenServerCatalog(Server());
    Fill(*c);
    return c;
  }();
  return cat.get();
}

void SiteQuery(benchmark::State& state, catalog::ICatalog& cat) {
  std::size_t found = 0;
  int k = 0;
  for (auto _ : state) {
    const int c = k++ % 20;
    const auto entries = cat.Find({kCityLon[c] - 0.005, kCityLat[c] + 0.005, kCityLon[c] + 0.005, kCityLat[c] - 0.005});
    found += entries.size();
  }
  state.counters["borings"] = static_cast<double>(found) / static_cast<double>(state.iterations());
  state.counters["catalogue"] = static_cast<double>(CatalogSize());
}

void AreaQueryLocal(benchmark::State& state) { SiteQuery(state, Local()); }
BENCHMARK(AreaQueryLocal)->Unit(benchmark::kMillisecond);

void AreaQueryServer(benchmark::State& state) {
  catalog::ICatalog* cat = Remote();
  if (!cat) {
    state.SkipWithError("no test server (DV_TEST_PG_* unset; scripts/test-pg.sh starts one)");
    return;
  }
  SiteQuery(state, *cat);
}
BENCHMARK(AreaQueryServer)->Unit(benchmark::kMillisecond);

// 2,000 files of the demo's kind in 4 groups, written once.
fs::path PublishFolder() {
  static const fs::path dir = [] {
    const fs::path root = WorkFolder() / "files";
    fs::remove_all(root);
    std::mt19937_64 rng(7);
    for (int i = 0; i < 2000; ++i) {
      const fs::path file = root / ("g" + std::to_string(i % 4)) / ("B" + std::to_string(i) + ".xml");
      fs::create_directories(file.parent_path());
      std::ofstream out(file, std::ios::binary);
      out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ボーリング情報 DTD_version=\"3.00\"><標題情報><調査名>調査"
          << i % 7 << "</調査名><ボーリング名>B" << i << "</ボーリング名><調査期間_開始年月日>2001-04-01</調査期間_開始年月日>"
          << "<経度緯度情報><経度_度>140</経度_度><経度_分>" << i % 60 << "</経度_分><経度_秒>" << i % 59
          << ".5</経度_秒><緯度_度>38</緯度_度><緯度_分>" << (i / 60) % 60
          << "</緯度_分><緯度_秒>1.5</緯度_秒><測地系>2</測地系></経度緯度情報><孔口標高>4.5</孔口標高>"
             "<総掘進長>20.0</総掘進長></標題情報><コア情報>";
      for (int l = 1; l <= 8; ++l) {
        out << "<岩石土区分><岩石土区分_下端深度>" << l * 2.5
            << "</岩石土区分_下端深度><岩石土区分_岩石土名>砂質シルト</岩石土区分_岩石土名></岩石土区分>";
      }
      for (int t = 1; t <= 19; ++t) {
        out << "<標準貫入試験><標準貫入試験_開始深度>" << t << ".15</標準貫入試験_開始深度><標準貫入試験_合計打撃回数>"
            << (t * 3) % 50 << "</標準貫入試験_合計打撃回数><標準貫入試験_合計貫入量>300</標準貫入試験_合計貫入量></標準貫入試験>";
      }
      out << "</コア情報></ボーリング情報>\n";
    }
    return root;
  }();
  return dir;
}

void ImportFolder(benchmark::State& state) {
  const auto root = PublishFolder();
  for (auto _ : state) {
    CBoringFile list;
    CBoringImport import;
    int failed = 0;
    import.ImportTree(root.string(), list, failed);
    benchmark::DoNotOptimize(list.GroupCount());
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(ImportFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<std::string> PublishFiles() {
  std::vector<std::string> files;
  for (int i = 0; i < 2000; ++i) {
    files.push_back((PublishFolder() / ("g" + std::to_string(i % 4)) / ("B" + std::to_string(i) + ".xml")).string());
  }
  return files;
}

// The reading side of a publish alone: a catalogue that takes every insert and keeps nothing.
class NoCatalog : public catalog::ICatalog {
 public:
  std::string Describe() const override { return "none"; }
  bool CanPublish() override { return true; }
  void Begin() override {}
  bool Insert(const catalog::Item&) override { return true; }
  void Commit() override {}
  void Rollback() noexcept override {}
  std::vector<catalog::Entry> Find(const catalog::Area&, std::size_t) override { return {}; }
  std::optional<std::string> FileOf(const std::string&) override { return std::nullopt; }
  std::int64_t Count() override { return 0; }
};

void PublishNowhere(benchmark::State& state) {
  const auto files = PublishFiles();
  NoCatalog cat;
  for (auto _ : state) {
    catalog::PublishOptions options;
    options.batchSize = 200;
    benchmark::DoNotOptimize(catalog::PublishFiles(cat, files, options).published);
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(PublishNowhere)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Inserts items in transactions of 200, as a publish of that batch size writes them.
void InsertInBatches(catalog::ICatalog& cat, const std::vector<catalog::Item>& items) {
  for (std::size_t i = 0; i < items.size(); i += 200) {
    cat.Begin();
    for (std::size_t k = i; k < std::min(items.size(), i + 200); ++k) cat.Insert(items[k]);
    cat.Commit();
  }
}

// The writing side alone: 2,000 items read beforehand, inserted in transactions of 200 into a fresh local file.
void InsertLocal(benchmark::State& state) {
  std::vector<catalog::Item> items;
  std::string error;
  for (const auto& f : PublishFiles()) items.push_back(*catalog::ReadItem(f, error));
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path file = WorkFolder() / "insert.sqlite";
    fs::remove(file);
    fs::remove(file.string() + "-wal");
    fs::remove(file.string() + "-shm");
    auto cat = catalog::OpenLocalCatalog(file);
    state.ResumeTiming();
    InsertInBatches(*cat, items);
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(InsertLocal)->Unit(benchmark::kMillisecond)->UseRealTime();

void PublishLocal(benchmark::State& state) {
  const auto files = PublishFiles();
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path file = WorkFolder() / "publish.sqlite";
    fs::remove(file);
    fs::remove(file.string() + "-wal");
    fs::remove(file.string() + "-shm");
    auto cat = catalog::OpenLocalCatalog(file);
    state.ResumeTiming();
    catalog::PublishOptions options;
    options.batchSize = 200;
    benchmark::DoNotOptimize(catalog::PublishFiles(*cat, files, options).published);
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(PublishLocal)->Unit(benchmark::kMillisecond)->UseRealTime();

// Publishes 2,000 files per round, each round's bytes new (a comment of the round at the end of each file).
void PublishFreshRounds(benchmark::State& state, catalog::ICatalog& cat) {
  const auto files = PublishFiles();
  static int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::string> roundFiles;
    const fs::path dir = WorkFolder() / "round";
    fs::create_directories(dir);
    for (std::size_t i = 0; i < files.size(); ++i) {
      const fs::path f = dir / ("B" + std::to_string(i) + ".xml");
      fs::copy_file(files[i], f, fs::copy_options::overwrite_existing);
      std::ofstream(f, std::ios::app) << "<!-- " << round << " " << ::getpid() << " " << std::time(nullptr) << " -->\n";
      roundFiles.push_back(f.string());
    }
    ++round;
    state.ResumeTiming();
    catalog::PublishOptions options;
    options.batchSize = 200;
    benchmark::DoNotOptimize(catalog::PublishFiles(cat, roundFiles, options).published);
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}

void PublishServer(benchmark::State& state) {
  if (Env("DV_TEST_PG_PORT").empty()) {
    state.SkipWithError("no test server (DV_TEST_PG_* unset; scripts/test-pg.sh starts one)");
    return;
  }
  // Into the server's table beside the generated borings: each round publishes 2,000 files not there yet.
  auto cat = catalog::OpenServerCatalog(Server());
  PublishFreshRounds(state, *cat);
}
BENCHMARK(PublishServer)->Unit(benchmark::kMillisecond)->UseRealTime();

// The writing side alone into the local catalogue of 1,000,000: 2,000 items read and prepared beforehand, each round
// under new hashes, inserted in transactions of 200.
void InsertLocalLarge(benchmark::State& state) {
  catalog::ICatalog& cat = Local();
  std::vector<catalog::Item> items;
  std::string error;
  for (const auto& f : PublishFiles()) {
    items.push_back(*catalog::ReadItem(f, error));
    cat.Prepare(items.back());
  }
  std::mt19937_64 rng(static_cast<std::uint64_t>(::getpid()) ^ static_cast<std::uint64_t>(std::time(nullptr)));
  for (auto _ : state) {
    state.PauseTiming();
    for (auto& item : items) item.entry.hash = catalog::ContentHash(item.xml + std::to_string(rng()));
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.entry.hash < b.entry.hash; });
    state.ResumeTiming();
    InsertInBatches(cat, items);
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(InsertLocalLarge)->Unit(benchmark::kMillisecond)->UseRealTime();

// Into the local catalogue of 1,000,000, open all along: the rate of a publish into a catalogue in use.
void PublishLocalLarge(benchmark::State& state) { PublishFreshRounds(state, Local()); }
BENCHMARK(PublishLocalLarge)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
