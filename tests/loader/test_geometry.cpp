// GeoLib: the orientation predicate, the vertex pool and the triangle map.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>

#include "GeoLib/PointPool2_3.h"
#include "GeoLib/PointerTriangleMap.h"
#include "GeoLib/Predicates.h"
#include "LoaderTestSupport.h"

namespace {

using GeoLib::orient2d;
using GeoLib::Point_2T;
using GeoLib::Point_3T;

// The exact sign of orient2d for coordinates that are multiples of 2^-53 below 2^6: integers after scaling, and
// products below 2^120.
__extension__ typedef __int128 Int128;  // a compiler extension of GCC and Clang; only for this check

int ExactSign(const Point_2T& p, const Point_2T& q, const Point_2T& r) {
  auto scaled = [](double v) { return static_cast<Int128>(std::ldexp(v, 53)); };
  const Int128 det = (scaled(p.x) - scaled(r.x)) * (scaled(q.y) - scaled(r.y)) -
                       (scaled(p.y) - scaled(r.y)) * (scaled(q.x) - scaled(r.x));
  return det > 0 ? 1 : det < 0 ? -1 : 0;
}

int Sign(double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

}  // namespace

TEST(GeoLibOrient2d, SignsAndValues) {
  struct Case {
    Point_2T p, q, r;
    double value;
  } cases[] = {
      {{0, 0}, {1, 0}, {0, 1}, 1},
      {{0, 0}, {0, 1}, {1, 0}, -1},
      {{0, 0}, {1, 1}, {2, 2}, 0},
      {{0, 0}, {10, 0}, {2, 3}, 30},  // twice the area of the sub-triangle
      {{1e-300, 0}, {0, 1e-300}, {0, 0}, 0},  // underflows to zero in floating point
  };
  for (const Case& c : cases) EXPECT_EQ(orient2d(c.p, c.q, c.r), c.value);
}

TEST(GeoLibOrient2d, ExactOnNearlyCollinearPoints) {
  // Kettner et al., "Classroom examples of robustness problems in geometric computations": p moves in steps of
  // one unit in the last place near (0.5, 0.5), q = (12, 12), r = (24, 24). The floating-point formula gets many of
  // these signs wrong; the adaptive predicate must get all of them right.
  const double u = std::ldexp(1.0, -53);
  int wrongByFloatingPoint = 0;
  for (int i = 0; i < 256; ++i) {
    for (int j = 0; j < 256; ++j) {
      const Point_2T p{0.5 + i * u, 0.5 + j * u};
      const Point_2T q{12, 12};
      const Point_2T r{24, 24};
      const int exact = ExactSign(p, q, r);
      ASSERT_EQ(Sign(orient2d(p, q, r)), exact) << i << " " << j;
      ASSERT_EQ(Sign(orient2d(q, r, p)), exact);
      ASSERT_EQ(Sign(orient2d(r, p, q)), exact);
      const double naive = (p.x - r.x) * (q.y - r.y) - (p.y - r.y) * (q.x - r.x);
      wrongByFloatingPoint += Sign(naive) != exact;
    }
  }
  EXPECT_GT(wrongByFloatingPoint, 0) << "the example no longer exercises the exact stages";
}

TEST(GeoLibOrient2d, RandomNearDegenerate) {
  std::mt19937_64 random(5);
  std::uniform_int_distribution<std::int64_t> small(-(1LL << 20), 1LL << 20);
  const double u = std::ldexp(1.0, -40);
  for (int n = 0; n < 200000; ++n) {
    // Three points close to one line through two random points, on a grid of 2^-40.
    const Point_2T a{static_cast<double>(small(random)) * u * 1024, static_cast<double>(small(random)) * u * 1024};
    const Point_2T b{static_cast<double>(small(random)) * u * 1024, static_cast<double>(small(random)) * u * 1024};
    const double t = static_cast<double>(small(random) & 0xFFFF) / 65536.0;
    const Point_2T c{a.x + t * (b.x - a.x) + static_cast<double>(small(random) % 3) * u,
                     a.y + t * (b.y - a.y) + static_cast<double>(small(random) % 3) * u};
    ASSERT_EQ(Sign(orient2d(a, b, c)), ExactSign(a, b, c));
  }
}

TEST(GeoLibOrient2d, NonFiniteInputIsHarmless) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  orient2d({nan, 0}, {1, 1}, {2, 0});
  orient2d({inf, 0}, {1, inf}, {-inf, 0});
  orient2d({1e308, 1e308}, {-1e308, 1e308}, {1e308, -1e308});
  SUCCEED();
}

TEST(GeoLibTolerance, Constants) {
  const GeoLib::ToleranceGeoTest t;
  EXPECT_EQ(t.squaredMergeDistance, 1e-6);
  EXPECT_EQ(t.predicates->epsilon, std::ldexp(1.0, -53));
  EXPECT_EQ(t.predicates->splitter, std::ldexp(1.0, 27) + 1);
  EXPECT_EQ(t.predicates->ccwerrboundA, (3.0 + 16.0 * std::ldexp(1.0, -53)) * std::ldexp(1.0, -53));
}

// --- Vertex pool -------------------------------------------------------------------------------------------------

namespace {

// The pool as first written: explicit cell lists, scanned in order. It keeps its own grid fed with the same points
// (so the same cell layout) and lists each point in every cell the margin reaches.
class ReferencePool {
 public:
  std::size_t FindOrAdd(const Point_3T& p) {
    const double md2 = mergeDistance_ * mergeDistance_;
    if (Finite(p)) {
      const GeoLib::CellIndex home = grid_.HomeCell(p);
      const auto it = cells_.find(home);
      if (it != cells_.end()) {
        std::size_t best = SIZE_MAX;
        double bestD2 = md2;
        for (std::size_t i : it->second) {
          const Point_3T& q = points_[i];
          const double d2 = (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y) + (q.z - p.z) * (q.z - p.z);
          if (d2 == 0.0) return i;
          if (d2 < bestD2) {
            bestD2 = d2;
            best = i;
          }
        }
        if (best != SIZE_MAX) return best;
      }
    }
    points_.push_back(p);
    const std::size_t index = points_.size() - 1;
    if (Finite(p)) {
      const auto rebuilds = grid_.RebuildCount();
      grid_.Enter(p);
      if (grid_.RebuildCount() != rebuilds) {
        cells_.clear();
        for (std::size_t i = 0; i < points_.size(); ++i) {
          if (Finite(points_[i])) List(i);
        }
      } else {
        List(index);
      }
    }
    return index;
  }

 private:
  static bool Finite(const Point_3T& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

  void List(std::size_t i) {
    const Point_3T& p = points_[i];
    const double m = grid_.Margin();
    const GeoLib::CellIndex lo = grid_.HomeCell({p.x - m, p.y - m, p.z - m});
    const GeoLib::CellIndex hi = grid_.HomeCell({p.x + m, p.y + m, p.z + m});
    for (std::int32_t x = lo[0]; x <= hi[0]; ++x) {
      for (std::int32_t y = lo[1]; y <= hi[1]; ++y) {
        for (std::int32_t z = lo[2]; z <= hi[2]; ++z) cells_[{x, y, z}].push_back(i);
      }
    }
  }

  double mergeDistance_ = std::sqrt(1e-6);
  GeoLib::PointGrid2_3 grid_;
  std::vector<Point_3T> points_;
  std::map<GeoLib::CellIndex, std::vector<std::size_t>> cells_;
};

std::size_t IndexOf(const GeoLib::PointPool2_3& pool, const GeoLib::PooledPoint* p) {
  for (std::size_t i = 0; i < pool.Size(); ++i) {
    if (pool.At(i) == p) return i;
  }
  return SIZE_MAX;
}

}  // namespace

TEST(GeoLibPointPool, MergesWithinTheMergeDistance) {
  dvtest::MessageRecorder messages;
  auto pool = KLib::MakeShared<GeoLib::PointPool2_3>();
  GeoLib::PooledPoint* a = pool->FindOrAdd({10, 20, 30});
  EXPECT_EQ(pool->FindOrAdd({10, 20, 30}), a);
  EXPECT_EQ(pool->FindOrAdd({10.0005, 20, 30}), a);
  EXPECT_EQ(pool->FindOrAdd({10, 20.0009, 30}), a);
  EXPECT_NE(pool->FindOrAdd({10.002, 20, 30}), a);
  EXPECT_NE(pool->FindOrAdd({10, 20, 30.001}), a);  // exactly the merge distance is not below it
  EXPECT_EQ(pool->Size(), 3u);
  EXPECT_DOUBLE_EQ(pool->MergeDistance(), 0.001);
  EXPECT_TRUE(messages.Messages().empty());
}

TEST(GeoLibPointPool, NonFiniteVerticesArePooledNotListed) {
  dvtest::MessageRecorder messages;
  auto pool = KLib::MakeShared<GeoLib::PointPool2_3>();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  GeoLib::PooledPoint* a = pool->FindOrAdd({nan, 0, 0});
  GeoLib::PooledPoint* b = pool->FindOrAdd({nan, 0, 0});
  EXPECT_NE(a, b);
  pool->FindOrAdd({std::numeric_limits<double>::infinity(), 0, 0});
  EXPECT_EQ(pool->Size(), 3u);
  EXPECT_EQ(pool->Grid().EnteredCount(), 0);
  // Shown once per process: this test may not be the first to meet such a vertex.
  EXPECT_LE(messages.Messages().size(), 1u);
}

TEST(GeoLibPointPool, SameVertexAsScanningTheHomeCell) {
  struct Case {
    const char* name;
    double spread;   // extent of the cloud
    double cluster;  // jitter around cluster centres, near the merge distance
    int points;
  } cases[] = {
      {"tight clusters", 10, 0.0008, 20000},
      {"loose clusters", 1000, 0.002, 20000},
      {"growing outward", 0, 0.0012, 20000},
      {"flat surface", 5000, 0.0, 60000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> unit(-1, 1);
    auto pool = KLib::MakeShared<GeoLib::PointPool2_3>();
    ReferencePool reference;
    std::vector<Point_3T> centres;
    for (int i = 0; i < c.points; ++i) {
      Point_3T p;
      if (c.spread == 0) {  // rows moving outward, as a mesh is written
        p = {i * 0.0015, (i / 100) * 0.0015, 0};
      } else if (c.cluster == 0) {  // a terrain-like surface on a 5 m grid, every vertex met several times
        const int k = static_cast<int>(random() % 3000);
        p = {(k % 60) * 5.0, (k / 60) * 5.0, 100 + std::sin(k * 0.1)};
      } else {
        if (centres.empty() || random() % 4 == 0) {
          centres.push_back({unit(random) * c.spread, unit(random) * c.spread, unit(random) * c.spread * 0.01});
        }
        const Point_3T& centre = centres[random() % centres.size()];
        p = {centre.x + unit(random) * c.cluster, centre.y + unit(random) * c.cluster,
             centre.z + unit(random) * c.cluster};
      }
      const std::size_t expected = reference.FindOrAdd(p);
      const std::size_t got = IndexOf(*pool, pool->FindOrAdd(p));
      ASSERT_EQ(got, expected) << i;
    }
    EXPECT_GT(pool->Grid().RebuildCount(), 0);
  }
}

// --- Triangle map ------------------------------------------------------------------------------------------------

namespace {

KLib::SmartPointer<GeoLib::CPointerTriangle_3T> MakeTriangle(GeoLib::PointPool2_3& pool, Point_3T a, Point_3T b,
                                                              Point_3T c) {
  return KLib::MakeShared<GeoLib::CPointerTriangle_3T>(pool.FindOrAdd(a), pool.FindOrAdd(b), pool.FindOrAdd(c));
}

}  // namespace

TEST(GeoLibTriangleMap, LayOutSizesTheGrid) {
  struct Case {
    int triangles;
    std::int32_t cellsPerAxis;
  } cases[] = {{0, 50}, {1, 50}, {1000, 50}, {25000, 55}, {100000, 100}};
  for (const Case& c : cases) {
    auto pool = KLib::MakeShared<GeoLib::PointPool2_3>();
    GeoLib::PointerTriangleMap map(50);
    auto shared = MakeTriangle(*pool, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    for (int i = 0; i < c.triangles; ++i) map.InsertTriangle(shared);
    EXPECT_FALSE(map.LaidOut());
    map.LayOut();
    EXPECT_TRUE(map.LaidOut());
    EXPECT_EQ(map.CellsPerAxis(), c.cellsPerAxis) << c.triangles;
    EXPECT_EQ(map.TriangleCount(), static_cast<std::uint64_t>(c.triangles));
  }
}

TEST(GeoLibTriangleMap, DuplicatesAreListedOnce) {
  auto pool = KLib::MakeShared<GeoLib::PointPool2_3>();
  GeoLib::PointerTriangleMap map(50);
  map.InsertTriangle(MakeTriangle(*pool, {0, 0, 0}, {10, 0, 0}, {0, 10, 0}));
  map.InsertTriangle(MakeTriangle(*pool, {10, 0, 5}, {0, 10, 5}, {0, 0, 5}));  // same plan corners, other order
  map.InsertTriangle(MakeTriangle(*pool, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}));
  map.LayOut();
  std::size_t listed = 0;
  for (std::size_t i = 0; i < 50u * 50u; ++i) {
    for (std::uint32_t t : map.Cell(i)) listed += t == 1;
  }
  EXPECT_EQ(listed, 0u);
  // The first of the duplicates answers.
  const auto hit = map.Locate({1, 1});
  ASSERT_NE(hit.triangle, nullptr);
  EXPECT_EQ(hit.triangle->A().z, 0);
}

TEST(GeoLibTriangleMap, LocateOnEdgesCornersAndOutside) {
  auto pool = KLib::MakeShared<GeoLib::PointPool2_3>();
  GeoLib::PointerTriangleMap map(50);
  map.InsertTriangle(MakeTriangle(*pool, {0, 0, 0}, {10, 0, 0}, {10, 10, 0}));  // counter-clockwise
  map.InsertTriangle(MakeTriangle(*pool, {0, 0, 1}, {0, 10, 1}, {10, 10, 1}));  // clockwise
  map.LayOut();
  EXPECT_EQ(map.OutsideCount(), 0u);
  struct Case {
    Point_2T p;
    bool found;
  } cases[] = {
      {{5, 1}, true},    {{1, 5}, true},   {{5, 5}, true},  {{0, 0}, true},  {{10, 10}, true},
      {{10, 0}, true},   {{0, 10}, true},  {{10, 5}, true}, {{-1, 5}, false}, {{11, 11}, false},
      {{1e9, 1e9}, false}, {{-1e9, 5}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(map.Locate(c.p).triangle != nullptr, c.found) << c.p.x << " " << c.p.y;
  }
}
