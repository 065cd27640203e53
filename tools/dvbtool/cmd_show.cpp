// dvbtool show FILE: prints what a project file (".dvd"), a boring list ("boring.mbo"), a settings file ("setting")
// or a soil table holds, as JSON with the program's field names. Files are read with the program's own readers as
// they stand: no boring list is loaded and no section is validated. Passwords are never printed.
#include <filesystem>
#include <iostream>

#include "Commands.h"
#include "Json.h"
#include "app/AppSetting.h"
#include "ff/File.h"
#include "ff/Text.h"
#include "project/ManagerDoc.h"
#include "soil/SoilSetting.h"

namespace dvbtool {

namespace {

namespace fs = std::filesystem;

// Turns one file into a JSON document on standard output, with the file's name deciding which
// reader is tried. RunShow checks the argument and hands the path to one of four Show functions.
// Each of them fills an object through its reader and gives up through Fail before its first
// BeginObject, so an unreadable file leaves no half-written document. The Write helpers share the
// caller's JsonWriter and add one keyed member to whatever object is open at that moment. Begin
// and End calls must therefore pair up, and Finish comes last.
void WriteMap(JsonWriter& j, std::string_view key, const CPrmMap& m) {
  j.BeginObject(key);
  j.Int("zoom", m.zoom);
  j.Number("magnification", m.magnification);
  j.Number("centerLongitude", m.centerLongitude);
  j.Number("centerLatitude", m.centerLatitude);
  j.Int("baseMapKind", m.baseMapKind);
  j.EndObject();
}

void WriteLatLon(JsonWriter& j, std::string_view key, const CLatLon& ll) {
  j.BeginObject(key);
  j.Number("latitude", ll.latitude);
  j.Number("longitude", ll.longitude);
  j.EndObject();
}

// Groups and borings go out in stored order without an index field, so the place in the array is
// the index: the second boring of the first group is groups[0].borings[1]. A list without groups
// gives an empty array.
void WriteBoringList(JsonWriter& j, std::string_view key, const CBoringFile& list) {
  j.BeginObject(key);
  j.Int("zone", list.zone);
  j.BeginArray("groups");
  for (int g = 0; g < static_cast<int>(list.GroupCount()); ++g) {
    const CBoringGroup& group = *list.GetGroup(g);
    j.BeginObject();
    j.String("name", group.name);
    j.Bool("visible", group.visible);
    j.BeginArray("borings");
    for (std::size_t i = 0; i < group.size(); ++i) {
      const CBoring& b = group[i];
      j.BeginObject();
      j.String("name", b.name);
      j.Number("east", b.east);
      j.Number("north", b.north);
      WriteLatLon(j, "latLon", b.latLon);
      j.Number("collarElevation", b.collarElevation);
      j.Number("totalLength", b.totalLength);
      j.String("xmlPath", b.xmlPath);
      j.Int("markerKind", b.markerKind);
      j.Bool("markerFlag", b.markerFlag);
      j.Int("sourceKind", b.sourceKind);
      j.EndObject();
    }
    j.EndArray();
    j.EndObject();
  }
  j.EndArray();
  j.EndObject();
}

// Unlike the other helpers it fixes its own key. A line carries just a borderId; the names,
// colours and styles of borders are written once, in the "borders" array after the sections.
void WriteCrosses(JsonWriter& j, const dvboring::CCrossAry& crosses) {
  j.BeginObject("crosses");
  j.BeginArray("sections");
  for (const auto& c : crosses.crosses) {
    j.BeginObject();
    j.String("name", c.name);
    j.Int("color", c.color);
    j.BeginObject("view");
    j.Number("top", c.view.top);
    j.Number("bottom", c.view.bottom);
    j.Number("exaggeration", c.view.exaggeration);
    // The enum goes out as its number, so renumbering its values would change the output.
    j.Int("waterReading", static_cast<std::int32_t>(c.view.water));
    j.EndObject();
    j.BeginArray("borings");
    for (int i = 0; i < c.BoringCount(); ++i) {
      // The three arrays run in parallel: entry k of each describes the same boring, so each must
      // hold at least BoringCount entries.
      const auto k = static_cast<std::size_t>(i);
      j.BeginObject();
      j.Int("groupIndex", c.groupIndexes[k]);
      j.Int("boringIndex", c.boringIndexes[k]);
      j.String("boringName", c.boringNames[k]);
      j.EndObject();
    }
    j.EndArray();
    j.BeginArray("lines");
    for (const auto& line : c.lines.lines) {
      j.BeginObject();
      j.Int("borderId", line.borderId);
      j.BeginArray("points");
      for (const auto& p : line.points) {
        j.BeginObject();
        j.Number("distance", p.distance);
        j.Number("elevation", p.elevation);
        j.Int("mark", p.mark);
        j.EndObject();
      }
      j.EndArray();
      j.EndObject();
    }
    j.EndArray();
    j.EndObject();
  }
  j.EndArray();
  j.BeginArray("borders");
  for (const auto& b : crosses.borders.borders) {
    j.BeginObject();
    j.Int("id", b.id);
    j.String("name", b.name);
    j.Int("color", b.color);
    // Any style other than Inferred comes out as "confirmed"; a third style would need its own
    // text here.
    j.String("style", b.style == dvboring::BorderStyle::Inferred ? "inferred" : "confirmed");
    // kNoFill is a marker, not a colour. Writing null keeps a consumer from painting with it.
    if (b.fill == dvboring::kNoFill) {
      j.Null("fill");
    } else {
      j.Int("fill", b.fill);
    }
    j.EndObject();
  }
  j.EndArray();
  j.Int("nextBorderId", crosses.borders.nextId);
  j.EndObject();
}

// The reader returns the version apart from the document, because the version decides below
// whether the boring list is shown.
int ShowProject(const std::string& path) {
  CManagerDoc doc;
  std::int32_t version = 0;
  std::string error;
  if (!CManagerDoc::ReadFileAsIs(path, doc, version, error)) return Fail("show: " + path + ": " + error);
  JsonWriter j(std::cout);
  j.BeginObject();
  j.String("kind", "project");
  j.Int("version", version);
  j.String("boringFolder", doc.boringFolder);
  WriteMap(j, "map", doc.map);
  j.BeginObject("jobsite");
  j.String("siteName", doc.jobsite.siteName);
  j.Int("groundSource", doc.jobsite.groundSource);
  j.Int("zone", doc.jobsite.zone);
  j.EndObject();
  // Below this version the list is written as null rather than as an empty one, so that "no list
  // shown" and "a list with no groups" stay distinct.
  if (version >= 20180711) {
    WriteBoringList(j, "borings", doc.borings);
  } else {
    j.Null("borings");
  }
  j.BeginObject("area");
  WriteLatLon(j, "corner1", doc.area.corner1);
  WriteLatLon(j, "corner2", doc.area.corner2);
  j.Int("color", doc.area.color);
  j.EndObject();
  j.BeginObject("dem");
  j.Int("source", doc.dem.source);
  j.Int("meshKind", doc.dem.meshKind);
  j.String("folder", doc.dem.folder);
  j.EndObject();
  WriteCrosses(j, doc.crosses);
  j.BeginObject("export");
  j.Number("zScale", doc.exportSettings.zScale);
  j.Number("meshPitch", doc.exportSettings.meshPitch);
  j.EndObject();
  j.EndObject();
  j.Finish();
  return 0;
}

int ShowBoringList(const std::string& path) {
  CBoringFile list;
  // Only Ok reaches the writer; the other results each end with their own message. There is no
  // default, so a result added to the enum needs a case here or it would run on as if the read had
  // worked.
  switch (list.ReadFile(path)) {
    case CBoringFile::ReadResult::Ok: break;
    case CBoringFile::ReadResult::CannotOpen: return Fail("show: cannot open " + path);
    case CBoringFile::ReadResult::Foreign: return Fail("show: " + path + " is not a boring list file");
    case CBoringFile::ReadResult::OldVersion: return Fail("show: " + path + " is of an old version (3 or lower)");
    case CBoringFile::ReadResult::Damaged: return Fail("show: " + path + " is damaged");
  }
  JsonWriter j(std::cout);
  j.BeginObject();
  j.String("kind", "boringList");
  WriteBoringList(j, "list", list);
  j.EndObject();
  j.Finish();
  return 0;
}

// The context is needed just for the key file, which the reader takes along with the path.
int ShowSettings(const std::string& path, const Context& ctx) {
  CAppSetting s;
  // Only whether a password is set is shown; the key is the user's own, as the program uses it.
  if (!s.Read(path, SecretKeyFile(ctx))) return Fail("show: cannot read the settings file " + path);
  JsonWriter j(std::cout);
  j.BeginObject();
  j.String("kind", "settings");
  j.String("targetPath", s.targetPath);
  j.String("xmlViewerPath", s.xmlViewerPath);
  j.String("defaultBoringFolder", s.defaultBoringFolder);
  j.String("reservedText", s.reservedText);
  j.String("lastProjectPath", s.lastProjectPath);
  j.String("lastAddFolder", s.lastAddFolder);
  WriteMap(j, "defaultMap", s.defaultMap);
  j.String("gsiLoginId", s.gsiLoginId);
  // A protected password whose key cannot be read is still stored: it is set, just not readable here.
  j.Bool("gsiPasswordSet", !s.gsiPassword.empty() || s.passwordUnreadable());
  // This member appears only when true; its absence means that no stored password failed to be
  // read.
  if (s.passwordUnreadable()) j.Bool("gsiPasswordUnreadable", true);
  j.Int("targetProcessId", s.targetProcessId);
  j.Int("defaultZone", s.defaultZone);
  j.EndObject();
  j.Finish();
  return 0;
}

// The path is read twice: here for the key, then again by the table's own reader, which also
// decides whether the version is known.
int ShowSoilTable(const std::string& path) {
  // The key on the first line tells the table.
  const auto bytes = ff::ReadFileBytes(path);
  // A file that cannot be read counts as one without lines. Its key stays empty, and it ends in
  // the last branch as not being a soil table.
  const auto lines = bytes ? ff::DecodeTextLines(*bytes) : std::vector<std::string>{};
  // The emptiness test must come first, since front() on an empty vector is undefined. A first
  // line "SOIL_TYPE,x" gives the key "SOIL_TYPE".
  const std::string key = lines.empty() ? std::string() : ff::SplitCsv(lines.front()).front();
  JsonWriter j(std::cout);
  if (key == "SOIL_NAME") {
    CSoilNameAry names;
    if (!names.ReadSystemFile(path)) return Fail("show: " + path + " is not a soil name table of a known version");
    j.BeginObject();
    j.String("kind", "soilNames");
    j.BeginArray("rows");
    for (const auto& r : names.rows) {
      j.BeginObject();
      j.String("soilName", r.soilName);
      j.String("typeName", r.typeName);
      j.EndObject();
    }
    j.EndArray();
    j.EndObject();
  } else if (key == "SOIL_TYPE") {
    CSoilTypeAry types;
    if (!types.ReadSystemFile(path)) return Fail("show: " + path + " is not a soil type table of a known version");
    j.BeginObject();
    j.String("kind", "soilTypes");
    j.BeginArray("types");
    for (const auto& t : types.types) {
      j.BeginObject();
      j.String("name", t.name);
      j.BeginArray("colorClasses");
      for (const auto& c : t.colorClasses) {
        j.BeginObject();
        j.Int("nValue", c.nValue);
        j.Int("color", c.color);
        j.EndObject();
      }
      j.EndArray();
      j.EndObject();
    }
    j.EndArray();
    j.EndObject();
  } else {
    return Fail("show: " + path + " is not a soil table (its first line is neither SOIL_NAME nor SOIL_TYPE)");
  }
  j.Finish();
  return 0;
}

}  // namespace

// The name alone picks the reader, except for a .csv, whose first line picks between the two soil
// tables. Failures return the 1 that Fail gives.
int RunShow(const Context& ctx, const Args& args) {
  if (args.size() != 1) return Fail("show: usage: dvbtool show FILE");
  const std::string& path = args[0];
  std::error_code ec;
  // With the error_code overload a bad path yields false instead of an exception. A folder is
  // refused here with the same message as a missing file.
  if (!fs::is_regular_file(path, ec)) return Fail("show: no such file: " + path);
  const fs::path p(path);
  std::string ext = p.extension().string();
  // tolower is undefined for negative values other than EOF, hence the cast to unsigned char for
  // bytes above 127. "SITE.DVD" thus gives ".dvd".
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".dvd") return ShowProject(path);
  if (p.filename() == "boring.mbo" || ext == ".mbo") return ShowBoringList(path);
  // The whole name is compared as typed, not lowercased like the extension, so "Setting" is not
  // taken for a settings file.
  if (p.filename() == "setting") return ShowSettings(path, ctx);
  if (ext == ".csv") return ShowSoilTable(path);
  return Fail("show: unknown kind of file (expected a .dvd project, boring.mbo, setting or a soil table .csv): " +
              path);
}

}  // namespace dvbtool
