/*
 * Checks the table of borings from its row data through to what a user sees: rows collected from a
 * list, details read from XML files, text and range filters, column sorts, cell texts and CSV
 * export. Rows stay in place throughout; sorting yields a vector of row indexes, filtering thins
 * such a vector, and the CSV writer prints the rows in the order it gives. Several operations have
 * a second, faster form, a shared search buffer or precomputed ranks, and the tests hold it to the
 * same result as the plain one. Text search relies on a key derived from the row, so the key has
 * to be refreshed after the fields change.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "TempDir.h"
#include "boring/BoringFile.h"
#include "boring/BoringLog.h"
#include "boring/BoringReader.h"
#include "boring/BoringTable.h"
#include "ff/File.h"

using namespace boringtable;

namespace {

// Builds a row as if its file had already been read: details.read is set, so the date and survey
// name count as known values. UpdateSearchKey comes last because the key is made from the fields
// assigned before it.
Row MakeRow(const std::string& group, const std::string& name, const std::string& survey, int startYmd,
            double elevation, double length, bool inArea) {
  Row r;
  r.groupName = group;
  r.name = name;
  r.details.surveyName = survey;
  r.details.startYmd = startYmd;
  r.details.read = true;
  r.collarElevation = elevation;
  r.totalLength = length;
  r.inArea = inArea;
  r.UpdateSearchKey();
  return r;
}

// Four rows with gaps placed on purpose: the third has no survey name, date or elevation, the
// fourth no length. "b-1" differs from the start of "B-10" only in case, which separates the
// case-blind search from the case-sensitive sort.
std::vector<Row> SmallTable() {
  return {
      MakeRow("[ボーリング]", "B-10", "共同溝土質調査", 19990501, 12.5, 30.15, true),
      MakeRow("追加", "B-2", "橋梁調査", 20130921, 3.0, 16.43, false),
      MakeRow("福井", "No.1", "", 0, ff::kMissing, 11.0, true),
      MakeRow("福井", "b-1", "河川調査", 20210514, -1.2, ff::kMissing, false),
  };
}

// Column::Count stands for no sort column, so this gives the indexes in list order, the starting
// point that Apply narrows down.
std::vector<std::int32_t> All(const std::vector<Row>& rows) { return SortedOrder(rows, Column::Count, true); }

std::vector<std::string> Names(const std::vector<Row>& rows, const std::vector<std::int32_t>& order) {
  std::vector<std::string> out;
  for (const auto i : order) out.push_back(rows[static_cast<std::size_t>(i)].name);
  return out;
}

}  // namespace

TEST(BoringTable, FiltersByTextAndRanges) {
  const auto rows = SmallTable();
  struct Case {
    const char* what;
    Filter filter;
    std::vector<std::string> names;
  };
  const auto text = [](const char* t) {
    Filter f;
    f.text = t;
    return f;
  };
  // Only 2013 lies within 2000 to 2020; 1999 and 2021 fall outside, and the row with date 0 is
  // dropped because an unknown year can't meet a bound.
  Filter years;
  years.yearFrom = 2000;
  years.yearTo = 2020;
  Filter elevation;
  // A single bound is enough to drop rows with a missing elevation, so "No.1" goes along with the
  // -1.2 of "b-1".
  elevation.elevationMin = 0;
  Filter length;
  length.lengthMax = 20;
  Filter area;
  area.onlyInArea = true;
  // The text alone matches three rows, "B-10", "B-2" and "b-1"; the area condition then leaves
  // only "B-10", so both conditions have to hold.
  Filter both = text("調査");
  both.onlyInArea = true;
  // Words match anywhere in the key, which is why "b-1" also finds "B-10". The full-width space in
  // one query separates two words, each of which has to occur.
  const Case cases[] = {
      {"empty filter", Filter{}, {"B-10", "B-2", "No.1", "b-1"}},
      {"name, any case", text("b-1"), {"B-10", "b-1"}},
      {"full-width query", text("Ｂ－２"), {"B-2"}},
      {"survey name", text("橋梁"), {"B-2"}},
      {"group name", text("福井"), {"No.1", "b-1"}},
      {"every word must match", text("福井　no"), {"No.1"}},
      {"no match", text("xyz"), {}},
      {"years drop unknown dates", years, {"B-2"}},
      {"elevation drops missing", elevation, {"B-10", "B-2"}},
      {"length upper bound", length, {"B-2", "No.1"}},
      {"only inside the area", area, {"B-10", "No.1"}},
      {"text and area together", both, {"B-10"}},
  };
  // Built once from the rows and reused for all the cases. It holds the keys as they were at this
  // moment, so it belongs to these rows in this order.
  const SearchText searchText(rows);
  for (const Case& c : cases) {
    EXPECT_EQ(Names(rows, Apply(rows, All(rows), c.filter)), c.names) << c.what;
    // The same through the search keys in one buffer.
    EXPECT_EQ(Names(rows, Apply(rows, All(rows), c.filter, searchText)), c.names) << c.what << " (one buffer)";
    // Matches judges one row alone and must agree with both forms of Apply, for rows that are left
    // out as well as for those listed.
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const bool listed = std::find(c.names.begin(), c.names.end(), rows[i].name) != c.names.end();
      EXPECT_EQ(c.filter.Matches(rows[i]), listed) << c.what << " " << rows[i].name;
    }
  }
  // UsesDetails tells whether a filter depends on data read from the files. Text made only of
  // half-width and full-width spaces contains no word, so it counts as no text filter.
  EXPECT_FALSE(Filter{}.UsesDetails());
  EXPECT_TRUE(text("a").UsesDetails());
  EXPECT_FALSE(text(" 　").UsesDetails());
  EXPECT_TRUE(years.UsesDetails());
}

TEST(BoringTable, SearchInOneBufferFindsWordsWithinOneRowOnly) {
  // Keys one after another: a word made of the end of one key and the start of the next matches neither row.
  std::vector<Row> rows = {MakeRow("g", "ab", "", 0, 0, 0, false), MakeRow("g", "cd", "", 0, 0, 0, false),
                           MakeRow("g", "abab-x", "", 0, 0, 0, false), MakeRow("", "", "", 0, 0, 0, false)};
  // The last row has an empty key, so the search must also cope with a row that takes up no text
  // of its own.
  const SearchText text(rows);
  struct Case {
    std::vector<std::string> words;
    std::vector<std::uint8_t> matches;
  } cases[] = {
      {{}, {1, 1, 1, 1}},
      {{"ab"}, {1, 0, 1, 0}},
      {{"bc"}, {0, 0, 0, 0}},
      {{"ab", "x"}, {0, 0, 1, 0}},   // the longer word first, the other only in its rows
      {{"x", "abab"}, {0, 0, 1, 0}},
      {{"ab", "cd"}, {0, 0, 0, 0}},  // each word in a row of its own
      {{"g"}, {1, 1, 1, 0}},         // the group is part of the key, the empty row has none
      {{std::string("b\0c", 3)}, {0, 0, 0, 0}},
  };
  // Match gives one byte per row, 1 where all the words occur, and no words at all match every
  // row. The word with a NUL inside guards the borders between keys: a NUL used as separator must
  // not let "b" and "c" of neighbouring rows join into a hit.
  for (const Case& c : cases) {
    std::vector<std::uint8_t> matches;
    text.Match(c.words, matches);
    EXPECT_EQ(matches, c.matches) << (c.words.empty() ? "" : c.words.front());
  }
}

TEST(BoringTable, RankedSortsEqualTheSortOfTheRows) {
  // Names that compare equal as numbers ("B-01", "B-1"), blanks, ties, values of every column; the order from the
  // ranks is the rows' sort, in both directions.
  std::vector<Row> rows = SmallTable();
  const char* names[] = {"B-01", "B-1", "", "B-10", "b-1", "B-2", "B-002", "No.1", "B-1"};
  // The differing moduli mix ties and blanks across the columns, so that equal values turn up far
  // apart in the list and a sort that isn't stable would show.
  for (int i = 0; i < 60; ++i) {
    Row r = MakeRow(i % 3 ? "福井" : "追加" + std::to_string(i % 4), names[i % 9], i % 5 ? "調査" + std::to_string(i % 7) : "",
                    i % 6 ? 19900000 + (i % 4) * 10000 + (i % 12) * 100 : 0, i % 8 ? (i % 5) * 1.5 : ff::kMissing,
                    i % 7 ? 10.0 + i % 3 : ff::kMissing, i % 2 == 0);
    r.details.endYmd = i % 4 ? 20000000 + (i % 3) * 10000 : 0;
    r.details.deepestN = i % 9 ? (i % 6) * 5.0 : ff::kMissing;
    r.details.layerCount = i % 10 ? i % 4 : -1;
    rows.push_back(r);
  }
  // The loop runs up to and including Column::Count, so the order without a sort column is
  // compared too.
  for (int c = 0; c <= static_cast<int>(Column::Count); ++c) {
    const auto column = static_cast<Column>(c);
    // One set of ranks serves both directions; only OrderOfRanks is run again when the direction
    // changes.
    const std::vector<std::uint32_t> ranks = SortRanks(rows, column);
    for (const bool ascending : {true, false}) {
      EXPECT_EQ(OrderOfRanks(ranks, ascending), SortedOrder(rows, column, ascending))
          << "column " << c << (ascending ? " ascending" : " descending");
    }
  }
  // By hand, names: "B-01", "B-1" and "B-001" are one value (list order among them), blanks last either way.
  const std::vector<Row> few = {MakeRow("g", "B-10", "", 0, 0, 0, false), MakeRow("g", "B-1", "", 0, 0, 0, false),
                                MakeRow("g", "", "", 0, 0, 0, false), MakeRow("g", "B-01", "", 0, 0, 0, false),
                                MakeRow("g", "B-2", "", 0, 0, 0, false), MakeRow("g", "B-001", "", 0, 0, 0, false)};
  // Equal names share a rank and the ranks have no gaps: the three spellings of B-1 get 0, "B-2"
  // gets 1, "B-10" gets 2, and the blank name gets kBlankRank.
  const auto byName = SortRanks(few, Column::Name);
  EXPECT_EQ(byName, (std::vector<std::uint32_t>{2, 0, kBlankRank, 0, 1, 0}));
  EXPECT_EQ(OrderOfRanks(byName, true), (std::vector<std::int32_t>{1, 3, 5, 4, 0, 2}));
  // Descending is not the ascending order reversed: the tied rows 1, 3, 5 keep their list order,
  // and blank row 2 stays at the end.
  EXPECT_EQ(OrderOfRanks(byName, false), (std::vector<std::int32_t>{0, 4, 1, 3, 5, 2}));
}

TEST(BoringTable, SortsNaturallyWithBlanksLast) {
  const auto rows = SmallTable();
  // Digits compare as numbers, so 2 comes before 10, while letters compare by case, which puts
  // "b-1" after "No.1".
  EXPECT_EQ(Names(rows, SortedOrder(rows, Column::Name, true)), (std::vector<std::string>{"B-2", "B-10", "No.1", "b-1"}));
  EXPECT_EQ(Names(rows, SortedOrder(rows, Column::Name, false)),
            (std::vector<std::string>{"b-1", "No.1", "B-10", "B-2"}));
  EXPECT_EQ(Names(rows, SortedOrder(rows, Column::Elevation, true)),
            (std::vector<std::string>{"b-1", "B-2", "B-10", "No.1"}));
  EXPECT_EQ(Names(rows, SortedOrder(rows, Column::Elevation, false)),
            (std::vector<std::string>{"B-10", "B-2", "b-1", "No.1"}));
  EXPECT_EQ(Names(rows, SortedOrder(rows, Column::Start, false)),
            (std::vector<std::string>{"b-1", "B-2", "B-10", "No.1"}));
  // Ties keep list order.
  EXPECT_EQ(Names(rows, SortedOrder(rows, Column::InArea, false)),
            (std::vector<std::string>{"B-10", "No.1", "B-2", "b-1"}));
}

TEST(BoringTable, RowsFromListAndDetailsFromTheFile) {
  CBoringFile list;
  CBoringGroup& g = list.AddGroup("G");
  CBoring b;
  b.name = "BED0300";
  b.latLon.SetLatitudeDegrees(36.0);
  b.latLon.SetLongitudeDegrees(136.0);
  b.collarElevation = 12.34;
  b.xmlPath = std::string(DV_DATA_DIR) + "/boring-xml/groovyjovy_boring-rs/docs/dtd/BED0300.XML";
  // Add has to store a copy, since the same object is changed below for the second boring while
  // the first row still expects its own position and file.
  g.Add(b);
  b.name = "gone";
  b.xmlPath = "/nonexistent/gone.xml";
  b.latLon.Clear();
  g.Add(b);
  auto rows = CollectRows(list, [](const CLatLon& p) { return p.LatitudeDegrees() > 35.0; });
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].group, 0);
  EXPECT_EQ(rows[1].index, 1);
  EXPECT_TRUE(rows[0].inArea);
  EXPECT_FALSE(rows[1].inArea);  // no position: never inside
  EXPECT_NEAR(rows[0].longitude, 136.0, 1e-9);
  EXPECT_EQ(CellText(rows[0], Column::Layers), "");  // not read yet: blank, not 0

  ReadDetails(rows[0]);
  // The second path doesn't exist. Its details end up both read and failed, which tells a file
  // that was tried apart from one still waiting, and its cells stay blank.
  ReadDetails(rows[1]);
  // BED0300.XML: survey 1999-05-01 .. 1999-05-20, ten layers, the deepest test at 15.15 m with 50 blows.
  EXPECT_EQ(CellText(rows[0], Column::Survey), "○○共同溝土質調査(その2)");
  EXPECT_EQ(CellText(rows[0], Column::Start), "1999-05-01");
  EXPECT_EQ(CellText(rows[0], Column::End), "1999-05-20");
  EXPECT_EQ(CellText(rows[0], Column::Layers), "10");
  EXPECT_EQ(CellText(rows[0], Column::DeepestN), "50");
  EXPECT_EQ(CellText(rows[0], Column::Elevation), "12.34");
  EXPECT_EQ(CellText(rows[0], Column::InArea), "○");
  EXPECT_EQ(rows[0].SurveyYear(), 1999);
  // The survey name is found without a call to UpdateSearchKey here, so ReadDetails has to make
  // the newly read text searchable itself.
  Filter f;
  f.text = "共同溝";
  EXPECT_TRUE(f.Matches(rows[0]));
  EXPECT_TRUE(rows[1].details.read);
  EXPECT_TRUE(rows[1].details.failed);
  EXPECT_EQ(CellText(rows[1], Column::DeepestN), "");
  EXPECT_EQ(CellText(rows[1], Column::Layers), "");
}

TEST(BoringTable, CsvIsUtf8WithBomAndQuoted) {
  dvtest::TempDir dir;
  std::vector<Row> rows = {MakeRow("G", "A,1", "say \"hi\"", 20010520, 1.5, 2.0, true),
                           MakeRow("G", "B", "", 0, ff::kMissing, 3.0, false)};
  rows[0].details.layerCount = 3;
  rows[0].details.deepestN = 17;
  const auto path = dir.path() / "t.csv";
  // The order {1, 0} puts the second row first, which shows that the file follows the index vector
  // and not the row list.
  ASSERT_TRUE(WriteCsv(path, rows, {1, 0}));
  // A field with a comma or a quote is enclosed in quotes, and inner quotes are doubled. Missing
  // numbers, unknown dates and a false area flag become empty fields; lines end in CR LF.
  const std::string expected =
      "\xEF\xBB\xBF"
      "グループ,ボーリング名,調査名,調査開始日,調査終了日,孔口標高(m),総掘進長(m),最深部N値,層数,範囲内\r\n"
      "G,B,,,,,3.00,,,\r\n"
      "G,\"A,1\",\"say \"\"hi\"\"\",2001-05-20,,1.50,2.00,17,3,○\r\n";
  EXPECT_EQ(ff::ReadFileBytes(path).value_or(""), expected);
  // A folder that doesn't exist is not created; the write reports false.
  EXPECT_FALSE(WriteCsv(dir.path() / "missing-folder" / "t.csv", rows, {0}));
}

// A date is packed as year * 10000 + month * 100 + day, with 0 for an unknown part, so October
// 1999 is 19991000. An impossible part is dropped with whatever follows it: month 13 leaves
// 19990000, day 30 of February leaves 19990200. Without a four-digit year the result is 0.
TEST(BoringTable, SurveyDatesWithPartialPrecision) {
  const struct {
    const char* text;
    std::int32_t ymd;
    const char* shown;
  } cases[] = {
      {"1999-10-05", 19991005, "1999-10-05"}, {"1999/10/5", 19991005, "1999-10-05"},
      {"1999年10月5日", 19991005, "1999-10-05"}, {"19991005", 19991005, "1999-10-05"},
      {"1999-10", 19991000, "1999-10"},       {"1999-10-00", 19991000, "1999-10"},
      {"199910", 19991000, "1999-10"},        {"1999", 19990000, "1999"},
      {"1999-00-00", 19990000, "1999"},       {"1999-02-30", 19990200, "1999-02"},  // no such day
      {"1999-13-01", 19990000, "1999"},       {" 2001-5-2 ", 20010502, "2001-05-02"},
      {"", 0, ""},                            {"不明", 0, ""},
      {"99-10-05", 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseSurveyDate(c.text), c.ymd) << c.text;
    Row r;
    r.details.startYmd = ParseSurveyDate(c.text);
    EXPECT_EQ(CellText(r, Column::Start), c.shown) << c.text;
  }
}

// A survey matches when its span of years touches the filter's. 19981000 to 19990200 covers 1998
// and 1999, so a filter from 2000 or up to 1997 misses it. If one date is missing, the other
// stands for the whole period; with neither, any bound rejects the row.
TEST(BoringTable, YearFilterTakesTheSurveyPeriodsOverlap) {
  const auto row = [](std::int32_t start, std::int32_t end) {
    Row r;
    r.details.startYmd = start;
    r.details.endYmd = end;
    return r;
  };
  // A bound of 0 leaves that side open.
  const auto years = [](std::int32_t from, std::int32_t to) {
    Filter f;
    f.yearFrom = from;
    f.yearTo = to;
    return f;
  };
  const struct {
    const char* what;
    Row row;
    Filter filter;
    bool matches;
  } cases[] = {
      {"October 1998 to February 1999 is in 1999", row(19981000, 19990200), years(1999, 1999), true},
      {"... and in 1998", row(19981000, 19990200), years(1998, 1998), true},
      {"... but not from 2000", row(19981000, 19990200), years(2000, 0), false},
      {"... nor up to 1997", row(19981000, 19990200), years(0, 1997), false},
      {"a year and month only", row(19991000, 0), years(1999, 1999), true},
      {"the end alone", row(0, 20050300), years(2005, 2005), true},
      {"no date at all", row(0, 0), years(1990, 2030), false},
      {"no bounds", row(0, 0), Filter{}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.filter.Matches(c.row), c.matches) << c.what;
}

// Half-width katakana writes the voicing mark as a separate character, so folding has to join two
// characters into one, as in ﾎﾞ to ボ. ｱﾞ has no joined form, and its mark stays as a character of
// its own.
TEST(BoringTable, SearchFoldsHalfWidthKatakana) {
  const struct {
    const char* text;
    const char* folded;
  } cases[] = {
      {"ﾎﾞｰﾘﾝｸﾞ", "ボーリング"}, {"ﾊﾟｲﾌﾟ", "パイプ"}, {"ｳﾞｨ", "ヴィ"}, {"ｶﾞｯｺｳ", "ガッコウ"},
      {"ｱﾞ", "ア゛"},             {"ﾄﾞｳﾛ｡", "ドウロ。"}, {"Ｂ－１ ｺﾞ", "b-1 ゴ"},
  };
  for (const auto& c : cases) EXPECT_EQ(FoldForSearch(c.text), c.folded) << c.text;
  // The row holds the full-width spelling and the query the half-width one; they meet only because
  // both sides are folded.
  Row r = MakeRow("G", "No.1", "ボーリング調査", 0, 0, 0, false);
  Filter f;
  f.text = "ﾎﾞｰﾘﾝｸﾞ";
  EXPECT_TRUE(f.Matches(r));
}

// A file that gives only the year and month of its survey, and no ボーリング名: the table shows the dates as given,
// finds it by year, and names it by its file as the log does.
TEST(BoringTable, PartialDatesAndTheNameOfANamelessFileFromTheFile) {
  dvtest::TempDir dir;
  const auto path = dir / "K-77.xml";
  // The name element contains just a space, which has to count as no name for the file's stem
  // "K-77" to be used. The end date has day 00 and so is known only to the month.
  dvtest::WriteBytes(path, R"(<?xml version="1.0" encoding="UTF-8"?>
<ボーリング情報 DTD_version="2.10"><標題情報><ボーリング名> </ボーリング名>
<調査期間_開始年月日>1998-10</調査期間_開始年月日><調査期間_終了年月日>1999-02-00</調査期間_終了年月日>
<経度緯度情報><経度_度>136</経度_度><経度_分>10</経度_分><経度_秒>0</経度_秒><緯度_度>36</緯度_度><緯度_分>5</緯度_分>
<緯度_秒>0</緯度_秒></経度緯度情報></標題情報></ボーリング情報>)");
  CBoringXmlFile header;
  ASSERT_TRUE(ReadBoringHeader(path.string(), header));
  EXPECT_EQ(header.name, "K-77");
  CBoringLog log;
  ASSERT_TRUE(ReadBoring(path.string(), nullptr, &log));
  EXPECT_EQ(log.boringName, "K-77");
  // The log keeps the date as text the way the file gives it, while the table goes through the
  // packed number and formats it again.
  EXPECT_EQ(log.surveyStart, "1998-10");

  Row r;
  r.xmlPath = path.string();
  ReadDetails(r);
  EXPECT_EQ(CellText(r, Column::Start), "1998-10");
  EXPECT_EQ(CellText(r, Column::End), "1999-02");
  Filter f;
  // The survey starts in 1998, so it's the end date that brings it into 1999.
  f.yearFrom = f.yearTo = 1999;
  EXPECT_TRUE(f.Matches(r));
}
