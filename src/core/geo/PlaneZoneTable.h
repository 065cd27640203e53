// PlaneZoneTable: the 19 zones of the Japanese plane rectangular coordinate system: origin, label, region.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace Geo {

inline constexpr std::uint32_t kPlaneZoneCount = 19;

struct PlaneZone {
  std::uint32_t zone;      ///< zone number, 1..19
  const char* roman;       ///< Roman numeral of the zone (UTF-8), the label without the "(n)" suffix
  double originLongitude;  ///< central meridian, decimal degrees east
  double originLatitude;   ///< origin latitude, decimal degrees north
  const char* region;      ///< the area the zone applies to, UTF-8, as the zone dialog shows it
};

/// All 19 rows in zone order (row i is zone i + 1).
std::span<const PlaneZone> PlaneZoneTable();

/// The row of zone (1..19), or nullptr for any other number.
const PlaneZone* FindPlaneZone(std::uint32_t zone);

/// Display label of zone (1..19) such as "Ⅸ(9)" or "XIV(14)"; empty for 0 or any number outside 1..19.
std::string zoneLabel(std::uint32_t zone);

/// An origin in decimal degrees (0..180) as the zone dialog writes it, such as "139度50分0秒".
std::string ZoneOriginText(double degrees);

}  // namespace Geo
