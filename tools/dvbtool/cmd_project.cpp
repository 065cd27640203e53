// dvbtool project DESCRIPTION OUT.dvd [--borings FOLDER]: writes a project file from a small text description, so
// that a demo or test site can be kept as readable text and turned into a project for any boring data folder.
//
// The description has one "key=value" per line ("#" starts a comment line):
//   site=NAME                          site name
//   zone=N                             plane rectangular zone 1..19
//   ground=0|1                         ground surface from the elevation model (0) or collar elevations (1)
//   folder=DIR                         boring data folder (relative to the description); --borings overrides it
//   dem=DIR[,5|10|1]                   elevation files from a folder (relative to the description) of a mesh size
//   area=LAT1,LON1,LAT2,LON2           two corners of the area, decimal degrees
//   map=ZOOM,SCALE,LON,LAT             map view
//   section=NAME,0xBBGGRR,B1,B2,...    a cross section through the named borings of the main list
//   border=NAME,0xBBGGRR,SECTION,D1,E1,D2,E2,...
//                                      the line of a boundary on a section: points as distance along the section
//                                      and elevation (m); lines with the same NAME share one border (its colour is
//                                      the first line's)
// The boring data folder must have been imported (its boring.mbo is read).
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "Commands.h"
#include "app/ManagerApp.h"
#include "ff/Text.h"
#include "section/Cross.h"

namespace dvbtool {
namespace {

/// A colour 0x00BBGGRR written in decimal, hex (0x...) or octal: the whole text, within 24 bits.
bool ParseColour(const std::string& text, std::uint32_t& colour) {
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  if (end == text.c_str() || *end != '\0' || errno == ERANGE || v > 0xFFFFFFull) return false;
  colour = static_cast<std::uint32_t>(v);
  return true;
}

bool ParseNumbers(const std::string& text, std::size_t count, std::vector<double>& out) {
  out.clear();
  for (const auto& part : ff::Split(text, ',')) {
    const double v = ff::ParseDouble(part, 10);
    if (ff::IsMissing(v)) return false;
    out.push_back(v);
  }
  return out.size() == count;
}

// Group and index of the first boring of the main list with that name.
bool FindBoring(const CBoringFile& list, const std::string& name, int& group, int& index) {
  for (int g = 0; g < static_cast<int>(list.GroupCount()); ++g) {
    const CBoringGroup* grp = list.GetGroup(g);
    if (const int i = grp->FindByName(name); i >= 0) {
      group = g;
      index = i;
      return true;
    }
  }
  return false;
}

}  // namespace

int RunProject(const Context& ctx, const Args& rawArgs) {
  Args args;
  std::string boringsOverride;
  for (std::size_t i = 0; i < rawArgs.size(); ++i) {
    if (rawArgs[i] == "--borings" && i + 1 < rawArgs.size()) {
      boringsOverride = rawArgs[++i];
    } else {
      args.push_back(rawArgs[i]);
    }
  }
  if (args.size() != 2) return Fail("project: usage: dvbtool project DESCRIPTION OUT.dvd [--borings FOLDER]");
  std::ifstream in(args[0]);
  if (!in) return Fail("project: cannot read " + args[0]);

  CManagerApp app(ProgramFolder(ctx));
  app.secretKeyFile = SecretKeyFile(ctx);
  app.LoadSettings();
  app.NewProjectCommand();
  CManagerDoc& doc = app.doc;

  std::string folder;
  std::vector<std::pair<int, std::string>> sections;  // line number, value
  std::vector<std::pair<int, std::string>> borders;   // line number, value
  int lineNo = 0;
  std::vector<double> n;
  for (std::string line; std::getline(in, line);) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string text(ff::Trim(line));
    if (text.empty() || text[0] == '#') continue;
    const auto eq = text.find('=');
    if (eq == std::string::npos) return Fail("project: line " + std::to_string(lineNo) + ": expected key=value");
    const std::string key(ff::Trim(text.substr(0, eq)));
    const std::string value(ff::Trim(text.substr(eq + 1)));
    const auto bad = [&] { return Fail("project: line " + std::to_string(lineNo) + ": bad " + key); };
    if (key == "site") {
      doc.jobsite.siteName = value;
    } else if (key == "zone") {
      const int zone = ff::ParseInt(value, 0);
      if (zone < 1 || zone > 19) return bad();
      doc.jobsite.zone = zone;
    } else if (key == "ground") {
      if (value != "0" && value != "1") return bad();
      doc.jobsite.groundSource = value == "1" ? 1 : 0;
    } else if (key == "folder") {
      folder = (std::filesystem::path(args[0]).parent_path() / value).string();
    } else if (key == "dem") {
      const auto parts = ff::Split(value, ',');
      const std::string mesh = parts.size() > 1 ? std::string(ff::Trim(parts[1])) : "5";
      if (parts.empty() || ff::Trim(parts[0]).empty() || parts.size() > 2 || (mesh != "5" && mesh != "10" && mesh != "1")) {
        return bad();
      }
      doc.dem.source = 1;
      doc.dem.meshKind = mesh == "5" ? 0 : mesh == "10" ? 1 : 2;
      doc.dem.folder = std::filesystem::absolute(std::filesystem::path(args[0]).parent_path() /
                                                 std::string(ff::Trim(parts[0])))
                           .lexically_normal()
                           .string();
    } else if (key == "area") {
      if (!ParseNumbers(value, 4, n)) return bad();
      doc.area.corner1.SetLatitudeDegrees(n[0]);
      doc.area.corner1.SetLongitudeDegrees(n[1]);
      doc.area.corner2.SetLatitudeDegrees(n[2]);
      doc.area.corner2.SetLongitudeDegrees(n[3]);
      doc.area.Normalize();
    } else if (key == "map") {
      if (!ParseNumbers(value, 4, n)) return bad();
      doc.map.zoom = static_cast<std::int32_t>(n[0]);
      doc.map.magnification = n[1];
      doc.map.centerLongitude = n[2];
      doc.map.centerLatitude = n[3];
    } else if (key == "section") {
      sections.emplace_back(lineNo, value);
    } else if (key == "border") {
      borders.emplace_back(lineNo, value);
    } else {
      return Fail("project: line " + std::to_string(lineNo) + ": unknown key " + key);
    }
  }
  if (!boringsOverride.empty()) folder = boringsOverride;
  if (folder.empty()) return Fail("project: no boring data folder (folder= or --borings)");
  folder = std::filesystem::absolute(folder).lexically_normal().string();
  if (!CBoringFile::ListFileExists(folder)) return Fail("project: not imported yet: " + folder);

  doc.boringFolder = folder;
  app.LoadMainList(folder, false);
  app.OnZoneChange(doc.jobsite.zone);
  for (const auto& [at, value] : sections) {
    const auto parts = ff::Split(value, ',');
    if (parts.size() < 4) return Fail("project: line " + std::to_string(at) + ": a section needs two borings");
    dvboring::CCross& cross = doc.crosses.AddCross();
    cross.name = parts[0];
    std::uint32_t color = 0;
    if (!ParseColour(parts[1], color)) {
      return Fail("project: line " + std::to_string(at) + ": bad colour " + parts[1]);
    }
    cross.color = color;
    for (std::size_t i = 2; i < parts.size(); ++i) {
      int g = 0, b = 0;
      if (!FindBoring(app.mainList, parts[i], g, b)) {
        return Fail("project: line " + std::to_string(at) + ": no boring named " + parts[i]);
      }
      cross.AddBoring(g, b, app.mainList);
    }
  }
  for (const auto& [at, value] : borders) {
    const auto fail = [at = at](const std::string& why) {
      return Fail("project: line " + std::to_string(at) + ": " + why);
    };
    const auto parts = ff::Split(value, ',');
    if (parts.size() < 5 || (parts.size() - 3) % 2 != 0) return fail("a border needs a name, a colour, a section and points");
    const auto section = std::find_if(doc.crosses.crosses.begin(), doc.crosses.crosses.end(),
                                      [&](const dvboring::CCross& c) { return c.name == parts[2]; });
    if (section == doc.crosses.crosses.end()) return fail("no section named " + parts[2]);
    dvboring::CBorder* border = doc.crosses.borders.FindByName(parts[0]);
    if (!border) {
      border = &doc.crosses.borders.Add();
      border->name = parts[0];
      if (!ParseColour(parts[1], border->color)) return fail("bad colour " + parts[1]);
    }
    dvboring::CBorderLine& line = section->lines.LineFor(border->id);
    for (std::size_t i = 3; i + 1 < parts.size(); i += 2) {
      const double d = ff::ParseDouble(parts[i], 10), e = ff::ParseDouble(parts[i + 1], 10);
      if (ff::IsMissing(d) || ff::IsMissing(e) || !dvboring::PlausibleBorderPoint(d, e)) {
        return fail("bad point " + parts[i] + "," + parts[i + 1]);
      }
      line.AddPoint(d, e);
    }
  }
  if (!app.SaveProject(args[1])) return Fail("project: cannot write " + args[1]);
  std::cout << "wrote " << args[1] << " (" << doc.crosses.crosses.size() << " sections, "
            << doc.crosses.borders.borders.size() << " borders)\n";
  return 0;
}

}  // namespace dvbtool
