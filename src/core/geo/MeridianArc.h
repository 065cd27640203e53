// MeridianArc: the length of the meridian from the equator to a latitude, on GRS80.
//
// The arc is the classical series in the first eccentricity used by Japanese survey practice for the plane
// rectangular coordinate system: S(phi) = a (1 - e^2) [A phi - B/2 sin 2phi + C/4 sin 4phi - ... + I/16 sin 16phi],
// with nine coefficients A..I carried to e^16. At GRS80's eccentricity the terms beyond e^16 are below a micrometre,
// so the series is exact for our purpose (checked against an independent transverse Mercator implementation in the
// conversion tests).
#pragma once

namespace Geo {

struct Ellipsoid;

class MeridianArc {
 public:
  /// The nine series coefficients, dimensionless, A close to 1 and each next one about e^2 smaller.
  double A, B, C, D, E, F, G, H, I;

  /// Coefficients for the ellipsoid (its first eccentricity e, 0 <= e < 1), and the factor a (1 - e^2) in metres.
  explicit MeridianArc(const Ellipsoid& ellipsoid);

  /// Arc length from the equator to latitude phi (radians, -pi/2..pi/2), metres; negative south of the equator.
  /// This is the series term by term, as written above.
  double Length(double phi) const;

  /// The same arc from phi (radians) and its sine and cosine (dimensionless): the sines of 2phi..16phi come from
  /// Clenshaw's recurrence on the double angle instead of eight calls of sin. It agrees with Length to a few
  /// nanometres and is what the per-point conversion uses, since a converter needs sin and cos of phi anyway.
  double Length(double phi, double sinPhi, double cosPhi) const;

  /// The coefficients of GRS80, computed once per process on first use (after the ellipsoid).
  static const MeridianArc& Grs80();

 private:
  double scale_;       ///< a (1 - e^2), metres
  double sineTerm_[8];  ///< -B/2, C/4, -D/6, ..., I/16: the factors of sin 2phi .. sin 16phi
};

}  // namespace Geo
