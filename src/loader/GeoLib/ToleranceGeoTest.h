// GeoLib tolerance set: distance tolerances of the geometry tests and the error bounds of the robust predicates.
#pragma once

namespace GeoLib {

/// The error-bound constants of Shewchuk's predicates ("Adaptive Precision Floating-Point Arithmetic and Fast
/// Robust Geometric Predicates", 1997).
struct PredicateBounds {
  double epsilon;
  double splitter;
  double resulterrbound;
  double ccwerrboundA, ccwerrboundB, ccwerrboundC;
  double o3derrboundA, o3derrboundB, o3derrboundC;
  double iccerrboundA, iccerrboundB, iccerrboundC;
  double isperrboundA, isperrboundB, isperrboundC;
};

/// Shewchuk's exactinit(): epsilon is halved until 1 + epsilon rounds to 1 (2^-53 for binary64 with
/// round-to-nearest); the splitter cuts a double into two 26-bit halves for exact products (2^27 + 1).
constexpr PredicateBounds ComputePredicateBounds() {
  double epsilon = 1.0;
  double splitter = 1.0;
  bool everyOther = true;
  double check = 1.0;
  double lastcheck = 0.0;
  do {
    lastcheck = check;
    epsilon *= 0.5;
    if (everyOther) splitter *= 2.0;
    everyOther = !everyOther;
    check = 1.0 + epsilon;
  } while (check != 1.0 && check != lastcheck);
  splitter += 1.0;

  const double e = epsilon;
  PredicateBounds b{};
  b.epsilon = e;
  b.splitter = splitter;
  b.resulterrbound = (3.0 + 8.0 * e) * e;
  b.ccwerrboundA = (3.0 + 16.0 * e) * e;
  b.ccwerrboundB = (2.0 + 12.0 * e) * e;
  b.ccwerrboundC = (9.0 + 64.0 * e) * e * e;
  b.o3derrboundA = (7.0 + 56.0 * e) * e;
  b.o3derrboundB = (3.0 + 28.0 * e) * e;
  b.o3derrboundC = (26.0 + 288.0 * e) * e * e;
  b.iccerrboundA = (10.0 + 96.0 * e) * e;
  b.iccerrboundB = (4.0 + 48.0 * e) * e;
  b.iccerrboundC = (44.0 + 576.0 * e) * e * e;
  b.isperrboundA = (16.0 + 224.0 * e) * e;
  b.isperrboundB = (5.0 + 72.0 * e) * e;
  b.isperrboundC = (71.0 + 1408.0 * e) * e * e;
  return b;
}

/// Evaluated once, by the compiler, under the same IEEE rules as at run time.
inline constexpr PredicateBounds kPredicateBounds = ComputePredicateBounds();
static_assert(kPredicateBounds.epsilon == 0x1p-53 && kPredicateBounds.splitter == 0x1p27 + 1.0);

struct ToleranceGeoTest {
  double distance1 = 1e-6;
  double distance2 = 1e-6;
  double distance3 = 0.001;
  double distance4 = 0.001;
  double squaredMergeDistance = 1e-6;  ///< the only one the height query uses
  double tiny = 1e-8;
  double coarse = 0.01;
  const PredicateBounds* predicates = &kPredicateBounds;
};

}  // namespace GeoLib
