// Benchmarks of DvLoader on a generated model of one million triangles (a 708 × 707 grid, two triangles per
// square, written compressed and uncompressed), with the aims they are measured against:
//   load            DV_LoadData, against reading the same file and inflating its sections alone: at most 2×
//   index build     the height index of the million-triangle surface: under 1 s
//   height queries  DV_GetTisoSurfaceHeight at random positions on one core: 2 million per second or more
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "DvLoader.h"
#include "LoaderState.h"
#include "ModelWriter.h"
#include "model/HeightQuery.h"
#include "reader/ArchiveString.h"
#include "reader/Sections.h"

namespace {

using namespace dvtest::model;

constexpr int kNx = 708, kNy = 707;  // 1 001 112 triangles
constexpr double kSpacing = 10.0;

struct Files {
  std::filesystem::path folder;
  std::filesystem::path compressed, plain;
  std::size_t triangles = 0;
};

const Files& ModelFiles() {
  static const Files files = [] {
    Files f;
    f.folder = std::filesystem::temp_directory_path() / "dvloader-bench";
    std::filesystem::create_directories(f.folder);
    f.compressed = f.folder / "million-compressed.dvm";
    f.plain = f.folder / "million.dvm";
    Model m = OneSurface(GridMesh(kNx, kNy, kSpacing, 1, false), "million");
    f.triangles = m.cases[0][0].meshes[0].triangles.size();
    m.cases[0][0].positionPoints = {{0, 1, 0, "", {5, 5, 100}}};
    m.compressForm = Model::CompressForm::Header;
    for (bool z : {true, false}) {
      m.compressed = z;
      const std::string bytes = WriteModel(m);
      std::ofstream(z ? f.compressed : f.plain, std::ios::binary).write(bytes.data(),
                                                                       static_cast<std::streamsize>(bytes.size()));
    }
    return f;
  }();
  return files;
}

std::string ReadWhole(const std::filesystem::path& path) {
  std::string bytes(std::filesystem::file_size(path), '\0');
  std::FILE* f = std::fopen(path.c_str(), "rb");
  const std::size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  bytes.resize(n);
  return bytes;
}

// Plain zlib into a growing buffer that neither clears nor copies what it holds (the loader's own buffer type):
// what any reader of the file has to pay.
dvl::ByteBuffer InflateAll(const std::uint8_t* data, std::size_t size) {
  z_stream zs{};
  inflateInit(&zs);
  zs.next_in = const_cast<Bytef*>(data);
  zs.avail_in = static_cast<uInt>(size);
  dvl::ByteBuffer out;
  int rc = Z_OK;
  while (rc == Z_OK) {
    zs.next_out = out.Extend(16u << 20);
    zs.avail_out = 16u << 20;
    rc = inflate(&zs, Z_NO_FLUSH);
    out.Truncate(out.size() - zs.avail_out);
  }
  inflateEnd(&zs);
  return out;
}

// Reads the file and inflates every section body, nested ones too, without parsing any record.
std::size_t ReadAndInflate(const std::filesystem::path& path) {
  const std::string file = ReadWhole(path);
  dvl::ByteReader in(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
  in.I32();
  std::size_t total = 0;
  for (;;) {
    const std::uint64_t size = dvl::ReadSectionSize(in);
    if (size == 0) break;
    const std::u16string tag = dvl::ReadArchiveString(in);
    if (tag == u"Compress") {
      in.Skip(12);
      continue;
    }
    const std::uint8_t* body = in.Take(static_cast<std::size_t>(size));
    const dvl::ByteBuffer plain = InflateAll(body, static_cast<std::size_t>(size));
    total += plain.size();
    if (tag != u"DV_TisoTypeCase") continue;
    dvl::ByteReader cases(plain.data(), plain.size());
    for (std::int32_t c = 0, n = cases.I32(); c < n; ++c) {
      for (;;) {
        const std::uint64_t nested = dvl::ReadSectionSize(cases);
        if (nested == 0) break;
        dvl::ReadArchiveString(cases);
        total += InflateAll(cases.Take(static_cast<std::size_t>(nested)), static_cast<std::size_t>(nested)).size();
      }
    }
  }
  return total;
}

void BM_ReadAndInflateAlone(benchmark::State& state) {
  const Files& f = ModelFiles();
  for (auto _ : state) benchmark::DoNotOptimize(ReadAndInflate(f.compressed));
}

void BM_Load(benchmark::State& state, bool compressed) {
  const Files& f = ModelFiles();
  const std::wstring path = (compressed ? f.compressed : f.plain).wstring();
  for (auto _ : state) {
    if (DV_LoadData(path.c_str(), 0) != 1) state.SkipWithError("load failed");
    state.PauseTiming();
    DV_Release();
    state.ResumeTiming();
  }
}

void BM_ReadAlone(benchmark::State& state) {
  const Files& f = ModelFiles();
  for (auto _ : state) benchmark::DoNotOptimize(ReadWhole(f.plain).size());
}

void BM_IndexBuild(benchmark::State& state) {
  const Files& f = ModelFiles();
  DV_LoadData(f.compressed.wstring().c_str(), 0);
  auto& current = dvl::State().model->CurrentCase();
  for (auto _ : state) {
    dvl::BuildHeightIndex(current, current.surfaces[0].meshes[0]);
    state.PauseTiming();
    current.queryIndex.reset();
    current.queryPool.Reset();
    state.ResumeTiming();
  }
  state.counters["triangles"] = static_cast<double>(f.triangles);
  DV_Release();
}

void BM_HeightQueries(benchmark::State& state) {
  const Files& f = ModelFiles();
  DV_LoadData(f.compressed.wstring().c_str(), 0);
  std::mt19937_64 random(3);
  std::uniform_real_distribution<double> ux(0, kNx * kSpacing), uy(0, kNy * kSpacing);
  std::vector<std::pair<double, double>> points(1 << 20);
  for (auto& p : points) p = {ux(random), uy(random)};
  DV_GetTisoSurfaceHeight(0, 1, 1);  // builds the index outside the timing
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& [x, y] = points[i++ & (points.size() - 1)];
    benchmark::DoNotOptimize(DV_GetTisoSurfaceHeight(0, x, y));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  DV_Release();
}

BENCHMARK(BM_ReadAndInflateAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Load, compressed, true)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Load, uncompressed, false)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_IndexBuild)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_HeightQueries)->MinTime(2.0);

// Console output plus a summary of the figures against their aims.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const std::string name = run.benchmark_name();
      seconds_[name.substr(0, name.find("/min_time"))] = run.GetAdjustedCPUTime() / 1e3;  // in milliseconds
      if (run.counters.count("items_per_second")) rate_ = run.counters.at("items_per_second");
    }
  }
  void Summary() const {
    auto at = [this](const char* name) {
      const auto it = seconds_.find(name);
      return it == seconds_.end() ? 0.0 : it->second;
    };
    const double load = at("BM_Load/compressed"), alone = at("BM_ReadAndInflateAlone");
    const double plainLoad = at("BM_Load/uncompressed"), plainAlone = at("BM_ReadAlone");
    std::printf("\nDvLoader on %zu triangles\n", ModelFiles().triangles);
    std::printf("  load, compressed    %8.3f s   read and inflate alone %8.3f s   ratio %5.2f  (aim: at most 2)\n",
                load, alone, alone > 0 ? load / alone : 0.0);
    std::printf("  load, uncompressed  %8.3f s   read alone             %8.3f s   ratio %5.2f\n", plainLoad,
                plainAlone, plainAlone > 0 ? plainLoad / plainAlone : 0.0);
    std::printf("  index build         %8.3f s   (aim: under 1 s)\n", at("BM_IndexBuild"));
    std::printf("  height queries      %8.2f million per second on one core   (aim: 2 or more)\n", rate_ / 1e6);
  }

 private:
  std::map<std::string, double> seconds_;
  double rate_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.Summary();
  std::error_code ec;
  std::filesystem::remove_all(ModelFiles().folder, ec);
  benchmark::Shutdown();
  return 0;
}
