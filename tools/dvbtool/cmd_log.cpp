// dvbtool log FILE: reads the boring log (layers, penetration tests, ground water) of a boring exchange XML file and
// prints it as JSON. Missing values are null.
#include <iostream>

#include "Commands.h"
#include "Json.h"
#include "boring/BoringLog.h"
#include "boring/BoringReader.h"

namespace dvbtool {

namespace {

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
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  json.Finish();
}

}  // namespace

int RunLog(const Context&, const Args& args) {
  if (args.size() != 1) return Fail("log: one FILE (usage: dvbtool log FILE)");
  CBoringLog log;
  if (const BoringReadResult read = ReadBoring(args[0], nullptr, &log); !read) {
    return Fail("log: cannot read '" + args[0] + "' as a boring file: " + read.Describe());
  }
  JsonWriter json(std::cout);
  WriteLog(json, log);
  return 0;
}

}  // namespace dvbtool
