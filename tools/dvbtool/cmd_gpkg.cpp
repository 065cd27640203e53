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
  gis::GpkgContent content;
  {
    TerminalProgress progress;
    if (!gis::CollectGpkgContent(app.doc, app.mainList, app.soils, all, &progress, content)) {
      return Fail("gpkg: cancelled");
    }
  }
  for (const auto& file : content.unreadable) std::cerr << "dvbtool: gpkg: not read in full: " << file << '\n';
  std::string error;
  if (!gis::WriteGeoPackage(out, content, error)) return Fail("gpkg: " + error);
  std::cout << "wrote " << out << " (EPSG:" << gis::PlaneRectangularEpsg(content.zone) << "): "
            << content.borings.size() << " borings, " << content.layers.size() << " boring layers, "
            << content.tests.size() << " penetration tests, " << content.sections.size() << " sections, "
            << content.boundaries.size() << " boundary lines, " << (content.area ? 1 : 0) << " area, "
            << content.surfaces.size() << " boundary surfaces\n";
  return 0;
}

}  // namespace dvbtool
