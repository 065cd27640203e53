// The boring table: one row per boring of a list with what a user looks a boring up by (group, name, survey, years,
// collar elevation, length, the deepest N value, layer count, whether it lies in the area), the search and range
// filter over those rows, the column order, and the CSV file of a table.
//
// The list holds the header of each boring only; the survey name, dates, tests and layers come from a full read of
// its XML file (ReadDetails), which the window runs in the background.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ff/Missing.h"
#include "geo/Datum.h"
#include "geo/LatLon.h"

class CBoringFile;

namespace boringtable {

/// Whether a position lies inside the project's area.
using AreaTest = std::function<bool(const CLatLon&)>;

/// What the full read of a boring adds to its row.
struct Details {
  std::string surveyName;
  /// Survey start as yyyymmdd with zeros for the parts the file leaves unknown (19991000 for "1999-10"); 0 when the
  /// file gives no year.
  std::int32_t startYmd = 0;
  std::int32_t endYmd = 0;    ///< survey end, the same way
  double deepestN = ff::kMissing;  ///< N value of the deepest penetration test that has one
  std::int32_t layerCount = -1;    ///< -1 until read
  bool read = false;               ///< the full read ran (successful or not)
  bool failed = false;             ///< the file could not be read in full (nothing of it is shown)
  std::string failure;             ///< why, for the user (empty unless failed)
  geo::Datum datum = geo::Datum::Unknown;  ///< the datum the file gives its position in
};

struct Row {
  std::int32_t group = -1;  ///< group index in the list
  std::int32_t index = -1;  ///< boring index in the group
  std::string groupName;
  std::string name;
  std::string xmlPath;
  CLatLon latLon;                   ///< the position as the list holds it
  double longitude = ff::kMissing;  ///< degrees of latLon (for the map's rings)
  double latitude = ff::kMissing;
  double collarElevation = ff::kMissing;
  double totalLength = ff::kMissing;
  bool inArea = false;
  Details details;
  /// Name, survey name and group folded for the search (see FoldForSearch), separated by '\n'.
  std::string searchKey;

  /// The survey's year for the year filter: the start year, else the end year; 0 when neither is known.
  std::int32_t SurveyYear() const;
  /// Rebuilds searchKey from name, survey name and group.
  void UpdateSearchKey();
  /// Sets inArea from the test (none: outside; a boring without a position is never inside). True when it changed.
  bool UpdateInArea(const AreaTest& test);
};

/// The table's columns, in the order shown.
enum class Column { Group, Name, Survey, Start, End, Elevation, Length, DeepestN, Layers, InArea, Count };

/// The Japanese heading of a column.
const char* ColumnTitle(Column column);
/// The text a cell shows and the CSV holds: blank for a missing value or a row whose details are not read yet.
std::string CellText(const Row& row, Column column);

/// Rows for every boring of every group of list, in list order; inArea from the predicate (none: all false).
std::vector<Row> CollectRows(const CBoringFile& list, const AreaTest& inArea);

/// Reads the boring's XML file in full and fills the row's details (read is set even when the read fails).
void ReadDetails(Row& row);

/// A survey date as a file writes it, to yyyymmdd with zeros for unknown parts: "1999-10-05", "1999/10/5",
/// "1999年10月5日", "19991005" whole; "1999-10", "1999-10-00", "199910" year and month; "1999", "1999-00-00" year only.
/// A month or day that does not exist is taken as unknown; 0 without a four-digit year.
std::int32_t ParseSurveyDate(std::string_view text);

/// Lower-cases ASCII letters, turns full-width ASCII forms (U+FF01..U+FF5E) and the ideographic space into their
/// ASCII forms and half-width katakana (with their voiced marks) into full-width ones, so that "ｂ－１" finds "B-1" and
/// "ﾎﾞｰﾘﾝｸﾞ" finds "ボーリング".
std::string FoldForSearch(std::string_view text);

/// The search and range filters of the table. Unset bounds do not filter; a set bound drops rows whose value is
/// missing (not yet read, or not in the file).
struct Filter {
  std::string text;  ///< words separated by spaces; a row matches when each word is in its name, survey or group
  /// 0: unset. A row passes when its survey period (start to end year; either alone stands for both) overlaps them.
  std::int32_t yearFrom = 0, yearTo = 0;
  double elevationMin = ff::kMissing, elevationMax = ff::kMissing;
  double lengthMin = ff::kMissing, lengthMax = ff::kMissing;
  bool onlyInArea = false;

  /// Whether a row passes every filter that is set.
  bool Matches(const Row& row) const;
  /// Whether the outcome can change when a row's details are read (the text or the years are set).
  bool UsesDetails() const;
};

/// The rows of order that pass the filter, in that order.
std::vector<std::int32_t> Apply(const std::vector<Row>& rows, const std::vector<std::int32_t>& order,
                                const Filter& filter);

/// The row indices 0 .. n-1 sorted by a column; names compare with runs of digits as numbers ("B-2" before "B-10"),
/// missing values last in either direction, ties in list order.
std::vector<std::int32_t> SortedOrder(const std::vector<Row>& rows, Column column, bool ascending);

/// The sort keys of a column: each row's rank among the column's values (values the sort takes as equal share a
/// rank), kBlankRank for a row without a value. Worked out once per column and set of rows; each sort by that
/// column after it is one counting pass (OrderOfRanks).
inline constexpr std::uint32_t kBlankRank = 0xFFFFFFFFu;
std::vector<std::uint32_t> SortRanks(const std::vector<Row>& rows, Column column);
/// The row indices in the order of their ranks, ascending or descending, blanks last, ties in list order: the
/// order SortedOrder gives.
std::vector<std::int32_t> OrderOfRanks(const std::vector<std::uint32_t>& ranks, bool ascending);

/// The search keys of every row, one after another in one buffer, so that a search runs along memory instead of
/// visiting each row.
class SearchText {
 public:
  SearchText() = default;
  explicit SearchText(const std::vector<Row>& rows);
  /// Sets matches[i] to 1 for each row whose key holds every word, 0 for the others (every row without words).
  void Match(const std::vector<std::string>& words, std::vector<std::uint8_t>& matches) const;
  std::size_t size() const { return starts_.empty() ? 0 : starts_.size() - 1; }

 private:
  std::string text_;                  ///< the keys, each followed by a NUL
  std::vector<std::size_t> starts_;   ///< where each row's key begins, and the end
};
/// Apply with the search of text (built from the same rows).
std::vector<std::int32_t> Apply(const std::vector<Row>& rows, const std::vector<std::int32_t>& order,
                                const Filter& filter, const SearchText& text);

/// Writes the heading and the rows of order as CSV (UTF-8 with a byte order mark, CR LF, fields with a comma, a
/// quote or a line break quoted). False when the file cannot be written (the previous file is kept).
bool WriteCsv(const std::filesystem::path& path, const std::vector<Row>& rows, const std::vector<std::int32_t>& order);

}  // namespace boringtable
