/*
 * Turns positions into numbered grid squares, steps from one square to its neighbours and uses
 * both to list the squares of an area. CoverArea replaces the list and MatchesFileName then tests
 * names against it, so the first must run before the second can match anything.
 */
#include "dem/MeshCode.h"

#include <algorithm>
#include <cctype>

#include "ff/Text.h"

namespace dem {

namespace {
int Floor(double v) { return static_cast<int>(v); }  // truncation, as the grid's definition uses for positive values
}  // namespace

// Each part is the whole number of steps in what the coarser part left over. Latitude 35.71 is
// 2142.6 minutes: p = 53 leaves 22.6, r = 4 leaves 2.6, t = 5. Longitude 139.72 gives q = 39,
// leaving 43.2 minutes, then s = 5 and u = 7. The packed number is 53394557.
std::int64_t MeshCodeOf(double longitude, double latitude) {
  MeshParts m;
  m.p = Floor(latitude * 60.0 / 40.0);
  const double minutes = latitude * 60.0 - m.p * 40.0;
  m.q = Floor(longitude - 100.0);
  const double degrees = longitude - 100.0 - m.q;
  m.r = Floor(minutes / 5.0);
  m.s = Floor(degrees * 60.0 / 7.5);
  m.t = Floor((minutes - m.r * 5.0) * 60.0 / 30.0);
  m.u = Floor((degrees * 60.0 - m.s * 7.5) * 60.0 / 45.0);
  return m.Pack();
}

MeshParts MeshParts::Unpack(std::int64_t v) {
  MeshParts m;
  m.p = static_cast<int>(v / 1000000);
  m.q = static_cast<int>(v / 10000 % 100);
  m.r = static_cast<int>(v / 1000 % 10);
  m.s = static_cast<int>(v / 100 % 10);
  m.t = static_cast<int>(v / 10 % 10);
  m.u = static_cast<int>(v % 10);
  return m;
}

std::int64_t MeshParts::Pack() const {
  return static_cast<std::int64_t>(p) * 1000000 + q * 10000 + r * 1000 + s * 100 + t * 10 + u;
}

// A primary band is 40 minutes high, two thirds of a degree, hence p / 1.5. For p = 53, r = 4, t =
// 5 the edge lies at about 35.7083.
double MeshParts::SouthLatitude() const { return p / 1.5 + r * 5.0 / 60.0 + t * 30.0 / 3600.0; }
double MeshParts::WestLongitude() const { return (q + 100) + s * 7.5 / 60.0 + u * 45.0 / 3600.0; }

// Works like a counter with carry: u runs 0 to 9, s runs 0 to 7, and a full turn of both moves q
// on by one degree.
MeshParts MeshParts::East() const {
  MeshParts m = *this;
  if (++m.u > 9) {
    m.u = 0;
    if (++m.s > 7) {
      m.s = 0;
      m.q = (m.q + 1) % 100;
    }
  }
  return m;
}

MeshParts MeshParts::South() const {
  MeshParts m = *this;
  if (--m.t < 0) {
    m.t = 9;
    if (--m.r < 0) {
      m.r = 7;
      // Adding 99 modulo 100 subtracts one without going negative at p = 0.
      m.p = (m.p + 99) % 100;
    }
  }
  return m;
}

}  // namespace dem

void CDemMeshCodeAry::CoverArea(double northLatitude, double westLongitude, double southLatitude,
                                double eastLongitude) {
  constexpr double eps = ff::kEps;
  codes.clear();
  const dem::MeshParts first = dem::MeshParts::Unpack(dem::MeshCodeOf(westLongitude, northLatitude));
  codes.emplace_back(first);
  // The first row, counting its columns. A grid can hold only so many columns; the bound keeps a damaged area from
  // looping for ever.
  int columns = 1;
  // With the tolerance, an east corner lying exactly on a square's west edge still brings in that
  // square.
  for (dem::MeshParts q = first.East(); q.WestLongitude() < eastLongitude + eps && columns < 100000; q = q.East()) {
    codes.emplace_back(q);
    ++columns;
  }
  if (southLatitude > first.SouthLatitude() + eps) return;  // one row
  // Later rows repeat the column count of the first, so the list is a full rectangle.
  const auto appendRow = [&](dem::MeshParts start) {
    codes.emplace_back(start);
    for (int c = 1; c < columns; ++c) {
      start = start.East();
      codes.emplace_back(start);
    }
  };
  dem::MeshParts row = first.South();
  // Rows are added while their south edge is not clearly below the corner; a corner exactly on an
  // edge therefore also takes the row beneath.
  for (int rows = 0; row.SouthLatitude() > southLatitude - eps && rows < 100000; ++rows) {
    appendRow(row);
    row = row.South();
  }
  appendRow(row);  // the row that holds the south-east corner
}

bool CDemMeshCodeAry::MatchesFileName(const std::string& fileName) const {
  std::string name = fileName;
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  static const std::string kPrefix = "FG-GML-";
  if (name.rfind(kPrefix, 0) != 0) return false;
  std::string rest = name.substr(kPrefix.size());
  // The search starts at 1 so that the code part is never empty. "FG-GML-5339-45-DEM5A.xml" leaves
  // "5339-45", which gives the parts 5339 and 45.
  const auto dem = rest.find("-DEM", 1);
  if (dem == std::string::npos) return false;
  rest = rest.substr(0, dem);
  std::vector<std::int32_t> parts;
  for (const auto& field : ff::Split(rest, '-')) {
    const std::int32_t v = ff::ParseInt(field, ff::kMissingInt);
    if (ff::IsMissing(v)) return false;
    parts.push_back(v);
  }
  // A name with two codes covers a whole secondary square, so one listed square inside it is
  // enough; with a third code the tertiary square must match as well.
  if (parts.size() == 2) {
    return std::any_of(codes.begin(), codes.end(), [&](const CDemMeshCode& c) {
      return c.primaryCode == parts[0] && c.secondaryCode == parts[1];
    });
  }
  if (parts.size() == 3) {
    return std::any_of(codes.begin(), codes.end(), [&](const CDemMeshCode& c) {
      return c.primaryCode == parts[0] && c.secondaryCode == parts[1] && c.tertiaryCode == parts[2];
    });
  }
  return false;
}
