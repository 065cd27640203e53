/*
 * Pulls the few values it needs out of GML text by plain string search, without building an XML
 * tree. ReadElevationGrid loads the bytes and passes them to ParseElevationGrid, which checks the
 * envelope, the grid size and the start cell before it allocates the cells and fills them from the
 * tuple list. The search helpers return views into the caller's text, so that text must stay alive
 * while they are used.
 */
#include "dem/ElevationGrid.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>

#include "ff/File.h"
#include "ff/Missing.h"

namespace dem {

namespace {

/// The text of the first element named name (with any namespace prefix), without its tags; empty when there is none.
std::string_view ElementText(std::string_view text, std::string_view name) {
  // A hit counts only as a whole tag name: '<' or ':' must stand before it and '>' or a space
  // after it. Searching "high" therefore passes over a longer name that merely contains it.
  for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
    if (at == 0 || (text[at - 1] != '<' && text[at - 1] != ':')) continue;
    const std::size_t open = text.rfind('<', at);
    // The nearest '<' to the left starts the tag; a '/' right after it marks a closing tag such as
    // "</gml:high>", which has no content to return.
    if (open == std::string_view::npos || text.substr(open + 1, 1) == "/") continue;
    const std::size_t after = at + name.size();
    if (after >= text.size() || (text[after] != '>' && text[after] != ' ')) continue;
    const std::size_t begin = text.find('>', after);
    if (begin == std::string_view::npos) return {};
    // The content ends at the next '<' of any kind, so an element with children yields only the
    // text before its first child.
    const std::size_t end = text.find('<', begin + 1);
    return end == std::string_view::npos ? std::string_view{} : text.substr(begin + 1, end - begin - 1);
  }
  return {};
}

/// The value of attribute name in the first element named element; empty when there is none.
std::string_view AttributeOf(std::string_view text, std::string_view element, std::string_view name) {
  const std::size_t at = text.find(element);
  if (at == std::string_view::npos) return {};
  const std::size_t close = text.find('>', at);
  const std::string_view tag = text.substr(at, close == std::string_view::npos ? std::string_view::npos : close - at);
  // The key includes the equals sign and the opening quote, so only an attribute written as
  // name="..." with double quotes and no spaces is found.
  const std::size_t key = tag.find(std::string(name) + "=\"");
  if (key == std::string_view::npos) return {};
  const std::size_t begin = key + name.size() + 2, end = tag.find('"', begin);
  return end == std::string_view::npos ? std::string_view{} : tag.substr(begin, end - begin);
}

/// Numbers separated by white space; false when a field is not wholly a number.
bool Numbers(std::string_view text, std::vector<double>& out) {
  // Empty or blank text succeeds with an empty list, which is why callers also check the count.
  out.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i == text.size()) break;
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), v);
    // from_chars stops at the first character that cannot belong to the number, so "12abc" is
    // caught by looking at what follows.
    if (ec != std::errc() || (end != text.data() + text.size() && !std::isspace(static_cast<unsigned char>(*end)))) {
      return false;
    }
    out.push_back(v);
    i = static_cast<std::size_t>(end - text.data());
  }
  return true;
}

}  // namespace

// The general reason is set before the first check so that each early return already has one; it
// is cleared only on success. On failure the grid may be partly filled and must not be used.
bool ParseElevationGrid(std::string_view text, ElevationGrid& grid, std::string& why) {
  grid = ElevationGrid();
  why = "標高データ(JPGIS GML)の形式ではありません。";
  std::vector<double> lower, upper, high, start;
  if (!Numbers(ElementText(text, "lowerCorner"), lower) || lower.size() != 2 ||
      !Numbers(ElementText(text, "upperCorner"), upper) || upper.size() != 2 ||
      !Numbers(ElementText(text, "high"), high) || high.size() != 2) {
    return false;
  }
  const std::string_view startText = ElementText(text, "startPoint");
  // A missing start point leaves the list empty and means cell (0, 0); one that is present must
  // hold exactly two numbers.
  if (!Numbers(startText, start) || (!startText.empty() && start.size() != 2)) return false;
  if (start.empty()) start = {0, 0};
  const std::string_view order = AttributeOf(text, "sequenceRule", "order");
  // A missing order attribute is accepted and read as "+x-y".
  if (!order.empty() && order != "+x-y") {
    why = "標高データの並び(" + std::string(order) + ")に対応していません。";
    return false;
  }
  // Envelopes are "latitude longitude".
  grid.south = lower[0];
  grid.west = lower[1];
  grid.north = upper[0];
  grid.east = upper[1];
  constexpr double kMaxCells = 1 << 24;
  // The comparisons are negated so that NaN, which from_chars accepts, fails them. The bounds are
  // tested as doubles before the casts to int, so neither the casts nor the cell count can
  // overflow.
  if (!(grid.north > grid.south) || !(grid.east > grid.west) || !(high[0] >= 0 && high[0] < kMaxCells) ||
      !(high[1] >= 0 && high[1] < kMaxCells) || (high[0] + 1) * (high[1] + 1) > kMaxCells) {
    return false;
  }
  // "high" holds the last index, not the count: "224 149" gives 225 columns and 150 rows, 33750
  // cells.
  grid.columns = static_cast<int>(high[0]) + 1;
  grid.rows = static_cast<int>(high[1]) + 1;
  const std::size_t cells = static_cast<std::size_t>(grid.columns) * static_cast<std::size_t>(grid.rows);
  if (!(start[0] >= 0 && start[0] < grid.columns && start[1] >= 0 && start[1] < grid.rows)) return false;
  grid.values.assign(cells, ff::kMissing);
  // The start point is column, then row: "3 2" with 225 columns starts at cell 2 * 225 + 3 = 453,
  // and the cells before it stay missing.
  std::size_t cell = static_cast<std::size_t>(start[1]) * static_cast<std::size_t>(grid.columns) +
                     static_cast<std::size_t>(start[0]);
  const std::string_view list = ElementText(text, "tupleList");
  for (std::size_t at = 0; at < list.size() && cell < cells;) {
    std::size_t end = list.find('\n', at);
    if (end == std::string_view::npos) end = list.size();
    std::string_view line = list.substr(at, end - at);
    at = end + 1;
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) line.remove_prefix(1);
    // Blank lines, such as the one after the opening tag, do not use up a cell.
    if (line.empty()) continue;
    const std::size_t comma = line.rfind(',');
    double v = 0;
    const std::string_view number = comma == std::string_view::npos ? line : line.substr(comma + 1);
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
    // The limit of -9998 lets -9999 and anything lower stay missing, as does text that is not a
    // number. The cell still advances below, so later values keep their place.
    if (ec == std::errc() && ptr == number.data() + number.size() && std::isfinite(v) && v > -9998) {
      grid.values[cell] = v;
    }
    ++cell;
  }
  why.clear();
  return true;
}

bool ReadElevationGrid(const std::filesystem::path& path, ElevationGrid& grid, std::string& why) {
  const std::optional<std::string> bytes = ff::ReadFileBytes(path);
  if (!bytes) {
    why = "ファイルを読み込めません。";
    return false;
  }
  return ParseElevationGrid(*bytes, grid, why);
}

}  // namespace dem
