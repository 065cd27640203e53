// Reads the log of a boring from an exchange XML file. Each format version names its elements its own way:
//   1.10  地質区分 (地質区分_深度, 地質区分_地質名称1/2, 地質区分_地質コード1), 色調_状態, dates split into year, month
//         and day (調査期間_開始年/月/日, 孔内水位_測定年/月/日), 総掘進長
//   2.x   土質岩種区分 (_下端深度, _土質岩種区分1/2, _土質岩種記号1/2), 色調_色調名, whole dates, 総掘進長
//   3.00  岩石土区分 (_下端深度, _岩石土名, _岩石土記号), 総掘進長
//   4.00  工学的地質区分名現場土質名 (_下端深度, _工学的地質区分名現場土質名, …記号), penetration steps named
//         標準貫入試験_0_100…/100_200…/200_300… with penetrations in millimetres, 総削孔長
// Every version's names are registered at once and the groups the file holds are read, so a file whose version
// attribute is missing or wrong still reads. Colours, consistency and observations are separate groups keyed by
// their bottom depth; each is joined to the layer with that bottom, or else the layer the depth falls into.
#include "boring/BoringLog.h"

#include <cmath>

#include "boring/BoringXmlNames.h"
#include "boring/XmlValueTable.h"
#include "ff/Date.h"
#include "ff/Text.h"

namespace {

using namespace boringxml;

// Title information.
const char* const kCompany = "調査会社_名称";
const char* const kStartY = "調査期間_開始年";
const char* const kStartM = "調査期間_開始月";
const char* const kStartD = "調査期間_開始日";
const char* const kEndY = "調査期間_終了年";
const char* const kEndM = "調査期間_終了月";
const char* const kEndD = "調査期間_終了日";

// Layers of each version.
struct LayerNames {
  const char* group;
  const char* bottom;
  const char* name1;
  const char* name2;  // nullptr when the version has one name
  const char* symbol1;
  const char* symbol2;
};
const LayerNames kLayerNames[] = {
    {"地質区分", "地質区分_深度", "地質区分_地質名称1", "地質区分_地質名称2", "地質区分_地質コード1", nullptr},
    {"土質岩種区分", kSoilBottom, kSoil1, kSoil2, "土質岩種区分_土質岩種記号1", "土質岩種区分_土質岩種記号2"},
    {"岩石土区分", kRockBottom, kRockName, nullptr, "岩石土区分_岩石土記号", nullptr},
    {"工学的地質区分名現場土質名", kGeoBottom, kGeoName, nullptr, "工学的地質区分名現場土質名_工学的地質区分名現場土質名記号",
     nullptr},
};

// Depth-keyed groups joined to the layers.
const char* const kColorNameOld = "色調_状態";
const char* const kDensityBottom = "相対密度稠度_下端深度";
const char* const kDensity = "相対密度_状態";
const char* const kConsistency = "相対稠度_状態";
const char* const kNoteBottom = "観察記事_下端深度";
const char* const kNote = "観察記事_記事";

// Ground water.
const char* const kWaterDate = "孔内水位_測定年月日";
const char* const kWaterY = "孔内水位_測定年";
const char* const kWaterM = "孔内水位_測定月";
const char* const kWaterD = "孔内水位_測定日";
const char* const kWaterKind = "孔内水位_水位種別備考";
const char* const kWaterKindOld = "孔内水位_水位種別";

// Standard penetration tests; format 4.0 names the three steps in millimetres.
const char* const kSptBlows[2][3] = {
    {"標準貫入試験_0_10打撃回数", "標準貫入試験_10_20打撃回数", "標準貫入試験_20_30打撃回数"},
    {"標準貫入試験_0_100打撃回数", "標準貫入試験_100_200打撃回数", "標準貫入試験_200_300打撃回数"}};
const char* const kSptPen[2][3] = {
    {"標準貫入試験_0_10貫入量", "標準貫入試験_10_20貫入量", "標準貫入試験_20_30貫入量"},
    {"標準貫入試験_0_100貫入量", "標準貫入試験_100_200貫入量", "標準貫入試験_200_300貫入量"}};
const char* const kSptRemarks = "標準貫入試験_備考";

std::string Text(const CXmlValueTable& t, const char* name, int i) {
  return std::string(ff::Trim(t.GetListItem(name, i)));
}
double Number(const CXmlValueTable& t, const char* name, int i) { return ff::ParseDouble(t.GetListItem(name, i)); }

// A date as "YYYY-MM-DD" when it is a whole date, else the trimmed text as written.
std::string DateText(std::string_view text) {
  text = ff::Trim(text);
  if (text.empty()) return {};
  int y = 0, m = 0, d = 0;
  if (ff::ParseDate(text).ToYmd(y, m, d)) return ff::Format("%04d-%02d-%02d", y, m, d);
  return std::string(text);
}

// A date given as separate year, month and day (format 1.10).
std::string DateFromParts(std::string_view y, std::string_view m, std::string_view d) {
  const int yy = ff::ParseInt(y, ff::kMissingInt);
  const int mm = ff::ParseInt(m, ff::kMissingInt);
  const int dd = ff::ParseInt(d, ff::kMissingInt);
  if (ff::IsMissing(yy)) return {};
  if (ff::IsMissing(mm)) return ff::Format("%04d", yy);
  if (ff::IsMissing(dd)) return ff::Format("%04d-%02d", yy, mm);
  return DateText(ff::Format("%04d-%02d-%02d", yy, mm, dd));
}

double Degrees(const CXmlValueTable& t, const char* d, const char* m, const char* s) {
  const double deg = ff::ParseDouble(t.GetSingle(d));
  const double min = ff::ParseDouble(t.GetSingle(m));
  const double sec = ff::ParseDouble(t.GetSingle(s));
  if (ff::IsMissing(deg) || ff::IsMissing(min) || ff::IsMissing(sec)) return ff::kMissing;
  return deg + min / 60.0 + sec / 3600.0;
}

void Append(std::string& to, const std::string& text, const char* separator) {
  if (text.empty()) return;
  if (to.empty()) {
    to = text;
  } else if (to != text) {
    to += separator;
    to += text;
  }
}

// The layer whose bottom is depth, else the layer depth falls into; nullptr for a missing depth or one below
// every layer.
CBoringLogLayer* LayerAt(std::vector<CBoringLogLayer>& layers, double depth) {
  if (ff::IsMissing(depth)) return nullptr;
  constexpr double kTolerance = 0.0005;
  for (auto& layer : layers) {
    if (!ff::IsMissing(layer.bottomDepth) && std::fabs(layer.bottomDepth - depth) < kTolerance) return &layer;
  }
  double top = 0;
  for (auto& layer : layers) {
    if (ff::IsMissing(layer.bottomDepth)) continue;
    if (depth > top && depth < layer.bottomDepth) return &layer;
    top = layer.bottomDepth;
  }
  return nullptr;
}

}  // namespace

bool CBoringLog::Read(const std::string& path) {
  *this = CBoringLog();

  // Title and layers.
  CXmlValueTable head;
  for (const char* n : {kDtdVersion, kName, kSurveyName, kCompany, kLonD, kLonM, kLonS, kLatD, kLatM, kLatS,
                        kElevation, kLengthOld, kLengthNew, kStart, kEnd, kStartY, kStartM, kStartD, kEndY, kEndM,
                        kEndD}) {
    head.AddSingleName(n);
  }
  for (const auto& names : kLayerNames) {
    std::vector<std::string> members;
    for (const char* n : {names.bottom, names.name1, names.name2, names.symbol1, names.symbol2}) {
      if (!n) continue;
      head.AddListName(n);
      members.emplace_back(n);
    }
    head.AddListGroup(names.group, members);
  }
  if (!head.ReadFile(path)) {
    errorText_ = head.errorText();
    return false;
  }

  dtdVersion = ff::ParseDouble(head.GetSingle(kDtdVersion));
  boringName = std::string(ff::Trim(head.GetSingle(kName)));
  surveyName = std::string(ff::Trim(head.GetSingle(kSurveyName)));
  surveyCompany = std::string(ff::Trim(head.GetSingle(kCompany)));
  latitude = Degrees(head, kLatD, kLatM, kLatS);
  longitude = Degrees(head, kLonD, kLonM, kLonS);
  collarElevation = ff::ParseDouble(head.GetSingle(kElevation));
  totalLength = ff::ParseDouble(head.GetSingle(kLengthNew));
  if (ff::IsMissing(totalLength)) totalLength = ff::ParseDouble(head.GetSingle(kLengthOld));
  surveyStart = DateText(head.GetSingle(kStart));
  if (surveyStart.empty()) {
    surveyStart = DateFromParts(head.GetSingle(kStartY), head.GetSingle(kStartM), head.GetSingle(kStartD));
  }
  surveyEnd = DateText(head.GetSingle(kEnd));
  if (surveyEnd.empty()) {
    surveyEnd = DateFromParts(head.GetSingle(kEndY), head.GetSingle(kEndM), head.GetSingle(kEndD));
  }

  for (const auto& names : kLayerNames) {
    for (int i = 0; i < head.GetListCount(names.bottom); ++i) {
      CBoringLogLayer layer;
      layer.bottomDepth = Number(head, names.bottom, i);
      layer.soilName = Text(head, names.name1, i);
      layer.soilSymbol = Text(head, names.symbol1, i);
      if (names.name2) Append(layer.soilName, Text(head, names.name2, i), "、");
      if (names.symbol2) Append(layer.soilSymbol, Text(head, names.symbol2, i), "、");
      layers.push_back(std::move(layer));
    }
  }

  // Colours, consistency, observations and ground water.
  CXmlValueTable joined;
  for (const char* n : {kColorBottom, kColorName, kColorNameOld, kDensityBottom, kDensity, kConsistency, kNoteBottom,
                        kNote, kWater, kWaterDate, kWaterY, kWaterM, kWaterD, kWaterKind, kWaterKindOld}) {
    joined.AddListName(n);
  }
  joined.AddListGroup("色調", {kColorBottom, kColorName, kColorNameOld});
  joined.AddListGroup("相対密度稠度", {kDensityBottom, kDensity, kConsistency});
  joined.AddListGroup("観察記事", {kNoteBottom, kNote});
  joined.AddListGroup("孔内水位", {kWater, kWaterDate, kWaterY, kWaterM, kWaterD, kWaterKind, kWaterKindOld});
  if (!joined.ReadFile(path)) {
    errorText_ = joined.errorText();
    return false;
  }
  for (int i = 0; i < joined.GetListCount(kColorBottom); ++i) {
    if (CBoringLogLayer* layer = LayerAt(layers, Number(joined, kColorBottom, i))) {
      std::string tone = Text(joined, kColorName, i);
      if (tone.empty()) tone = Text(joined, kColorNameOld, i);
      Append(layer->colorTone, tone, "、");
    }
  }
  for (int i = 0; i < joined.GetListCount(kDensityBottom); ++i) {
    if (CBoringLogLayer* layer = LayerAt(layers, Number(joined, kDensityBottom, i))) {
      Append(layer->consistency, Text(joined, kDensity, i), "、");
      Append(layer->consistency, Text(joined, kConsistency, i), "、");
    }
  }
  for (int i = 0; i < joined.GetListCount(kNoteBottom); ++i) {
    if (CBoringLogLayer* layer = LayerAt(layers, Number(joined, kNoteBottom, i))) {
      Append(layer->description, Text(joined, kNote, i), "\n");
    }
  }
  for (int i = 0; i < joined.GetListCount(kWater); ++i) {
    CBoringLogWaterLevel level;
    level.depth = Number(joined, kWater, i);
    level.date = DateText(joined.GetListItem(kWaterDate, i));
    if (level.date.empty()) {
      level.date = DateFromParts(joined.GetListItem(kWaterY, i), joined.GetListItem(kWaterM, i),
                                 joined.GetListItem(kWaterD, i));
    }
    level.remarks = Text(joined, kWaterKind, i);
    if (level.remarks.empty()) level.remarks = Text(joined, kWaterKindOld, i);
    groundWater.push_back(std::move(level));
  }

  // Standard penetration tests.
  CXmlValueTable spt;
  spt.AddListName(kSptDepth);
  for (int v = 0; v < 2; ++v) {
    for (int s = 0; s < 3; ++s) {
      spt.AddListName(kSptBlows[v][s]);
      spt.AddListName(kSptPen[v][s]);
    }
  }
  for (const char* n : {kSptTotalBlows, kSptTotalPenetration, kSptRemarks}) spt.AddListName(n);
  std::vector<std::string> sptMembers = {kSptDepth, kSptTotalBlows, kSptTotalPenetration, kSptRemarks};
  for (int v = 0; v < 2; ++v) {
    for (int s = 0; s < 3; ++s) {
      sptMembers.emplace_back(kSptBlows[v][s]);
      sptMembers.emplace_back(kSptPen[v][s]);
    }
  }
  spt.AddListGroup("標準貫入試験", sptMembers);
  if (!spt.ReadFile(path)) {
    errorText_ = spt.errorText();
    return false;
  }
  // Format 4.0 names the steps by millimetres and gives every penetration in millimetres; the record keeps
  // centimetres. A file without a version uses the step names it holds.
  bool oldSteps = false;
  bool newSteps = false;
  for (int i = 0; i < spt.GetListCount(kSptDepth); ++i) {
    for (int s = 0; s < 3; ++s) {
      oldSteps = oldSteps || !Text(spt, kSptBlows[0][s], i).empty() || !Text(spt, kSptPen[0][s], i).empty();
      newSteps = newSteps || !Text(spt, kSptBlows[1][s], i).empty() || !Text(spt, kSptPen[1][s], i).empty();
    }
  }
  const bool millimetres = ff::IsMissing(dtdVersion) ? (newSteps && !oldSteps) : dtdVersion >= 4.0;
  const int steps = (oldSteps || !newSteps) ? 0 : 1;
  const auto centimetres = [millimetres](double v) { return ff::IsMissing(v) || !millimetres ? v : v / 10.0; };
  for (int i = 0; i < spt.GetListCount(kSptDepth); ++i) {
    CBoringLogPenetrationTest test;
    test.depth = Number(spt, kSptDepth, i);
    for (int s = 0; s < 3; ++s) {
      test.blows[s] = Number(spt, kSptBlows[steps][s], i);
      test.penetrations[s] = centimetres(Number(spt, kSptPen[steps][s], i));
    }
    test.totalBlows = Number(spt, kSptTotalBlows, i);
    test.totalPenetration = centimetres(Number(spt, kSptTotalPenetration, i));
    test.nValue = test.totalBlows;
    test.remarks = Text(spt, kSptRemarks, i);
    penetrationTests.push_back(std::move(test));
  }

  const bool anyPosition = !ff::IsMissing(latitude) || !ff::IsMissing(longitude);
  if (boringName.empty() && !anyPosition && layers.empty() && penetrationTests.empty() && groundWater.empty()) {
    *this = CBoringLog();
    errorText_ = "ボーリング交換用データが見つかりません";
    return false;
  }
  return true;
}

std::vector<tagDRAWSOIL> CBoringLog::ColumnIntervals(const ISoilRanges& soils) const {
  std::vector<tagSOIL> columnLayers;
  for (const auto& layer : layers) {
    if (ff::IsMissing(layer.bottomDepth)) continue;
    tagSOIL& s = columnLayers.emplace_back();
    s.bottomDepth = layer.bottomDepth;
    s.soilName = layer.soilName;
  }
  std::vector<tagBORING> tests;
  for (const auto& t : penetrationTests) {
    if (ff::IsMissing(t.depth)) continue;
    tests.push_back({t.depth, t.nValue, t.nValue});
  }
  return BuildColumnIntervals(columnLayers, tests, soils);
}
