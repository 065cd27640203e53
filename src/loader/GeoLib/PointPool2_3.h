// GeoLib PointPool2_3: a pool of vertices that merges a new vertex into a pooled one closer than the merge
// distance (0.001), so that triangles built from the pool share their corners.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "GeoLib/Point.h"
#include "GeoLib/PointGrid2_3.h"
#include "GeoLib/ToleranceGeoTest.h"
#include "KLib/SmartPointer.h"
#include "LargeAllocator.h"

namespace GeoLib {

/// One pooled vertex, shared by the triangles that use it.
class PooledPoint : public KLib::SmartPointerBase {
 public:
  explicit PooledPoint(const Point_3T& p) : point(p) {}
  Point_3T point;
};

class PointPool2_3 : public KLib::SmartPointerBase {
 public:
  explicit PointPool2_3(const ToleranceGeoTest& tolerance = {});
  ~PointPool2_3() override;
  PointPool2_3(const PointPool2_3&) = delete;
  PointPool2_3& operator=(const PointPool2_3&) = delete;

  /// The pooled vertex that p merges into, or a new pooled copy of p. Among the vertices listed in p's home cell
  /// of the grid, the closest one at a distance strictly below the merge distance is taken (the earliest pooled
  /// one on a tie; an identical vertex at once). A vertex with a non-finite coordinate is pooled but never listed
  /// in the grid; the first one in the process shows "PointGrid3 : Invalid Point". The pool keeps the vertex.
  PooledPoint* FindOrAdd(const Point_3T& p);

  /// Makes room for n vertices.
  void Reserve(std::size_t n);

  std::size_t Size() const { return points_.size(); }
  PooledPoint* At(std::size_t i) const { return points_[i].get(); }
  double MergeDistance() const { return mergeDistance_; }
  const PointGrid2_3& Grid() const { return grid_; }

 private:
  struct BucketKey {
    std::int64_t x, y, z;
    bool operator==(const BucketKey&) const = default;
  };

  // One pooled vertex as the search sees it: its coordinates, its bucket, and the next vertex of the bucket.
  struct Record {
    Point_3T point;
    BucketKey key;
    std::int32_t next;
  };

  PooledPoint* Add(const Point_3T& p);
  std::int32_t Search(const Point_3T& p);  // the merge rule through the buckets; adds p when nothing merges
  BucketKey KeyOf(const Point_3T& p) const;
  struct Slot {
    std::int32_t head;  ///< newest vertex of the bucket, -1 for an empty slot
    std::uint32_t tag;  ///< high bits of the bucket's hash
  };
  static std::uint64_t HashOf(const BucketKey& key);
  std::size_t SlotOf(const BucketKey& key, std::uint64_t hash) const;
  std::int32_t Head(const BucketKey& key) const;
  void Link(std::int32_t index);
  void Rehash(std::size_t slots);

  ToleranceGeoTest tolerance_;
  double mergeDistance_;
  double mergeDistance2_;
  double inverseBucketSize_;
  PointGrid2_3 grid_;
  dvl::LargeVector<KLib::SmartPointer<PooledPoint>> points_;
  // Hash of cubic buckets eight merge distances wide, so that a vertex closer than the merge distance to p lies in
  // p's bucket or in a neighbour that p is within the merge distance of: usually p's bucket alone. Chains run
  // through Record::next, newest first.
  dvl::LargeVector<Record> records_;
  dvl::LargeVector<Slot> slots_;
  std::size_t usedSlots_ = 0;
  std::vector<std::int32_t> recent_ = std::vector<std::int32_t>(4096, -1);  ///< recent vertices by coordinate hash
};

}  // namespace GeoLib
