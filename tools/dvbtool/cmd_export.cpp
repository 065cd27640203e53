// dvbtool export PROJECT.dvd [--out FOLDER]: the transfer's export without windows and without starting the target
// program. The settings, proxy, boring lists and soil tables come from the program folder, as at the program's
// start-up. Exit status 1, without the table of contents, when the export did not complete (its message says why).
#include <iostream>

#include "Commands.h"
#include "OpenProject.h"
#include "TerminalProgress.h"
#include "app/ManagerApp.h"

namespace dvbtool {

int RunExport(const Context& ctx, const Args& args) {
  std::string project, out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--out" && i + 1 < args.size()) {
      out = args[++i];
    } else if (project.empty()) {
      project = args[i];
    } else {
      return Fail("export: usage: dvbtool export PROJECT.dvd [--out FOLDER]");
    }
  }
  if (project.empty()) return Fail("export: usage: dvbtool export PROJECT.dvd [--out FOLDER]");

  CManagerApp app(ProgramFolder(ctx));
  // The program folder's export folder is the window program's too: not while it runs.
  if (out.empty() && !app.AcquireHomeLock()) return Fail(HomeInUse(ctx));
  if (!OpenProjectAsAtStartUp(ctx, project, app)) return Fail("export: cannot open the project " + project);

  const std::filesystem::path folder = out.empty() ? app.ExportFolder() : std::filesystem::path(out);
  if (!PrepareFolder(folder) || !PrepareFolder(folder / "GMLs")) {
    return Fail("export: cannot empty or create the export folder " + folder.string());
  }
  TerminalProgress progress;
  app.exporter.progress = &progress;
  if (!app.exporter.ExportAll(folder, app.doc, app.mainList, app.soils, app.DemEnv())) {
    return Fail("export: the export did not complete");
  }
  std::cout << "exported to " << folder.string() << '\n';
  for (const auto& line : app.exporter.request.Lines(app.doc.exportSettings)) std::cout << "  " << line << '\n';
  std::cout << "layers: " << app.exporter.layerCount << ", of them typed by the fallback (no stratum label): "
            << app.exporter.estimatedLayerCount << '\n';
  return 0;
}

}  // namespace dvbtool
