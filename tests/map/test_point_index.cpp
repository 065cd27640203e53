// The map's point index: every square of every level is the run of exactly the points inside it, with their mean
// position; points off the world are left out; points of one square keep their order.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

#include "map/PointIndex.h"

namespace {

using map::CPointIndex;

std::vector<CPointIndex::Point> RandomPoints(std::size_t count, double x0, double y0, double extent) {
  std::mt19937 random(99);
  std::uniform_real_distribution<double> d(0, extent);
  std::vector<CPointIndex::Point> points(count);
  for (std::size_t i = 0; i < count; ++i) points[i] = {x0 + d(random), y0 + d(random), static_cast<std::uint32_t>(i)};
  return points;
}

}  // namespace

TEST(PointIndex, EverySquareHoldsExactlyThePointsInsideIt) {
  // A crowded corner of the world (a few tiles of zoom 12) and the whole world, at coarse and fine levels.
  struct Case {
    double x0, y0, extent;
    int level;
  } cases[] = {{0.0, 0.0, 1.0, 0},        {0.0, 0.0, 1.0, 3},          {0.0, 0.0, 1.0, 6},
               {0.8876, 0.3943, 0.001, 12}, {0.8876, 0.3943, 0.001, 15}, {0.8876, 0.3943, 0.001, 19}};
  for (const Case& c : cases) {
    const auto points = RandomPoints(3000, c.x0, c.y0, c.extent);
    const CPointIndex index(points);
    ASSERT_EQ(index.size(), points.size());
    // Every square holding a point, counted the plain way.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::uint32_t>> expected;
    for (const auto& p : points) {
      expected[{CPointIndex::SquareOf(p.wx, c.level), CPointIndex::SquareOf(p.wy, c.level)}].push_back(p.ref);
    }
    std::size_t total = 0;
    for (const auto& [square, refs] : expected) {
      const auto [first, last] = index.Square(c.level, square.first, square.second);
      ASSERT_EQ(last - first, refs.size()) << "level " << c.level << " square " << square.first << "," << square.second;
      double sx = 0, sy = 0;
      for (std::size_t i = first; i < last; ++i) {
        EXPECT_EQ(CPointIndex::SquareOf(index[i].wx, c.level), square.first);
        EXPECT_EQ(CPointIndex::SquareOf(index[i].wy, c.level), square.second);
        sx += index[i].wx;
        sy += index[i].wy;
      }
      const auto [mx, my] = index.Mean(first, last);
      EXPECT_NEAR(mx, sx / static_cast<double>(refs.size()), 1e-12);
      EXPECT_NEAR(my, sy / static_cast<double>(refs.size()), 1e-12);
      total += refs.size();
    }
    EXPECT_EQ(total, points.size());
    // A square beside the points holds none of them.
    if (c.level >= 12) {
      const std::uint32_t outside = CPointIndex::SquareOf(c.x0 + 2 * c.extent, c.level);
      const auto [first, last] = index.Square(c.level, outside, CPointIndex::SquareOf(c.y0, c.level));
      EXPECT_EQ(first, last);
    }
  }
}

TEST(PointIndex, PointsOffTheWorldAreLeftOutAndTiesKeepTheirOrder) {
  const double nan = std::nan("");
  const CPointIndex index({{0.5, 0.5, 7},
                           {nan, 0.5, 8},
                           {0.5, -0.1, 9},
                           {1.5, 0.5, 10},
                           {0.5, 0.5, 11},
                           {0.25, 0.75, 12},
                           {0.5, 0.5, 13},
                           {1.0, 1.0, 14}});  // the south-east corner itself is on the world
  ASSERT_EQ(index.size(), 5u);
  // The three points at one position, in the order given; the corner in the last square of the finest level.
  const auto [first, last] = index.Square(CPointIndex::kMaxLevel, CPointIndex::SquareOf(0.5, CPointIndex::kMaxLevel),
                                          CPointIndex::SquareOf(0.5, CPointIndex::kMaxLevel));
  ASSERT_EQ(last - first, 3u);
  EXPECT_EQ(index[first].ref, 7u);
  EXPECT_EQ(index[first + 1].ref, 11u);
  EXPECT_EQ(index[first + 2].ref, 13u);
  const std::uint32_t end = (1u << CPointIndex::kMaxLevel) - 1;
  const auto corner = index.Square(CPointIndex::kMaxLevel, end, end);
  ASSERT_EQ(corner.second - corner.first, 1u);
  EXPECT_EQ(index[corner.first].ref, 14u);
  // Level 0 is the whole world; level 1 its quarters.
  EXPECT_EQ(index.Square(0, 0, 0).second - index.Square(0, 0, 0).first, 5u);
  struct Quarter {
    std::uint32_t x, y;
    std::size_t count;
  } quarters[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 1}, {1, 1, 4}};
  for (const auto& q : quarters) {
    const auto [a, b] = index.Square(1, q.x, q.y);
    EXPECT_EQ(b - a, q.count) << q.x << "," << q.y;
  }
  EXPECT_TRUE(CPointIndex().empty());
}

TEST(PointIndex, SquaresOfARectangleAreTheRunsOfEachSquare) {
  // Rectangles inside one block of 8 x 8 squares, across blocks, and at the coarse levels searched square by square.
  const auto points = RandomPoints(5000, 0.8876, 0.3943, 0.0004);
  const CPointIndex index(points);
  struct Case {
    int level;
    std::uint32_t dx0, dx1, dy0, dy1;  // squares relative to the one of the points' north-west corner
  } cases[] = {{15, 0, 13, 0, 13}, {15, 2, 5, 3, 4}, {15, 7, 8, 7, 8}, {18, 0, 60, 0, 60}, {18, 11, 29, 40, 41},
               {2, 0, 3, 0, 3}, {12, 0, 1, 0, 1}};
  for (const Case& c : cases) {
    const std::uint32_t ox = CPointIndex::SquareOf(0.8876, c.level), oy = CPointIndex::SquareOf(0.3943, c.level);
    const std::uint32_t x0 = c.level <= 2 ? 0 : ox + c.dx0, x1 = c.level <= 2 ? 3 : ox + c.dx1;
    const std::uint32_t y0 = c.level <= 2 ? 0 : oy + c.dy0, y1 = c.level <= 2 ? 3 : oy + c.dy1;
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::pair<std::size_t, std::size_t>> visited;
    index.ForEachSquare(c.level, x0, x1, y0, y1, [&](std::uint32_t sx, std::uint32_t sy, std::size_t a, std::size_t b) {
      EXPECT_TRUE(visited.emplace(std::make_pair(sx, sy), std::make_pair(a, b)).second) << "visited twice";
    });
    std::size_t squaresWithPoints = 0;
    for (std::uint32_t sy = y0; sy <= y1; ++sy) {
      for (std::uint32_t sx = x0; sx <= x1; ++sx) {
        const auto run = index.Square(c.level, sx, sy);
        if (run.first == run.second) continue;
        ++squaresWithPoints;
        const auto found = visited.find({sx, sy});
        ASSERT_NE(found, visited.end()) << "level " << c.level << " square " << sx << "," << sy;
        EXPECT_EQ(found->second, run);
      }
    }
    EXPECT_EQ(visited.size(), squaresWithPoints) << "level " << c.level;
    EXPECT_GT(squaresWithPoints, 0u) << "level " << c.level;
  }
}
