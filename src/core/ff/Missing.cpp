/*
 * Rounds to whole numbers or to multiples of a step, letting zero and the missing marker through
 * before any arithmetic.
 */
#include "ff/Missing.h"

#include <cmath>

namespace ff {

double TruncTol(double a, double eps) { return std::trunc(a >= 0 ? a + eps : a - eps); }

namespace {
bool PassesUnchanged(double v) { return v == 0.0 || IsMissing(v); }
double UsableStep(double step) { return step > 0 ? step : 1.0; }
}  // namespace

// With step 1, 2.5 gives floor(30 / 10) = 3, while -2.5 gives floor(-20 / 10) = -2: halves go
// upward.
double RoundStep(double value, double step) {
  if (PassesUnchanged(value)) return value;
  step = UsableStep(step);
  return std::floor((value * (10.0 / step) + 5.0) / 10.0) * step;
}

double FloorStep(double value, double step) {
  if (PassesUnchanged(value)) return value;
  step = UsableStep(step);
  return std::floor(value / step) * step;
}

double CeilStep(double value, double step) {
  if (PassesUnchanged(value)) return value;
  step = UsableStep(step);
  return std::ceil(value / step) * step;
}

}  // namespace ff
