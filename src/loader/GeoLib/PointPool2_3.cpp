#include "GeoLib/PointPool2_3.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "Messages.h"

namespace GeoLib {
namespace {

bool Finite(const Point_3T& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

double Distance2(const Point_3T& a, const Point_3T& b) {
  const double dx = a.x - b.x;
  const double dy = a.y - b.y;
  const double dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// Bucket number of one coordinate; saturates far beyond any real coordinate, where neighbouring doubles are more
// than the merge distance apart anyway.
std::int64_t BucketOf(double coordinate, double inverseSize) {
  const double q = std::floor(coordinate * inverseSize);
  constexpr double kLimit = 4.0e18;
  if (!(q > -kLimit)) return -static_cast<std::int64_t>(kLimit);
  if (!(q < kLimit)) return static_cast<std::int64_t>(kLimit);
  return static_cast<std::int64_t>(q);
}

std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

bool g_invalidPointShown = false;

}  // namespace

PointPool2_3::PointPool2_3(const ToleranceGeoTest& tolerance)
    : tolerance_(tolerance),
      mergeDistance_(std::sqrt(tolerance.squaredMergeDistance)),
      mergeDistance2_(mergeDistance_ * mergeDistance_),
      inverseBucketSize_(1.0 / (8.0 * mergeDistance_)),
      slots_(1024, Slot{-1, 0}) {}

PointPool2_3::~PointPool2_3() = default;

void PointPool2_3::Reserve(std::size_t n) {
  points_.reserve(n);
  records_.reserve(n);
  std::size_t slots = slots_.size();
  while (slots < n * 2) slots *= 2;
  if (slots > slots_.size()) Rehash(slots);
}

PointPool2_3::BucketKey PointPool2_3::KeyOf(const Point_3T& p) const {
  return {BucketOf(p.x, inverseBucketSize_), BucketOf(p.y, inverseBucketSize_), BucketOf(p.z, inverseBucketSize_)};
}

std::uint64_t PointPool2_3::HashOf(const BucketKey& key) {
  return Mix(static_cast<std::uint64_t>(key.x) * 0x9E3779B97F4A7C15ULL ^
             static_cast<std::uint64_t>(key.y) * 0xC2B2AE3D27D4EB4FULL ^
             static_cast<std::uint64_t>(key.z) * 0x165667B19E3779F9ULL);
}

// Linear probing; a slot's tag (high bits of the hash) rejects most other buckets without reading their records.
std::size_t PointPool2_3::SlotOf(const BucketKey& key, std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  const auto tag = static_cast<std::uint32_t>(hash >> 32);
  std::size_t slot = static_cast<std::size_t>(hash) & mask;
  for (;; slot = (slot + 1) & mask) {
    const Slot& s = slots_[slot];
    if (s.head < 0) return slot;
    if (s.tag == tag && records_[static_cast<std::size_t>(s.head)].key == key) return slot;
  }
}

std::int32_t PointPool2_3::Head(const BucketKey& key) const { return slots_[SlotOf(key, HashOf(key))].head; }

void PointPool2_3::Link(std::int32_t index) {
  if ((usedSlots_ + 1) * 2 > slots_.size()) Rehash(slots_.size() * 2);
  Record& record = records_[static_cast<std::size_t>(index)];
  const std::uint64_t hash = HashOf(record.key);
  Slot& slot = slots_[SlotOf(record.key, hash)];
  if (slot.head < 0) ++usedSlots_;
  record.next = slot.head;
  slot = {index, static_cast<std::uint32_t>(hash >> 32)};
}

void PointPool2_3::Rehash(std::size_t slots) {
  dvl::LargeVector<Slot> old(slots, Slot{-1, 0});
  old.swap(slots_);
  for (const Slot& s : old) {
    if (s.head >= 0) slots_[SlotOf(records_[static_cast<std::size_t>(s.head)].key, HashOf(records_[static_cast<std::size_t>(s.head)].key))] = s;
  }
}

PooledPoint* PointPool2_3::FindOrAdd(const Point_3T& p) {
  if (!(mergeDistance_ > 0.0) || !Finite(p)) return Add(p);

  // A vertex equal to one met recently: the common case in a mesh, whose triangles come in strips and rows. The
  // small table of recent vertices (by the bits of their coordinates) stays in the processor's cache, unlike the
  // buckets. An equal vertex is the one the search would take: two pooled vertices are never equal.
  std::uint64_t bits[3];
  std::memcpy(bits, &p, sizeof bits);
  const std::size_t line = static_cast<std::size_t>(Mix(bits[0] ^ Mix(bits[1] ^ Mix(bits[2])))) % recent_.size();
  const std::int32_t seen = recent_[line];
  if (seen >= 0) {
    const Point_3T& q = records_[static_cast<std::size_t>(seen)].point;
    if (q.x == p.x && q.y == p.y && q.z == p.z) return points_[static_cast<std::size_t>(seen)].get();
  }
  const std::int32_t found = Search(p);
  recent_[line] = found;
  return points_[static_cast<std::size_t>(found)].get();
}

std::int32_t PointPool2_3::Search(const Point_3T& p) {
  const BucketKey key = KeyOf(p);
  // An identical vertex lies in p's own bucket and is in p's home cell.
  std::int32_t best = -1;
  for (std::int32_t i = Head(key); i >= 0; i = records_[static_cast<std::size_t>(i)].next) {
    if (Distance2(records_[static_cast<std::size_t>(i)].point, p) == 0.0) best = i;  // chains run newest first
  }
  if (best >= 0) return best;

  // The neighbours p is within the merge distance of, per axis (with a margin for rounding); all of them far from
  // the origin, where the bucket numbers lose their fraction.
  std::int64_t lo[3], hi[3];
  const double q[3] = {p.x * inverseBucketSize_, p.y * inverseBucketSize_, p.z * inverseBucketSize_};
  const std::int64_t k[3] = {key.x, key.y, key.z};
  const double reach = mergeDistance_ * inverseBucketSize_ + 0.01;
  for (int axis = 0; axis < 3; ++axis) {
    const bool exact = std::fabs(q[axis]) < 0x1p40;
    const double fraction = q[axis] - static_cast<double>(k[axis]);
    lo[axis] = !exact || fraction < reach ? -1 : 0;
    hi[axis] = !exact || 1.0 - fraction < reach ? 1 : 0;
  }
  const CellIndex home = grid_.HomeCell(p);
  double bestDistance2 = mergeDistance2_;
  for (std::int64_t dz = lo[2]; dz <= hi[2]; ++dz) {
    for (std::int64_t dy = lo[1]; dy <= hi[1]; ++dy) {
      for (std::int64_t dx = lo[0]; dx <= hi[0]; ++dx) {
        const BucketKey near{key.x + dx, key.y + dy, key.z + dz};
        for (std::int32_t i = Head(near); i >= 0; i = records_[static_cast<std::size_t>(i)].next) {
          const Point_3T& candidate = records_[static_cast<std::size_t>(i)].point;
          const double d2 = Distance2(candidate, p);
          if (!(d2 < mergeDistance2_)) continue;
          if (d2 > bestDistance2 || (d2 == bestDistance2 && best >= 0 && i > best)) continue;
          if (!grid_.Covers(candidate, home)) continue;
          bestDistance2 = d2;
          best = i;
        }
      }
    }
  }
  if (best >= 0) return best;
  Add(p);
  return static_cast<std::int32_t>(points_.size() - 1);
}

PooledPoint* PointPool2_3::Add(const Point_3T& p) {
  if (points_.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw std::length_error("vertex pool full");
  }
  const auto index = static_cast<std::int32_t>(points_.size());
  points_.push_back(KLib::MakeShared<PooledPoint>(p));
  const bool finite = Finite(p);
  records_.push_back({p, finite ? KeyOf(p) : BucketKey{0, 0, 0}, -1});
  if (finite) {
    grid_.Enter(p);
    Link(index);
  } else if (!g_invalidPointShown) {
    g_invalidPointShown = true;
    dvl::ShowMessage(L"PointGrid3 : Invalid Point");
  }
  return points_.back().get();
}

}  // namespace GeoLib
