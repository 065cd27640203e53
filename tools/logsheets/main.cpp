// dv_logsheets: writes the log sheets (柱状図) of many boring exchange files into one PDF, one sheet after the other
// in the order given, without opening a window (all the logs of a site printed at once).
//
//   dv_logsheets [--scale auto|50|100|200|500] [--paper A4|A3] [--fill colour|mono|nclass] [--all-columns]
//                [--soils FOLDER] OUT.pdf FILE...
//
// The soil tables (SoilType.csv, SoilName.csv) come from --soils, else from the Systems folder beside the program;
// without them each layer is drawn in the type its name stands for. Files that cannot be read are listed on standard
// error and left out; the exit status is 0 when every file was written, 2 when some were left out, 1 when nothing
// could be written.
#include <QGuiApplication>
#include <QString>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "boring/BoringReader.h"
#include "boringlog/BoringLogGraph.h"
#include "soil/SoilSetting.h"

namespace {

int Usage(const char* why) {
  std::fprintf(stderr,
               "dv_logsheets: %s\nusage: dv_logsheets [--scale auto|50|100|200|500] [--paper A4|A3] "
               "[--fill colour|mono|nclass] [--all-columns] [--soils FOLDER] OUT.pdf FILE...\n",
               why);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Painting needs a platform for its fonts, never a screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);

  int scale = CBoringLogGraph::kAutoScale;
  CBoringLogGraph::Paper paper = CBoringLogGraph::Paper::A4;
  CBoringLogGraph::Fill fill = CBoringLogGraph::Fill::TypeColour;
  bool allColumns = false;
  std::filesystem::path soilFolder;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    if (a == "--scale") {
      const auto v = value();
      if (!v) return Usage("--scale needs a value");
      if (*v == "auto") {
        scale = CBoringLogGraph::kAutoScale;
      } else if (*v == "50" || *v == "100" || *v == "200" || *v == "500") {
        scale = std::atoi(v->c_str());
      } else {
        return Usage("--scale: auto, 50, 100, 200 or 500");
      }
    } else if (a == "--paper") {
      const auto v = value();
      if (v == "A4" || v == "a4") {
        paper = CBoringLogGraph::Paper::A4;
      } else if (v == "A3" || v == "a3") {
        paper = CBoringLogGraph::Paper::A3;
      } else {
        return Usage("--paper: A4 or A3");
      }
    } else if (a == "--fill") {
      const auto v = value();
      if (v == "colour" || v == "color") {
        fill = CBoringLogGraph::Fill::TypeColour;
      } else if (v == "mono") {
        fill = CBoringLogGraph::Fill::Mono;
      } else if (v == "nclass") {
        fill = CBoringLogGraph::Fill::NClass;
      } else {
        return Usage("--fill: colour, mono or nclass");
      }
    } else if (a == "--all-columns") {
      allColumns = true;
    } else if (a == "--soils") {
      const auto v = value();
      if (!v) return Usage("--soils needs a folder");
      soilFolder = *v;
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      return Usage(("unknown option " + a).c_str());
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() < 2) return Usage("an output PDF and at least one boring file");

  std::optional<CSoilSetting> soils;
  if (soilFolder.empty()) soilFolder = std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "Systems";
  std::error_code ec;
  if (std::filesystem::exists(soilFolder / "SoilType.csv", ec)) {
    soils.emplace();
    soils->LoadSystemTables(soilFolder);
  }

  std::vector<std::unique_ptr<CBoringLogGraph>> sheets;
  int skipped = 0;
  for (std::size_t i = 1; i < positional.size(); ++i) {
    CBoringLog log;
    if (const BoringReadResult read = ReadBoring(positional[i], nullptr, &log); !read) {
      std::fprintf(stderr, "dv_logsheets: left out %s: %s\n", positional[i].c_str(), read.Describe().c_str());
      ++skipped;
      continue;
    }
    auto graph = std::make_unique<CBoringLogGraph>(std::move(log), soils ? &*soils : nullptr);
    graph->SetFill(fill);
    graph->SetHideEmptyColumns(!allColumns);
    graph->SetPaper(paper);
    graph->SetScale(scale);
    sheets.push_back(std::move(graph));
  }
  if (sheets.empty()) {
    std::fprintf(stderr, "dv_logsheets: no boring file could be read; nothing written\n");
    return 1;
  }
  std::vector<const CBoringLogGraph*> pointers;
  int pages = 0;
  for (const auto& g : sheets) {
    pointers.push_back(g.get());
    pages += g->PageCount();
  }
  // Progress on a terminal only: "12 / 49" rewritten in place.
  const bool terminal = ::isatty(STDERR_FILENO) == 1;
  const bool ok = CBoringLogGraph::SavePdf(QString::fromStdString(positional[0]), pointers, [terminal](int done, int total) {
    if (!terminal) return;
    std::fprintf(stderr, "\r%d / %d", done, total);
    if (done == total) std::fprintf(stderr, "\n");
  });
  if (!ok) {
    std::fprintf(stderr, "dv_logsheets: cannot write %s\n", positional[0].c_str());
    return 1;
  }
  std::printf("wrote %s: %zu sheets, %d pages%s\n", positional[0].c_str(), sheets.size(), pages,
              skipped ? (", " + std::to_string(skipped) + " files left out").c_str() : "");
  return skipped ? 2 : 0;
}
