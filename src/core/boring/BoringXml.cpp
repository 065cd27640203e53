// The two readers of a boring exchange XML file: the header read of every import, and the full read whenever
// layers, tests, dates or water levels are needed.
#include <filesystem>

#include "boring/Boring.h"
#include "boring/BoringXmlNames.h"
#include "boring/XmlValueTable.h"
#include "ff/Text.h"

namespace {

using namespace boringxml;

const char* const kSerial = "ボーリング連番";
const char* const kTitlePart = "標題情報";

// Format 4.0 renamed the total length and added the engineering geology layers.
constexpr double kVersion4 = 4.0;

std::string FileStem(const std::string& path) { return std::filesystem::path(path).stem().string(); }

// The serial number of a file named by digits only (online downloads are stored as "%d.xml"); -1 otherwise.
std::int32_t SerialFromFileName(const std::string& path) {
  const std::string stem = FileStem(path);
  if (stem.empty()) return -1;
  for (char c : stem) {
    if (c < '0' || c > '9') return -1;
  }
  return ff::ParseInt(stem, -1);
}

// The fields the header and full reads share: version, name, position, elevation, length.
void ReadCommonFields(CBoringXmlFile& b, const CXmlValueTable& t, const std::string& path) {
  b.dtdVersion = ff::ParseDouble(t.GetSingle(kDtdVersion), 3);
  b.name = t.GetSingle(kName);
  if (b.name.empty()) b.name = FileStem(path);
  b.latLon.SetLatitudeParts(ff::ParseInt(t.GetSingle(kLatD), ff::kMissingInt),
                            ff::ParseInt(t.GetSingle(kLatM), ff::kMissingInt), ff::ParseDouble(t.GetSingle(kLatS), 5));
  b.latLon.SetLongitudeParts(ff::ParseInt(t.GetSingle(kLonD), ff::kMissingInt),
                             ff::ParseInt(t.GetSingle(kLonM), ff::kMissingInt), ff::ParseDouble(t.GetSingle(kLonS), 5));
  b.collarElevation = ff::ParseDouble(t.GetSingle(kElevation), 3);
  // A file without a version reads as missing (-9e32), which is below 4.0.
  b.totalLength = ff::ParseDouble(t.GetSingle(b.dtdVersion >= kVersion4 ? kLengthNew : kLengthOld), 3);
}

}  // namespace

bool CBoringXmlFile::ReadXmlHeader(const std::string& path) {
  Clear();
  // One table per thread: its name cache lasts from file to file.
  static thread_local CXmlValueTable t = [] {
    CXmlValueTable table;
    for (const char* n : {kDtdVersion, kName, kLonD, kLonM, kLonS, kLatD, kLatM, kLatS, kElevation, kLengthOld,
                          kLengthNew}) {
      table.AddSingleName(n);
    }
    // Every value of the header lies in the title part (the version is an attribute of the root before it).
    table.StopAfterElement(kTitlePart);
    return table;
  }();
  if (!t.ReadFile(path)) return false;
  bool anyPosition = false;
  for (const char* n : {kLonD, kLonM, kLonS, kLatD, kLatM, kLatS}) anyPosition = anyPosition || !t.GetSingle(n).empty();
  if (!anyPosition) {
    Clear();
    return false;
  }
  ReadCommonFields(*this, t, path);
  serialNo = SerialFromFileName(path);
  xmlPath = path;
  return true;
}

bool CBoringXmlFile::ReadXml(const std::string& path) {
  Clear();
  static thread_local CXmlValueTable t = [] {
    CXmlValueTable table;
    for (const char* n : {kDtdVersion, kName, kSerial, kLonD, kLonM, kLonS, kLatD, kLatM, kLatS, kStart, kEnd,
                          kElevation, kLengthOld, kLengthNew, kSurveyName}) {
      table.AddSingleName(n);
    }
    for (const char* n : {kSptDepth, kSptTotalBlows, kSptTotalPenetration, kWater, kSoilBottom, kSoil1, kSoil2, kRockBottom,
                          kRockName, kGeoBottom, kGeoName, kColorBottom, kColorName}) {
      table.AddListName(n);
    }
    return table;
  }();
  if (!t.ReadFile(path)) return false;

  ReadCommonFields(*this, t, path);
  serialNo = ff::ParseInt(t.GetSingle(kSerial), ff::kMissingInt);
  surveyStart = ff::ParseDate(t.GetSingle(kStart));
  surveyEnd = ff::ParseDate(t.GetSingle(kEnd));
  waterLevel = ff::RoundStep(t.GetListAverage(kWater), 0.001);
  waterLevelUsed = waterLevel;
  surveyName = t.GetSingle(kSurveyName);

  for (int i = 0; i < t.GetListCount(kSptDepth); ++i) {
    tagBORING& test = AddNValue();
    test.depth = ff::RoundStep(ff::ParseDouble(t.GetListItem(kSptDepth, i), 3), 0.001);
    test.blowCount = ff::ParseDouble(t.GetListItem(kSptTotalBlows, i), 2);
    test.nValue = test.blowCount;
  }

  for (int i = 0; i < t.GetListCount(kSoilBottom); ++i) {
    tagSOIL& layer = AddLayer();
    layer.bottomDepth = ff::ParseDouble(t.GetListItem(kSoilBottom, i), 3);
    layer.soilName = t.GetListItem(kSoil1, i);
    const std::string second = t.GetListItem(kSoil2, i);
    if (!second.empty()) layer.soilName += "," + second;
  }
  for (int i = 0; i < t.GetListCount(kRockBottom); ++i) {
    tagSOIL& layer = AddLayer();
    layer.bottomDepth = ff::ParseDouble(t.GetListItem(kRockBottom, i), 3);
    layer.soilName = t.GetListItem(kRockName, i);
  }
  if (dtdVersion >= kVersion4) {
    for (int i = 0; i < t.GetListCount(kGeoBottom); ++i) {
      tagSOIL& layer = AddLayer();
      layer.bottomDepth = ff::ParseDouble(t.GetListItem(kGeoBottom, i), 3);
      layer.soilName = t.GetListItem(kGeoName, i);
    }
  }

  for (int i = 0; i < t.GetListCount(kColorBottom); ++i) {
    const double bottom = ff::ParseDouble(t.GetListItem(kColorBottom, i), 3);
    if (tagSOIL* layer = FindLayerByBottom(bottom)) {
      layer->colorName = t.GetListItem(kColorName, i);
    }
    // A colour whose depth matches no layer bottom is dropped.
  }

  xmlPath = path;
  ComputeLayerAverageN();
  return true;
}
