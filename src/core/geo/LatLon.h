// CLatLon: a latitude/longitude pair in packed degrees-minutes-seconds (d * 10000 + m * 100 + s), as the boring
// exchange files give positions. Either member may be the missing marker.
#pragma once

#include <cstdint>
#include <string>

#include "ff/Missing.h"

namespace ar {
class Archive;
}

/// Degrees, minutes and seconds of a packed value; a missing value has d = m = the missing integer, s = missing.
struct DmsParts {
  std::int32_t degrees = ff::kMissingInt;
  std::int32_t minutes = ff::kMissingInt;
  double seconds = ff::kMissing;
};

class CLatLon {
 public:
  double latitude = ff::kMissing;   ///< packed d * 10000 + m * 100 + s
  double longitude = ff::kMissing;  ///< packed d * 10000 + m * 100 + s

  /// Missing degrees leave the member missing; missing minutes or seconds count as 0.
  void SetLatitudeParts(std::int32_t degrees, std::int32_t minutes, double seconds);
  void SetLongitudeParts(std::int32_t degrees, std::int32_t minutes, double seconds);
  DmsParts LatitudeParts() const { return PartsOf(latitude); }
  DmsParts LongitudeParts() const { return PartsOf(longitude); }

  /// Decimal degrees, or the missing marker.
  double LatitudeDegrees() const { return DegreesOf(latitude); }
  double LongitudeDegrees() const { return DegreesOf(longitude); }
  /// From decimal degrees; seconds that round to 60 carry into the minutes, 60 minutes into the degrees.
  void SetLatitudeDegrees(double degrees) { latitude = PackDegrees(degrees); }
  void SetLongitudeDegrees(double degrees) { longitude = PackDegrees(degrees); }

  /// Display text such as 35°04′05.12000″ with p second decimals; empty when the member is missing.
  std::string FormatLatitude(int p) const { return FormatPacked(latitude, p); }
  std::string FormatLongitude(int p) const { return FormatPacked(longitude, p); }

  void Clear() { latitude = longitude = ff::kMissing; }
  bool Equals(const CLatLon& other) const { return latitude == other.latitude && longitude == other.longitude; }
  bool operator==(const CLatLon& other) const { return Equals(other); }

  /// Latitude then longitude, each a double.
  void Store(ar::Archive& archive) const;
  void Load(ar::Archive& archive);

  static DmsParts PartsOf(double packed);
  static double DegreesOf(double packed);
  static double PackParts(std::int32_t degrees, std::int32_t minutes, double seconds);
  static double PackDegrees(double degrees);
  static std::string FormatPacked(double packed, int p);
};
