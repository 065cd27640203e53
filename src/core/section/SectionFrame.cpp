/*
 * Turns the reach of a section's borings into the numbers a drawing of it needs. SectionExtentOf
 * rounds the range outward, FittedWorldOf adds margins to it, and PictureExaggeration works from
 * that widened rectangle. The step and tick functions stand apart from the extent. Nothing here
 * keeps state, so calls may come in any order.
 */
#include "section/SectionFrame.h"

#include <cmath>

#include "ff/Missing.h"
#include "section/Cross.h"

namespace dvboring {

namespace {
bool Valid(double v) { return !ff::IsMissing(v) && std::isfinite(v); }
}  // namespace

SectionExtent SectionExtentOf(const CCrossBoring& borings) {
  SectionExtent e;
  e.dMin = 0;
  const double length = borings.Length();
  // Taking kEps off first keeps a length of 40 plus rounding noise at 40 instead of 41.
  e.dMax = Valid(length) ? std::ceil(length - ff::kEps) : 100.0;
  if (e.dMax < 1.0) e.dMax = 10.0;  // one boring, or all at one place: still a frame to draw in
  double top = borings.TopElevation();
  double bottom = borings.LowestBottom();
  if (!Valid(top)) top = 10.0;
  if (!Valid(bottom) || bottom > top) bottom = top - 10.0;
  e.eMin = std::floor(std::floor(bottom + ff::kEps) / 5.0) * 5.0;
  // A top of 12.3 gives 13, 14, then 15; a top of exactly 15 gives 16, then 20, so the collar
  // stays below the edge.
  e.eMax = std::ceil((std::ceil(top - ff::kEps) + 1.0) / 5.0) * 5.0;
  if (e.eMax - e.eMin < 5.0) e.eMin = e.eMax - 5.0;
  return e;
}

SectionWorld FittedWorldOf(const SectionExtent& e) {
  const double w = e.dMax - e.dMin, h = e.eMax - e.eMin;
  return {e.dMin - 0.15 * w, e.dMax + 0.15 * w, e.eMax + 0.18 * h, e.eMin - 0.02 * h};
}

double NiceStep(double range, double count) {
  if (!(range > 0)) return 1.0;
  const double raw = range / count;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  // Range 130 with count 10: raw is 13, power 10, and 2 * 10 = 20 is the first to reach it.
  for (const double m : {1.0, 2.0, 5.0, 10.0}) {
    if (m * power >= raw) return m * power;
  }
  return 10.0 * power;
}

bool MultipleOf(double value, double step) {
  const double q = value / step;
  return std::fabs(q - std::round(q)) * step < 1e-9 || ff::Equal(q, std::round(q));
}

std::vector<double> TickValues(double from, double to, double step, double quotientTolerance, double tolerance) {
  std::vector<double> ticks;
  if (!(step > 0) || !std::isfinite(step) || !std::isfinite(from) || !std::isfinite(to)) return ticks;
  const double first = std::ceil(from / step - quotientTolerance);
  const double span = std::floor((to + tolerance) / step) - first;
  // Tested as doubles before the cast, since converting an out-of-range double to int is
  // undefined; the negated comparison also catches NaN.
  if (!std::isfinite(first) || !(span >= 0) || span >= kMaxTicks) return ticks;
  for (int k = 0; k <= static_cast<int>(span); ++k) {
    // Multiplying afresh keeps rounding errors from adding up along the axis.
    const double v = (first + k) * step;
    if (v <= to + tolerance) ticks.push_back(v);
  }
  return ticks;
}

double MinorStep(double major) {
  // 20 is 2 * 10 and gives 5; 50 gives 10.
  return major / (MultipleOf(major / std::pow(10.0, std::floor(std::log10(major))), 2.0) ? 4 : 5);
}

double PictureExaggeration(const SectionExtent& e) {
  const SectionWorld w = FittedWorldOf(e);
  const double raw = (w.right - w.left) / (w.top - w.bottom) * kPictureAspect;
  if (!(raw > 1.0) || !std::isfinite(raw)) return 1.0;
  // Nearest on a logarithmic scale among 1, 2, 5 times powers of ten.
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  double best = power;
  for (const double m : {1.0, 2.0, 5.0, 10.0}) {
    if (std::fabs(std::log(m * power / raw)) < std::fabs(std::log(best / raw))) best = m * power;
  }
  return best;
}

}  // namespace dvboring
