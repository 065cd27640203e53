#include "scene3d/Delaunay.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>

namespace scene3d {

namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

/// (b - a) x (c - a): positive when a, b, c turn counter-clockwise.
double Cross(const Point2& a, const Point2& b, const Point2& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

/// Positive when p lies inside the circle through a, b, c (counter-clockwise).
double InCircle(const Point2& a, const Point2& b, const Point2& c, const Point2& p) {
  // Everything is taken relative to p. For a (1, 0), b (0, 1), c (-1, 0) and p (0, 0) the result
  // is 2, so the centre counts as inside.
  const double dx = a.x - p.x, dy = a.y - p.y;
  const double ex = b.x - p.x, ey = b.y - p.y;
  const double fx = c.x - p.x, fy = c.y - p.y;
  const double ap = dx * dx + dy * dy, bp = ex * ex + ey * ey, cp = fx * fx + fy * fy;
  return dx * (ey * cp - bp * fy) - dy * (ex * cp - bp * fx) + ap * (ex * fy - ey * fx);
}

// The centre is solved relative to a, dividing by the cross product of two sides, so the points
// must not lie on one line. For (0, 0), (2, 0) and (0, 2) the centre is offset by (1, 1) and the
// result is 2.
double CircumradiusSquared(const Point2& a, const Point2& b, const Point2& c) {
  const double dx = b.x - a.x, dy = b.y - a.y, ex = c.x - a.x, ey = c.y - a.y;
  const double bl = dx * dx + dy * dy, cl = ex * ex + ey * ey, d = 0.5 / (dx * ey - dy * ex);
  const double x = (ey * bl - dy * cl) * d, y = (dx * cl - ex * bl) * d;
  return x * x + y * y;
}

Point2 Circumcentre(const Point2& a, const Point2& b, const Point2& c) {
  const double dx = b.x - a.x, dy = b.y - a.y, ex = c.x - a.x, ey = c.y - a.y;
  const double bl = dx * dx + dy * dy, cl = ex * ex + ey * ey, d = 0.5 / (dx * ey - dy * ex);
  return {a.x + (ey * bl - dy * cl) * d, a.y + (dx * cl - ex * bl) * d};
}

/// Monotone in the angle of (dx, dy), in [0, 1).
double PseudoAngle(double dx, double dy) {
  // Runs counter-clockwise from west without trigonometry: (-1, 0) gives 0, (0, -1) gives 0.25,
  // (1, 0) gives 0.5 and (0, 1) gives 0.75.
  const double p = dx / (std::fabs(dx) + std::fabs(dy));
  return (dy > 0 ? 3.0 - p : 1.0 + p) / 4.0;
}

class Builder {
 public:
  explicit Builder(const std::vector<Point2>& points) : p_(points) {}

  std::vector<std::array<std::uint32_t, 3>> Run();

 private:
  std::uint32_t AddTriangle(std::uint32_t i0, std::uint32_t i1, std::uint32_t i2, std::uint32_t a, std::uint32_t b,
                            std::uint32_t c);
  void Link(std::uint32_t a, std::uint32_t b) {
    halfedges_[a] = b;
    if (b != kNone) halfedges_[b] = a;
  }
  std::uint32_t Legalize(std::uint32_t a);
  std::size_t HashKey(const Point2& q) const {
    const double angle = PseudoAngle(q.x - centre_.x, q.y - centre_.y) * static_cast<double>(hashSize_);
    // A point that is not finite has no angle: it goes to the first bucket rather than past the table.
    if (!(angle >= 0.0 && angle < static_cast<double>(hashSize_))) return 0;
    return static_cast<std::size_t>(std::floor(angle)) % hashSize_;
  }
  /// p lies strictly right of the hull edge a -> b, so the edge sees it.
  bool Visible(const Point2& p, std::uint32_t a, std::uint32_t b) const { return Cross(p_[a], p_[b], p) < 0; }

  const std::vector<Point2>& p_;
  // Entry e is the half-edge from triangles_[e] to the next corner of its triangle; halfedges_[e]
  // is its twin in the neighbouring triangle, or kNone on the hull.
  std::vector<std::uint32_t> triangles_, halfedges_;
  // The first three are indexed by point, counter-clockwise: hullTri_[v] is the half-edge that
  // leaves v along the hull, and a point whose hullNext_ is itself has left the hull. hullHash_ is
  // indexed by bucket.
  std::vector<std::uint32_t> hullPrev_, hullNext_, hullTri_, hullHash_;
  std::size_t hashSize_ = 1;
  std::uint32_t hullStart_ = 0;
  Point2 centre_;
};

std::uint32_t Builder::AddTriangle(std::uint32_t i0, std::uint32_t i1, std::uint32_t i2, std::uint32_t a,
                                   std::uint32_t b, std::uint32_t c) {
  const auto t = static_cast<std::uint32_t>(triangles_.size());
  triangles_.insert(triangles_.end(), {i0, i1, i2});
  halfedges_.insert(halfedges_.end(), {kNone, kNone, kNone});
  Link(t, a);
  Link(t + 1, b);
  Link(t + 2, c);
  return t;
}

std::uint32_t Builder::Legalize(std::uint32_t a) {
  // Flips edge a while the point across it lies inside the circle of a's triangle; each flip puts the far edge of
  // the new pair on a small stack. Returns the edge that now follows a's start point in a's triangle.
  std::uint32_t stack[512];
  std::size_t depth = 0;
  std::uint32_t ar = 0;
  while (true) {
    const std::uint32_t b = halfedges_[a];
    const std::uint32_t a0 = a - a % 3;
    ar = a0 + (a + 2) % 3;
    if (b == kNone) {
      if (depth == 0) break;
      a = stack[--depth];
      continue;
    }
    const std::uint32_t b0 = b - b % 3;
    const std::uint32_t al = a0 + (a + 1) % 3;
    const std::uint32_t bl = b0 + (b + 2) % 3;
    const std::uint32_t p0 = triangles_[ar], pr = triangles_[a], pl = triangles_[al], p1 = triangles_[bl];
    // The strict test leaves four points on one circle alone, which keeps an edge from being
    // flipped back and forth.
    if (InCircle(p_[p0], p_[pr], p_[pl], p_[p1]) > 0) {
      // The diagonal pr-pl becomes p0-p1: a now starts at p1 and b at p0. The old twins of bl and
      // ar pass to a and b before ar and bl are linked to each other, or they would be lost.
      triangles_[a] = p1;
      triangles_[b] = p0;
      const std::uint32_t hbl = halfedges_[bl];
      if (hbl == kNone) {  // the flipped edge was on the hull: the hull's reference moves to a
        std::uint32_t e = hullStart_;
        do {
          if (hullTri_[e] == bl) {
            hullTri_[e] = a;
            break;
          }
          e = hullPrev_[e];
        } while (e != hullStart_);
      }
      Link(a, hbl);
      Link(b, halfedges_[ar]);
      Link(ar, bl);
      const std::uint32_t br = b0 + (b + 1) % 3;
      if (depth < std::size(stack)) stack[depth++] = br;
    } else {
      if (depth == 0) break;
      a = stack[--depth];
    }
  }
  return ar;
}

std::vector<std::array<std::uint32_t, 3>> Builder::Run() {
  const std::size_t n = p_.size();
  if (n < 3 || n >= kNone / 3) return {};
  double minX = std::numeric_limits<double>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
  for (const Point2& q : p_) {
    minX = std::min(minX, q.x);
    minY = std::min(minY, q.y);
    maxX = std::max(maxX, q.x);
    maxY = std::max(maxY, q.y);
  }
  const Point2 middle{(minX + maxX) / 2, (minY + maxY) / 2};
  const auto squared = [](const Point2& a, const Point2& b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
  };
  // The seed: the point nearest the middle, its nearest neighbour, and the third point of the smallest circle.
  std::uint32_t i0 = 0, i1 = kNone, i2 = kNone;
  double best = std::numeric_limits<double>::infinity();
  for (std::uint32_t i = 0; i < n; ++i) {
    const double d = squared(middle, p_[i]);
    if (d < best) {
      best = d;
      i0 = i;
    }
  }
  best = std::numeric_limits<double>::infinity();
  for (std::uint32_t i = 0; i < n; ++i) {
    const double d = squared(p_[i0], p_[i]);
    if (i != i0 && d > 0 && d < best) {
      best = d;
      i1 = i;
    }
  }
  if (i1 == kNone) return {};
  best = std::numeric_limits<double>::infinity();
  for (std::uint32_t i = 0; i < n; ++i) {
    if (i == i0 || i == i1) continue;
    if (Cross(p_[i0], p_[i1], p_[i]) == 0) continue;
    const double r = CircumradiusSquared(p_[i0], p_[i1], p_[i]);
    if (r < best) {
      best = r;
      i2 = i;
    }
  }
  if (i2 == kNone) return {};  // every point on one line
  // Visible and InCircle both depend on counter-clockwise triangles.
  if (Cross(p_[i0], p_[i1], p_[i2]) < 0) std::swap(i1, i2);
  centre_ = Circumcentre(p_[i0], p_[i1], p_[i2]);

  std::vector<double> distances(n);
  for (std::size_t i = 0; i < n; ++i) distances[i] = squared(p_[i], centre_);
  std::vector<std::uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0U);
  // Nearest first, so no point added earlier lies farther from the centre than the new one and new
  // triangles attach to the hull. Index order breaks ties, which makes the result repeatable.
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return distances[a] < distances[b] || (distances[a] == distances[b] && a < b);
  });

  hashSize_ = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(n)))));
  hullPrev_.assign(n, 0);
  hullNext_.assign(n, 0);
  hullTri_.assign(n, 0);
  hullHash_.assign(hashSize_, kNone);
  triangles_.reserve(6 * n);
  halfedges_.reserve(6 * n);

  hullStart_ = i0;
  hullNext_[i0] = hullPrev_[i2] = i1;
  hullNext_[i1] = hullPrev_[i0] = i2;
  hullNext_[i2] = hullPrev_[i1] = i0;
  hullTri_[i0] = 0;
  hullTri_[i1] = 1;
  hullTri_[i2] = 2;
  hullHash_[HashKey(p_[i0])] = i0;
  hullHash_[HashKey(p_[i1])] = i1;
  hullHash_[HashKey(p_[i2])] = i2;
  AddTriangle(i0, i1, i2, kNone, kNone, kNone);

  Point2 previous{std::numeric_limits<double>::quiet_NaN(), 0};
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint32_t i = order[k];
    const Point2& q = p_[i];
    if (q.x == previous.x && q.y == previous.y) continue;  // a duplicate sorts next to its original
    previous = q;
    if (i == i0 || i == i1 || i == i2) continue;

    // A hull edge that sees the point, found from the hull point nearest in angle.
    std::uint32_t start = 0;
    const std::size_t key = HashKey(q);
    // Empty buckets and points that have left the hull are passed over by trying the following
    // buckets in turn.
    for (std::size_t j = 0; j < hashSize_; ++j) {
      start = hullHash_[(key + j) % hashSize_];
      if (start != kNone && start != hullNext_[start]) break;
    }
    start = hullPrev_[start];
    std::uint32_t e = start, nextE = 0;
    bool found = true;
    while (nextE = hullNext_[e], !Visible(q, e, nextE)) {
      e = nextE;
      if (e == start) {
        found = false;
        break;
      }
    }
    if (!found) continue;  // on the hull itself, or equal to a hull point

    // The triangle e, i, next joins the point to the visible edge. Its edge t + 2 lies against the
    // old hull edge, so flipping starts there, and Legalize returns the half-edge that leaves i
    // along the hull.
    std::uint32_t t = AddTriangle(e, i, hullNext_[e], kNone, kNone, hullTri_[e]);
    hullTri_[i] = Legalize(t + 2);
    hullTri_[e] = t;

    std::uint32_t m = hullNext_[e];
    std::uint32_t r = 0;
    while (r = hullNext_[m], Visible(q, m, r)) {
      t = AddTriangle(m, i, r, hullTri_[i], kNone, hullTri_[m]);
      hullTri_[i] = Legalize(t + 2);
      hullNext_[m] = m;  // removed from the hull
      m = r;
    }
    // If the search moved on from start, the edge before e was already found not visible, so
    // looking back is needed only when the first edge tried was seen.
    if (e == start) {
      while (r = hullPrev_[e], Visible(q, r, e)) {
        t = AddTriangle(r, i, e, kNone, hullTri_[e], hullTri_[r]);
        Legalize(t + 2);
        hullTri_[r] = t;
        hullNext_[e] = e;
        e = r;
      }
    }
    hullStart_ = hullPrev_[i] = e;
    hullNext_[e] = hullPrev_[m] = i;
    hullNext_[i] = m;
    // Only the buckets of i and e are refreshed; entries of removed points stay behind and are
    // recognised by the search above.
    hullHash_[HashKey(q)] = i;
    hullHash_[HashKey(p_[e])] = e;
  }

  std::vector<std::array<std::uint32_t, 3>> out(triangles_.size() / 3);
  for (std::size_t t = 0; t < out.size(); ++t) out[t] = {triangles_[3 * t], triangles_[3 * t + 1], triangles_[3 * t + 2]};
  return out;
}

}  // namespace

std::vector<std::array<std::uint32_t, 3>> Triangulate(const std::vector<Point2>& points) {
  // A point that is not finite has no place in the plane: the others are triangulated without it.
  std::vector<std::uint32_t> finite;
  finite.reserve(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (std::isfinite(points[i].x) && std::isfinite(points[i].y)) finite.push_back(static_cast<std::uint32_t>(i));
  }
  if (finite.empty()) return {};
  // Coordinates near the origin keep the predicates' products small.
  Point2 mean;
  for (const std::uint32_t i : finite) {
    mean.x += points[i].x;
    mean.y += points[i].y;
  }
  mean.x /= static_cast<double>(finite.size());
  mean.y /= static_cast<double>(finite.size());
  std::vector<Point2> shifted(finite.size());
  for (std::size_t k = 0; k < finite.size(); ++k) {
    shifted[k] = {points[finite[k]].x - mean.x, points[finite[k]].y - mean.y};
  }
  auto triangles = Builder(shifted).Run();
  if (finite.size() != points.size()) {
    for (auto& t : triangles) {
      for (auto& v : t) v = finite[v];
    }
  }
  return triangles;
}

}  // namespace scene3d
