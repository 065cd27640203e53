/*
 * Files triangles under the plan cells their bounding boxes touch and finds the one containing a
 * position by testing only a few cells. A triangle's number indexes both triangles_ and corners_,
 * and the cell lists hold just these numbers. The lists exist either as growing vectors in cells_,
 * which insertion needs, or as the packed arrays start_ and entries_, which LayOut builds for fast
 * queries; packed_ tells which form is current. Callers insert, then call LayOut, then Locate:
 * until LayOut runs, every triangle sits in cell 0 wherever it lies.
 */
#include "GeoLib/PointerTriangleMap.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "GeoLib/Predicates.h"

namespace GeoLib {
namespace {

// Keeps t · d_ below d_, so that a coordinate on the upper border stays in the grid: with d_ = 4,
// t = 1 would give column 4, but 0.9999 · 4 = 3.9996 truncates to 3.
constexpr double kTopClamp = 0.9999;

// Asks for the cache lines of an object ahead of its use (a hint; nothing where the compiler has no such builtin).
template <class T>
void Prefetch(const T* object) {
#if defined(__GNUC__)
  const char* p = reinterpret_cast<const char*>(object);
  for (std::size_t line = 0; line < sizeof(T); line += 64) __builtin_prefetch(p + line);
#else
  (void)object;
#endif
}

// Single-precision bounds that never exclude what the double ones include (NaN stays NaN and excludes nothing).
float Down(double v) {
  // The cast rounds to nearest and may land above v; one step down then restores the bound. For v
  // = 0.1 the float is about 0.1000000015, so Down steps below it, while Up can return it as it
  // is.
  const auto f = static_cast<float>(v);
  return static_cast<double>(f) > v ? std::nextafter(f, -std::numeric_limits<float>::infinity()) : f;
}
float Up(double v) {
  const auto f = static_cast<float>(v);
  return static_cast<double>(f) < v ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
}

bool Less(const Point_2T& a, const Point_2T& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }

// The three plan corners sorted by x, then y: the identity of a triangle for the duplicate test of LayOut.
struct SortedCorners {
  Point_2T p[3];
  // Compares by value, so −0 equals 0, and a NaN corner equals nothing, not even itself.
  bool operator==(const SortedCorners& o) const {
    for (int i = 0; i < 3; ++i) {
      if (!(p[i].x == o.p[i].x && p[i].y == o.p[i].y)) return false;
    }
    return true;
  }
};

// The result depends on corner order, so the corners must be sorted first. The shift brings high
// bits down into the low ones, which pick the slot in LayOut.
std::uint64_t HashCorners(const SortedCorners& s) {
  std::uint64_t h = 0x84222325CBF29CE4ULL;
  for (const Point_2T& q : s.p) {
    for (double v : {q.x, q.y}) {
      h ^= std::bit_cast<std::uint64_t>(v + 0.0);  // + 0.0 folds −0 into 0, which compares equal to it
      h *= 0x100000001B3ULL;
      h ^= h >> 29;
    }
  }
  return h;
}

}  // namespace

PointerTriangleMap::PointerTriangleMap(std::int32_t cellsPerAxis)
    : d_(std::max<std::int32_t>(cellsPerAxis, 1)),
      cells_(static_cast<std::size_t>(d_) * static_cast<std::size_t>(d_)) {}

// Before the first LayOut every triangle goes to cell 0, so that list gets the room. While packed,
// cells_ is empty and has no element 0.
void PointerTriangleMap::Reserve(std::size_t n) {
  triangles_.reserve(n);
  corners_.reserve(n);
  if (!packed_) cells_[0].reserve(n);
}

Box2 PointerTriangleMap::BoxOf(const Corners& t) {
  Box2 box;
  box.Grow(Plan(t.a));
  box.Grow(Plan(t.b));
  box.Grow(Plan(t.c));
  return box;
}

// Counting is per coordinate, so one triangle can add up to four. A value between 0.9999 and 1 is
// clamped but not counted, as it still lies inside the box.
std::int32_t PointerTriangleMap::Column(double coordinate, double origin, double extent, bool count) {
  double t = (coordinate - origin) / extent;
  if (t < 0.0) {
    if (count) ++outsideCount_;
    t = 0.0;
  } else if (t > kTopClamp) {
    if (count && t > 1.0) ++outsideCount_;
    t = kTopClamp;
  } else if (!(t >= 0.0)) {
    t = 0.0;  // NaN: a corner with a non-finite coordinate
  }
  return static_cast<std::int32_t>(t * d_);
}

// Must map a coordinate to the same cell as Column, or Locate would search cells where the
// triangle was never listed. It counts nothing, which lets const queries use it.
std::int32_t PointerTriangleMap::Cell1(double coordinate, double origin, double extent) const {
  double t = (coordinate - origin) / extent;
  if (!(t >= 0.0)) t = 0.0;
  if (t > kTopClamp) t = kTopClamp;
  return static_cast<std::int32_t>(t * d_);
}

void PointerTriangleMap::List(std::uint32_t index, bool count) {
  const Box2 box = BoxOf(corners_[index]);
  const std::int32_t c0 = Column(box.min.x, origin_.x, extent_.x, count);
  const std::int32_t r0 = Column(box.min.y, origin_.y, extent_.y, count);
  const std::int32_t c1 = Column(box.max.x, origin_.x, extent_.x, count);
  const std::int32_t r1 = Column(box.max.y, origin_.y, extent_.y, count);
  for (std::int32_t row = r0; row <= r1; ++row) {
    for (std::int32_t col = c0; col <= c1; ++col) {
      cells_[static_cast<std::size_t>(col) + static_cast<std::size_t>(row) * static_cast<std::size_t>(d_)].push_back(
          index);
    }
  }
}

// A null triangle is ignored. The size limit keeps the largest number at 2^32 − 2, leaving 2^32 −
// 1 free as the empty mark in LayOut. The corners are read before the pointer is moved away.
void PointerTriangleMap::InsertTriangle(KLib::SmartPointer<CPointerTriangle_3T> triangle) {
  if (!triangle) return;
  if (triangles_.size() >= std::numeric_limits<std::uint32_t>::max()) throw std::length_error("too many triangles");
  const auto index = static_cast<std::uint32_t>(triangles_.size());
  corners_.push_back({triangle->A(), triangle->B(), triangle->C()});
  triangles_.push_back(std::move(triangle));
  bounds_.Grow(BoxOf(corners_.back()));
  ++triangleCount_;
  if (unlaidOut_) {
    cells_[0].push_back(index);
  } else {
    // The first insertion after a LayOut pays for converting all lists; later ones find them
    // unpacked already.
    Unpack();
    List(index, true);
  }
}

void PointerTriangleMap::LayOut() {
  const std::uint64_t n = triangleCount_;
  // For n = 5000, 2 · log10(5001) is about 7.4, so k = 7. A grid already laid out with d_ = 32 is
  // then kept up to 32 · 32 · 7 · 4 = 28672 triangles, provided the outside count stays below a
  // tenth of n + 1.
  const auto k = static_cast<std::int64_t>(2.0 * std::log10(static_cast<double>(n) + 1.0));
  const double d = d_;
  if (!unlaidOut_ && static_cast<double>(n) <= d * d * static_cast<double>(k) * 4.0 &&
      static_cast<double>(outsideCount_) / (static_cast<double>(n) + 1.0) < 0.1) {
    return;
  }

  // k is 0 for n up to 2, hence the floor of 1 before dividing. With n = 5000 and k = 7, √(5000 /
  // 7) gives 26 cells per axis; the grid never becomes coarser than it was.
  const double perCell = static_cast<double>(std::max<std::int64_t>(k, 1));
  const auto wanted = static_cast<std::int32_t>(std::sqrt(static_cast<double>(n) / perCell));
  const std::int32_t newD = std::max(d_, wanted);

  Box2 box = bounds_;
  if (box.Empty()) {
    box.min = {-1, -1};
    box.max = {1, 1};
  } else {
    // A zero extent would make Column divide by zero.
    if (box.min.x == box.max.x) box.max.x += 1.0;
    if (box.min.y == box.max.y) box.max.y += 1.0;
  }

  // The triangles in the order of the old cells, each once: a triangle whose sorted plan corners repeat an earlier
  // one's is dropped. The set of those taken holds each one's hash beside its number, so that most probes need no
  // corners.
  struct Taken {
    std::uint32_t index;
    std::uint32_t hash;
  };
  constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();
  // A power of two lets a mask wrap the probe, and at least twice as many slots as triangles
  // guarantees an empty one to stop at: 100 triangles get 256 slots.
  std::size_t slots = 16;
  while (slots < corners_.size() * 2) slots *= 2;
  dvl::LargeVector<Taken> taken(slots, Taken{kEmpty, 0});
  auto cornersOf = [this](std::uint32_t i) {
    const Corners& t = corners_[i];
    SortedCorners s{{Plan(t.a), Plan(t.b), Plan(t.c)}};
    // Three ordered swaps sort three corners: x values 3, 2, 1 become 2, 3, 1, then 2, 1, 3, then
    // 1, 2, 3. Winding and starting corner therefore don't matter, and neither does height.
    if (Less(s.p[1], s.p[0])) std::swap(s.p[0], s.p[1]);
    if (Less(s.p[2], s.p[1])) std::swap(s.p[1], s.p[2]);
    if (Less(s.p[1], s.p[0])) std::swap(s.p[0], s.p[1]);
    return s;
  };
  dvl::LargeVector<std::uint32_t> kept;
  kept.reserve(corners_.size());
  auto visit = [&](std::uint32_t index) {
    const SortedCorners key = cornersOf(index);
    const std::uint64_t h = HashCorners(key);
    const auto fingerprint = static_cast<std::uint32_t>(h >> 32);
    std::size_t slot = static_cast<std::size_t>(h) & (slots - 1);
    for (; taken[slot].index != kEmpty; slot = (slot + 1) & (slots - 1)) {
      // The same triangle met again through another cell. Comparing numbers also catches one with
      // NaN corners, which the corner comparison would never match.
      if (taken[slot].index == index) return;
      if (taken[slot].hash == fingerprint && cornersOf(taken[slot].index) == key) return;
    }
    taken[slot] = {index, fingerprint};
    kept.push_back(index);
  };
  // Must read the old lists before anything below replaces them. The visiting order becomes the
  // new list order, and so decides which of several overlapping triangles Locate returns. Dropped
  // triangles are merely no longer listed; they keep their number and still count in
  // triangleCount_.
  if (packed_) {
    for (const Entry& e : entries_) visit(e.index);
  } else {
    for (const auto& cell : cells_) {
      for (std::uint32_t index : cell) visit(index);
    }
  }
  dvl::LargeVector<Taken>().swap(taken);

  // Column reads these members, so they must be set before the placements are computed.
  d_ = newD;
  origin_ = box.min;
  extent_ = {box.max.x - box.min.x, box.max.y - box.min.y};
  unlaidOut_ = false;
  outsideCount_ = 0;

  // List the kept triangles in two passes: count the entries of every cell, then place them, so that the cell lists
  // are one array without any growing.
  struct Placement {
    std::int32_t c0, r0, c1, r1;
  };
  dvl::LargeVector<Placement> placements(kept.size());
  const std::size_t cellCount = static_cast<std::size_t>(d_) * static_cast<std::size_t>(d_);
  std::vector<std::uint64_t> count(cellCount + 1, 0);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const Box2 b = BoxOf(corners_[kept[i]]);
    Placement& p = placements[i];
    p = {Column(b.min.x, origin_.x, extent_.x, true), Column(b.min.y, origin_.y, extent_.y, true),
         Column(b.max.x, origin_.x, extent_.x, true), Column(b.max.y, origin_.y, extent_.y, true)};
    for (std::int32_t row = p.r0; row <= p.r1; ++row) {
      for (std::int32_t col = p.c0; col <= p.c1; ++col) {
        ++count[static_cast<std::size_t>(col) + static_cast<std::size_t>(row) * static_cast<std::size_t>(d_) + 1];
      }
    }
  }
  // Turns counts into start positions. Cells holding 2, 0 and 3 entries were stored one place up
  // as 0, 2, 0, 3 and become 0, 2, 2, 5: cell 1 is empty and cell 2 owns entries 2 to 4.
  for (std::size_t i = 1; i <= cellCount; ++i) count[i] += count[i - 1];
  if (count[cellCount] >= std::numeric_limits<std::uint32_t>::max()) throw std::length_error("triangle map full");

  start_.assign(count.begin(), count.end());
  entries_.resize(static_cast<std::size_t>(count[cellCount]));  // below 2^32 (checked above)
  // Each cell's next free position. Filling in kept order preserves that order within every cell.
  std::vector<std::uint32_t> cursor(start_.begin(), start_.end() - 1);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const Box2 b = BoxOf(corners_[kept[i]]);
    const Entry entry{Down(b.min.x), Down(b.min.y), Up(b.max.x), Up(b.max.y), kept[i]};
    const Placement& p = placements[i];
    for (std::int32_t row = p.r0; row <= p.r1; ++row) {
      for (std::int32_t col = p.c0; col <= p.c1; ++col) {
        entries_[cursor[static_cast<std::size_t>(col) + static_cast<std::size_t>(row) * static_cast<std::size_t>(d_)]++] =
            entry;
      }
    }
  }
  std::vector<std::vector<std::uint32_t>>().swap(cells_);
  packed_ = true;
}

// Keeps the order within each cell, so queries find the same triangles before and after.
void PointerTriangleMap::Unpack() {
  if (!packed_) return;
  cells_.assign(start_.size() - 1, {});
  for (std::size_t cell = 0; cell + 1 < start_.size(); ++cell) {
    for (std::uint32_t i = start_[cell]; i < start_[cell + 1]; ++i) cells_[cell].push_back(entries_[i].index);
  }
  dvl::LargeVector<std::uint32_t>().swap(start_);
  dvl::LargeVector<Entry>().swap(entries_);
  packed_ = false;
}

std::vector<std::uint32_t> PointerTriangleMap::Cell(std::size_t index) const {
  if (!packed_) return cells_[index];
  std::vector<std::uint32_t> list;
  for (std::uint32_t i = start_[index]; i < start_[index + 1]; ++i) list.push_back(entries_[i].index);
  return list;
}

bool PointerTriangleMap::Contains(std::uint32_t index, const Point_2T& p, Hit& hit) const {
  const Corners& t = corners_[index];
  // Bounding-box test first: it rejects almost every candidate without a predicate.
  if (p.x < t.a.x && p.x < t.b.x && p.x < t.c.x) return false;
  if (p.x > t.a.x && p.x > t.b.x && p.x > t.c.x) return false;
  if (p.y < t.a.y && p.y < t.b.y && p.y < t.c.y) return false;
  if (p.y > t.a.y && p.y > t.b.y && p.y > t.c.y) return false;
  const Point_2T a = Plan(t.a), b = Plan(t.b), c = Plan(t.c);
  // Equal signs mean inside, and zero counts for either side. For a = (0,0), b = (4,0), c = (0,4)
  // and p = (1,1) the values are 4, 8 and 4. Each belongs to the corner opposite its edge: divided
  // by their sum 16, they weight c, a and b by 1/4, 1/2 and 1/4, which gives p back.
  const double o1 = orient2d(a, b, p);
  const double o2 = orient2d(b, c, p);
  const double o3 = orient2d(c, a, p);
  if ((o1 >= 0.0 && o2 >= 0.0 && o3 >= 0.0) || (o1 <= 0.0 && o2 <= 0.0 && o3 <= 0.0)) {
    hit.triangle = triangles_[index].get();
    hit.a = t.a;
    hit.b = t.b;
    hit.c = t.c;
    hit.wc = o1;
    hit.wa = o2;
    hit.wb = o3;
    return true;
  }
  return false;
}

PointerTriangleMap::Hit PointerTriangleMap::Locate(const Point_2T& p) const {
  const std::int64_t d = d_;
  const std::int64_t base = Cell1(p.x, origin_.x, extent_.x) + Cell1(p.y, origin_.y, extent_.y) * d;
  const std::int64_t cellCount = d * d;
  const bool packed = packed_;
  Hit hit;
  // With d = 4, column 2 of row 1 is cell 6, and cells 6, 7, 10 and 11 are tried in turn. The
  // range check drops indices past the last cell.
  for (std::int64_t offset : {std::int64_t{0}, std::int64_t{1}, d, d + 1}) {
    const std::int64_t i = base + offset;
    if (i < 0 || i >= cellCount) continue;
    const auto cell = static_cast<std::size_t>(i);
    if (packed) {
      // The single-precision box passes every entry whose triangle may contain p (and a few more). The candidates
      // of a batch have their corners fetched together before they are tested in list order, so that their cache
      // misses overlap.
      const Entry* e = entries_.data() + start_[cell];
      const Entry* end = entries_.data() + start_[cell + 1];
      // All lines of the cell's entries at once: they arrive together instead of one miss after another.
      for (const char* line = reinterpret_cast<const char*>(e); line < reinterpret_cast<const char*>(end); line += 64) {
        Prefetch(line);
      }
      while (e != end) {
        std::uint32_t batch[8];
        int n = 0;
        for (; e != end && n < 8; ++e) {
          // Written as rejections, so that a NaN bound lets the entry through to the exact test.
          if (p.x < static_cast<double>(e->minX) || p.x > static_cast<double>(e->maxX) ||
              p.y < static_cast<double>(e->minY) || p.y > static_cast<double>(e->maxY)) {
            continue;
          }
          batch[n++] = e->index;
          Prefetch(&corners_[e->index]);
        }
        for (int j = 0; j < n; ++j) {
          if (Contains(batch[j], p, hit)) return hit;
        }
      }
    } else {
      for (std::uint32_t index : cells_[cell]) {
        if (Contains(index, p, hit)) return hit;
      }
    }
  }
  return {};
}

}  // namespace GeoLib
