// The import of a boring data folder of 10,000 files against a bare header-read loop over the same files, and the
// open and save of a project whose lists hold 100,000 borings.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "BoringCorpus.h"
#include "HeaderReads.h"
#include "app/ManagerApp.h"
#include "boring/BoringImport.h"
#include "ff/win/MessageBox.h"

namespace fs = std::filesystem;

namespace {

// Times whole operations of the application on large generated inputs: importing a folder tree,
// saving and opening one big project, and exporting a site with its sections. Each input sits in a
// function-local static that is built on first use, ahead of the timed loop, so repeated calls by
// the library reuse it and its cost stays out of the figures. The import and the bare header loop
// share the tree returned here. Save and open share one project object and one file, so each works
// on the state the other left.
const fs::path& Tree() {
  static const fs::path root = dvbench::WriteBoringTree("dvbench-import-tree", 10, 1000);
  return root;
}

void ImportTree10k(benchmark::State& state) {
  const auto& root = Tree();
  for (auto _ : state) {
    // A fresh list per round; otherwise the borings of earlier rounds would pile up in it.
    CBoringImport import;
    CBoringFile list;
    int fails = 0;
    import.ImportTree(root.string(), list, fails);
    benchmark::DoNotOptimize(list.GroupCount());
  }
  // The 10000 is the 10 groups of 1000 files that Tree asks for; the two must change together.
  state.SetItemsProcessed(state.iterations() * 10000);
}

void BareHeaderLoop10k(benchmark::State& state) {
  const auto& root = Tree();
  // The paths are gathered before timing starts, so this loop pays for reads alone, while
  // ImportTree also pays for whatever else the import does.
  std::vector<std::string> files;
  for (const auto& g : CBoringImport::SubFolders(root.string())) {
    for (const auto& f : CBoringImport::XmlFiles((root / g).string())) files.push_back((root / g / f).string());
  }
  dvbench::ReadHeaders(state, files);
}

// A project with 100,000 borings in its own list and a main list of 100,000 more.
struct BigProject {
  fs::path home = fs::temp_directory_path() / "dvbench-project-home";
  std::unique_ptr<CManagerApp> app;
  BigProject() {
    fs::create_directories(home);
    app = std::make_unique<CManagerApp>(home);
    app->lockFile = home / "lock";
    app->secretKeyFile = home / "key";
    CBoringGroup& g = *app->doc.borings.ProjectGroup();
    for (int i = 0; i < 100000; ++i) {
      CBoring b;
      // For i = 12345 this gives B-012345, and below it group05/BED12345.XML.
      b.name = ff::Format("B-%06d", i);
      b.latLon.SetLatitudeDegrees(36.0 + i * 1e-6);
      b.latLon.SetLongitudeDegrees(136.0 + i * 1e-6);
      b.collarElevation = 10.0 + i % 7;
      b.totalLength = 20.0;
      b.xmlPath = ff::Format("/data/borings/group%02d/BED%05d.XML", i % 10, i);
      b.sourceKind = 3;
      g.Add(b);
    }
    app->doc.jobsite.zone = 6;
    app->doc.borings.ComputePlaneCoordinates(6);
  }
};

BigProject& Project() {
  static BigProject p;
  return p;
}

void SaveProject100k(benchmark::State& state) {
  auto& p = Project();
  const std::string path = (p.home / "big.dvd").string();
  for (auto _ : state) benchmark::DoNotOptimize(p.app->SaveProject(path));
}

void OpenProject100k(benchmark::State& state) {
  auto& p = Project();
  const std::string path = (p.home / "big.dvd").string();
  // Writes the file first, so that this benchmark also works when a filter runs it without the
  // save.
  p.app->SaveProject(path);
  for (auto _ : state) benchmark::DoNotOptimize(p.app->OpenProject(path));
}

// A site of 2,000 borings in the area (two groups) with 20 sections of five borings each.
struct ExportSite {
  fs::path home = fs::temp_directory_path() / "dvbench-export-home";
  std::unique_ptr<CManagerApp> app;
  ExportSite() {
    const fs::path data = dvbench::WriteBoringTree("dvbench-export-tree", 2, 1000);
    fs::create_directories(home / "Systems");
    // overwrite_existing lets a later run copy over the files left in the home folder; without it
    // copy_file would throw.
    for (const char* f : {"SoilName.csv", "SoilType.csv"}) {
      fs::copy_file(fs::path(DV_SOURCE_DIR) / "resources/Systems" / f, home / "Systems" / f,
                    fs::copy_options::overwrite_existing);
    }
    app = std::make_unique<CManagerApp>(home);
    app->lockFile = home / "lock";
    app->secretKeyFile = home / "key";
    app->LoadSettings();
    int fails = 0;
    app->ImportCommand(data.string(), nullptr, fails);
    CManagerDoc& doc = app->doc;
    doc.jobsite.zone = 6;
    doc.jobsite.groundSource = 1;
    // The corners span latitude 35.7 to 36.4 and longitude 135.9 to 136.6. The generated files lie
    // within 35.8 to 36.3 and 136.0 to 136.5, so the area encloses them with a margin of 0.1
    // degrees.
    doc.area.corner1.SetLatitudeDegrees(36.4);
    doc.area.corner1.SetLongitudeDegrees(135.9);
    doc.area.corner2.SetLatitudeDegrees(35.7);
    doc.area.corner2.SetLongitudeDegrees(136.6);
    app->OnZoneChange(6);
    doc.crosses.borders.Add();
    for (int s = 0; s < 20; ++s) {
      dvboring::CCross& cross = doc.crosses.AddCross();
      // The largest index is 19 * 37 + 4 * 7 = 731, below the 1000 files written per group.
      // Section s = 3 takes 111, 118, 125, 132 and 139.
      for (int k = 0; k < 5; ++k) cross.AddBoring(1 + s % 2, s * 37 + k * 7, app->mainList);
      cross.lines.LineFor(1).AddPoint(10.0, 1.0);
      cross.lines.LineFor(1).AddPoint(200.0, 0.0);
    }
  }
};

void Export2000Borings20Sections(benchmark::State& state) {
  static ExportSite site;
  const fs::path out = site.home / "DvData";
  for (auto _ : state) {
    // Runs inside the loop, so preparing the folder counts towards the export time.
    PrepareFolder(out);
    benchmark::DoNotOptimize(site.app->exporter.ExportAll(out, site.app->doc, site.app->mainList, site.app->soils,
                                                          site.app->DemEnv()));
  }
}

}  // namespace

BENCHMARK(Export2000Borings20Sections)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ImportTree10k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BareHeaderLoop10k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SaveProject100k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenProject100k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
