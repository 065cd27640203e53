// The GeoPackage of 100,000 borings with their column intervals (8 each): WriteGeoPackage against ogr2ogr
// converting the same rows from CSV files (a folder of two CSV layers with WKT geometries) into a GeoPackage in one
// transaction, the library's own bulk path. Both are wall times of one whole write, spatial indexes included.
//
// And the site's GeoPackage of 20,000 and 100,000 generated boring files (12 layers and 30 tests each), gathered
// first and then written, against the streamed write (WriteSiteGeoPackage): wall time and the peak memory the
// write adds to the process (aim: streamed under 200 MB at any size).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "BoringCorpus.h"
#include "boring/BoringFile.h"
#include "boring/BoringReader.h"
#include "gis/GeoPackage.h"
#include "project/ManagerDoc.h"
#include "soil/SoilSetting.h"

namespace fs = std::filesystem;

namespace {

constexpr int kBorings = 100000;
constexpr int kLayers = 8;

// One loop fills content and both CSV files from the same values, so the two writers get identical
// rows. The object owns its temporary folder, which also receives both output files.
struct Corpus {
  gis::GpkgContent content;
  fs::path folder, csv;

  Corpus() {
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/dvbench-gis-XXXXXX";
    folder = ::mkdtemp(pattern);
    csv = folder / "csv";
    fs::create_directories(csv);
    // Zone 10 of the Japanese plane rectangular system is EPSG:6678, which the ogr2ogr command
    // assigns; change both together.
    content.zone = 10;
    const char* soils[] = {"盛土", "粘土", "シルト", "砂", "砂礫", "泥岩"};
    const char* colors[] = {"#c8a070", "#6a8fbf", "#8fa0c0", "#f0e070", "#e0a040", "#909090"};
    // Both streams are local, so they are flushed and closed when the constructor ends, before
    // ogr2ogr reads the files.
    std::ofstream b(csv / "borings.csv"), l(csv / "boring_layers.csv");
    b << "WKT,name,survey_name,survey_start,survey_end,collar_elevation,total_length,deepest_n,group_name,file_path,"
         "in_area\n";
    l << "WKT,boring_name,top_depth,bottom_depth,top_elevation,bottom_elevation,soil_name,soil_type,color\n";
    for (int i = 0; i < kBorings; ++i) {
      gis::BoringRow r;
      r.name = "B-" + std::to_string(i + 1);
      r.surveyName = "仙台東部地区 地質調査 " + std::to_string(i / 100);
      r.surveyStart = "2019-05-13";
      r.surveyEnd = "2019-05-20";
      // A grid of 400 borings to a row and 250 rows, no two at the same place: i = 400 starts the
      // second row at east 5000, north -196990.75.
      r.east = 5000.0 + (i % 400) * 7.5;
      r.north = -197000.0 + (i / 400) * 9.25;
      r.collarElevation = 2.0 + (i % 17) * 0.25;
      r.totalLength = 20.0 + (i % 11);
      r.deepestN = 50;
      r.group = "2019_調査";
      r.filePath = "/data/borings/2019/" + r.name + ".xml";
      r.inArea = i % 3 != 0;
      // 17 significant digits bring a double back exactly; at the default of 6, north -196990.75
      // would be written as -196991.
      b.precision(17);
      b << "\"POINT Z (" << r.east << ' ' << r.north << ' ' << r.collarElevation << ")\"," << r.name << ','
        << r.surveyName << ',' << r.surveyStart << ',' << r.surveyEnd << ',' << r.collarElevation << ','
        << r.totalLength << ',' << r.deepestN << ',' << r.group << ',' << r.filePath << ',' << (r.inArea ? 1 : 0)
        << '\n';
      for (int k = 0; k < kLayers; ++k) {
        gis::LayerRow layer;
        layer.boring = r.name;
        layer.east = r.east;
        layer.north = r.north;
        // The product is already a double, so nothing is lost to integer division. A 20 m boring
        // gets intervals of 2.5 m, and each bottom is computed as the next top is, so they meet
        // without a gap.
        layer.topDepth = k * r.totalLength / kLayers;
        layer.bottomDepth = (k + 1) * r.totalLength / kLayers;
        layer.topElevation = r.collarElevation - layer.topDepth;
        layer.bottomElevation = r.collarElevation - layer.bottomDepth;
        // Name, type and colour share one index and so stay matched. Six soils for eight intervals
        // means the last two repeat the first two, and the sequence shifts by one from boring to
        // boring.
        layer.soilName = soils[(i + k) % 6];
        layer.soilType = soils[(i + k) % 6];
        layer.color = colors[(i + k) % 6];
        l.precision(17);
        // The quotes are needed here: the comma between the two vertices would otherwise split the
        // geometry into two CSV fields.
        l << "\"LINESTRING Z (" << layer.east << ' ' << layer.north << ' ' << layer.topElevation << ','
          << layer.east << ' ' << layer.north << ' ' << layer.bottomElevation << ")\"," << layer.boring << ','
          << layer.topDepth << ',' << layer.bottomDepth << ',' << layer.topElevation << ','
          << layer.bottomElevation << ',' << layer.soilName << ',' << layer.soilType << ',' << layer.color << '\n';
        content.layers.push_back(std::move(layer));
      }
      // Moved only after the inner loop, which still reads the name, position and depths of r.
      content.borings.push_back(std::move(r));
    }
  }
  ~Corpus() {
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

Corpus& TheCorpus() {
  // Built on first use, ahead of the timed loop, and not at all when a filter selects only the
  // site benchmark.
  static Corpus corpus;
  return corpus;
}

void WriteGeoPackage(benchmark::State& state) {
  Corpus& c = TheCorpus();
  const fs::path out = c.folder / "written.gpkg";
  for (auto _ : state) {
    std::string error;
    if (!gis::WriteGeoPackage(out, c.content, error)) state.SkipWithError(error.c_str());
  }
  // 100,000 borings and 800,000 intervals: 900,000 rows.
  state.counters["rows"] = static_cast<double>(c.content.borings.size() + c.content.layers.size());
}
BENCHMARK(WriteGeoPackage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void Ogr2ogrFromCsv(benchmark::State& state) {
  Corpus& c = TheCorpus();
  const fs::path out = c.folder / "converted.gpkg";
  // The WKT column becomes the geometry and is dropped as text, and type detection stores numbers
  // as numbers. -a_srs labels the coordinates without transforming them.
  const std::string command = "ogr2ogr -overwrite -f GPKG -gt unlimited -a_srs EPSG:6678 -oo GEOM_POSSIBLE_NAMES=WKT "
                              "-oo KEEP_GEOM_COLUMNS=NO -oo AUTODETECT_TYPE=YES '" +
                              out.string() + "' '" + c.csv.string() + "'";
  for (auto _ : state) {
    // Each conversion starts without an output file; the removal is inside the measured time.
    fs::remove(out);
    if (std::system(command.c_str()) != 0) state.SkipWithError("ogr2ogr failed (is gdal-bin installed?)");
  }
}
// The conversion runs in a child process, whose processor time is not charged to this one, so real
// time is what counts.
BENCHMARK(Ogr2ogrFromCsv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

/// A line of /proc/self/status in kB ("VmRSS", "VmHWM").
long StatusKb(const std::string& key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    // The colon keeps a key from matching a longer name that begins with it. atol skips the blanks
    // before the number and stops at the unit.
    if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
  }
  return 0;
}

/// A site whose main list holds count generated boring files.
struct Site {
  CManagerDoc doc;
  CBoringFile list;
  CSoilSetting soils;
  explicit Site(int count) {
    const fs::path folder = fs::temp_directory_path() / ("dvbench-gpkg-site-" + std::to_string(count));
    dvbench::WriteBoringCorpus(folder, count);
    soils.LoadSystemTables(fs::path(DV_SOURCE_DIR) / "resources/Systems");
    doc.jobsite.zone = 6;
    CBoringGroup& group = list.AddGroup("bench");
    for (int i = 0; i < count; ++i) {
      CBoring b;
      // Numbers start at 0, so 100,000 files end at BED99999.XML, still five digits.
      const fs::path file = folder / ff::Format("BED%05d.XML", i);
      ReadBoringHeader(file.string(), b);
      b.xmlPath = file.string();
      group.Add(b);
    }
  }
};

void SiteGeoPackage(benchmark::State& state) {
  static std::unique_ptr<Site> site;
  static int count = 0;
  if (count != state.range(1)) {
    // The old site is freed before the new one is built, so two never occupy memory together.
    site.reset();
    count = static_cast<int>(state.range(1));
    site = std::make_unique<Site>(count);
  }
  const fs::path out = fs::temp_directory_path() / "dvbench-site.gpkg";
  double peakMb = 0;
  std::size_t rows = 0;
  for (auto _ : state) {
    // The peak of the process from here on: what the write adds to the list in memory.
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    // The base for the peak: 512,000 kB here and a later VmHWM of 614,400 kB give 100 MB.
    const long before = StatusKb("VmRSS");
    std::string error;
    bool ok = false;
    if (state.range(0)) {
      gis::GpkgSummary summary;
      ok = gis::WriteSiteGeoPackage(out, site->doc, site->list, site->soils, true, nullptr, summary, error);
      rows = summary.borings + summary.layers + summary.tests;
    } else {
      gis::GpkgContent content;
      // A failed gathering skips the write.
      ok = gis::CollectGpkgContent(site->doc, site->list, site->soils, true, nullptr, content) &&
           gis::WriteGeoPackage(out, content, error);
      rows = content.borings.size() + content.layers.size() + content.tests.size();
    }
    if (!ok) state.SkipWithError(error.c_str());
    // The gathered content is already freed here, but VmHWM keeps the highest value reached since
    // the reset.
    peakMb = std::max(peakMb, static_cast<double>(StatusKb("VmHWM") - before) / 1024.0);
  }
  state.counters["peak_MB"] = peakMb;
  state.counters["rows"] = static_cast<double>(rows);
  std::error_code ec;
  fs::remove(out, ec);
}
// Both runs of one size stand together, so each site is built once.
BENCHMARK(SiteGeoPackage)->ArgNames({"streamed", "borings"})->Args({0, 20000})->Args({1, 20000})->Args({0, 100000})
    ->Args({1, 100000})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
