/*
 * Turns the boring list into flat rows and searches, filters, sorts and exports them by index.
 * CollectRows copies what the list holds; ReadDetails later adds what needs the XML file, such as
 * survey name, dates and layer count, and rebuilds the row's search key. Search text and keys pass
 * through the same folding, so a match is a plain byte search. Filtering and sorting leave the
 * rows in place and return index vectors, which Apply narrows and WriteCsv writes out. SearchText
 * and SortRanks work from the rows as they were at the call, so both must be made again after rows
 * change.
 */
#include "boring/BoringTable.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "boring/Boring.h"
#include "boring/BoringFile.h"
#include "boring/BoringReader.h"
#include "ff/Codec.h"
#include "ff/File.h"
#include "ff/Text.h"

namespace boringtable {

namespace {

// Packs a date as yyyymmdd, so 15 April 2010 becomes 20100415 and comparing numbers compares
// dates. 0 stands for no date, which Blank and SurveyYears rely on.
std::int32_t YmdOf(const ff::Date& date) {
  int y = 0, m = 0, d = 0;
  if (!date.ToYmd(y, m, d)) return 0;
  return y * 10000 + m * 100 + d;
}

std::string FormatYmd(std::int32_t ymd) {
  if (ymd <= 0) return {};
  // The year-only test must come before the month test, since 20100000 is divisible by 100 too and
  // would print as "2010-00". 20100400 fails here and gives "2010-04" below.
  if (ymd % 10000 == 0) return ff::Format("%04d", ymd / 10000);
  if (ymd % 100 == 0) return ff::Format("%04d-%02d", ymd / 10000, ymd / 100 % 100);
  return ff::Format("%04d-%02d-%02d", ymd / 10000, ymd / 100 % 100, ymd % 100);
}

// The survey's first and last year for the year filter (either given alone stands for both); false without.
bool SurveyYears(const Row& row, std::int32_t& first, std::int32_t& last) {
  // Dividing by 10000 leaves the year also when month and day are unknown zeros: 20100400 gives
  // 2010.
  const std::int32_t start = row.details.startYmd / 10000, end = row.details.endYmd / 10000;
  if (start <= 0 && end <= 0) return false;
  first = start > 0 ? start : end;
  last = end > 0 ? end : start;
  // A file may give an end before its start; the overlap test in PassesRanges needs first <= last.
  if (last < first) std::swap(first, last);
  return true;
}

// Full-width katakana of the half-width forms U+FF66..U+FF9D, and the voiced forms of those that take the marks.
constexpr char16_t kHalfKana[] = {
    0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5, 0x30E7, 0x30C3,  // ｦ ｧｨｩｪｫ ｬｭｮ ｯ
    0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30AD, 0x30AF, 0x30B1,  // ｰ ｱｲｳｴｵ ｶｷｸｹ
    0x30B3, 0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1, 0x30C4, 0x30C6,  // ｺ ｻｼｽｾｿ ﾀﾁﾂﾃ
    0x30C8, 0x30CA, 0x30CB, 0x30CC, 0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5, 0x30D8,  // ﾄ ﾅﾆﾇﾈﾉ ﾊﾋﾌﾍ
    0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4, 0x30E6, 0x30E8, 0x30E9,  // ﾎ ﾏﾐﾑﾒﾓ ﾔﾕﾖ ﾗ
    0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3};                                 // ﾘﾙﾚﾛ ﾜ ﾝ

// The code point of the three-byte form at text[i] (a lead byte 0xE0..0xEF), 0 when it is not one.
char32_t ThreeByteAt(std::string_view text, std::size_t i) {
  // Also covers an i at or past the end, so FoldForSearch may ask for the character after the last
  // one and gets 0.
  if (i + 2 >= text.size()) return 0;
  const auto c0 = static_cast<unsigned char>(text[i]), c1 = static_cast<unsigned char>(text[i + 1]),
             c2 = static_cast<unsigned char>(text[i + 2]);
  if ((c0 & 0xF0) != 0xE0 || (c1 & 0xC0) != 0x80 || (c2 & 0xC0) != 0x80) return 0;
  // Joins 4, 6 and 6 payload bits: EF BE 9E gives 0xF000 + 0xF80 + 0x1E = 0xFF9E, the half-width
  // voiced mark.
  return (static_cast<char32_t>(c0 & 0x0F) << 12) | (static_cast<char32_t>(c1 & 0x3F) << 6) | (c2 & 0x3F);
}

// The voiced (mark U+FF9E) or semi-voiced (U+FF9F) form of a full-width katakana; 0 when it has none.
char32_t Voiced(char32_t kana, char32_t mark) {
  // The ha row is laid out in threes (plain, voiced, semi-voiced), so ハ 30CF leads to バ 30D0 and パ
  // 30D1. That is why the steps below are +1 and +2.
  const bool ha = kana >= 0x30CF && kana <= 0x30DB && (kana - 0x30CF) % 3 == 0;  // ハヒフヘホ
  if (mark == 0xFF9F) return ha ? kana + 2 : 0;
  if (kana == 0x30A6) return 0x30F4;  // ウ゛ is ヴ
  if (ha) return kana + 1;
  // From カ to ト plain and voiced kana alternate, but the small ッ at 30C3 shifts the parity: plain
  // kana are odd before it (カ 30AB) and even after it (ツ 30C4). Without the split at 30C3, ツ, テ
  // and ト would be taken for voiced.
  const bool kaToTo = kana >= 0x30AB && kana <= 0x30C8 && kana != 0x30C3 && (kana < 0x30C3 ? kana % 2 == 1 : kana % 2 == 0);
  return kaToTo ? kana + 1 : 0;
}

std::string FormatNumber(double v, int decimals) { return ff::IsMissing(v) ? std::string() : ff::FormatFixed(v, decimals); }

/// Splits the folded search text into its words (ASCII spaces; the ideographic space is folded to one already).
std::vector<std::string> SearchWords(std::string_view text) {
  std::vector<std::string> words;
  // Folding comes before splitting, so that an ideographic space typed between two words separates
  // them as an ASCII one does.
  const std::string folded = FoldForSearch(text);
  std::size_t i = 0;
  while (i < folded.size()) {
    while (i < folded.size() && (folded[i] == ' ' || folded[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < folded.size() && folded[j] != ' ' && folded[j] != '\t') ++j;
    if (j > i) words.emplace_back(folded.substr(i, j - i));
    i = j;
  }
  return words;
}

// A missing bound is open. With both open a row passes even without a value; as soon as one bound
// is set, a row whose value is missing is left out.
bool InRange(double v, double lo, double hi) {
  if (ff::IsMissing(lo) && ff::IsMissing(hi)) return true;
  if (ff::IsMissing(v)) return false;
  return (ff::IsMissing(lo) || v >= lo) && (ff::IsMissing(hi) || v <= hi);
}

bool PassesRanges(const Filter& f, const Row& row) {
  if (f.onlyInArea && !row.inArea) return false;
  if (f.yearFrom > 0 || f.yearTo > 0) {
    // The survey period overlaps the bounds: it starts no later than the last year and ends no earlier than the
    // first.
    std::int32_t first = 0, last = 0;
    // Without any survey date a row fails as soon as a year bound is set. A survey of 2008 to 2011
    // passes the bounds 2010 to 2010, because 2011 >= 2010 and 2008 <= 2010.
    if (!SurveyYears(row, first, last)) return false;
    if (f.yearFrom > 0 && last < f.yearFrom) return false;
    if (f.yearTo > 0 && first > f.yearTo) return false;
  }
  return InRange(row.collarElevation, f.elevationMin, f.elevationMax) &&
         InRange(row.totalLength, f.lengthMin, f.lengthMax);
}

// The words are joined by AND, each found anywhere in the key and in any order, so two words may
// match in different fields. No words at all lets the row pass.
bool HasWords(const Row& row, const std::vector<std::string>& words) {
  for (const std::string& w : words) {
    if (row.searchKey.find(w) == std::string::npos) return false;
  }
  return true;
}

/// Compares two texts with runs of ASCII digits taken as numbers; other bytes compare as unsigned bytes.
int NaturalCompare(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      // Leading zeros are skipped on both sides, so "B-007" and "B-7" compare equal here. Callers
      // must not take a result of 0 as equal bytes.
      std::size_t i0 = i, j0 = j;
      while (i0 < a.size() && a[i0] == '0') ++i0;
      while (j0 < b.size() && b[j0] == '0') ++j0;
      std::size_t i1 = i0, j1 = j0;
      while (i1 < a.size() && digit(a[i1])) ++i1;
      while (j1 < b.size() && digit(b[j1])) ++j1;
      // Without leading zeros the longer run is the larger number: "B-2" against "B-10" has
      // lengths 1 and 2, so B-2 comes first. Runs of equal length compare as text, so digits are
      // never converted and a long run cannot overflow.
      if (i1 - i0 != j1 - j0) return i1 - i0 < j1 - j0 ? -1 : 1;
      if (const int c = a.substr(i0, i1 - i0).compare(b.substr(j0, j1 - j0)); c != 0) return c < 0 ? -1 : 1;
      i = i1;
      j = j1;
      continue;
    }
    const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i;
    ++j;
  }
  // One text is used up with no difference found: the one with something left sorts later, so
  // "B-1" comes before "B-1a".
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

int CompareNumbers(double a, double b) { return a < b ? -1 : a > b ? 1 : 0; }

/// Whether a row has no value in a column (such rows sort last in either direction).
bool Blank(const Row& r, Column c) {
  switch (c) {
    case Column::Group: return r.groupName.empty();
    case Column::Name: return r.name.empty();
    case Column::Survey: return r.details.surveyName.empty();
    case Column::Start: return r.details.startYmd == 0;
    case Column::End: return r.details.endYmd == 0;
    case Column::Elevation: return ff::IsMissing(r.collarElevation);
    case Column::Length: return ff::IsMissing(r.totalLength);
    case Column::DeepestN: return ff::IsMissing(r.details.deepestN);
    case Column::Layers: return r.details.layerCount < 0;
    case Column::InArea:
    case Column::Count: return false;
  }
  return false;
}

int CompareValues(const Row& a, const Row& b, Column c) {
  switch (c) {
    case Column::Group: return NaturalCompare(a.groupName, b.groupName);
    case Column::Name: return NaturalCompare(a.name, b.name);
    case Column::Survey: return NaturalCompare(a.details.surveyName, b.details.surveyName);
    case Column::Start: return CompareNumbers(a.details.startYmd, b.details.startYmd);
    case Column::End: return CompareNumbers(a.details.endYmd, b.details.endYmd);
    case Column::Elevation: return CompareNumbers(a.collarElevation, b.collarElevation);
    case Column::Length: return CompareNumbers(a.totalLength, b.totalLength);
    case Column::DeepestN: return CompareNumbers(a.details.deepestN, b.details.deepestN);
    case Column::Layers: return CompareNumbers(a.details.layerCount, b.details.layerCount);
    case Column::InArea: return CompareNumbers(a.inArea ? 1 : 0, b.inArea ? 1 : 0);
    case Column::Count: return 0;
  }
  return 0;
}

// Quotes a field when it holds a comma, a quote or a line break, and doubles the quotes inside: 5"
// becomes "5""". Other texts go out unchanged.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

std::int32_t Row::SurveyYear() const {
  if (details.startYmd > 0) return details.startYmd / 10000;
  if (details.endYmd > 0) return details.endYmd / 10000;
  return 0;
}

// Must run again after name, survey name or group name changes, or searches go on matching the old
// text. The newlines between the fields stop a word from matching across the end of one field and
// the start of the next, since SearchWords splits at spaces and tabs and typed words hold no
// newline in normal use.
void Row::UpdateSearchKey() {
  searchKey = FoldForSearch(name);
  searchKey += '\n';
  searchKey += FoldForSearch(details.surveyName);
  searchKey += '\n';
  searchKey += FoldForSearch(groupName);
}

bool Row::UpdateInArea(const AreaTest& test) {
  // An empty test puts the row outside, and the test is not called for a position with a missing
  // coordinate. The order of the && terms guarantees both.
  const bool in = test && !ff::IsMissing(latLon.latitude) && !ff::IsMissing(latLon.longitude) && test(latLon);
  const bool changed = in != inArea;
  inArea = in;
  return changed;
}

const char* ColumnTitle(Column column) {
  switch (column) {
    case Column::Group: return "グループ";
    case Column::Name: return "ボーリング名";
    case Column::Survey: return "調査名";
    case Column::Start: return "調査開始日";
    case Column::End: return "調査終了日";
    case Column::Elevation: return "孔口標高(m)";
    case Column::Length: return "総掘進長(m)";
    case Column::DeepestN: return "最深部N値";
    case Column::Layers: return "層数";
    case Column::InArea: return "範囲内";
    case Column::Count: break;
  }
  return "";
}

// The text of one cell, also used for the CSV. Missing values give an empty text rather than a
// zero, so an unknown layer count stays apart from a count of 0.
std::string CellText(const Row& row, Column column) {
  switch (column) {
    case Column::Group: return row.groupName;
    case Column::Name: return row.name;
    case Column::Survey: return row.details.surveyName;
    case Column::Start: return FormatYmd(row.details.startYmd);
    case Column::End: return FormatYmd(row.details.endYmd);
    case Column::Elevation: return FormatNumber(row.collarElevation, 2);
    case Column::Length: return FormatNumber(row.totalLength, 2);
    case Column::DeepestN: return FormatNumber(row.details.deepestN, 0);
    case Column::Layers: return row.details.layerCount < 0 ? std::string() : std::to_string(row.details.layerCount);
    case Column::InArea: return row.inArea ? "○" : "";
    case Column::Count: break;
  }
  return {};
}

std::vector<Row> CollectRows(const CBoringFile& list, const AreaTest& inArea) {
  // Reserved once for every group: a reserve per group would move the rows gathered so far at each group.
  std::size_t total = 0;
  for (int g = 0; g < static_cast<int>(list.GroupCount()); ++g) total += list.GetGroup(g)->size();
  std::vector<Row> rows;
  rows.reserve(total);
  for (int g = 0; g < static_cast<int>(list.GroupCount()); ++g) {
    const CBoringGroup& group = *list.GetGroup(g);
    for (std::size_t i = 0; i < group.size(); ++i) {
      const CBoring& b = group[i];
      Row& r = rows.emplace_back();
      // group and index are the boring's place in the list at this moment; they no longer point to
      // it once the list is reordered or loses an entry.
      r.group = g;
      r.index = static_cast<std::int32_t>(i);
      r.groupName = group.name;
      r.name = b.name;
      r.xmlPath = b.xmlPath;
      r.latLon = b.latLon;
      r.longitude = b.latLon.LongitudeDegrees();
      r.latitude = b.latLon.LatitudeDegrees();
      r.collarElevation = b.collarElevation;
      r.totalLength = b.totalLength;
      // Both updates read fields set above: the area test needs latLon, the search key needs name
      // and groupName. The survey name is still without a value from the file here, so ReadDetails
      // builds the key a second time.
      r.UpdateInArea(inArea);
      r.UpdateSearchKey();
    }
  }
  return rows;
}

void ReadDetails(Row& row) {
  // Details are gathered in a fresh object and moved into the row at the end, so nothing of an
  // earlier read survives, also when this one fails. read is set in both cases; failed tells them
  // apart.
  Details d;
  d.read = true;
  CBoringXmlFile file;
  if (const BoringReadResult r = ReadBoring(row.xmlPath, &file, nullptr); !r) {
    d.failed = true;
    d.failure = r.UserText();
  } else {
    d.datum = file.datum;
    d.surveyName = file.surveyName;
    d.startYmd = ParseSurveyDate(file.surveyStartText);
    d.endYmd = ParseSurveyDate(file.surveyEndText);
    // The date text is tried first because it can keep a partial date such as 20100400. The parsed
    // date steps in when the text yields nothing.
    if (d.startYmd == 0) d.startYmd = YmdOf(file.surveyStart);
    if (d.endYmd == 0) d.endYmd = YmdOf(file.surveyEnd);
    d.layerCount = static_cast<std::int32_t>(file.layers.size());
    double deepest = ff::kMissing;
    for (const tagBORING& t : file.nValues) {
      if (ff::IsMissing(t.depth) || ff::IsMissing(t.nValue)) continue;
      // Looks for the greatest depth whatever the order of the entries, passing over those without
      // a depth or N value. With N 12 at 5.15 m, N 50 at 10.15 m and no N at 11.15 m the result is
      // 50. At equal depths the later entry wins through >=.
      if (ff::IsMissing(deepest) || t.depth >= deepest) {
        deepest = t.depth;
        d.deepestN = t.nValue;
      }
    }
  }
  row.details = std::move(d);
  row.UpdateSearchKey();
}

std::int32_t ParseSurveyDate(std::string_view text) {
  text = ff::Trim(text);
  if (text.empty()) return 0;
  // Runs of digits: one of 8 (yyyymmdd), 6 (yyyymm) or 4 (yyyy) digits alone, else year, month, day as separate runs
  // between any separators ("-", "/", ".", 年, 月, 日, spaces).
  std::vector<std::string_view> runs;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] < '0' || text[i] > '9') {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
    runs.push_back(text.substr(i, j - i));
    i = j;
  }
  int year = 0, month = 0, day = 0;
  // A single run of 8 or 6 digits is cut by position: "20100415" gives 2010, 4 and 15, and
  // "201004" leaves the day 0.
  if (runs.size() == 1 && (runs[0].size() == 8 || runs[0].size() == 6)) {
    year = ff::ParseInt(runs[0].substr(0, 4), 0);
    month = ff::ParseInt(runs[0].substr(4, 2), 0);
    if (runs[0].size() == 8) day = ff::ParseInt(runs[0].substr(6, 2), 0);
  } else if (!runs.empty() && runs.size() <= 3 && runs[0].size() == 4) {
    year = ff::ParseInt(runs[0], 0);
    if (runs.size() > 1 && runs[1].size() <= 2) month = ff::ParseInt(runs[1], 0);
    if (runs.size() > 2 && runs[2].size() <= 2) day = ff::ParseInt(runs[2], 0);
  } else {
    return 0;
  }
  if (year < 1000 || year > 9999) return 0;
  // Unknown parts are zeros; a month or day that does not exist leaves only what is sure.
  if (month < 1 || month > 12) return year * 10000;
  double ole = 0;
  // The conversion serves here as a calendar check and its result is not used: 2010-02-30 has no
  // such day and becomes 20100200.
  if (day < 1 || !ff::OleDayFromYmd(year, month, day, ole)) day = 0;
  return year * 10000 + month * 100 + day;
}

// Brings text to one form for searching: ASCII and full-width letters become lower-case ASCII,
// half-width katakana full-width. Other characters pass through byte by byte at the end of the
// loop; their continuation bytes lie below 0xC0 and so cannot start one of the branches. Keys and
// search words must both go through here, or they stop matching.
std::string FoldForSearch(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
      continue;
    }
    // Three-byte forms: U+3000 (ideographic space) is E3 80 80; U+FF01..U+FF5E are EF BC 81..EF BD 9E.
    if (c == 0xE3 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        static_cast<unsigned char>(text[i + 2]) == 0x80) {
      out += ' ';
      i += 2;
      continue;
    }
    if (c == 0xEF && i + 2 < text.size()) {
      const auto c1 = static_cast<unsigned char>(text[i + 1]), c2 = static_cast<unsigned char>(text[i + 2]);
      // The lead byte EF fixes the top bits at 0xF000. For the full-width Ａ, EF BC A1, this gives
      // 0xFF21, and 0xFF21 - 0xFF01 + 0x21 = 0x41 is 'A', which is then lowered to 'a'. The
      // continuation bytes are checked in each branch, as cp means nothing without them.
      const unsigned cp = 0xF000u | ((c1 & 0x3Fu) << 6) | (c2 & 0x3Fu);
      if ((c1 & 0xC0) == 0x80 && (c2 & 0xC0) == 0x80 && cp >= 0xFF01 && cp <= 0xFF5E) {
        auto ascii = static_cast<unsigned char>(cp - 0xFF01 + 0x21);
        if (ascii >= 'A' && ascii <= 'Z') ascii = static_cast<unsigned char>(ascii + ('a' - 'A'));
        out += static_cast<char>(ascii);
        i += 2;
        continue;
      }
      // Half-width katakana, with a following voiced or semi-voiced mark joined to it ("ﾎﾞ" is "ボ").
      if ((c1 & 0xC0) == 0x80 && (c2 & 0xC0) == 0x80 && cp >= 0xFF66 && cp <= 0xFF9D) {
        char32_t kana = kHalfKana[cp - 0xFF66];
        // i now stands on the kana's last byte, so the mark is looked for at i + 1, and the loop's
        // own ++i moves on to the next character.
        i += 2;
        const char32_t mark = ThreeByteAt(text, i + 1);
        if (mark == 0xFF9E || mark == 0xFF9F) {
          // The mark is consumed only if the kana takes it: ｶ with ﾞ becomes ガ. Otherwise i stays
          // before the mark, and the next pass writes it as a character of its own.
          if (const char32_t voiced = Voiced(kana, mark)) {
            kana = voiced;
            i += 3;
          }
        }
        ff::AppendUtf8(out, kana);
        continue;
      }
      if ((c1 & 0xC0) == 0x80 && (c2 & 0xC0) == 0x80 && cp >= 0xFF61 && cp <= 0xFF65) {
        constexpr char32_t kPunctuation[] = {0x3002, 0x300C, 0x300D, 0x3001, 0x30FB};  // ｡｢｣､･
        ff::AppendUtf8(out, kPunctuation[cp - 0xFF61]);
        i += 2;
        continue;
      }
      if ((c1 & 0xC0) == 0x80 && (c2 & 0xC0) == 0x80 && (cp == 0xFF9E || cp == 0xFF9F)) {
        ff::AppendUtf8(out, cp == 0xFF9E ? 0x309B : 0x309C);  // a mark after a kana that takes none
        i += 2;
        continue;
      }
    }
    out += static_cast<char>(c);
  }
  return out;
}

// Splits the search text anew at each call; for many rows Apply does this once for the whole list.
bool Filter::Matches(const Row& row) const { return PassesRanges(*this, row) && HasWords(row, SearchWords(text)); }

bool Filter::UsesDetails() const {
  // Search words count as using details because the search key contains the survey name, which
  // ReadDetails fills in.
  return yearFrom > 0 || yearTo > 0 || !SearchWords(text).empty();
}

// Keeps the sequence of order, so a sorted order stays sorted after filtering. The entries of
// order must be valid indices into rows.
std::vector<std::int32_t> Apply(const std::vector<Row>& rows, const std::vector<std::int32_t>& order,
                                const Filter& filter) {
  const std::vector<std::string> words = SearchWords(filter.text);
  std::vector<std::int32_t> out;
  out.reserve(order.size());
  for (const std::int32_t i : order) {
    const Row& r = rows[static_cast<std::size_t>(i)];
    if (PassesRanges(filter, r) && HasWords(r, words)) out.push_back(i);
  }
  return out;
}

std::vector<std::int32_t> Apply(const std::vector<Row>& rows, const std::vector<std::int32_t>& order,
                                const Filter& filter, const SearchText& text) {
  // The prepared text is used if it has as many entries as rows; otherwise the keys in the rows
  // are searched. Equal counts do not show that the keys are the same, so the caller must rebuild
  // the SearchText after a searchKey changes.
  if (text.size() != rows.size()) return Apply(rows, order, filter);
  const std::vector<std::string> words = SearchWords(filter.text);
  std::vector<std::uint8_t> matches;
  text.Match(words, matches);
  const Filter noText = [&] {
    Filter f = filter;
    f.text.clear();
    return f;
  }();
  // With the text cleared, UsesDetails answers for the year bounds alone. This condition must name
  // each bound that PassesRanges tests: one left out here would be ignored whenever no other is
  // set.
  const bool ranges = noText.onlyInArea || noText.UsesDetails() || !ff::IsMissing(noText.elevationMin) ||
                      !ff::IsMissing(noText.elevationMax) || !ff::IsMissing(noText.lengthMin) ||
                      !ff::IsMissing(noText.lengthMax);
  std::vector<std::int32_t> out;
  // The quarter is just a starting capacity for a search with words; the vector grows if more rows
  // match.
  out.reserve(words.empty() ? order.size() : order.size() / 4);
  for (const std::int32_t i : order) {
    if (!matches[static_cast<std::size_t>(i)]) continue;
    if (ranges && !PassesRanges(noText, rows[static_cast<std::size_t>(i)])) continue;
    out.push_back(i);
  }
  return out;
}

// Joins the search keys into one text, each closed by a NUL, so Match can search them in a single
// pass. The keys are copied, so later changes in the rows do not reach it.
SearchText::SearchText(const std::vector<Row>& rows) {
  std::size_t total = 0;
  for (const Row& r : rows) total += r.searchKey.size() + 1;
  text_.reserve(total);
  starts_.reserve(rows.size() + 1);
  for (const Row& r : rows) {
    starts_.push_back(text_.size());
    text_ += r.searchKey;
    text_ += '\0';
  }
  // The extra start marks the end of the text, so starts_[row + 1] is valid for the last row too
  // and gives the end of its key.
  starts_.push_back(text_.size());
}

void SearchText::Match(const std::vector<std::string>& words, std::vector<std::uint8_t>& matches) const {
  const std::size_t n = size();
  matches.assign(n, words.empty() ? 1 : 0);
  if (words.empty() || n == 0) return;
  for (const std::string& w : words) {
    // A word with a NUL could only match across two keys: no key holds it.
    if (w.find('\0') != std::string::npos) {
      matches.assign(n, 0);
      return;
    }
  }
  // The longest word is looked for along the whole text, the others only in the keys that hold it.
  std::size_t longest = 0;
  for (std::size_t k = 1; k < words.size(); ++k) {
    if (words[k].size() > words[longest].size()) longest = k;
  }
  const std::string_view all(text_);
  const std::string_view first(words[longest]);
  std::size_t row = 0;
  for (std::size_t at = all.find(first); at != std::string_view::npos;) {
    while (starts_[row + 1] <= at) ++row;  // the key the match begins in (it cannot end in the next: no NUL)
    matches[row] = 1;
    // One hit is enough for a key, so the search resumes at the start of the next one. Hits
    // therefore come in row order, and row only has to move forward.
    at = row + 1 < n ? all.find(first, starts_[row + 1]) : std::string_view::npos;
  }
  if (words.size() == 1) return;
  for (std::size_t i = 0; i < n; ++i) {
    if (!matches[i]) continue;
    // The -1 leaves out the NUL that closes the key.
    const std::string_view key = all.substr(starts_[i], starts_[i + 1] - starts_[i] - 1);
    for (std::size_t k = 0; k < words.size(); ++k) {
      if (k != longest && key.find(words[k]) == std::string_view::npos) {
        matches[i] = 0;
        break;
      }
    }
  }
}

// Gives each row the rank of its value, with equal values sharing one: "B-2", "B-10", "B-2" get 0,
// 1, 0. Blank rows keep kBlankRank. OrderOfRanks turns the ranks into an order for either
// direction without comparing values again.
std::vector<std::uint32_t> SortRanks(const std::vector<Row>& rows, Column column) {
  std::vector<std::uint32_t> ranks(rows.size(), kBlankRank);
  if (column == Column::Count) {
    std::fill(ranks.begin(), ranks.end(), 0u);  // list order
    return ranks;
  }
  // The distinct values: texts by their bytes (equal bytes compare equal), numbers by value.
  const bool text = column == Column::Group || column == Column::Name || column == Column::Survey;
  const auto textOf = [column](const Row& r) -> std::string_view {
    return column == Column::Group ? std::string_view(r.groupName)
           : column == Column::Name ? std::string_view(r.name) : std::string_view(r.details.surveyName);
  };
  const auto numberOf = [column](const Row& r) -> double {
    switch (column) {
      case Column::Start: return r.details.startYmd;
      case Column::End: return r.details.endYmd;
      case Column::Elevation: return r.collarElevation;
      case Column::Length: return r.totalLength;
      case Column::DeepestN: return r.details.deepestN;
      case Column::Layers: return r.details.layerCount;
      case Column::InArea: return r.inArea ? 1 : 0;
      default: return 0;
    }
  };
  if (text) {
    // Sorting distinct texts saves comparisons when many rows share a group or survey name. The
    // views point into the rows' strings, so they hold only while rows is unchanged, as it is
    // during this call.
    std::unordered_map<std::string_view, std::uint32_t> ids;
    std::vector<std::string_view> values;
    std::vector<std::uint32_t> idOfRow(rows.size(), kBlankRank);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (Blank(rows[i], column)) continue;
      const auto [it, added] = ids.try_emplace(textOf(rows[i]), static_cast<std::uint32_t>(values.size()));
      if (added) values.push_back(it->first);
      idOfRow[i] = it->second;
    }
    std::vector<std::uint32_t> byValue(values.size());
    for (std::uint32_t k = 0; k < byValue.size(); ++k) byValue[k] = k;
    std::sort(byValue.begin(), byValue.end(),
              [&](std::uint32_t a, std::uint32_t b) { return NaturalCompare(values[a], values[b]) < 0; });
    std::vector<std::uint32_t> rankOfId(values.size());
    std::uint32_t rank = 0;
    for (std::size_t k = 0; k < byValue.size(); ++k) {
      // Texts with different bytes can still compare equal, such as "B-01" and "B-1". They must
      // share a rank, or their rows would lose list order among themselves.
      if (k > 0 && NaturalCompare(values[byValue[k - 1]], values[byValue[k]]) != 0) ++rank;
      rankOfId[byValue[k]] = rank;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (idOfRow[i] != kBlankRank) ranks[i] = rankOfId[idOfRow[i]];
    }
    return ranks;
  }
  std::vector<std::pair<double, std::uint32_t>> values;
  values.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!Blank(rows[i], column)) values.emplace_back(numberOf(rows[i]), static_cast<std::uint32_t>(i));
  }
  std::sort(values.begin(), values.end());
  std::uint32_t rank = 0;
  for (std::size_t k = 0; k < values.size(); ++k) {
    // The pair's row index orders equal values in the sort, but the rank rises only when the value
    // itself does.
    if (k > 0 && values[k - 1].first < values[k].first) ++rank;
    ranks[values[k].second] = rank;
  }
  return ranks;
}

std::vector<std::int32_t> OrderOfRanks(const std::vector<std::uint32_t>& ranks, bool ascending) {
  // A counting sort: stable, so ties keep list order; blanks after every rank.
  std::uint32_t top = 0;
  for (const std::uint32_t r : ranks) {
    if (r != kBlankRank) top = std::max(top, r + 1);
  }
  // top value slots, one for blanks and one more because counts are stored a slot ahead. The
  // running sum then turns at[s] into the first position of slot s. Ranks 1, blank, 0, 1 ascending
  // give top 2 and starts 0, 1, 3, hence the order 2, 0, 3, 1.
  std::vector<std::size_t> at(static_cast<std::size_t>(top) + 2, 0);
  const auto slot = [&](std::uint32_t r) -> std::size_t {
    if (r == kBlankRank) return top;
    // Mirroring the rank instead of reversing the result keeps ties in list order and blanks last:
    // the same ranks descending give 0, 3, 2, 1.
    return ascending ? r : top - 1 - r;
  };
  for (const std::uint32_t r : ranks) ++at[slot(r) + 1];
  for (std::size_t k = 1; k < at.size(); ++k) at[k] += at[k - 1];
  std::vector<std::int32_t> order(ranks.size());
  for (std::size_t i = 0; i < ranks.size(); ++i) order[at[slot(ranks[i])]++] = static_cast<std::int32_t>(i);
  return order;
}

std::vector<std::int32_t> SortedOrder(const std::vector<Row>& rows, Column column, bool ascending) {
  std::vector<std::int32_t> order(rows.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::int32_t>(i);
  std::stable_sort(order.begin(), order.end(), [&](std::int32_t ia, std::int32_t ib) {
    const Row& a = rows[static_cast<std::size_t>(ia)];
    const Row& b = rows[static_cast<std::size_t>(ib)];
    const bool blankA = Blank(a, column), blankB = Blank(b, column);
    if (blankA != blankB) return blankB;
    if (blankA) return false;
    const int c = CompareValues(a, b, column);
    // Descending tests c > 0 and does not negate the ascending answer: ties must return false both
    // ways, as the sort requires, and so keep list order. Column::Count compares everything equal
    // and leaves the list order as it is.
    return ascending ? c < 0 : c > 0;
  });
  return order;
}

// Writes the rows named by order, in that sequence, so a filtered and sorted view is exported as
// given. The header comes first, and the result is that of the file write.
bool WriteCsv(const std::filesystem::path& path, const std::vector<Row>& rows, const std::vector<std::int32_t>& order) {
  constexpr int kColumns = static_cast<int>(Column::Count);
  std::vector<std::string> lines;
  lines.reserve(order.size() + 1);
  std::string line;
  for (int c = 0; c < kColumns; ++c) {
    if (c) line += ',';
    line += CsvField(ColumnTitle(static_cast<Column>(c)));
  }
  lines.push_back(std::move(line));
  for (const std::int32_t i : order) {
    const Row& r = rows[static_cast<std::size_t>(i)];
    // line was moved from just before; clear() brings it back to a known empty state before it is
    // filled again.
    line.clear();
    for (int c = 0; c < kColumns; ++c) {
      if (c) line += ',';
      line += CsvField(CellText(r, static_cast<Column>(c)));
    }
    lines.push_back(std::move(line));
  }
  return ff::WriteFileAtomic(path, ff::EncodeTextLines(lines, ff::TextEncoding::Utf8Bom));
}

}  // namespace boringtable
