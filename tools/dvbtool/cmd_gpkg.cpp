// dvbtool gpkg PROJECT.dvd OUT.gpkg [--all]: the site as a GeoPackage (borings, their layers and penetration tests,
// sections, boundary lines, area, boundary surfaces, with QGIS styles). The borings are those of the project's area;
// --all writes every boring of the main list. Borings whose file cannot be read in full are listed on standard error
// and written with their list values only.
#include <iostream>

#include "Commands.h"
#include "OpenProject.h"
#include "TerminalProgress.h"
#include "gis/GeoPackage.h"

namespace dvbtool {

int RunGpkg(const Context& ctx, const Args& args) {
  const char* usage = "gpkg: usage: dvbtool gpkg PROJECT.dvd OUT.gpkg [--all]";
  std::string project, out;
  bool all = false;
  for (const auto& a : args) {
    if (a == "--all") {
      all = true;
    } else if (project.empty()) {
      project = a;
    } else if (out.empty()) {
      out = a;
    } else {
      return Fail(usage);
    }
  }
  if (out.empty()) return Fail(usage);

  CManagerApp app(ProgramFolder(ctx));
  if (!OpenProjectAsAtStartUp(ctx, project, app)) return Fail("gpkg: cannot open the project " + project);
  // Streamed: the borings are read and written batch by batch, so any number of them fits in memory.
  gis::GpkgSummary written;
  std::string error;
  bool ok = false;
  {
    TerminalProgress progress;
    ok = gis::WriteSiteGeoPackage(out, app.doc, app.mainList, app.soils, all, &progress, written, error);
  }
  if (!ok) return Fail("gpkg: " + error);
  for (const auto& file : written.unreadable) std::cerr << "dvbtool: gpkg: not read in full: " << file << '\n';
  std::cout << "wrote " << out << " (EPSG:" << gis::PlaneRectangularEpsg(written.zone) << "): " << written.borings
            << " borings, " << written.layers << " boring layers, " << written.tests << " penetration tests, "
            << written.sections << " sections, " << written.boundaries << " boundary lines, "
            << (written.area ? 1 : 0) << " area, " << written.surfaces << " boundary surfaces\n";
  return 0;
}

}  // namespace dvbtool
