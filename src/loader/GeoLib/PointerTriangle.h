// GeoLib CPointerTriangle_3T: a triangle made of three pooled vertices, in the order given.
#pragma once

#include "GeoLib/PointPool2_3.h"
#include "KLib/SmartPointer.h"

namespace GeoLib {

class CPointerTriangle_3T : public KLib::SmartPointerBase {
 public:
  CPointerTriangle_3T(PooledPoint* a, PooledPoint* b, PooledPoint* c) : a_(a), b_(b), c_(c) {}

  const Point_3T& A() const { return a_->point; }
  const Point_3T& B() const { return b_->point; }
  const Point_3T& C() const { return c_->point; }

 private:
  KLib::SmartPointer<PooledPoint> a_, b_, c_;
};

}  // namespace GeoLib
