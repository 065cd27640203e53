/*
 * Sorts points of the unit square by a code that interleaves the bits of their column and row, so
 * that the points of a square form one run of the sorted arrays. The constructor drops unusable
 * points, sorts the rest and builds running sums; the queries then combine binary searches on the
 * codes with differences of those sums.
 */
#include "map/PointIndex.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace map {

/// The bits of v spread to the even bits of the result.
std::uint64_t CPointIndex::Spread(std::uint32_t v) {
  // Each step splits the groups of bits in half and moves the halves apart, until a zero precedes
  // each bit: binary 101 becomes 010001.
  std::uint64_t x = v;
  x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
  x = (x | (x << 8)) & 0x00FF00FF00FF00FFull;
  x = (x | (x << 4)) & 0x0F0F0F0F0F0F0F0Full;
  x = (x | (x << 2)) & 0x3333333333333333ull;
  x = (x | (x << 1)) & 0x5555555555555555ull;
  return x;
}

std::size_t CPointIndex::FirstAtLeast(std::size_t from, std::size_t to, std::uint64_t code) const {
  // Galloping: most runs are short, so the bound is near.
  std::size_t step = 1, low = from;
  // Codes between from and low are less than code throughout, so the final search can start at
  // low.
  while (low + step < to && codes_[low + step - 1] < code) {
    low += step;
    step *= 2;
  }
  const std::size_t high = std::min(to, low + step);
  return static_cast<std::size_t>(std::lower_bound(codes_.begin() + static_cast<std::ptrdiff_t>(low),
                                                   codes_.begin() + static_cast<std::ptrdiff_t>(high), code) -
                                  codes_.begin());
}

std::uint32_t CPointIndex::SquareOf(double w, int level) {
  const double n = std::ldexp(1.0, level);
  const double s = std::floor(w * n);
  // Written as a negation so that NaN lands in square 0 too, instead of reaching the casts.
  if (!(s > 0)) return 0;
  // w = 1 gives n, one past the last square, and is pulled back into it.
  if (s >= n - 1) return static_cast<std::uint32_t>(n - 1);
  return static_cast<std::uint32_t>(s);
}

std::uint64_t CPointIndex::Code(double wx, double wy) {
  return Spread(SquareOf(wx, kMaxLevel)) | (Spread(SquareOf(wy, kMaxLevel)) << 1);
}

CPointIndex::CPointIndex(std::vector<Point> points) {
  std::erase_if(points, [](const Point& p) { return !(p.wx >= 0 && p.wx <= 1 && p.wy >= 0 && p.wy <= 1); });
  std::vector<std::pair<std::uint64_t, std::uint32_t>> keys(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) keys[i] = {Code(points[i].wx, points[i].wy), static_cast<std::uint32_t>(i)};
  // The points come in ref order from the callers that matter; sorting (code, position) keeps ties in that order.
  std::sort(keys.begin(), keys.end());
  points_.resize(points.size());
  codes_.resize(points.size());
  sumX_.assign(points.size() + 1, 0.0);
  sumY_.assign(points.size() + 1, 0.0);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    codes_[i] = keys[i].first;
    points_[i] = points[keys[i].second];
    sumX_[i + 1] = sumX_[i] + points_[i].wx;
    sumY_[i + 1] = sumY_[i] + points_[i].wy;
  }
}

std::pair<std::size_t, std::size_t> CPointIndex::Square(int level, std::uint32_t sx, std::uint32_t sy) const {
  level = std::clamp(level, 0, kMaxLevel);
  const int shift = 2 * (kMaxLevel - level);
  const std::uint64_t prefix = Spread(sx) | (Spread(sy) << 1);
  // A square's codes share its prefix: at level 1, square (1, 0) has prefix 1 and shift 60, so
  // they run from 2^60 to 2^61 - 1.
  const std::uint64_t low = shift >= 64 ? 0 : prefix << shift;
  const std::uint64_t span = shift >= 64 ? ~0ull : (1ull << shift) - 1;
  const auto first = std::lower_bound(codes_.begin(), codes_.end(), low);
  const auto last = std::upper_bound(first, codes_.end(), low + span);
  return {static_cast<std::size_t>(first - codes_.begin()), static_cast<std::size_t>(last - codes_.begin())};
}

std::pair<double, double> CPointIndex::Mean(std::size_t first, std::size_t last) const {
  const double n = static_cast<double>(last - first);
  return {(sumX_[last] - sumX_[first]) / n, (sumY_[last] - sumY_[first]) / n};
}

}  // namespace map
