// dvbtool sections check PROJECT.dvd [--tolerance M] [--json]
//   Where the project's sections cross, the elevation of every border drawn on both, and their difference. One line
//   per pair, tab-separated: section, section, border, northing and easting of the crossing, elevation on each,
//   difference (the first minus the second); with --json an array of objects. Exit 1 when a difference exceeds the
//   tolerance (default 0.5 m).
// dvbtool sections draft PROJECT.dvd SECTION BORDER (--types TYPE[,...] | --top-types TYPE[,...] | --n N
//                        [--held K] [--metres M]) [--nearby D] [--json] [--save]
//   The draft of a border's line on a section from the logs: the bottom of the lowest layer of the soil types
//   (--types), the top of the shallowest one (--top-types: the top of rock), or the top of the layer that holds the
//   first test of the first run of tests whose N values all reach N, the run K tests long (default 1) or, with
//   --metres, spanning M metres (a bearing layer); tied to the crossing sections' lines of the border. --nearby D:
//   the borings within D metres of the section's line give points too, at their projected distances. Prints
//   "distance elevation" per point (or JSON) and names the borings where the rule found nothing on stderr; --save
//   writes it into the project as the section's line of the border (the border is added when the project has none
//   of that name). A draft of fewer than two points is refused (it is no line).
#include <cmath>
#include <iostream>

#include "Commands.h"
#include "Json.h"
#include "OpenProject.h"
#include "ff/Text.h"
#include "section/Crossings.h"
#include "soil/SoilClass.h"

namespace dvbtool {
namespace {

constexpr const char* kUsage =
    "sections: usage: dvbtool sections check PROJECT.dvd [--tolerance M] [--json]\n"
    "                 dvbtool sections draft PROJECT.dvd SECTION BORDER (--types TYPE[,TYPE...] | --top-types "
    "TYPE[,TYPE...] | --n N [--held K] [--metres M]) [--nearby D] [--json] [--save]";

int Check(const Context& ctx, const Args& args) {
  std::string project;
  double tolerance = 0.5;
  bool json = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--tolerance" && i + 1 < args.size()) {
      tolerance = ff::ParseDouble(args[++i], 10);
      if (ff::IsMissing(tolerance) || tolerance < 0) return Fail("sections: the tolerance must be a number of metres");
    } else if (args[i] == "--json") {
      json = true;
    } else if (project.empty()) {
      project = args[i];
    } else {
      return Fail(kUsage);
    }
  }
  if (project.empty()) return Fail(kUsage);
  CManagerApp app(ProgramFolder(ctx));
  if (!OpenProjectAsAtStartUp(ctx, project, app)) return Fail("sections: cannot open the project " + project);

  const dvboring::CCrossAry& crosses = app.doc.crosses;
  const auto all = dvboring::CompareAtCrossings(crosses, dvboring::PlansOf(crosses, app.mainList));
  const auto over = dvboring::OverTolerance(all, tolerance);
  const auto borderName = [&](std::int32_t id) {
    const dvboring::CBorder* b = crosses.borders.FindById(id);
    return b ? b->name : std::string();
  };
  const auto sectionName = [&](int i) { return crosses.crosses[static_cast<std::size_t>(i)].name; };
  if (json) {
    JsonWriter w(std::cout);
    w.BeginArray();
    for (const auto& d : all) {
      w.BeginObject();
      w.String("sectionA", sectionName(d.crossing.sectionA));
      w.String("sectionB", sectionName(d.crossing.sectionB));
      w.String("border", borderName(d.borderId));
      w.Number("northing", d.crossing.north);
      w.Number("easting", d.crossing.east);
      w.Number("distanceA", d.crossing.distanceA);
      w.Number("distanceB", d.crossing.distanceB);
      w.Number("elevationA", d.elevationA);
      w.Number("elevationB", d.elevationB);
      w.Number("difference", d.difference);
      w.EndObject();
    }
    w.EndArray();
    std::cout << '\n';
  } else {
    for (const auto& d : all) {
      std::cout << sectionName(d.crossing.sectionA) << '\t' << sectionName(d.crossing.sectionB) << '\t'
                << borderName(d.borderId) << '\t' << ff::FormatFixed(d.crossing.north, 3) << '\t' << ff::FormatFixed(d.crossing.east, 3)
                << '\t' << ff::FormatFixed(d.elevationA, 3) << '\t' << ff::FormatFixed(d.elevationB, 3) << '\t'
                << ff::FormatFixed(d.difference, 3) << '\n';
    }
    std::cerr << all.size() << " border(s) compared at the crossings, " << over.size() << " over "
              << ff::FormatFixed(tolerance, 3) << " m\n";
  }
  return over.empty() ? 0 : 1;
}

int Draft(const Context& ctx, const Args& args) {
  std::vector<std::string> positional;
  dvboring::DraftRule rule;
  bool haveRule = false, json = false, save = false, haveRun = false;
  int rules = 0;
  double nearby = 0;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if ((args[i] == "--types" || args[i] == "--top-types") && i + 1 < args.size()) {
      rule.kind = args[i] == "--types" ? dvboring::DraftRule::Kind::BottomOfTypes : dvboring::DraftRule::Kind::TopOfTypes;
      rule.soilTypes.clear();
      for (const auto& t : ff::Split(args[++i], ',')) {
        if (!t.empty()) rule.soilTypes.push_back(t);
      }
      haveRule = !rule.soilTypes.empty();
      ++rules;
    } else if (args[i] == "--n" && i + 1 < args.size()) {
      rule.kind = dvboring::DraftRule::Kind::TopOfN;
      rule.nValue = ff::ParseDouble(args[++i], 10);
      if (ff::IsMissing(rule.nValue) || rule.nValue <= 0) return Fail("sections: --n needs a positive N value");
      haveRule = true;
      ++rules;
    } else if (args[i] == "--held" && i + 1 < args.size()) {
      const double k = ff::ParseDouble(args[++i], 10);
      if (ff::IsMissing(k) || k < 1 || k > 50 || k != std::floor(k)) {
        return Fail("sections: --held needs a whole number of tests from 1 to 50");
      }
      rule.consecutive = static_cast<int>(k);
      haveRun = true;
    } else if (args[i] == "--metres" && i + 1 < args.size()) {
      rule.metres = ff::ParseDouble(args[++i], 10);
      if (ff::IsMissing(rule.metres) || rule.metres <= 0 || rule.metres > 100) {
        return Fail("sections: --metres needs a thickness above 0 and at most 100 m");
      }
      haveRun = true;
    } else if (args[i] == "--nearby" && i + 1 < args.size()) {
      nearby = ff::ParseDouble(args[++i], 10);
      if (ff::IsMissing(nearby) || nearby <= 0 || nearby > 1000) {
        return Fail("sections: --nearby needs a distance above 0 and at most 1000 m");
      }
      rule.includeNearby = true;
    } else if (args[i] == "--json") {
      json = true;
    } else if (args[i] == "--save") {
      save = true;
    } else {
      positional.push_back(args[i]);
    }
  }
  if (positional.size() != 3 || !haveRule || rules != 1) return Fail(kUsage);
  if (haveRun && rule.kind != dvboring::DraftRule::Kind::TopOfN) {
    return Fail("sections: --held and --metres go with --n");
  }
  const std::string& project = positional[0];
  CManagerApp app(ProgramFolder(ctx));
  if (!OpenProjectAsAtStartUp(ctx, project, app)) return Fail("sections: cannot open the project " + project);

  dvboring::CCrossAry& crosses = app.doc.crosses;
  int section = -1;
  for (std::size_t i = 0; i < crosses.crosses.size(); ++i) {
    if (crosses.crosses[i].name == positional[1]) section = static_cast<int>(i);
  }
  if (section < 0) return Fail("sections: the project has no section named " + positional[1]);
  if (rule.kind != dvboring::DraftRule::Kind::TopOfN) {
    for (const auto& t : rule.soilTypes) {
      if (!app.soils.types.FindType(t)) return Fail("sections: the soil tables have no soil type " + t);
    }
  }
  const dvboring::CBorder* border = crosses.borders.FindByName(positional[2]);
  const std::int32_t borderId = border ? border->id : -1;

  dvboring::CCrossBoring borings;
  borings.ForSection(crosses.crosses[static_cast<std::size_t>(section)], app.mainList);
  if (rule.includeNearby) borings.AddNearby(crosses.crosses[static_cast<std::size_t>(section)], app.mainList, nearby);
  for (const auto& u : borings.unreadable) std::cerr << "dvbtool: left out, cannot be read: " << u << '\n';
  std::vector<std::string> nothing;
  const auto points = dvboring::DraftLine(crosses, section, borderId, borings,
                                          dvboring::PlansOf(crosses, app.mainList), rule,
                                          [&](const tagSOIL& layer) { return ClassifySoil(app.soils, layer.soilName, layer.soilSymbol).type; },
                                          &nothing);
  std::string names;
  for (const auto& n : nothing) names += (names.empty() ? "" : ", ") + n;
  // A rule that finds nothing changes nothing: the line there stays, as in the dialog.
  if (points.empty()) {
    return Fail("sections: no boring of the section has a depth that fits the rule; nothing was changed");
  }
  if (points.size() < 2) {
    return Fail("sections: the rule fits one point only, which is no line (nothing found in: " + names +
                "); nothing was changed");
  }
  if (!nothing.empty()) std::cerr << "dvbtool: no depth fits the rule in: " << names << '\n';
  if (json) {
    JsonWriter w(std::cout);
    w.BeginArray();
    for (const auto& p : points) {
      w.BeginObject();
      w.Number("distance", p.distance);
      w.Number("elevation", p.elevation);
      w.EndObject();
    }
    w.EndArray();
    std::cout << '\n';
  } else {
    for (const auto& p : points) std::cout << ff::FormatFixed(p.distance, 3) << ' ' << ff::FormatFixed(p.elevation, 3) << '\n';
  }
  if (save) {
    dvboring::CBorder* target = crosses.borders.FindByName(positional[2]);
    if (!target) {
      target = &crosses.borders.Add();
      target->name = positional[2];
    }
    crosses.crosses[static_cast<std::size_t>(section)].lines.LineFor(target->id).points = points;
    if (!app.SaveProject(project)) return Fail("sections: cannot save the project " + project);
  }
  return 0;
}

}  // namespace

int RunSections(const Context& ctx, const Args& args) {
  if (!args.empty() && args[0] == "check") return Check(ctx, args);
  if (!args.empty() && args[0] == "draft") return Draft(ctx, args);
  return Fail(kUsage);
}

}  // namespace dvbtool
