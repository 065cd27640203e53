#include "geo/Coodinate.h"

#include <cmath>

#include "ff/Err.h"
#include "ff/Missing.h"
#include "geo/Ellipsoid.h"
#include "geo/MeridianArc.h"
#include "geo/PlaneZoneTable.h"

namespace Geo {

Coodinate::Coodinate(std::uint32_t zone) : zone_(zone) {
  const Ellipsoid& ell = Ellipsoid::Grs80();
  a_ = ell.a;
  e2_ = ell.e * ell.e;
  eprime2_ = ell.eprime * ell.eprime;
  arc_ = &MeridianArc::Grs80();
  const PlaneZone* row = FindPlaneZone(zone);
  if (row == nullptr) return;
  phi0_ = ff::DegToRad(row->originLatitude);
  lambda0_ = ff::DegToRad(row->originLongitude);
  // The same form of the arc as BlToXy uses, so that the origin itself comes out as exactly 0.
  s0_ = arc_->Length(phi0_, std::sin(phi0_), std::cos(phi0_));
}

ff::Pos<double> Coodinate::BlToXy(double longitude, double latitude) const {
  if (zone_ < 1 || zone_ > kPlaneZoneCount) throw ff::Err("Coodinate.BlToXy");
  const double phi = ff::DegToRad(latitude);
  const double dl = ff::DegToRad(longitude) - lambda0_;

  // Gauss-Krueger series (the survey formulas for the plane rectangular system), with
  // t = tan phi, c = cos phi, eta = e' cos phi, N = a / W the radius of curvature in the prime vertical.
  // One sine and one cosine serve everything: t is s / c and the meridian arc takes them for its recurrence; this
  // and the per-zone constants kept in the converter make a point cost about a third of the plain evaluation.
  const double s = std::sin(phi);
  const double c = std::cos(phi);
  const double t = s / c;
  const double eta2 = eprime2_ * c * c;
  const double eta4 = eta2 * eta2;
  const double N = a_ / std::sqrt(1.0 - e2_ * s * s);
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

  const double x = arc_->Length(phi, s, c) - s0_ + N / 2.0 * c2 * t * dl2 +
                   N / 24.0 * c4 * t * (5.0 - t2 + 9.0 * eta2 + 4.0 * eta4) * dl4 +
                   N / 720.0 * c6 * t * (61.0 - 58.0 * t2 + t4 + 270.0 * eta2 - 330.0 * t2 * eta2) * dl6 +
                   N / 40320.0 * c8 * t * (1385.0 - 3111.0 * t2 + 543.0 * t4 - t6) * dl8;
  const double y = N * c * dl + N / 6.0 * c3 * (1.0 - t2 + eta2) * dl3 +
                   N / 120.0 * c5 * (5.0 - 18.0 * t2 + t4 + 14.0 * eta2 - 58.0 * t2 * eta2) * dl5 +
                   N / 5040.0 * c7 * (61.0 - 479.0 * t2 + 179.0 * t4 - t6) * dl7;
  return ff::Pos<double>{kScale * x, kScale * y};
}

}  // namespace Geo
