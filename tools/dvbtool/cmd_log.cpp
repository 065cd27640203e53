// dvbtool log FILE [--sheet]: reads the boring log (layers, penetration tests, ground water) of a boring exchange XML
// file and prints it as JSON. Missing values are null. With --sheet it prints the log sheet's layout instead: the
// header's items, the intervals of each column, the soil type, how it was found (ClassifySoil) and the pattern of each layer (by the soil
// tables of the program folder), the penetration tests' texts and N-values as the sheet draws them, the water readings with their
// state and kind, samples, in-situ tests, laboratory tests and drilling days.
#include <filesystem>
#include <iostream>
#include <optional>

#include "Commands.h"
#include "Json.h"
#include "boring/BoringLog.h"
#include "boring/BoringLogSheet.h"
#include "boring/BoringReader.h"
#include "soil/SheetSoilType.h"
#include "soil/SoilClass.h"
#include "soil/SoilSetting.h"

namespace dvbtool {

namespace {

// Writes an empty string as null, so that a value the file does not give looks the same for texts
// as for numbers.
void OptionalString(JsonWriter& json, std::string_view key, const std::string& value) {
  if (value.empty()) {
    json.Null(key);
  } else {
    json.String(key, value);
  }
}

void WriteLog(JsonWriter& json, const CBoringLog& log) {
  json.BeginObject();
  json.Number("dtdVersion", log.dtdVersion);
  OptionalString(json, "name", log.boringName);
  OptionalString(json, "surveyName", log.surveyName);
  OptionalString(json, "surveyCompany", log.surveyCompany);
  OptionalString(json, "surveyStart", log.surveyStart);
  OptionalString(json, "surveyEnd", log.surveyEnd);
  json.Number("latitude", log.latitude);
  json.Number("longitude", log.longitude);
  // A Tokyo-datum file's position is converted to JGD2011; the file's own values follow it.
  if (log.datum == geo::Datum::Tokyo) {
    json.String("datum", "tokyo");
    json.Number("fileLatitude", log.fileLatitude);
    json.Number("fileLongitude", log.fileLongitude);
  }
  json.Number("collarElevation", log.collarElevation);
  json.Number("totalLength", log.totalLength);

  json.BeginArray("layers");
  for (const auto& layer : log.layers) {
    json.BeginObject();
    json.Number("bottomDepth", layer.bottomDepth);
    OptionalString(json, "soilName", layer.soilName);
    OptionalString(json, "soilSymbol", layer.soilSymbol);
    OptionalString(json, "colorTone", layer.colorTone);
    OptionalString(json, "consistency", layer.consistency);
    OptionalString(json, "description", layer.description);
    json.EndObject();
  }
  json.EndArray();

  json.BeginArray("penetrationTests");
  for (const auto& test : log.penetrationTests) {
    json.BeginObject();
    json.Number("depth", test.depth);
    json.BeginArray("blows");
    for (double b : test.blows) json.Number({}, b);
    json.EndArray();
    json.BeginArray("penetrations");
    for (double p : test.penetrations) json.Number({}, p);
    json.EndArray();
    json.Number("totalBlows", test.totalBlows);
    json.Number("totalPenetration", test.totalPenetration);
    json.Number("nValue", test.nValue);
    json.Bool("refusal", test.IsRefusal());
    OptionalString(json, "remarks", test.remarks);
    json.EndObject();
  }
  json.EndArray();

  json.BeginArray("groundWater");
  for (const auto& level : log.groundWater) {
    json.BeginObject();
    json.Number("depth", level.depth);
    OptionalString(json, "date", level.date);
    OptionalString(json, "remarks", level.remarks);
    OptionalString(json, "state", level.state);
    OptionalString(json, "kind", level.kind);
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  json.Finish();
}

// Shared by the four interval columns of the sheet, which therefore have the same shape in the
// JSON. The text is passed through OneLine first. It is written with String, not OptionalString,
// so an empty text is not turned into null here.
void WriteIntervals(JsonWriter& json, std::string_view key, const std::vector<logsheet::Interval>& intervals) {
  json.BeginArray(key);
  for (const auto& i : intervals) {
    json.BeginObject();
    json.Number("top", i.top);
    json.Number("bottom", i.bottom);
    json.String("text", logsheet::OneLine(i.text));
    json.EndObject();
  }
  json.EndArray();
}

void WriteSheet(JsonWriter& json, const CBoringLog& log, const CSoilSetting& soils) {
  const logsheet::Sheet sheet = logsheet::BuildSheet(log);
  json.BeginObject();
  json.String("name", log.boringName);
  json.Number("maxDepth", sheet.maxDepth);
  json.BeginObject("header");
  const std::pair<const char*, const std::string*> header[] = {
      {"projectName", &log.projectName}, {"surveyName", &log.surveyName},     {"surveyPeriod", &sheet.surveyPeriod},
      {"drillingRig", &log.drillingRig}, {"engine", &log.engine},             {"pump", &log.pump},
      {"hammer", &log.hammer},           {"angle", &log.angle},               {"direction", &log.direction},
      {"groundSlope", &log.groundSlope}, {"siteAgent", &log.siteAgent},       {"coreExaminer", &log.coreExaminer},
      {"boringChief", &log.boringChief}};
  for (const auto& [key, value] : header) OptionalString(json, key, *value);
  json.EndObject();
  json.BeginArray("layers");
  for (const auto& i : sheet.layers) {
    const SoilClass found = ClassifySoil(soils, i.text, i.code);
    json.BeginObject();
    json.Number("top", i.top);
    json.Number("bottom", i.bottom);
    json.String("text", logsheet::OneLine(i.text));
    // The soil type is looked up by the layer's own name and symbol, as the sheet draws it.
    OptionalString(json, "soilType", found.type);
    json.String("typeFound", SoilTypeFoundCode(found.found));
    OptionalString(json, "pattern", logsheet::PatternName(logsheet::PatternOfType(found.type)));
    json.EndObject();
  }
  json.EndArray();
  WriteIntervals(json, "colorTones", sheet.colorTones);
  WriteIntervals(json, "densities", sheet.densities);
  WriteIntervals(json, "consistencies", sheet.consistencies);
  WriteIntervals(json, "notes", sheet.notes);
  json.BeginArray("penetrationTests");
  for (const auto& t : sheet.penetrationTests) {
    json.BeginObject();
    json.Number("depth", t.depth);
    json.BeginArray("steps");
    for (const auto& step : t.steps) json.String({}, step);
    json.EndArray();
    json.String("total", t.total);
    json.Number("nValue", t.nValue);
    json.Bool("converted", t.converted);
    json.Number("graphN", t.graphN);
    OptionalString(json, "graphText", t.graphText);
    OptionalString(json, "remarks", t.remarks);
    json.EndObject();
  }
  json.EndArray();
  json.BeginArray("samples");
  for (const auto& s : sheet.samples) {
    json.BeginObject();
    json.Number("top", s.top);
    json.Number("bottom", s.bottom);
    OptionalString(json, "number", s.number);
    OptionalString(json, "method", s.method);
    OptionalString(json, "labTests", s.labTests);
    json.EndObject();
  }
  json.EndArray();
  json.BeginArray("inSituTests");
  for (const auto& t : sheet.inSituTests) {
    json.BeginObject();
    json.Number("top", t.top);
    json.Number("bottom", t.bottom);
    json.String("kind", t.kind);
    OptionalString(json, "result", t.result);
    json.EndObject();
  }
  json.EndArray();
  json.BeginArray("drilling");
  for (const auto& d : sheet.drilling) {
    json.BeginObject();
    json.Number("depth", d.depth);
    json.String("date", d.date);
    json.EndObject();
  }
  json.EndArray();
  json.BeginArray("groundWater");
  for (const auto& w : sheet.water) {
    json.BeginObject();
    json.Number("depth", w.depth);
    json.String("depthText", w.depthText);
    OptionalString(json, "date", w.date);
    OptionalString(json, "state", w.state);
    OptionalString(json, "kind", w.kind);
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  json.Finish();
}

}  // namespace

int RunLog(const Context& ctx, const Args& args) {
  Args files;
  bool sheet = false;
  for (const auto& a : args) {
    if (a == "--sheet") {
      sheet = true;
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 1) return Fail("log: one FILE (usage: dvbtool log FILE [--sheet])");
  CBoringLog log;
  if (const BoringReadResult read = ReadBoring(files[0], nullptr, &log); !read) {
    return Fail("log: cannot read '" + files[0] + "' as a boring file: " + read.Describe());
  }
  JsonWriter json(std::cout);
  if (sheet) {
    // The program folder's soil tables; the shipped ones for a folder that has none (as a fresh home is seeded).
    CSoilSetting soils;
    soils.LoadSystemTables(ProgramFolder(ctx) / "Systems");
    if (soils.names.rows.empty() && soils.types.types.empty()) {
      soils.LoadSystemTables(std::filesystem::path(DV_RESOURCES_DIR) / "Systems");
    }
    WriteSheet(json, log, soils);
  } else {
    WriteLog(json, log);
  }
  return 0;
}

}  // namespace dvbtool
