#include "geo/Ellipsoid.h"

#include <cmath>

namespace Geo {

Ellipsoid Ellipsoid::FromAxes(double a, double b, double F) {
  // e^2 = f (2 - f) = (2F - 1) / F^2 and e'^2 = e^2 / (1 - e^2) = (2F - 1) / (F - 1)^2, with f = 1 / F.
  const double root = std::sqrt(2.0 * F - 1.0);
  return Ellipsoid{a, b, F, root / F, root / (F - 1.0)};
}

const Ellipsoid& Ellipsoid::Grs80() {
  // GRS80 as adopted for the Japanese geodetic datum: a = 6378137 m, 1/f = 298.257222101 (here written with the
  // digits the survey formulas carry).
  static const Ellipsoid grs80 = FromAxes(6378137.0, 6356752.31414, 298.2572221008827);
  return grs80;
}

}  // namespace Geo
