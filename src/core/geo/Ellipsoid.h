// Ellipsoid: the reference ellipsoid of the Japanese geodetic datum, GRS80.
//
// Positions in boring exchange files and on the web map are latitude/longitude on GRS80 (the Japanese datum since
// 2002), so the program needs this one ellipsoid only. Its constants are kept as the survey formulas use them: the
// semi-minor axis is the published rounded value, and both eccentricities are derived from the inverse flattening.
#pragma once

namespace Geo {

struct Ellipsoid {
  double a;       ///< semi-major axis, metres
  double b;       ///< semi-minor axis, metres (published value, not derived from a and F)
  double F;       ///< inverse flattening 1/f, dimensionless
  double e;       ///< first eccentricity sqrt(2F - 1) / F, dimensionless, 0 <= e < 1
  double eprime;  ///< second eccentricity sqrt(2F - 1) / (F - 1), dimensionless

  /// The ellipsoid of the given semi-major axis a (metres, > 0), semi-minor axis b (metres, 0 < b <= a) and inverse
  /// flattening F (> 1); the eccentricities are derived from F.
  static Ellipsoid FromAxes(double a, double b, double F);

  /// GRS80, one process-wide constant. Built on first use, so that statics of other files that depend on it (the
  /// meridian arc coefficients) always see it complete, whatever order the linker gives their initialisation.
  static const Ellipsoid& Grs80();
};

}  // namespace Geo
