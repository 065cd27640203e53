// dvbtool boring FILE [--header]: reads a boring exchange XML file and prints the record as JSON.
#include <iostream>

#include "Commands.h"
#include "Json.h"
#include "boring/Boring.h"
#include "boring/BoringReader.h"
#include "ff/Text.h"

namespace dvbtool {

namespace {

// Turns one boring file into one JSON object on standard output. RunBoring sorts the arguments,
// reads the file with the header or the full reader, and only after a successful read passes the
// record to WriteBoring, so a failure leaves standard output empty. The header flag picks both the
// reader and the fields written, which keeps fields that were not asked for out of the output.
void WriteDate(JsonWriter& json, std::string_view key, const ff::Date& date) {
  int y = 0, m = 0, d = 0;
  // A date that cannot be split into year, month and day is written as null; the others are
  // zero-padded, as in 2005-04-01.
  if (date.ToYmd(y, m, d)) {
    json.String(key, ff::Format("%04d-%02d-%02d", y, m, d));
  } else {
    json.Null(key);
  }
}

// Gives the position twice, as the record holds it and in degrees.
void WriteLatLon(JsonWriter& json, const char* key, const CLatLon& position) {
  json.BeginObject(key);
  json.Number("latitude", position.latitude);
  json.Number("longitude", position.longitude);
  json.Number("latitudeDegrees", position.LatitudeDegrees());
  json.Number("longitudeDegrees", position.LongitudeDegrees());
  json.EndObject();
}

void WriteBoring(JsonWriter& json, const CBoringXmlFile& b, bool headerOnly) {
  json.BeginObject();
  json.String("name", b.name);
  json.Int("serialNo", b.serialNo);
  WriteLatLon(json, "latLon", b.latLon);
  // A Tokyo-datum file's position is converted to JGD2011 (latLon); the file's own values follow it.
  if (b.datum == geo::Datum::Tokyo) {
    json.String("datum", "tokyo");
    WriteLatLon(json, "fileLatLon", b.fileLatLon);
  }
  json.Number("collarElevation", b.collarElevation);
  json.Number("totalLength", b.totalLength);
  json.Number("dtdVersion", b.dtdVersion);
  json.String("xmlPath", b.xmlPath);
  // With --header these keys are left out altogether, not written as null, so a reader of the
  // output must allow for their absence.
  if (!headerOnly) {
    WriteDate(json, "surveyStart", b.surveyStart);
    WriteDate(json, "surveyEnd", b.surveyEnd);
    json.String("surveyName", b.surveyName);
    json.Number("waterLevel", b.waterLevel);
    json.Number("waterLevelUsed", b.waterLevelUsed);
    // The array is written even when there are no entries, as [].
    json.BeginArray("nValues");
    for (const auto& t : b.nValues) {
      json.BeginObject();
      json.Number("depth", t.depth);
      json.Number("blowCount", t.blowCount);
      json.Number("nValue", t.nValue);
      json.EndObject();
    }
    json.EndArray();
    json.BeginArray("layers");
    for (const auto& l : b.layers) {
      json.BeginObject();
      json.Number("bottomDepth", l.bottomDepth);
      json.String("soilName", l.soilName);
      json.String("colorName", l.colorName);
      json.Number("averageN", l.averageN);
      json.EndObject();
    }
    json.EndArray();
  }
  json.EndObject();
  json.Finish();
}

}  // namespace

int RunBoring(const Context&, const Args& args) {
  std::string file;
  bool header = false;
  for (const auto& a : args) {
    // The flag may stand before or after FILE, and repeating it changes nothing. Any other
    // argument counts as the file name, so a second one is an error.
    if (a == "--header") {
      header = true;
    } else if (file.empty()) {
      file = a;
    } else {
      return Fail("boring: one FILE only (usage: dvbtool boring FILE [--header])");
    }
  }
  if (file.empty()) return Fail("boring: missing FILE (usage: dvbtool boring FILE [--header])");
  CBoringXmlFile boring;
  // Both readers fill the same record, so the code below needs no second path.
  const BoringReadResult read = header ? ReadBoringHeader(file, boring) : ReadBoring(file, &boring, nullptr);
  if (!read) return Fail("boring: cannot read '" + file + "' as a boring file: " + read.Describe());
  JsonWriter json(std::cout);
  WriteBoring(json, boring, header);
  return 0;
}

}  // namespace dvbtool
