// Coodinate: latitude/longitude on GRS80 to the Japanese plane rectangular coordinate system, one zone at a time.
//
// The projection is Gauss-Krueger (transverse Mercator) with the scale factor 0.9999 on the zone's central meridian,
// evaluated with the power series in the longitude difference used by Japanese survey practice: terms to dl^8 for
// the northing and dl^7 for the easting. Within the area a zone covers (a few degrees of longitude) the series agrees
// with an exact transverse Mercator to well under a millimetre; far outside it the error grows quickly, which is
// acceptable because every caller converts points of its own site's zone. There is no inverse: the program never
// needs latitude/longitude from plane coordinates.
//
// The class name keeps the spelling the rest of the program knows it by.
#pragma once

#include <cstdint>

#include "ff/Pos.h"

namespace Geo {

class MeridianArc;

class Coodinate {
 public:
  /// Scale factor on the central meridian of every zone, dimensionless.
  static constexpr double kScale = 0.9999;

  /// A converter for zone (1..19). Construction never throws: a zone outside 1..19 is kept and rejected by BlToXy,
  /// so that a damaged project file is reported where a position is asked for.
  explicit Coodinate(std::uint32_t zone);

  /// Plane rectangular coordinates of a point: longitude and latitude in decimal degrees on GRS80 (longitude first;
  /// east and north positive, latitude within -90..90). The result is in metres from the zone origin with x = the
  /// northing and y = the easting (survey axes; callers that store east first swap them).
  /// Throws ff::Err("Coodinate.BlToXy") when the zone is outside 1..19. Inputs are not checked for the missing
  /// marker: such a point gets a meaningless position, and no caller uses it.
  ff::Pos<double> BlToXy(double longitude, double latitude) const;

  std::uint32_t zone() const { return zone_; }
  /// Origin latitude of the zone, radians (0 for a zone outside 1..19).
  double phi0() const { return phi0_; }
  /// Central meridian of the zone, radians (0 for a zone outside 1..19).
  double lambda0() const { return lambda0_; }
  /// Meridian arc from the equator to the origin latitude, metres.
  double s0() const { return s0_; }

 private:
  std::uint32_t zone_;
  double phi0_ = 0.0;
  double lambda0_ = 0.0;
  double s0_ = 0.0;
  // GRS80 constants copied once per converter, so a point reads them from the object it already has at hand.
  double a_ = 0.0;        ///< semi-major axis, metres
  double e2_ = 0.0;       ///< first eccentricity squared
  double eprime2_ = 0.0;  ///< second eccentricity squared
  const MeridianArc* arc_ = nullptr;
};

}  // namespace Geo
