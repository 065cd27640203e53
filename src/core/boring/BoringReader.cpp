// One pull over a boring exchange document into a table of its texts (the title's values and the entries of each
// repeated group), then the record and the log built from that table. Every element name of the format and every
// difference between its versions lives in this file:
//   1.10  地質区分 (地質区分_深度, 地質区分_地質名称1/2, 地質区分_地質コード1), 色調_状態, dates split into year, month
//         and day (調査期間_開始年/月/日, 孔内水位_測定年/月/日), 総掘進長
//   2.x   土質岩種区分 (_下端深度, _土質岩種区分1/2, _土質岩種記号1/2), 色調_色調名, whole dates, 総掘進長
//   3.00  岩石土区分 (_下端深度, _岩石土名, _岩石土記号), 総掘進長
//   4.00  工学的地質区分名現場土質名 (_下端深度, _工学的地質区分名現場土質名, …記号), penetration steps named
//         標準貫入試験_0_100…/100_200…/200_300… with penetrations in millimetres, 総削孔長
// Every version's names are looked for at once, so a file whose version attribute is missing or wrong still reads.
//
// The node rules: an element's value is the text node right after its start tag (CDATA and text after a child
// element are not values); a later value of a title element replaces the earlier one; the format version is the
// DTD_version attribute of the root. A child of a group belongs to the latest occurrence of its group; a child
// before any occurrence of its group is dropped.
#include "boring/BoringReader.h"

#include <libxml/xmlreader.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <unordered_map>
#include <vector>

#include "boring/BoringLogCodes.h"
#include "boring/Plausible.h"
#include "boring/XmlPull.h"
#include "ff/Date.h"
#include "ff/File.h"
#include "ff/Text.h"
#include "geo/Datum.h"

namespace {

// ---- The names ------------------------------------------------------------------------------------------------

// Title values.
enum Single : int {
  kVersion, kName, kSurvey, kSerial, kCompany,
  kLonD, kLonM, kLonS, kLatD, kLatM, kLatS, kDatumCode,
  kElevation, kLengthOld, kLengthNew,  // 総掘進長 up to format 3, 総削孔長 from 4.0
  kStart, kEnd, kStartY, kStartM, kStartD, kEndY, kEndM, kEndD, kAddress, kClient,
  // What only the log sheet's header shows.
  kProject, kRig, kEngine, kPump, kHammer, kHammerOld, kAngle, kAngleNew, kDirection, kDirectionOld, kDirectionNew,
  kSlope, kAgent, kAgentNew, kExaminer, kExaminerNew, kChief, kChiefNew,
  kSingleCount
};
constexpr std::array<const char*, kSingleCount> kSingleNames = {
    "DTD_version", "ボーリング名", "調査名", "ボーリング連番", "調査会社_名称",
    "経度_度", "経度_分", "経度_秒", "緯度_度", "緯度_分", "緯度_秒", "測地系",
    "孔口標高", "総掘進長", "総削孔長",
    "調査期間_開始年月日", "調査期間_終了年月日", "調査期間_開始年", "調査期間_開始月", "調査期間_開始日",
    "調査期間_終了年", "調査期間_終了月", "調査期間_終了日", "調査位置住所", "発注機関名称",
    "事業工事名", "試錐機_名称", "エンジン_名称", "ポンプ_名称", "ハンマー落下用具_名称", "ハンマ落下用具_名称",
    "掘進角度", "角度", "掘進方向", "掘進方位", "方位", "地盤勾配",
    "調査会社_現場代理人", "調査会社_現場代理人_氏名", "調査会社_コア鑑定者", "調査会社_コア鑑定者_氏名",
    "調査会社_ボーリング責任者", "調査会社_ボーリング責任者_氏名"};

// Every value the header read wants lies in this element (the version is an attribute of the root before it).
const char* const kTitlePart = "標題情報";

// Repeated groups and their children (fields).
enum Group : int {
  kSpt, kLayer1, kLayer2, kLayer3, kLayer4, kColor, kDensity, kNote, kWater,
  kSample, kSampleOld, kLoading, kLoadingNew, kPermeability, kOtherTest, kDrilling, kDrillingNew,
  kGroupCount
};
constexpr std::size_t kMaxFields = 16;

enum SptField : int {
  kSptDepth, kSptTotalBlows, kSptTotalPenetration, kSptRemarks,
  kSptBlows0, kSptPen0 = kSptBlows0 + 3,          // 0_10, 10_20, 20_30 (cm)
  kSptBlows1 = kSptPen0 + 3, kSptPen1 = kSptBlows1 + 3,  // 0_100, 100_200, 200_300 (mm, format 4.0)
  kSptFieldCount = kSptPen1 + 3
};
enum LayerField : int { kLayerBottom, kLayerName1, kLayerName2, kLayerSymbol1, kLayerSymbol2 };
enum ColorField : int { kColorBottom, kColorName, kColorNameOld };
enum DensityField : int { kDensityBottom, kDensityText, kConsistencyText, kDensityCode, kConsistencyCode };
enum NoteField : int { kNoteBottom, kNoteText, kNoteTop };
enum WaterField : int {
  kWaterDepth, kWaterDate, kWaterY, kWaterM, kWaterD, kWaterKind, kWaterKindOld,
  kWaterState, kWaterStateCode, kWaterStateNew, kWaterStateCodeNew,  // 掘削状況 up to format 3, 削孔状況 from 4.0
  kWaterKindCode
};
enum SampleField : int { kSampleTop, kSampleBottom, kSampleNumber, kSampleMethod, kSampleTest };
enum LoadingField : int { kLoadingDepth, kLoadingMethod, kLoadingModulus };
enum PermeabilityField : int { kPermeabilityTop, kPermeabilityBottom, kPermeabilityMethod, kPermeabilityValue };
enum OtherTestField : int { kOtherName, kOtherTop, kOtherBottom, kOtherResult, kOtherNameOld };
enum DrillingField : int { kDrillingDate, kDrillingDepth, kDrillingY, kDrillingM, kDrillingD };

struct GroupNames {
  const char* group;
  std::vector<const char*> fields;  // nullptr for a field the group does not have
};
const std::array<GroupNames, kGroupCount>& Groups() {
  static const std::array<GroupNames, kGroupCount> groups = {{
      {"標準貫入試験",
       {"標準貫入試験_開始深度", "標準貫入試験_合計打撃回数", "標準貫入試験_合計貫入量", "標準貫入試験_備考",
        "標準貫入試験_0_10打撃回数", "標準貫入試験_10_20打撃回数", "標準貫入試験_20_30打撃回数",
        "標準貫入試験_0_10貫入量", "標準貫入試験_10_20貫入量", "標準貫入試験_20_30貫入量",
        "標準貫入試験_0_100打撃回数", "標準貫入試験_100_200打撃回数", "標準貫入試験_200_300打撃回数",
        "標準貫入試験_0_100貫入量", "標準貫入試験_100_200貫入量", "標準貫入試験_200_300貫入量"}},
      {"地質区分", {"地質区分_深度", "地質区分_地質名称1", "地質区分_地質名称2", "地質区分_地質コード1", nullptr}},
      {"土質岩種区分",
       {"土質岩種区分_下端深度", "土質岩種区分_土質岩種区分1", "土質岩種区分_土質岩種区分2", "土質岩種区分_土質岩種記号1",
        "土質岩種区分_土質岩種記号2"}},
      {"岩石土区分", {"岩石土区分_下端深度", "岩石土区分_岩石土名", nullptr, "岩石土区分_岩石土記号", nullptr}},
      {"工学的地質区分名現場土質名",
       {"工学的地質区分名現場土質名_下端深度", "工学的地質区分名現場土質名_工学的地質区分名現場土質名", nullptr,
        "工学的地質区分名現場土質名_工学的地質区分名現場土質名記号", nullptr}},
      {"色調", {"色調_下端深度", "色調_色調名", "色調_状態"}},
      {"相対密度稠度", {"相対密度稠度_下端深度", "相対密度_状態", "相対稠度_状態", "相対密度_コード", "相対稠度_コード"}},
      {"観察記事", {"観察記事_下端深度", "観察記事_記事", "観察記事_上端深度"}},
      {"孔内水位",
       {"孔内水位_孔内水位", "孔内水位_測定年月日", "孔内水位_測定年", "孔内水位_測定月", "孔内水位_測定日",
        "孔内水位_水位種別備考", "孔内水位_水位種別", "孔内水位_掘削状況", "孔内水位_掘削状況コード",
        "孔内水位_削孔状況", "孔内水位_削孔状況コード", "孔内水位_水位種別コード"}},
      {"試料採取", {"試料採取_上端深度", "試料採取_下端深度", "試料採取_試料番号", "試料採取_採取方法", "試料採取_試験名"}},
      {"採取試料", {"採取試料_上端深度", "採取試料_下端深度", "採取試料_試料番号", "採取試料_採取方法", nullptr}},
      {"孔内水平載荷試験", {"孔内水平載荷試験_試験深度", "孔内水平載荷試験_試験方法", "孔内水平載荷試験_変形係数"}},
      {"孔内載荷試験", {"孔内載荷試験_試験深度", "孔内載荷試験_試験方法", "孔内載荷試験_変形係数"}},
      {"透水試験", {"透水試験_上端深度", "透水試験_下端深度", "透水試験_試験方法", "透水試験_透水係数"}},
      {"その他原位置試験",
       {"その他原位置試験_試験名", "その他原位置試験_上端深度", "その他原位置試験_下端深度", "その他原位置試験_試験結果",
        "その他原位置試験_試験方法"}},
      {"掘削工程", {"掘削工程_測定年月日", "掘削工程_掘進深度", "掘削工程_測定年", "掘削工程_測定月", "掘削工程_測定日"}},
      {"削孔工程", {"削孔工程_測定年月日", "削孔工程_削孔深度", nullptr, nullptr, nullptr}},
  }};
  return groups;
}

// Format 4.0 renamed the total length, added the engineering geology layers and gives penetrations in millimetres.
constexpr double kVersion4 = 4.0;

// What a name is to the pull.
struct Slot {
  enum Kind : std::uint8_t { None, Title, GroupStart, Member } kind = None;
  std::uint8_t group = 0;
  std::uint8_t index = 0;  // the single, or the field of the group
};

const std::unordered_map<std::string, Slot>& SlotsByName() {
  static const std::unordered_map<std::string, Slot> slots = [] {
    std::unordered_map<std::string, Slot> m;
    for (int s = 0; s < kSingleCount; ++s) m.emplace(kSingleNames[static_cast<std::size_t>(s)], Slot{Slot::Title, 0, static_cast<std::uint8_t>(s)});
    const auto& groups = Groups();
    for (int g = 0; g < kGroupCount; ++g) {
      const GroupNames& names = groups[static_cast<std::size_t>(g)];
      m.emplace(names.group, Slot{Slot::GroupStart, static_cast<std::uint8_t>(g), 0});
      for (std::size_t f = 0; f < names.fields.size(); ++f) {
        if (names.fields[f]) m.emplace(names.fields[f], Slot{Slot::Member, static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(f)});
      }
    }
    return m;
  }();
  return slots;
}

// ---- The pull -------------------------------------------------------------------------------------------------

using Entry = std::array<std::string, kMaxFields>;

// The texts of one document.
struct Texts {
  std::array<std::string, kSingleCount> single;
  std::array<int, kSingleCount> seen{};  // how many times each title value was found
  std::array<std::vector<Entry>, kGroupCount> groups;

  const std::string& Field(Group g, std::size_t i, int field) const {
    return groups[static_cast<std::size_t>(g)][i][static_cast<std::size_t>(field)];
  }
  std::size_t Count(Group g) const { return groups[static_cast<std::size_t>(g)].size(); }
};

// A name's slot by its local name.
Slot LookUpSlot(const char* localName) {
  const auto& slots = SlotsByName();
  const auto it = slots.find(localName);
  return it == slots.end() ? Slot{} : it->second;
}

// The first error the reader reports.
struct ParseError {
  bool set = false;
  int code = 0;
  int line = 0;
  int column = 0;
  std::string message;
};

void KeepFirstError(void* context, xmlErrorPtr error) {
  auto* e = static_cast<ParseError*>(context);
  if (e->set || !error || error->level < XML_ERR_ERROR) return;
  e->set = true;
  e->code = error->code;
  e->line = error->line;
  e->column = error->int2;
  e->message = std::string(ff::Trim(error->message ? error->message : "parse error"));
}

BoringReadResult Failure(BoringReadStatus status, std::string reason) {
  BoringReadResult r;
  r.status = status;
  r.reason = std::move(reason);
  return r;
}

// Pulls every node of the document. headerOnly: the values are taken up to the end of the title block (and no
// further once each title value has been found), the rest is only checked to be well-formed.
BoringReadResult Pull(std::string_view bytes, bool headerOnly, Texts& texts) {
  const xmlpull::Prepared prepared = xmlpull::Prepare(bytes);
  xmlpull::InstallParserGuards();
  xmlpull::PieceSource source{prepared.bytes, 0};
  xmlTextReaderPtr reader = xmlpull::ThreadReader(source, prepared);
  if (!reader) return Failure(BoringReadStatus::CannotOpen, "the XML reader cannot be created");
  ParseError error;
  xmlTextReaderSetStructuredErrorHandler(reader, KeepFirstError, &error);

  thread_local xmlpull::NameCache<Slot> names;
  bool collecting = true;
  bool rootClosed = false;
  int found = 0;
  Slot pending;
  int status = 0;
  while ((status = xmlTextReaderRead(reader)) == 1) {
    const int type = xmlTextReaderNodeType(reader);
    if (!collecting) {
      if (type == XML_READER_TYPE_END_ELEMENT && xmlTextReaderDepth(reader) == 0) rootClosed = true;
      continue;
    }
    if (type == XML_READER_TYPE_ELEMENT) {
      if (xmlTextReaderDepth(reader) == 0 && xmlTextReaderIsEmptyElement(reader) == 1) rootClosed = true;
      const xmlChar* local = xmlTextReaderConstLocalName(reader);
      pending = local ? names.Find(local, LookUpSlot) : Slot{};
      if (pending.kind == Slot::GroupStart) {
        texts.groups[pending.group].emplace_back();
        pending = Slot{};
      } else if (pending.kind == Slot::None && xmlTextReaderHasAttributes(reader) == 1) {
        // An attribute whose local name is a title name gives that value (the format version of the root).
        while (xmlTextReaderMoveToNextAttribute(reader) == 1) {
          const xmlChar* attr = xmlTextReaderConstLocalName(reader);
          const Slot a = attr ? names.Find(attr, LookUpSlot) : Slot{};
          if (a.kind != Slot::Title) continue;
          const xmlChar* value = xmlTextReaderConstValue(reader);
          texts.single[a.index] = value ? reinterpret_cast<const char*>(value) : "";
          ++texts.seen[a.index];
          ++found;
        }
        xmlTextReaderMoveToElement(reader);
      }
    } else if (type == XML_READER_TYPE_END_ELEMENT) {
      if (xmlTextReaderDepth(reader) == 0) rootClosed = true;
      if (headerOnly) {
        const xmlChar* local = xmlTextReaderConstLocalName(reader);
        if (local && std::strcmp(xmlpull::WithoutPrefix(local), kTitlePart) == 0) collecting = false;
      }
    } else if (type == XML_READER_TYPE_TEXT && pending.kind != Slot::None) {
      const xmlChar* value = xmlTextReaderConstValue(reader);
      const char* text = value ? reinterpret_cast<const char*>(value) : "";
      if (pending.kind == Slot::Title) {
        texts.single[pending.index] = text;
        ++texts.seen[pending.index];
        ++found;
      } else if (auto& entries = texts.groups[pending.group]; !entries.empty()) {
        std::string& field = entries.back()[pending.index];
        if (pending.group == kSample && pending.index == kSampleTest && !field.empty()) {
          // A sample names each of its laboratory tests in an element of its own.
          field += "、";
          field += text;
        } else {
          field = text;  // a later value in the same occurrence replaces the earlier one
        }
      }
      pending = Slot{};
    }
    // The header read wants one value of each title name; once as many values were found, the rest is checked only.
    if (headerOnly && found >= kSingleCount) collecting = false;
  }

  if (status < 0 || error.set) {
    BoringReadResult r;
    r.line = error.line;
    r.column = error.column;
    r.offset = static_cast<std::size_t>(std::max(0L, xmlTextReaderByteConsumed(reader)));
    xmlpull::DropThreadReader();  // a reader that met an error is not set up again
    r.reason = error.set ? error.message : "parse error";
    // A document that ends inside its root element, with the parser stopped at (or next to) the end of the input,
    // was cut; any other fault is malformed XML, also a wrong end tag or attribute on the last line.
    const std::size_t size = prepared.bytes.size();
    std::size_t lines = 1;
    for (const char c : prepared.bytes) lines += c == '\n' ? 1 : 0;
    const bool atEnd = r.offset + 16 >= size || (r.line > 0 && static_cast<std::size_t>(r.line) >= lines);
    const bool wrongMarkup = error.code == XML_ERR_TAG_NAME_MISMATCH || error.code == XML_ERR_ATTRIBUTE_WITHOUT_VALUE;
    r.status = !rootClosed && atEnd && !wrongMarkup ? BoringReadStatus::Cut : BoringReadStatus::Malformed;
    return r;
  }
  return {};
}

BoringReadResult PullFile(const std::string& path, bool headerOnly, Texts& texts) {
  if (path.empty()) return Failure(BoringReadStatus::CannotOpen, "no file");
  const auto bytes = ff::ReadFileBytes(path);
  if (!bytes) return Failure(BoringReadStatus::CannotOpen, "the file cannot be opened");
  return Pull(*bytes, headerOnly, texts);
}

// ---- Shared pieces --------------------------------------------------------------------------------------------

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

bool AnyPosition(const Texts& t) {
  for (int s : {kLonD, kLonM, kLonS, kLatD, kLatM, kLatS}) {
    if (!t.single[static_cast<std::size_t>(s)].empty()) return true;
  }
  return false;
}

const std::string& Title(const Texts& t, Single s) { return t.single[static_cast<std::size_t>(s)]; }

// Moves a position of the file's datum to JGD2011 (decimal degrees, both given); false when the shift failed.
bool ToJgd2011(geo::Datum datum, double& latitude, double& longitude) {
  if (datum != geo::Datum::Tokyo || ff::IsMissing(latitude) || ff::IsMissing(longitude)) return true;
  return geo::TokyoToJgd2011(latitude, longitude);
}

BoringReadResult DatumShiftFailure() {
  return Failure(BoringReadStatus::DatumShift, "the Tokyo-datum position cannot be converted to JGD2011");
}

// ---- The record -----------------------------------------------------------------------------------------------

// The non-empty water levels, each read as its leading number, in file order.
std::vector<double> WaterReadings(const Texts& t) {
  std::vector<double> readings;
  for (std::size_t i = 0; i < t.Count(kWater); ++i) {
    const std::string_view text = ff::Trim(t.Field(kWater, i, kWaterDepth));
    if (text.empty()) continue;
    readings.push_back(ff::LeadingNumber(text));
  }
  return readings;
}

// Their mean; missing when there is none.
double MeanWaterLevel(const std::vector<double>& readings) {
  double sum = 0;
  for (const double r : readings) sum += r;
  return readings.empty() ? ff::kMissing : sum / static_cast<double>(readings.size());
}

// A survey date as the file writes it: the whole-date element, else the year, month and day elements (format 1.10)
// joined by "-" as far as they are given.
std::string SurveyDateText(const Texts& t, Single whole, Single year, Single month, Single day) {
  std::string text(ff::Trim(Title(t, whole)));
  if (!text.empty()) return text;
  for (const Single part : {year, month, day}) {
    const std::string_view value = ff::Trim(Title(t, part));
    if (value.empty()) break;
    if (!text.empty()) text += '-';
    text += value;
  }
  return text;
}

bool BuildRecord(const Texts& t, const std::string& path, bool headerOnly, const CBoringLog& log, CBoringXmlFile& b) {
  b.dtdVersion = ff::ParseDouble(Title(t, kVersion), 3);
  b.name = Title(t, kName);
  if (ff::Trim(b.name).empty()) b.name = FileStem(path);
  b.latLon.SetLatitudeParts(ff::ParseInt(Title(t, kLatD), ff::kMissingInt), ff::ParseInt(Title(t, kLatM), ff::kMissingInt),
                            ff::ParseDouble(Title(t, kLatS), 5));
  b.latLon.SetLongitudeParts(ff::ParseInt(Title(t, kLonD), ff::kMissingInt), ff::ParseInt(Title(t, kLonM), ff::kMissingInt),
                             ff::ParseDouble(Title(t, kLonS), 5));
  b.datum = geo::DatumFromCode(Title(t, kDatumCode));
  b.fileLatLon = b.latLon;
  if (b.datum == geo::Datum::Tokyo && !ff::IsMissing(b.latLon.latitude) && !ff::IsMissing(b.latLon.longitude)) {
    double lat = b.latLon.LatitudeDegrees(), lon = b.latLon.LongitudeDegrees();
    if (!ToJgd2011(b.datum, lat, lon)) return false;
    b.latLon.SetLatitudeDegrees(lat);
    b.latLon.SetLongitudeDegrees(lon);
  }
  b.collarElevation = ff::ParseDouble(Title(t, kElevation), 3);
  // A file without a version reads as missing (-9e32), which is below 4.0.
  b.totalLength = ff::ParseDouble(Title(t, b.dtdVersion >= kVersion4 ? kLengthNew : kLengthOld), 3);
  b.xmlPath = path;
  if (headerOnly) {
    b.serialNo = SerialFromFileName(path);
    return true;
  }

  b.serialNo = ff::ParseInt(Title(t, kSerial), ff::kMissingInt);
  b.surveyStart = ff::ParseDate(Title(t, kStart));
  b.surveyEnd = ff::ParseDate(Title(t, kEnd));
  b.surveyStartText = SurveyDateText(t, kStart, kStartY, kStartM, kStartD);
  b.surveyEndText = SurveyDateText(t, kEnd, kEndY, kEndM, kEndD);
  b.waterReadings = WaterReadings(t);
  for (double& r : b.waterReadings) r = ff::RoundStep(r, 0.001);
  b.waterLevel = ff::RoundStep(MeanWaterLevel(WaterReadings(t)), 0.001);
  b.waterLevelUsed = b.waterLevel;
  b.surveyName = Title(t, kSurvey);

  // Tests, layers and the layers' colours are the log's (RecordTests, RecordLayers): one reading for every view.
  b.nValues = log.RecordTests();
  b.layers = log.RecordLayers();
  b.ComputeLayerAverageN();
  return true;
}

// ---- The log --------------------------------------------------------------------------------------------------

std::string Trimmed(const std::string& text) { return std::string(ff::Trim(text)); }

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

double Degrees(const Texts& t, Single d, Single m, Single s) {
  const double deg = ff::ParseDouble(Title(t, d));
  const double min = ff::ParseDouble(Title(t, m));
  const double sec = ff::ParseDouble(Title(t, s));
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

double Number(const Texts& t, Group g, std::size_t i, int field) { return ff::ParseDouble(t.Field(g, i, field)); }
std::string Text(const Texts& t, Group g, std::size_t i, int field) { return Trimmed(t.Field(g, i, field)); }

// The first of two title values that is given.
std::string Either(const Texts& t, Single first, Single second) {
  std::string text = Trimmed(Title(t, first));
  return text.empty() ? Trimmed(Title(t, second)) : text;
}

// False only when the Tokyo-datum position could not be shifted. Without whole, only what the record derives from
// the log is built (layers with their colour tones, and the tests' depths and totals), for a read of the record alone.
bool BuildLog(const Texts& t, CBoringLog& log, bool whole = true) {
  log.dtdVersion = ff::ParseDouble(Title(t, kVersion));
  log.boringName = Trimmed(Title(t, kName));
  log.surveyName = Trimmed(Title(t, kSurvey));
  log.surveyCompany = Trimmed(Title(t, kCompany));
  log.address = Trimmed(Title(t, kAddress));
  log.client = Trimmed(Title(t, kClient));
  log.fileLatitude = Degrees(t, kLatD, kLatM, kLatS);
  log.fileLongitude = Degrees(t, kLonD, kLonM, kLonS);
  log.datum = geo::DatumFromCode(Title(t, kDatumCode));
  log.latitude = log.fileLatitude;
  log.longitude = log.fileLongitude;
  if (!ToJgd2011(log.datum, log.latitude, log.longitude)) return false;
  log.collarElevation = ff::ParseDouble(Title(t, kElevation));
  log.totalLength = ff::ParseDouble(Title(t, kLengthNew));
  if (ff::IsMissing(log.totalLength)) log.totalLength = ff::ParseDouble(Title(t, kLengthOld));
  log.surveyStart = DateText(Title(t, kStart));
  if (log.surveyStart.empty()) log.surveyStart = DateFromParts(Title(t, kStartY), Title(t, kStartM), Title(t, kStartD));
  log.surveyEnd = DateText(Title(t, kEnd));
  if (log.surveyEnd.empty()) log.surveyEnd = DateFromParts(Title(t, kEndY), Title(t, kEndM), Title(t, kEndD));
  log.projectName = Trimmed(Title(t, kProject));
  log.drillingRig = Trimmed(Title(t, kRig));
  log.engine = Trimmed(Title(t, kEngine));
  log.pump = Trimmed(Title(t, kPump));
  log.hammer = Either(t, kHammer, kHammerOld);
  log.angle = Either(t, kAngle, kAngleNew);
  log.direction = Either(t, kDirection, kDirectionOld);
  if (log.direction.empty()) log.direction = Trimmed(Title(t, kDirectionNew));
  log.groundSlope = Trimmed(Title(t, kSlope));
  log.siteAgent = Either(t, kAgent, kAgentNew);
  log.coreExaminer = Either(t, kExaminer, kExaminerNew);
  log.boringChief = Either(t, kChief, kChiefNew);

  constexpr std::array<std::pair<Group, LayerGroup>, 4> kLayerGroups = {{{kLayer1, LayerGroup::Geology},
                                                                           {kLayer2, LayerGroup::SoilRock},
                                                                           {kLayer3, LayerGroup::RockSoil},
                                                                           {kLayer4, LayerGroup::Engineering}}};
  for (const auto& [g, group] : kLayerGroups) {
    for (std::size_t i = 0; i < t.Count(g); ++i) {
      CBoringLogLayer layer;
      layer.bottomDepth = ff::ParseDouble(t.Field(g, i, kLayerBottom), 3);
      layer.group = group;
      layer.firstName = Text(t, g, i, kLayerName1);
      layer.secondName = Text(t, g, i, kLayerName2);
      layer.soilName = layer.firstName;
      layer.soilSymbol = Text(t, g, i, kLayerSymbol1);
      Append(layer.soilName, layer.secondName, "、");
      Append(layer.soilSymbol, Text(t, g, i, kLayerSymbol2), "、");
      log.layers.push_back(std::move(layer));
    }
  }
  // Colours, consistency and observations, each as the column's own intervals: the top is the file's upper depth
  // where the format gives one (観察記事), else the bottom of the column's previous entry.
  const auto addInterval = [](std::vector<CBoringLogInterval>& column, double top, double bottom, std::string text) {
    CBoringLogInterval& entry = column.emplace_back();
    if (ff::IsMissing(top)) {
      top = 0;
      for (auto it = column.rbegin() + 1; it != column.rend(); ++it) {
        if (!ff::IsMissing(it->bottom)) {
          top = it->bottom;
          break;
        }
      }
    }
    entry.top = top;
    entry.bottom = bottom;
    entry.text = std::move(text);
  };
  for (std::size_t i = 0; i < t.Count(kColor); ++i) {
    std::string tone = Text(t, kColor, i, kColorName);
    if (tone.empty()) tone = Text(t, kColor, i, kColorNameOld);
    addInterval(log.colorTones, ff::kMissing, Number(t, kColor, i, kColorBottom), std::move(tone));
  }
  if (!whole) {
    for (const CBoringLogInterval& tone : log.colorTones) {
      if (CBoringLogLayer* layer = LayerAt(log.layers, tone.bottom)) Append(layer->colorTone, tone.text, "、");
    }
    for (std::size_t i = 0; i < t.Count(kSpt); ++i) {
      CBoringLogPenetrationTest& test = log.penetrationTests.emplace_back();
      test.depth = Number(t, kSpt, i, kSptDepth);
      test.totalBlows = test.nValue = Number(t, kSpt, i, kSptTotalBlows);
    }
    return true;
  }
  // One entry gives both columns their bottom: an entry that leaves one of them out still ends its interval.
  for (std::size_t i = 0; i < t.Count(kDensity); ++i) {
    const double bottom = Number(t, kDensity, i, kDensityBottom);
    addInterval(log.densities, ff::kMissing, bottom,
                logcodes::DensityText(Text(t, kDensity, i, kDensityCode), Text(t, kDensity, i, kDensityText)));
    addInterval(log.consistencies, ff::kMissing, bottom,
                logcodes::ConsistencyText(Text(t, kDensity, i, kConsistencyCode), Text(t, kDensity, i, kConsistencyText)));
  }
  for (std::size_t i = 0; i < t.Count(kNote); ++i) {
    addInterval(log.notes, Number(t, kNote, i, kNoteTop), Number(t, kNote, i, kNoteBottom), Text(t, kNote, i, kNoteText));
  }
  // The layers' own copies of those columns, keyed by the bottom depth: each joins the layer with that bottom, or
  // else the layer the depth falls into.
  for (const CBoringLogInterval& tone : log.colorTones) {
    if (CBoringLogLayer* layer = LayerAt(log.layers, tone.bottom)) Append(layer->colorTone, tone.text, "、");
  }
  for (std::size_t i = 0; i < log.densities.size(); ++i) {
    CBoringLogLayer* layer = LayerAt(log.layers, log.densities[i].bottom);
    if (!layer) continue;
    std::string text = log.densities[i].text;
    Append(text, log.consistencies[i].text, "、");
    Append(layer->consistency, text, "、");
  }
  for (const CBoringLogInterval& note : log.notes) {
    if (CBoringLogLayer* layer = LayerAt(log.layers, note.bottom)) Append(layer->description, note.text, "\n");
  }
  for (std::size_t i = 0; i < t.Count(kWater); ++i) {
    CBoringLogWaterLevel level;
    level.depth = Number(t, kWater, i, kWaterDepth);
    level.date = DateText(t.Field(kWater, i, kWaterDate));
    if (level.date.empty()) {
      level.date = DateFromParts(t.Field(kWater, i, kWaterY), t.Field(kWater, i, kWaterM), t.Field(kWater, i, kWaterD));
    }
    level.remarks = Text(t, kWater, i, kWaterKind);
    if (level.remarks.empty()) level.remarks = Text(t, kWater, i, kWaterKindOld);
    level.state = logcodes::WaterStateText(Text(t, kWater, i, kWaterStateCode), Text(t, kWater, i, kWaterState));
    if (level.state.empty()) {
      level.state = logcodes::WaterStateText(Text(t, kWater, i, kWaterStateCodeNew), Text(t, kWater, i, kWaterStateNew));
    }
    level.kind = logcodes::WaterKindText(Text(t, kWater, i, kWaterKindCode), level.remarks);
    log.groundWater.push_back(std::move(level));
  }
  for (const Group g : {kSample, kSampleOld}) {
    for (std::size_t i = 0; i < t.Count(g); ++i) {
      CBoringLogSample& sample = log.samples.emplace_back();
      sample.top = Number(t, g, i, kSampleTop);
      sample.bottom = Number(t, g, i, kSampleBottom);
      sample.number = Text(t, g, i, kSampleNumber);
      sample.method = Text(t, g, i, kSampleMethod);
      if (g == kSample) sample.labTests = Text(t, g, i, kSampleTest);
    }
  }
  using InSitu = CBoringLogInSituTest;
  for (const Group g : {kLoading, kLoadingNew}) {
    for (std::size_t i = 0; i < t.Count(g); ++i) {
      InSitu& test = log.inSituTests.emplace_back();
      test.kind = InSitu::Kind::Loading;
      test.top = test.bottom = Number(t, g, i, kLoadingDepth);
      test.name = Text(t, g, i, kLoadingMethod);
      test.result = Text(t, g, i, kLoadingModulus);
    }
  }
  for (std::size_t i = 0; i < t.Count(kPermeability); ++i) {
    InSitu& test = log.inSituTests.emplace_back();
    test.kind = InSitu::Kind::Permeability;
    test.top = Number(t, kPermeability, i, kPermeabilityTop);
    test.bottom = Number(t, kPermeability, i, kPermeabilityBottom);
    test.name = Text(t, kPermeability, i, kPermeabilityMethod);
    test.result = Text(t, kPermeability, i, kPermeabilityValue);
  }
  for (std::size_t i = 0; i < t.Count(kOtherTest); ++i) {
    InSitu& test = log.inSituTests.emplace_back();
    test.top = Number(t, kOtherTest, i, kOtherTop);
    test.bottom = Number(t, kOtherTest, i, kOtherBottom);
    test.name = Text(t, kOtherTest, i, kOtherName);
    if (test.name.empty()) test.name = Text(t, kOtherTest, i, kOtherNameOld);
    test.result = Text(t, kOtherTest, i, kOtherResult);
  }
  for (const Group g : {kDrilling, kDrillingNew}) {
    for (std::size_t i = 0; i < t.Count(g); ++i) {
      CBoringLogDrillingDay& day = log.drilling.emplace_back();
      day.date = DateText(t.Field(g, i, kDrillingDate));
      if (day.date.empty() && g == kDrilling) {
        day.date = DateFromParts(t.Field(g, i, kDrillingY), t.Field(g, i, kDrillingM), t.Field(g, i, kDrillingD));
      }
      day.depth = Number(t, g, i, kDrillingDepth);
    }
  }

  // Format 4.0 names the steps by millimetres and gives every penetration in millimetres; the log keeps
  // centimetres. A file without a version uses the step names it holds.
  bool oldSteps = false;
  bool newSteps = false;
  for (std::size_t i = 0; i < t.Count(kSpt); ++i) {
    for (int s = 0; s < 3; ++s) {
      oldSteps = oldSteps || !Text(t, kSpt, i, kSptBlows0 + s).empty() || !Text(t, kSpt, i, kSptPen0 + s).empty();
      newSteps = newSteps || !Text(t, kSpt, i, kSptBlows1 + s).empty() || !Text(t, kSpt, i, kSptPen1 + s).empty();
    }
  }
  const bool millimetres = ff::IsMissing(log.dtdVersion) ? (newSteps && !oldSteps) : log.dtdVersion >= kVersion4;
  const bool useNew = !oldSteps && newSteps;
  const auto centimetres = [millimetres](double v) { return ff::IsMissing(v) || !millimetres ? v : v / 10.0; };
  for (std::size_t i = 0; i < t.Count(kSpt); ++i) {
    CBoringLogPenetrationTest test;
    test.depth = Number(t, kSpt, i, kSptDepth);
    for (int s = 0; s < 3; ++s) {
      test.blows[s] = Number(t, kSpt, i, (useNew ? kSptBlows1 : kSptBlows0) + s);
      test.penetrations[s] = centimetres(Number(t, kSpt, i, (useNew ? kSptPen1 : kSptPen0) + s));
    }
    test.totalBlows = Number(t, kSpt, i, kSptTotalBlows);
    test.totalPenetration = centimetres(Number(t, kSpt, i, kSptTotalPenetration));
    test.nValue = test.totalBlows;
    test.remarks = Text(t, kSpt, i, kSptRemarks);
    log.penetrationTests.push_back(std::move(test));
  }
  return true;
}

bool LogIsEmpty(const CBoringLog& log) {
  const bool anyPosition = !ff::IsMissing(log.fileLatitude) || !ff::IsMissing(log.fileLongitude);
  return log.boringName.empty() && !anyPosition && log.layers.empty() && log.penetrationTests.empty() &&
         log.groundWater.empty();
}

// The texts of the calling thread, kept between documents so that their buffers are reused.
Texts& ThreadTexts() {
  thread_local Texts texts;
  for (auto& s : texts.single) s.clear();
  texts.seen.fill(0);
  for (auto& g : texts.groups) g.clear();
  return texts;
}

BoringReadResult Build(const Texts& texts, const std::string& path, CBoringXmlFile* record, CBoringLog* log,
                       bool headerOnly) {
  // On a failure the callers empty whatever was built.
  if (headerOnly && !AnyPosition(texts)) return Failure(BoringReadStatus::NotBoring, "no position is given");
  // The record of a full read is derived from the log: built first, into the caller's log or one of the thread's.
  thread_local CBoringLog scratch;
  CBoringLog* full = log;
  if (!headerOnly && !full) {
    // Emptied with its lists' buffers kept for the next document of the thread.
    CBoringLog fresh;
    std::swap(fresh.layers, scratch.layers);
    std::swap(fresh.colorTones, scratch.colorTones);
    std::swap(fresh.densities, scratch.densities);
    std::swap(fresh.notes, scratch.notes);
    std::swap(fresh.penetrationTests, scratch.penetrationTests);
    std::swap(fresh.groundWater, scratch.groundWater);
    scratch = std::move(fresh);
    for (auto* v : {&scratch.colorTones, &scratch.densities, &scratch.notes}) v->clear();
    scratch.layers.clear();
    scratch.penetrationTests.clear();
    scratch.groundWater.clear();
    full = &scratch;
  }
  if (full && !BuildLog(texts, *full, full == log)) return DatumShiftFailure();
  if (record && !BuildRecord(texts, path, headerOnly, full ? *full : scratch, *record)) return DatumShiftFailure();
  if (log && LogIsEmpty(*log)) return Failure(BoringReadStatus::NotBoring, "no boring information is given");
  // The one place where every boring read is checked against the ranges its numbers must lie in.
  std::optional<plausible::Fault> fault;
  if (record) fault = plausible::CheckRecord(*record);
  if (!fault && log) fault = plausible::CheckLog(*log);
  if (fault) {
    BoringReadResult r = Failure(BoringReadStatus::Implausible, fault->Describe());
    r.userReason = fault->UserText();
    return r;
  }
  // A boring without a name goes by its file's name without extension, as in lists and tables.
  if (log && log->boringName.empty()) log->boringName = FileStem(path);
  return {};
}

BoringReadResult Read(const BoringReadResult& pulled, const Texts& texts, const std::string& path,
                      CBoringXmlFile* record, CBoringLog* log, bool headerOnly) {
  if (!pulled.ok()) return pulled;
  return Build(texts, path, record, log, headerOnly);
}

void ClearBoth(CBoringXmlFile* record, CBoringLog* log) {
  if (record) record->Clear();
  if (log) *log = CBoringLog();
}

}  // namespace

std::string BoringReadResult::Describe() const {
  const char* kind = "";
  switch (status) {
    case BoringReadStatus::Ok: return "read";
    case BoringReadStatus::CannotOpen: kind = "cannot be opened"; break;
    case BoringReadStatus::Cut: kind = "cut"; break;
    case BoringReadStatus::Malformed: kind = "malformed"; break;
    case BoringReadStatus::NotBoring: kind = "not a boring file"; break;
    case BoringReadStatus::DatumShift: kind = "position not converted"; break;
    case BoringReadStatus::Implausible: kind = "implausible value"; break;
  }
  std::string text = kind;
  if (line > 0) {
    text += ff::Format(" at line %d", line);
    if (column > 0) text += ff::Format(", column %d", column);
    text += ff::Format(" (byte %zu)", offset);
  }
  if (!reason.empty()) text += ": " + reason;
  return text;
}

std::string BoringReadResult::UserText() const {
  const std::string where = line > 0 ? ff::Format("（%d行目）", line) : std::string();
  switch (status) {
    case BoringReadStatus::Ok: return {};
    case BoringReadStatus::CannotOpen: return "ファイルを開けません。";
    case BoringReadStatus::Cut: return "ファイルが途中で切れています" + where + "。最後まで読み込めません。";
    case BoringReadStatus::Malformed: return "XMLの形式に誤りがあります" + where + "。最後まで読み込めません。";
    case BoringReadStatus::NotBoring: return "ボーリング交換用データが見つかりません。";
    case BoringReadStatus::DatumShift: return "日本測地系（旧）の位置を世界測地系に変換できません。";
    case BoringReadStatus::Implausible: return "値が範囲外です。" + userReason;
  }
  return {};
}

BoringReadResult ReadBoringHeader(const std::string& path, CBoringXmlFile& record) {
  record.Clear();
  Texts& texts = ThreadTexts();
  const BoringReadResult r = Read(PullFile(path, true, texts), texts, path, &record, nullptr, true);
  if (!r.ok()) record.Clear();
  return r;
}

BoringReadResult ReadBoring(const std::string& path, CBoringXmlFile* record, CBoringLog* log) {
  ClearBoth(record, log);
  Texts& texts = ThreadTexts();
  const BoringReadResult r = Read(PullFile(path, false, texts), texts, path, record, log, false);
  if (!r.ok()) ClearBoth(record, log);
  return r;
}

BoringReadResult ReloadBoring(CBoringXmlFile& record) {
  if (record.xmlPath.empty()) return Failure(BoringReadStatus::CannotOpen, "no file");
  // Read into a fresh record: a listed boring whose file cannot be read keeps its header.
  CBoringXmlFile fresh;
  const BoringReadResult r = ReadBoring(record.xmlPath, &fresh, nullptr);
  if (r) record = fresh;
  return r;
}

BoringReadResult ReadBoringMemory(std::string_view bytes, const std::string& path, CBoringXmlFile* record,
                                  CBoringLog* log, bool headerOnly) {
  ClearBoth(record, log);
  Texts& texts = ThreadTexts();
  const BoringReadResult r = Read(Pull(bytes, headerOnly, texts), texts, path, record, log, headerOnly);
  if (!r.ok()) ClearBoth(record, log);
  return r;
}
