#include "geo/Coodinate.h"

#include <cmath>

#include "ff/Err.h"
#include "ff/Missing.h"
#include "geo/Ellipsoid.h"
#include "geo/MeridianArc.h"
#include "geo/PlaneZoneTable.h"

namespace Geo {

Coodinate::Coodinate(std::uint32_t zone) : zone_(zone) {
  const PlaneZone* row = FindPlaneZone(zone);
  if (row == nullptr) return;
  phi0_ = ff::DegToRad(row->originLatitude);
  lambda0_ = ff::DegToRad(row->originLongitude);
  s0_ = MeridianArc::Grs80().Length(phi0_);
}

ff::Pos<double> Coodinate::BlToXy(double longitude, double latitude) const {
  if (zone_ < 1 || zone_ > kPlaneZoneCount) throw ff::Err("Coodinate.BlToXy");
  const Ellipsoid& ell = Ellipsoid::Grs80();
  const double phi = ff::DegToRad(latitude);
  const double dl = ff::DegToRad(longitude) - lambda0_;

  // Gauss-Krueger series (the survey formulas for the plane rectangular system), with
  // t = tan phi, c = cos phi, eta = e' cos phi, N = a / W the radius of curvature in the prime vertical.
  const double s = std::sin(phi);
  const double c = std::cos(phi);
  const double t = std::tan(phi);
  const double e2 = ell.e * ell.e;
  const double eta = ell.eprime * c;
  const double eta2 = eta * eta;
  const double eta4 = eta2 * eta2;
  const double W = std::sqrt(1.0 - e2 * s * s);
  const double N = ell.a / W;
  const double t2 = t * t;
  const double t4 = t2 * t2;
  const double t6 = t4 * t2;
  const double c2 = c * c;
  const double c3 = c2 * c;
  const double c4 = c2 * c2;
  const double c5 = c4 * c;
  const double c6 = c4 * c2;
  const double c7 = c6 * c;
  const double c8 = c4 * c4;
  const double dl2 = dl * dl;
  const double dl3 = dl2 * dl;
  const double dl4 = dl2 * dl2;
  const double dl5 = dl4 * dl;
  const double dl6 = dl4 * dl2;
  const double dl7 = dl6 * dl;
  const double dl8 = dl4 * dl4;

  const double x = MeridianArc::Grs80().Length(phi) - s0_ + N / 2.0 * c2 * t * dl2 +
                   N / 24.0 * c4 * t * (5.0 - t2 + 9.0 * eta2 + 4.0 * eta4) * dl4 +
                   N / 720.0 * c6 * t * (61.0 - 58.0 * t2 + t4 + 270.0 * eta2 - 330.0 * t2 * eta2) * dl6 +
                   N / 40320.0 * c8 * t * (1385.0 - 3111.0 * t2 + 543.0 * t4 - t6) * dl8;
  const double y = N * c * dl + N / 6.0 * c3 * (1.0 - t2 + eta2) * dl3 +
                   N / 120.0 * c5 * (5.0 - 18.0 * t2 + t4 + 14.0 * eta2 - 58.0 * t2 * eta2) * dl5 +
                   N / 5040.0 * c7 * (61.0 - 479.0 * t2 + 179.0 * t4 - t6) * dl7;
  return ff::Pos<double>{kScale * x, kScale * y};
}

}  // namespace Geo
