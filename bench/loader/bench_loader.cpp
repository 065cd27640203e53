// Benchmarks of DvLoader on a generated model of one million triangles (a 708 × 707 grid, two triangles per
// square, written compressed and uncompressed), with the aims they are measured against:
//   load            DV_LoadData, against reading the same file and inflating its sections alone: at most 2×
//   index build     the height index of the million-triangle surface: under 1 s
//   height queries  DV_GetTisoSurfaceHeight at random positions on one core: 2 million per second or more
//   dvquery height  "x y" lines through the dvquery program, standard input to standard output, on the same model:
//                   2 million lines per second or more (a sweep over the surface, row by row, as a host samples it;
//                   random positions too, where the queries themselves cost most). Processor time of the whole
//                   command, less that of a one-line run (the load and the index build).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

// dvquery height on the compressed model: seconds for the lines of the file, and for a single line (the load and the
// index build, which the line rate leaves out).
struct DvqueryRun {
  std::size_t lines = 0;
  double seconds = 0, oneLine = 0;
};

// The processor time (user and system) of a shell command and everything it ran: unlike the time on the clock, it
// does not grow while other work on the machine holds the processor. −1 when the command fails.
double TimeCommand(const std::string& command) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

DvqueryRun Dvquery(bool sweep) {
  const Files& f = ModelFiles();
  const std::filesystem::path input = f.folder / (sweep ? "sweep.txt" : "random.txt");
  const std::filesystem::path one = f.folder / "one.txt";
  DvqueryRun run;
  {
    std::string text;
    char line[64];
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> ux(0, kNx * kSpacing), uy(0, kNy * kSpacing);
    const int n = 2000;  // 2000 × 2000 points: four million lines
    for (int row = 0; row < n; ++row) {
      for (int col = 0; col < n; ++col) {
        const double x = sweep ? (col + 0.3) * kNx * kSpacing / n : ux(random);
        const double y = sweep ? (row + 0.7) * kNy * kSpacing / n : uy(random);
        text.append(line, static_cast<std::size_t>(std::snprintf(line, sizeof line, "%.17g %.17g\n", x, y)));
        ++run.lines;
      }
    }
    std::ofstream(input, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    std::ofstream(one, std::ios::binary) << text.substr(0, text.find('\n') + 1);
  }
  const std::string command = std::string("'") + DVQUERY + "' height '" + f.compressed.string() + "' 0 > /dev/null < '";
  // The best of three runs each.
  run.oneLine = run.seconds = 1e300;
  for (int i = 0; i < 3; ++i) {
    run.oneLine = std::min(run.oneLine, TimeCommand(command + one.string() + "'"));
    run.seconds = std::min(run.seconds, TimeCommand(command + input.string() + "'"));
  }
  return run;
}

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
    for (bool sweep : {true, false}) {
      const DvqueryRun run = Dvquery(sweep);
      if (run.seconds < 0 || run.oneLine < 0) {
        std::printf("  dvquery height      failed\n");
        continue;
      }
      const double lines = static_cast<double>(run.lines);
      std::printf("  dvquery height      %8.2f million lines per second, %s (%.2f s of processor time for %zu lines; "
                  "%.2f s of it the load and index; with them %.2f million per second)%s\n",
                  lines / (run.seconds - run.oneLine) / 1e6, sweep ? "sweep " : "random", run.seconds, run.lines,
                  run.oneLine, lines / run.seconds / 1e6, sweep ? "   (aim: 2 or more)" : "");
    }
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
