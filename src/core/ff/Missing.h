// Missing values, tolerant comparisons and rounding to a step.
//
// A double without a value holds -9e32 and an integer without a value holds the smallest 32-bit integer; every
// helper here passes those markers through unchanged. Depths and coordinates compare with a tolerance of 1e-13.
#pragma once

#include <cstdint>
#include <limits>

namespace ff {

/// The marker of a double that has no value (bit pattern 0xC6C62FCC6BA61BDA).
inline constexpr double kMissing = -9e32;
/// The marker of an integer that has no value.
inline constexpr std::int32_t kMissingInt = std::numeric_limits<std::int32_t>::min();
/// Tolerance of depth and coordinate comparisons.
inline constexpr double kEps = 1e-13;
/// The value of pi used for every degree/radian conversion.
inline constexpr double kPi = 3.141592653589793;

inline constexpr bool IsMissing(double v) { return v == kMissing; }
inline constexpr bool IsMissing(std::int32_t v) { return v == kMissingInt; }

/// a - b > eps.
inline constexpr bool Greater(double a, double b, double eps = kEps) { return a - b > eps; }
/// b - a > eps.
inline constexpr bool Less(double a, double b, double eps = kEps) { return b - a > eps; }
/// |a - b| < eps.
inline constexpr bool Equal(double a, double b, double eps = kEps) { return (a > b ? a - b : b - a) < eps; }

/// Truncation toward zero after nudging the value away from zero by eps: int(a + eps) for a >= 0, else int(a - eps).
double TruncTol(double a, double eps = kEps);

/// Rounds half up to a multiple of step: floor((v * (10 / step) + 5) / 10) * step.
/// 0 and the missing marker pass unchanged; a step of 0 or less counts as 1.
double RoundStep(double value, double step);
/// floor(v / step) * step, with the same pass-through and step rules as RoundStep.
double FloorStep(double value, double step);
/// ceil(v / step) * step, with the same pass-through and step rules as RoundStep.
double CeilStep(double value, double step);

/// Degrees to radians with pi = 3.141592653589793.
inline constexpr double DegToRad(double deg) { return deg * kPi / 180.0; }

}  // namespace ff
