// Shewchuk's adaptive-precision orient2d, after predicates.c (J. R. Shewchuk, public domain, 1996): the
// floating-point estimate first, then the exact expansion stages B, C1, C2, D only as far as they are needed.
// The macros of the original are inline functions here; the expansion sum checks its indexes instead of reading
// one element past each input as the original does. It needs binary64 arithmetic without extended precision and
// without fused multiply-add, so the library is compiled with -ffp-contract=off.
#include "GeoLib/Predicates.h"

#include <cmath>

namespace GeoLib {
namespace {

constexpr const PredicateBounds& B = kPredicateBounds;

// x + y = a + b exactly, with |a| >= |b|.
inline void FastTwoSum(double a, double b, double& x, double& y) {
  x = a + b;
  const double bvirt = x - a;
  y = b - bvirt;
}

inline void TwoSum(double a, double b, double& x, double& y) {
  x = a + b;
  const double bvirt = x - a;
  const double avirt = x - bvirt;
  const double bround = b - bvirt;
  const double around = a - avirt;
  y = around + bround;
}

inline void TwoDiffTail(double a, double b, double x, double& y) {
  const double bvirt = a - x;
  const double avirt = x + bvirt;
  const double bround = bvirt - b;
  const double around = a - avirt;
  y = around + bround;
}

inline void TwoDiff(double a, double b, double& x, double& y) {
  x = a - b;
  TwoDiffTail(a, b, x, y);
}

inline void Split(double a, double& hi, double& lo) {
  const double c = B.splitter * a;
  const double abig = c - a;
  hi = c - abig;
  lo = a - hi;
}

// x + y = a * b exactly.
inline void TwoProduct(double a, double b, double& x, double& y) {
  x = a * b;
  double ahi, alo, bhi, blo;
  Split(a, ahi, alo);
  Split(b, bhi, blo);
  const double err1 = x - (ahi * bhi);
  const double err2 = err1 - (alo * bhi);
  const double err3 = err2 - (ahi * blo);
  y = (alo * blo) - err3;
}

inline void TwoOneDiff(double a1, double a0, double b, double& x2, double& x1, double& x0) {
  double i;
  TwoDiff(a0, b, i, x0);
  TwoSum(a1, i, x2, x1);
}

// (x3, x2, x1, x0) = (a1 + a0) − (b1 + b0) exactly.
inline void TwoTwoDiff(double a1, double a0, double b1, double b0, double& x3, double& x2, double& x1, double& x0) {
  double j, zero;
  TwoOneDiff(a1, a0, b0, j, zero, x0);
  TwoOneDiff(j, zero, b1, x3, x2, x1);
}

// h = e + f, both nonoverlapping expansions sorted by increasing magnitude; zero components dropped.
int FastExpansionSumZeroElim(int elen, const double* e, int flen, const double* f, double* h) {
  int ei = 0;
  int fi = 0;
  double enow = e[0];
  double fnow = f[0];
  double q;
  if ((fnow > enow) == (fnow > -enow)) {
    q = enow;
    ++ei;
    if (ei < elen) enow = e[ei];
  } else {
    q = fnow;
    ++fi;
    if (fi < flen) fnow = f[fi];
  }
  int hi = 0;
  double qnew, hh;
  if (ei < elen && fi < flen) {
    if ((fnow > enow) == (fnow > -enow)) {
      FastTwoSum(enow, q, qnew, hh);
      ++ei;
      if (ei < elen) enow = e[ei];
    } else {
      FastTwoSum(fnow, q, qnew, hh);
      ++fi;
      if (fi < flen) fnow = f[fi];
    }
    q = qnew;
    if (hh != 0.0) h[hi++] = hh;
    while (ei < elen && fi < flen) {
      if ((fnow > enow) == (fnow > -enow)) {
        TwoSum(q, enow, qnew, hh);
        ++ei;
        if (ei < elen) enow = e[ei];
      } else {
        TwoSum(q, fnow, qnew, hh);
        ++fi;
        if (fi < flen) fnow = f[fi];
      }
      q = qnew;
      if (hh != 0.0) h[hi++] = hh;
    }
  }
  while (ei < elen) {
    TwoSum(q, enow, qnew, hh);
    ++ei;
    if (ei < elen) enow = e[ei];
    q = qnew;
    if (hh != 0.0) h[hi++] = hh;
  }
  while (fi < flen) {
    TwoSum(q, fnow, qnew, hh);
    ++fi;
    if (fi < flen) fnow = f[fi];
    q = qnew;
    if (hh != 0.0) h[hi++] = hh;
  }
  if (q != 0.0 || hi == 0) h[hi++] = q;
  return hi;
}

double Estimate(int n, const double* e) {
  double q = e[0];
  for (int i = 1; i < n; ++i) q += e[i];
  return q;
}

}  // namespace

double orient2dadapt(const Point_2T& p, const Point_2T& q, const Point_2T& r, double detsum) {
  const double acx = p.x - r.x;
  const double bcx = q.x - r.x;
  const double acy = p.y - r.y;
  const double bcy = q.y - r.y;

  double detleft, detlefttail, detright, detrighttail;
  TwoProduct(acx, bcy, detleft, detlefttail);
  TwoProduct(acy, bcx, detright, detrighttail);

  double b[4];
  TwoTwoDiff(detleft, detlefttail, detright, detrighttail, b[3], b[2], b[1], b[0]);

  double det = Estimate(4, b);
  double errbound = B.ccwerrboundB * detsum;
  if (det >= errbound || -det >= errbound) return det;

  double acxtail, acytail, bcxtail, bcytail;
  TwoDiffTail(p.x, r.x, acx, acxtail);
  TwoDiffTail(q.x, r.x, bcx, bcxtail);
  TwoDiffTail(p.y, r.y, acy, acytail);
  TwoDiffTail(q.y, r.y, bcy, bcytail);

  if (acxtail == 0.0 && acytail == 0.0 && bcxtail == 0.0 && bcytail == 0.0) return det;

  errbound = B.ccwerrboundC * detsum + B.resulterrbound * std::fabs(det);
  det += (acx * bcytail + bcy * acxtail) - (acy * bcxtail + bcx * acytail);
  if (det >= errbound || -det >= errbound) return det;

  double s1, s0, t1, t0;
  double u[4];
  double c1[8], c2[12], d[16];

  TwoProduct(acxtail, bcy, s1, s0);
  TwoProduct(acytail, bcx, t1, t0);
  TwoTwoDiff(s1, s0, t1, t0, u[3], u[2], u[1], u[0]);
  const int c1length = FastExpansionSumZeroElim(4, b, 4, u, c1);

  TwoProduct(acx, bcytail, s1, s0);
  TwoProduct(acy, bcxtail, t1, t0);
  TwoTwoDiff(s1, s0, t1, t0, u[3], u[2], u[1], u[0]);
  const int c2length = FastExpansionSumZeroElim(c1length, c1, 4, u, c2);

  TwoProduct(acxtail, bcytail, s1, s0);
  TwoProduct(acytail, bcxtail, t1, t0);
  TwoTwoDiff(s1, s0, t1, t0, u[3], u[2], u[1], u[0]);
  const int dlength = FastExpansionSumZeroElim(c2length, c2, 4, u, d);

  return d[dlength - 1];
}

}  // namespace GeoLib
