/*
 * Turns an ellipsoid into the coefficients of a sine series once, then evaluates that series for
 * each latitude. The constructor fills both the named coefficients and sineTerm_, which hold the
 * same series in two forms. One Length overload reads the first form and the other reads the
 * second, so a change to one form must be made in both.
 */
#include "geo/MeridianArc.h"

#include <cmath>

#include "geo/Ellipsoid.h"

namespace Geo {

MeridianArc::MeridianArc(const Ellipsoid& ellipsoid) {
  // Series in e^2 up to e^16 (the meridian arc expansion of the Japanese survey formulas).
  const double e2 = ellipsoid.e * ellipsoid.e;
  const double e4 = e2 * e2;
  const double e6 = e4 * e2;
  const double e8 = e6 * e2;
  const double e10 = e8 * e2;
  const double e12 = e10 * e2;
  const double e14 = e12 * e2;
  const double e16 = e14 * e2;
  A = 1.0 + 3.0 / 4.0 * e2 + 45.0 / 64.0 * e4 + 175.0 / 256.0 * e6 + 11025.0 / 16384.0 * e8 +
      43659.0 / 65536.0 * e10 + 693693.0 / 1048576.0 * e12 + 19324305.0 / 29360128.0 * e14 +
      4927697775.0 / 7516192768.0 * e16;
  B = 3.0 / 4.0 * e2 + 15.0 / 16.0 * e4 + 525.0 / 512.0 * e6 + 2205.0 / 2048.0 * e8 + 72765.0 / 65536.0 * e10 +
      297297.0 / 262144.0 * e12 + 135270135.0 / 117440512.0 * e14 + 547521975.0 / 469762048.0 * e16;
  C = 15.0 / 64.0 * e4 + 105.0 / 256.0 * e6 + 2205.0 / 4096.0 * e8 + 10395.0 / 16384.0 * e10 +
      1486485.0 / 2097152.0 * e12 + 45090045.0 / 58720256.0 * e14 + 766530765.0 / 939524096.0 * e16;
  D = 35.0 / 512.0 * e6 + 315.0 / 2048.0 * e8 + 31185.0 / 131072.0 * e10 + 165165.0 / 524288.0 * e12 +
      45090045.0 / 117440512.0 * e14 + 209053845.0 / 469762048.0 * e16;
  E = 315.0 / 16384.0 * e8 + 3465.0 / 65536.0 * e10 + 99099.0 / 1048576.0 * e12 + 4099095.0 / 29360128.0 * e14 +
      348423075.0 / 1879048192.0 * e16;
  F = 693.0 / 131072.0 * e10 + 9009.0 / 524288.0 * e12 + 4099095.0 / 117440512.0 * e14 +
      26801775.0 / 469762048.0 * e16;
  G = 3003.0 / 2097152.0 * e12 + 315315.0 / 58720256.0 * e14 + 11486475.0 / 939524096.0 * e16;
  H = 45045.0 / 117440512.0 * e14 + 765765.0 / 469762048.0 * e16;
  I = 765765.0 / 7516192768.0 * e16;
  scale_ = ellipsoid.a * (1.0 - e2);
  // The alternating signs and the divisors 2, 4, ..., 16 are folded in here. Entry k is the factor
  // of sin(2(k + 1) phi), the indexing the recurrence in Length relies on.
  const double terms[8] = {-B / 2.0, C / 4.0, -D / 6.0, E / 8.0, -F / 10.0, G / 12.0, -H / 14.0, I / 16.0};
  for (int k = 0; k < 8; ++k) sineTerm_[k] = terms[k];
}

double MeridianArc::Length(double phi) const {
  return scale_ * (A * phi - B / 2.0 * std::sin(2.0 * phi) + C / 4.0 * std::sin(4.0 * phi) -
                   D / 6.0 * std::sin(6.0 * phi) + E / 8.0 * std::sin(8.0 * phi) - F / 10.0 * std::sin(10.0 * phi) +
                   G / 12.0 * std::sin(12.0 * phi) - H / 14.0 * std::sin(14.0 * phi) +
                   I / 16.0 * std::sin(16.0 * phi));
}

double MeridianArc::Length(double phi, double sinPhi, double cosPhi) const {
  // sum_k c_k sin(2k phi), k = 1..8, by Clenshaw's recurrence with u = 2 phi: b_k = c_k + 2 cos u b_{k+1} - b_{k+2},
  // and the sum is b_1 sin u. With coefficients that fall by e^2 per term the recurrence loses nothing measurable.
  const double sin2 = 2.0 * sinPhi * cosPhi;
  // This is 2 cos 2phi, with cos^2 - sin^2 written as a product to avoid cancellation near 45
  // degrees, where the squares are almost equal.
  const double twoCos2 = 2.0 * (cosPhi - sinPhi) * (cosPhi + sinPhi);
  double b1 = 0.0;
  double b2 = 0.0;
  // Runs from the highest term down, because each step needs the two results above it; those start
  // at zero. After the last step b1 belongs to the sin 2phi term.
  for (int k = 7; k >= 0; --k) {
    const double b0 = sineTerm_[k] + twoCos2 * b1 - b2;
    b2 = b1;
    b1 = b0;
  }
  return scale_ * (A * phi + b1 * sin2);
}

// The local static is initialised once even when threads race for the first call, and the returned
// reference stays valid until static objects are destroyed at exit.
const MeridianArc& MeridianArc::Grs80() {
  static const MeridianArc arc(Ellipsoid::Grs80());
  return arc;
}

}  // namespace Geo
