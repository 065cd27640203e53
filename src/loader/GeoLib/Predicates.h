// GeoLib robust orientation predicate.
#pragma once

#include "GeoLib/Point.h"
#include "GeoLib/ToleranceGeoTest.h"

namespace GeoLib {

/// The exact stages of orient2d, for the cases the floating-point filter cannot decide.
double orient2dadapt(const Point_2T& p, const Point_2T& q, const Point_2T& r, double detsum);

/// (p.x − r.x)(q.y − r.y) − (p.y − r.y)(q.x − r.x): positive when p, q, r run counter-clockwise, negative when
/// clockwise, zero when collinear. The sign is always exact (Shewchuk's adaptive orient2d); the value is the
/// floating-point estimate when its magnitude is at least the error bound (3 + 16ε)ε(|detleft| + |detright|),
/// else the approximation the exact stages end with. Non-finite input gives an unspecified sign, never undefined
/// behaviour.
inline double orient2d(const Point_2T& p, const Point_2T& q, const Point_2T& r) {
  const double detleft = (p.x - r.x) * (q.y - r.y);
  const double detright = (p.y - r.y) * (q.x - r.x);
  const double det = detleft - detright;
  double detsum;
  // Opposite signs (or a zero) cannot cancel: the estimate has the right sign as it is.
  if (detleft > 0.0) {
    if (detright <= 0.0) return det;
    detsum = detleft + detright;
  } else if (detleft < 0.0) {
    if (detright >= 0.0) return det;
    detsum = -detleft - detright;
  } else {
    return det;
  }
  const double errbound = kPredicateBounds.ccwerrboundA * detsum;
  if (det >= errbound || -det >= errbound) return det;
  return orient2dadapt(p, q, r, detsum);
}

}  // namespace GeoLib
