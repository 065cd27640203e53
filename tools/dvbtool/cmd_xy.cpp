// dvbtool xy ZONE: latitude/longitude to plane rectangular coordinates of a zone, as a filter.
//
// Reads "longitude latitude" lines (decimal degrees, separated by spaces or tabs) from standard input and prints
// "x y" per line: northing and easting in metres from the zone origin, four decimals. Blank lines are skipped. A
// malformed line (not two finite numbers, or latitude outside -90..90, longitude outside -180..180) is reported with
// its line number on standard error and produces no output; the remaining lines are still converted, and the exit
// status is 1 when any line was rejected. A zone outside 1..19 is refused before reading anything.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "Commands.h"
#include "ff/Text.h"
#include "geo/Coodinate.h"
#include "geo/PlaneZoneTable.h"

namespace dvbtool {
namespace {

std::optional<double> ParseNumber(const std::string& token) {
  double value = 0.0;
  const char* end = token.data() + token.size();
  const auto [ptr, ec] = std::from_chars(token.data(), end, value);
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Longitude and latitude of a line, or nothing when it is not exactly two numbers within range.
std::optional<ff::Pos<double>> ParseLine(std::string_view line) {
  std::istringstream in{std::string(line)};
  std::string lonText, latText, extra;
  if (!(in >> lonText >> latText) || (in >> extra)) return std::nullopt;
  const auto lon = ParseNumber(lonText);
  const auto lat = ParseNumber(latText);
  if (!lon || !lat || std::fabs(*lon) > 180.0 || std::fabs(*lat) > 90.0) return std::nullopt;
  return ff::Pos<double>{*lon, *lat};
}

}  // namespace

int RunXy(const Context&, const Args& args) {
  if (args.size() != 1) return Fail("usage: dvbtool xy ZONE  (reads \"longitude latitude\" lines)");
  const std::int32_t zone = ff::ParseInt(args[0], 0);
  if (zone < 1 || zone > static_cast<std::int32_t>(Geo::kPlaneZoneCount)) {
    return Fail("xy: zone must be a number from 1 to 19, not '" + args[0] + "'");
  }
  const Geo::Coodinate converter(static_cast<std::uint32_t>(zone));

  int status = 0;
  std::string line;
  for (long number = 1; std::getline(std::cin, line); ++number) {
    const std::string_view text = ff::Trim(line);
    if (text.empty()) continue;
    const auto point = ParseLine(text);
    if (!point) {
      Fail("xy: line " + std::to_string(number) + ": expected \"longitude latitude\" in decimal degrees");
      status = 1;
      continue;
    }
    const ff::Pos<double> xy = converter.BlToXy(point->x, point->y);
    // A value that rounds to zero is printed as 0.0000, not -0.0000.
    const auto shown = [](double v) { return std::fabs(v) < 0.00005 ? 0.0 : v; };
    std::printf("%.4f %.4f\n", shown(xy.x), shown(xy.y));
  }
  return status;
}

}  // namespace dvbtool
