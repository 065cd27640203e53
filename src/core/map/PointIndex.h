// CPointIndex: points of the map (Web-Mercator world fractions, 0..1 from west to east and from north to south)
// sorted along a Z-order curve, so that every square of a quadtree level is one run of the sorted points. What the
// map asks of it: the points of a window's squares at any level (counted by two binary searches, without visiting
// them), the mean position of a square's points (prefix sums), and the points near a position.
//
// Built once per change of what is shown; building sorts, every query after that is a look-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace map {

class CPointIndex {
 public:
  /// The finest level: 2^31 squares along each side of the world.
  static constexpr int kMaxLevel = 31;

  struct Point {
    double wx = 0;           ///< world fraction towards east
    double wy = 0;           ///< world fraction towards south
    std::uint32_t ref = 0;   ///< the caller's number of the point
  };

  CPointIndex() = default;
  /// Sorts the points (ties in the order of ref). Points off the world (not finite, outside 0..1) are left out.
  explicit CPointIndex(std::vector<Point> points);

  std::size_t size() const { return points_.size(); }
  bool empty() const { return points_.empty(); }
  const Point& operator[](std::size_t i) const { return points_[i]; }

  /// The square of a level holding a world fraction (clamped to the world).
  static std::uint32_t SquareOf(double w, int level);
  /// The run [first, last) of the points inside square (sx, sy) of a level (0 .. 2^level - 1 each).
  std::pair<std::size_t, std::size_t> Square(int level, std::uint32_t sx, std::uint32_t sy) const;
  /// Calls visit(sx, sy, first, last) for every square of a level in the rectangle of squares x0..x1, y0..y1
  /// (inclusive) that holds points. The same runs as Square, found block by block: a block of 8 x 8 squares is
  /// one run whose squares follow each other, so each square is searched for within its block only.
  template <class Visit>
  void ForEachSquare(int level, std::uint32_t x0, std::uint32_t x1, std::uint32_t y0, std::uint32_t y1,
                     Visit&& visit) const;
  /// The mean position of the points of a run (first < last).
  std::pair<double, double> Mean(std::size_t first, std::size_t last) const;

 private:
  static std::uint64_t Code(double wx, double wy);
  static std::uint64_t Spread(std::uint32_t v);
  /// The first point from `from` on whose code is at least `code`.
  std::size_t FirstAtLeast(std::size_t from, std::size_t to, std::uint64_t code) const;
  std::vector<Point> points_;
  std::vector<std::uint64_t> codes_;      ///< Z-order code of each point, ascending
  std::vector<double> sumX_, sumY_;       ///< prefix sums of the positions (size + 1)
};

template <class Visit>
void CPointIndex::ForEachSquare(int level, std::uint32_t x0, std::uint32_t x1, std::uint32_t y0, std::uint32_t y1,
                                Visit&& visit) const {
  if (level < 3 || level > kMaxLevel) {
    for (std::uint32_t sy = y0; sy <= y1; ++sy) {
      for (std::uint32_t sx = x0; sx <= x1; ++sx) {
        const auto [first, last] = Square(level, sx, sy);
        if (first != last) visit(sx, sy, first, last);
      }
    }
    return;
  }
  const int shift = 2 * (kMaxLevel - level);
  for (std::uint32_t by = y0 >> 3; by <= y1 >> 3; ++by) {
    for (std::uint32_t bx = x0 >> 3; bx <= x1 >> 3; ++bx) {
      auto [pos, end] = Square(level - 3, bx, by);
      if (pos == end) continue;
      // The 64 squares of the block in code order; each run ends where the next square's codes begin.
      const std::uint64_t base = (Spread(bx) | (Spread(by) << 1)) << 6;
      for (std::uint64_t k = 0; k < 64 && pos < end; ++k) {
        const std::uint64_t next = (base + k + 1) << shift;
        const std::size_t last = k == 63 ? end : FirstAtLeast(pos, end, next);
        if (last == pos) continue;
        // The square's column and row from the even and odd bits of k.
        const std::uint32_t sx = (bx << 3) | static_cast<std::uint32_t>((k & 1) | ((k >> 1) & 2) | ((k >> 2) & 4));
        const std::uint32_t sy = (by << 3) | static_cast<std::uint32_t>(((k >> 1) & 1) | ((k >> 2) & 2) | ((k >> 3) & 4));
        if (sx >= x0 && sx <= x1 && sy >= y0 && sy <= y1) visit(sx, sy, pos, last);
        pos = last;
      }
    }
  }
}

}  // namespace map
