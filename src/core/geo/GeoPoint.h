// Geo::PointBase, Geo::PointBL, Geo::PointD: small geographic points that can be held through their common base.
//
// A member equal to the missing marker (-9e32) means the point has no position; isNull says so. The points are
// values: copying copies both members.
#pragma once

#include "ff/Missing.h"

namespace Geo {

class PointBase {
 public:
  virtual ~PointBase() = default;
  /// True when the point has no position (one of its members is the missing marker).
  virtual bool isNull() const = 0;

 protected:
  PointBase() = default;
  PointBase(const PointBase&) = default;
  PointBase& operator=(const PointBase&) = default;
};

/// A latitude/longitude pair, decimal degrees on GRS80 (B north positive, -90..90; L east positive, -180..180).
class PointBL : public PointBase {
 public:
  double B = ff::kMissing;  ///< latitude, decimal degrees
  double L = ff::kMissing;  ///< longitude, decimal degrees

  PointBL() = default;
  PointBL(double latitude, double longitude) : B(latitude), L(longitude) {}
  bool isNull() const override { return ff::IsMissing(L) || ff::IsMissing(B); }
};

/// A plane point, metres (axes as the owner says: survey x north / y east, or plan east / north).
class PointD : public PointBase {
 public:
  double x = ff::kMissing;
  double y = ff::kMissing;

  PointD() = default;
  PointD(double px, double py) : x(px), y(py) {}
  bool isNull() const override { return ff::IsMissing(x) || ff::IsMissing(y); }
};

}  // namespace Geo
