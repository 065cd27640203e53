// dvbtool section-dxf PROJECT.dvd SECTION OUT.dxf [--exaggeration N] [--scale S]: one section of a project as a DXF
// drawing (distance and elevation in metres, the elevation times the vertical exaggeration, by default the one the
// section pictures use, or the one the section keeps), laid out for printing at 1:S (by default the standard scale
// that fits an A3 sheet), with the ground surface (from the project's elevation files where it has them) and the
// groundwater line (the reading the section keeps).
#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "Commands.h"
#include "OpenProject.h"
#include "dem/SectionGround.h"
#include "gis/SectionDxf.h"
#include "section/Cross.h"

namespace dvbtool {

int RunSectionDxf(const Context& ctx, const Args& args) {
  const char* usage =
      "section-dxf: usage: dvbtool section-dxf PROJECT.dvd SECTION OUT.dxf [--exaggeration N] [--scale S]";
  std::vector<std::string> positional;
  gis::SectionDxfOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--exaggeration" && i + 1 < args.size()) {
      char* end = nullptr;
      options.exaggeration = std::strtod(args[++i].c_str(), &end);
      if (*end != '\0' || !(options.exaggeration > 0) || options.exaggeration > 1000) {
        return Fail("section-dxf: the exaggeration must be a number above 0 and at most 1000");
      }
    } else if (args[i] == "--scale" && i + 1 < args.size()) {
      char* end = nullptr;
      const long scale = std::strtol(args[++i].c_str(), &end, 10);
      if (*end != '\0' || scale < 1 || scale > 1000000) {
        return Fail("section-dxf: the scale must be a whole number from 1 to 1000000 (1:S)");
      }
      options.scale = static_cast<int>(scale);
    } else {
      positional.push_back(args[i]);
    }
  }
  if (positional.size() != 3) return Fail(usage);

  CManagerApp app(ProgramFolder(ctx));
  if (!OpenProjectAsAtStartUp(ctx, positional[0], app)) {
    return Fail("section-dxf: cannot open the project " + positional[0]);
  }
  const auto& crosses = app.doc.crosses.crosses;
  const auto cross = std::find_if(crosses.begin(), crosses.end(),
                                  [&](const dvboring::CCross& c) { return c.name == positional[1]; });
  if (cross == crosses.end()) {
    std::string names;
    for (const auto& c : crosses) names += (names.empty() ? "" : ", ") + c.name;
    return Fail("section-dxf: the project has no section " + positional[1] + " (sections: " + names + ")");
  }
  dvboring::CCrossBoring borings;
  gis::PrepareSectionBorings(*cross, app.mainList, app.soils, borings);
  options.crossings =
      gis::CrossingsOf(app.doc.crosses, static_cast<std::size_t>(cross - crosses.begin()), app.mainList);
  // What the section keeps: its exaggeration (unless one is given), its water reading; the ground surface from the
  // project's elevation files where it has them.
  if (options.exaggeration == 0) options.exaggeration = cross->view.exaggeration;
  options.water = cross->view.water;
  options.ground = dem::SectionGroundProfile(borings, dem::ProjectElevationFolder(app.doc), app.doc);
  for (const auto& file : borings.unreadable) std::cerr << "dvbtool: section-dxf: not read in full: " << file << '\n';
  std::string error;
  if (!gis::WriteSectionDxf(positional[2], *cross, borings, app.doc.crosses.borders, app.soils, options, error)) {
    return Fail("section-dxf: " + error);
  }
  std::cout << "wrote " << positional[2] << " (" << borings.items.size() << " borings)\n";
  return 0;
}

}  // namespace dvbtool
