/*
 * Turns a raster of labelled land into one closed polygon per zone. A nearest-land map is computed
 * once for the whole grid and shared, then each zone is built independently as a pixel mask:
 * pieces are joined, holes are removed, the border is traced and the result is thinned. The order
 * matters, because tracing follows a single border and so needs one piece without holes. Thinning
 * is tried from coarse to fine, and each candidate is tested against the pixel centres. The
 * component search and the path search serve both the joining and the hole step.
 */
#include "ZoneOutline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <utility>

namespace zonemap {

namespace {

// Steps to the four edge neighbours, indexed together. Diagonal pixels do not count as connected
// in any search here.
constexpr int kDx[4] = {1, -1, 0, 0};
constexpr int kDy[4] = {0, 0, 1, -1};

// A pixel step with its length, kept so that the sort need not recompute it.
struct Offset {
  int dx, dy;
  double distance;
};

// Offsets within the reach, nearest first (ties in a fixed order), for the nearest-land search.
std::vector<Offset> OffsetsWithin(int reach) {
  std::vector<Offset> offsets;
  for (int dy = -reach; dy <= reach; ++dy)
    for (int dx = -reach; dx <= reach; ++dx) {
      const double d = std::sqrt(static_cast<double>(dx * dx + dy * dy));
      // Keeps a disc, not the square: with reach 2 the step (2,1) has length 2.24 and is dropped,
      // while (2,0) stays.
      if (d <= reach) offsets.push_back({dx, dy, d});
    }
  // A stable sort keeps the row-by-row order among equal distances, so results are repeatable. At
  // distance 1 the pixel above is tried first, then left, right and below.
  std::stable_sort(offsets.begin(), offsets.end(),
                   [](const Offset& a, const Offset& b) { return a.distance < b.distance; });
  return offsets;
}

// For every pixel that is not a barrier: the zone whose land is nearest within the reach, else 0.
std::vector<int> NearestZone(const LabelGrid& grid, int reach) {
  const std::vector<Offset> offsets = OffsetsWithin(reach);
  std::vector<int> nearest(grid.cells.size(), 0);
  for (int y = 0; y < grid.height; ++y)
    for (int x = 0; x < grid.width; ++x) {
      // Barrier pixels keep 0 and so start in no zone's area. They do not block the view, though:
      // land on the far side of a barrier still counts for a sea pixel.
      if (grid.At(x, y) == LabelGrid::kBarrier) continue;
      // The step (0,0) comes first, so a land pixel always gets its own zone. The first land found
      // ends the search because the offsets are sorted by distance.
      for (const Offset& o : offsets) {
        const int nx = x + o.dx, ny = y + o.dy;
        if (!grid.Inside(nx, ny)) continue;
        const int v = grid.At(nx, ny);
        if (v > 0) {
          nearest[grid.Index(x, y)] = v;
          break;
        }
      }
    }
  return nearest;
}

// 4-connected components of the pixels where mask is set: a component number per pixel (-1 elsewhere).
int Components(const LabelGrid& grid, const std::vector<char>& mask, std::vector<int>& component) {
  // The value -1 also serves as the "not visited" mark. Numbers are given from 0 in scan order,
  // and the return value is how many there are.
  component.assign(mask.size(), -1);
  int count = 0;
  std::deque<std::pair<int, int>> queue;
  for (int y = 0; y < grid.height; ++y)
    for (int x = 0; x < grid.width; ++x) {
      if (!mask[grid.Index(x, y)] || component[grid.Index(x, y)] >= 0) continue;
      component[grid.Index(x, y)] = count;
      queue.emplace_back(x, y);
      while (!queue.empty()) {
        const auto [cx, cy] = queue.front();
        queue.pop_front();
        for (int d = 0; d < 4; ++d) {
          const int nx = cx + kDx[d], ny = cy + kDy[d];
          if (!grid.Inside(nx, ny)) continue;
          const std::size_t i = grid.Index(nx, ny);
          if (mask[i] && component[i] < 0) {
            // Numbered when queued, not when taken out, so no pixel enters the queue twice.
            component[i] = count;
            queue.emplace_back(nx, ny);
          }
        }
      }
      ++count;
    }
  return count;
}

// Breadth-first search from the pixels of `from` over `passable` pixels until a pixel where `goal` holds; the path
// (without its start) or empty when none.
template <typename Goal>
std::vector<std::size_t> ShortestPath(const LabelGrid& grid, const std::vector<char>& from,
                                      const std::vector<char>& passable, Goal goal) {
  // Each entry is the index of the pixel it was reached from; -1 marks a start pixel and -2 one
  // not reached yet. The type is signed to make room for these marks.
  std::vector<std::int64_t> previous(grid.cells.size(), -2);
  std::deque<std::size_t> queue;
  for (std::size_t i = 0; i < from.size(); ++i)
    if (from[i]) {
      previous[i] = -1;
      queue.push_back(i);
    }
  const auto w = static_cast<std::size_t>(grid.width);
  while (!queue.empty()) {
    const std::size_t i = queue.front();
    queue.pop_front();
    const int x = static_cast<int>(i % w), y = static_cast<int>(i / w);
    for (int d = 0; d < 4; ++d) {
      const int nx = x + kDx[d], ny = y + kDy[d];
      if (!grid.Inside(nx, ny)) continue;
      const std::size_t n = grid.Index(nx, ny);
      if (previous[n] != -2) continue;
      // The goal is tested before passability, so the target itself may be impassable. Both
      // callers rely on this: a piece may lie close to forbidden pixels, and the open outside is
      // never part of a slit's passable area.
      if (goal(n)) {
        std::vector<std::size_t> path{n};
        // Walks back from the goal and stops at the first start pixel, so the path runs from goal
        // to start. The callers only set pixels along it and do not depend on its direction.
        for (std::int64_t p = static_cast<std::int64_t>(i); p >= 0 && !from[static_cast<std::size_t>(p)];
             p = previous[static_cast<std::size_t>(p)])
          path.push_back(static_cast<std::size_t>(p));
        return path;
      }
      if (!passable[n]) continue;
      previous[n] = static_cast<std::int64_t>(i);
      queue.push_back(n);
    }
  }
  return {};
}

// Joins the 4-connected pieces of the area into one with corridors three pixels wide. False when a piece cannot be
// reached without touching another zone's land.
bool JoinPieces(const LabelGrid& grid, std::vector<char>& area, const std::vector<char>& passable) {
  // Every successful round links at least one more piece to the largest, so the count falls each
  // time. The limit only bounds the work; running out of rounds is reported as failure.
  for (int round = 0; round < 1000; ++round) {
    std::vector<int> component;
    const int count = Components(grid, area, component);
    if (count <= 1) return true;
    std::vector<std::size_t> sizes(static_cast<std::size_t>(count), 0);
    for (int c : component)
      if (c >= 0) ++sizes[static_cast<std::size_t>(c)];
    // On equal sizes the piece with the lowest number, the first in scan order, is taken.
    const int largest = static_cast<int>(std::max_element(sizes.begin(), sizes.end()) - sizes.begin());
    std::vector<char> from(area.size(), 0);
    for (std::size_t i = 0; i < area.size(); ++i) from[i] = component[i] == largest;
    const std::vector<std::size_t> path =
        ShortestPath(grid, from, passable, [&](std::size_t n) { return area[n] && component[n] != largest; });
    if (path.empty()) return false;
    const auto w = static_cast<std::size_t>(grid.width);
    for (std::size_t i : path) {
      area[i] = 1;
      const int x = static_cast<int>(i % w), y = static_cast<int>(i / w);
      for (int d = 0; d < 4; ++d) {
        const int nx = x + kDx[d], ny = y + kDy[d];
        // The side pixels are added only where passable, so widening cannot bring the corridor
        // closer to forbidden pixels than its middle line may go. Next to them it can be narrower
        // than three pixels.
        if (grid.Inside(nx, ny) && passable[grid.Index(nx, ny)]) area[grid.Index(nx, ny)] = 1;
      }
    }
  }
  return false;
}

// Fills the sea that the area encloses; enclosed pixels that are forbidden (another zone's land, a barrier) are cut
// free with a one-pixel slit through the area's sea instead. False when a slit cannot be found.
bool CloseHoles(const LabelGrid& grid, std::vector<char>& area, const std::vector<char>& forbidden,
                const std::vector<char>& ownLand) {
  for (int round = 0; round < 1000; ++round) {
    std::vector<char> outside(area.size());
    // Holes are found as 4-connected pieces of the complement that do not reach the grid's edge. A
    // pocket that meets the outside only at a pixel corner therefore counts as a hole.
    for (std::size_t i = 0; i < area.size(); ++i) outside[i] = !area[i];
    std::vector<int> component;
    const int count = Components(grid, outside, component);
    std::vector<char> touchesBorder(static_cast<std::size_t>(count), 0);
    for (int y = 0; y < grid.height; ++y)
      for (int x = 0; x < grid.width; ++x) {
        const int c = component[grid.Index(x, y)];
        if (c >= 0 && (x == 0 || y == 0 || x == grid.width - 1 || y == grid.height - 1))
          touchesBorder[static_cast<std::size_t>(c)] = 1;
      }
    // One hole is handled per round and the components are then computed afresh, since a fill or a
    // slit changes them.
    int hole = -1;
    for (int c = 0; c < count && hole < 0; ++c)
      if (!touchesBorder[static_cast<std::size_t>(c)]) hole = c;
    if (hole < 0) return true;

    bool holdsForbidden = false;
    for (std::size_t i = 0; i < area.size(); ++i)
      if (component[i] == hole && forbidden[i]) holdsForbidden = true;
    if (!holdsForbidden) {
      for (std::size_t i = 0; i < area.size(); ++i)
        if (component[i] == hole) area[i] = 1;
      continue;
    }
    std::vector<char> from(area.size(), 0), passable(area.size(), 0);
    for (std::size_t i = 0; i < area.size(); ++i) {
      from[i] = component[i] == hole;
      // A slit may use only the area's sea, never the zone's own land, which the finished ring has
      // to contain.
      passable[i] = area[i] && !ownLand[i];
    }
    const std::vector<std::size_t> path = ShortestPath(grid, from, passable, [&](std::size_t n) {
      return !area[n] && component[n] >= 0 && touchesBorder[static_cast<std::size_t>(component[n])];
    });
    if (path.empty()) return false;
    // The last pixel of the slit was already outside the area, so clearing the path connects the
    // hole with the outside.
    for (std::size_t i : path) area[i] = 0;
  }
  return false;
}

// A corner of the pixel grid, not a pixel: x runs from 0 to the width inclusive, y from 0 to the
// height.
struct Corner {
  int x, y;
};

// Packs a corner into one map key, for example (12, 3) into 300012. Keys are unique only while x
// stays below 100000.
std::int64_t Key(int x, int y) { return static_cast<std::int64_t>(y) * 100000 + x; }

// The outline of a 4-connected area without holes, along pixel edges, clockwise on the screen. Where two area
// pixels meet only at a corner the outline keeps them apart and moves that corner a little towards each, so that
// the ring never touches itself.
Ring TraceOutline(const LabelGrid& grid, const std::vector<char>& area) {
  // Directed border edges, filed under the corner they start from. Each pixel contributes its free
  // sides clockwise, so the area lies to the right of every edge and following the edges end to
  // start goes round it.
  std::unordered_map<std::int64_t, std::vector<Corner>> outgoing;
  auto in = [&](int x, int y) { return grid.Inside(x, y) && area[grid.Index(x, y)]; };
  Corner start{-1, -1};
  for (int y = 0; y < grid.height; ++y)
    for (int x = 0; x < grid.width; ++x) {
      if (!in(x, y)) continue;
      if (!in(x, y - 1)) outgoing[Key(x, y)].push_back({x + 1, y});
      if (!in(x + 1, y)) outgoing[Key(x + 1, y)].push_back({x + 1, y + 1});
      if (!in(x, y + 1)) outgoing[Key(x + 1, y + 1)].push_back({x, y + 1});
      if (!in(x - 1, y)) outgoing[Key(x, y + 1)].push_back({x, y});
      // The first pixel in scan order has no area pixel above or to its left, so exactly one edge
      // leaves its top left corner. Tracing can start there without meeting a pinch.
      if (start.x < 0) start = {x, y};
    }
  Ring ring;
  if (start.x < 0) return ring;
  Corner at = start;
  int dx = 1, dy = 0;  // the first edge runs along the top of the first pixel
  // A corner has at most two outgoing edges, so twice the number of corners covers every edge. The
  // bound keeps the loop finite.
  const std::size_t limit = outgoing.size() * 2 + 8;
  for (std::size_t step = 0; step < limit; ++step) {
    const std::vector<Corner>& next = outgoing[Key(at.x, at.y)];
    Corner to = next.front();
    PicturePoint vertex{static_cast<double>(at.x), static_cast<double>(at.y)};
    if (next.size() > 1) {
      // A pinch: turn right, staying with the pixel just passed.
      const int rx = -dy, ry = dx;
      for (const Corner& c : next)
        if (c.x - at.x == rx && c.y - at.y == ry) to = c;
      const int ox = to.x - at.x, oy = to.y - at.y;
      // Arriving rightwards (1,0) and leaving downwards (0,1) moves the corner by (-0.15, +0.15),
      // into the pixel just passed. The other pass through the same corner moves it the opposite
      // way.
      vertex.x += 0.15 * (ox - dx);
      vertex.y += 0.15 * (oy - dy);
    }
    if (step > 0 && at.x == start.x && at.y == start.y) break;
    ring.push_back(vertex);
    dx = to.x - at.x;
    dy = to.y - at.y;
    at = to;
  }
  return ring;
}

// Twice the signed area of the triangle o, a, b: zero when the points are in line, positive when
// they turn clockwise on the screen, as y points down.
double Cross(const PicturePoint& o, const PicturePoint& a, const PicturePoint& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Removes the vertices inside straight runs, which tracing leaves at every pixel. Neighbours are
// taken from the input ring, so (0,0), (1,0), (2,0), (2,1) loses only (1,0) from its run. The
// small threshold absorbs rounding at shifted corners.
Ring DropCollinear(const Ring& ring) {
  Ring out;
  const std::size_t n = ring.size();
  for (std::size_t i = 0; i < n; ++i) {
    const PicturePoint& prev = ring[(i + n - 1) % n];
    const PicturePoint& next = ring[(i + 1) % n];
    if (std::fabs(Cross(prev, ring[i], next)) > 1e-9) out.push_back(ring[i]);
  }
  return out;
}

double DistanceToSegment(const PicturePoint& p, const PicturePoint& a, const PicturePoint& b) {
  const double vx = b.x - a.x, vy = b.y - a.y;
  const double len2 = vx * vx + vy * vy;
  // A segment of zero length gives t = 0, so the result is then the distance to a. The clamp below
  // does the same for points beyond either end.
  double t = len2 > 0 ? ((p.x - a.x) * vx + (p.y - a.y) * vy) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * vx), p.y - (a.y + t * vy));
}

// Marks the vertices to keep strictly between first and last; the caller marks the two ends. The
// index last may equal the ring's size, which stands for vertex 0 and closes the ring.
void Simplify(const Ring& ring, std::size_t first, std::size_t last, double tolerance, std::vector<char>& keep) {
  if (last <= first + 1) return;
  double worst = -1.0;
  std::size_t worstAt = first;
  for (std::size_t i = first + 1; i < last; ++i) {
    const double d = DistanceToSegment(ring[i], ring[first], ring[last % ring.size()]);
    if (d > worst) {
      worst = d;
      worstAt = i;
    }
  }
  if (worst <= tolerance) return;
  keep[worstAt] = 1;
  Simplify(ring, first, worstAt, tolerance, keep);
  Simplify(ring, worstAt, last, tolerance, keep);
}

// Returns rings of fewer than 8 vertices, or any ring at tolerance 0, unchanged. A closed ring has
// no natural ends for the recursion, hence the two anchors.
Ring Thin(const Ring& ring, double tolerance) {
  if (tolerance <= 0.0 || ring.size() < 8) return ring;
  // Anchor at vertex 0 and the vertex farthest from it, then thin both halves.
  std::size_t far = 0;
  double farthest = -1.0;
  for (std::size_t i = 1; i < ring.size(); ++i) {
    const double d = std::hypot(ring[i].x - ring[0].x, ring[i].y - ring[0].y);
    if (d > farthest) {
      farthest = d;
      far = i;
    }
  }
  std::vector<char> keep(ring.size(), 0);
  keep[0] = keep[far] = 1;
  Simplify(ring, 0, far, tolerance, keep);
  Simplify(ring, far, ring.size(), tolerance, keep);
  Ring out;
  for (std::size_t i = 0; i < ring.size(); ++i)
    if (keep[i]) out.push_back(ring[i]);
  return out;
}

// Empty when the ring holds every pixel centre of the zone's land and no centre of a forbidden pixel.
std::string CheckRing(const LabelGrid& grid, const Ring& ring, const std::vector<char>& ownLand,
                      const std::vector<char>& forbidden) {
  // The cheap count and the simplicity test come first, because the even-odd test further down is
  // only meaningful for a ring that does not cross itself.
  if (ring.size() < 3) return "fewer than 3 vertices";
  if (!RingIsSimple(ring)) return "the ring crosses itself";
  double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
  for (const PicturePoint& p : ring) {
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  }
  // A centre on an edge (or nearly) is inside for one point test and outside for another: not allowed.
  const std::size_t n = ring.size();
  for (std::size_t e = 0; e < n; ++e) {
    const PicturePoint& a = ring[e];
    const PicturePoint& b = ring[(e + 1) % n];
    // The scan starts one pixel before the edge's box, so a level edge at y = 3 checks the centres
    // at 2.5 and 3.5. An unthinned edge stays 0.5 away and passes, whereas a diagonal from (0,0)
    // to (1,1) hits the centre (0.5, 0.5) and fails if that pixel is land or a barrier.
    for (int y = static_cast<int>(std::floor(std::min(a.y, b.y))) - 1; y <= static_cast<int>(std::max(a.y, b.y)); ++y)
      for (int x = static_cast<int>(std::floor(std::min(a.x, b.x))) - 1; x <= static_cast<int>(std::max(a.x, b.x));
           ++x) {
        if (!grid.Inside(x, y)) continue;
        const std::size_t i = grid.Index(x, y);
        if ((ownLand[i] || forbidden[i]) && DistanceToSegment({x + 0.5, y + 0.5}, a, b) < 0.05)
          return "an edge runs through the centre of " + std::to_string(x) + "," + std::to_string(y);
      }
  }
  for (int y = 0; y < grid.height; ++y)
    for (int x = 0; x < grid.width; ++x) {
      const std::size_t i = grid.Index(x, y);
      // Open sea is not checked, which leaves thinning free to move the ring there. Rings of
      // different zones can therefore overlap at sea.
      if (!ownLand[i] && !forbidden[i]) continue;
      const PicturePoint centre{x + 0.5, y + 0.5};
      const bool inBox = centre.x > minX && centre.x < maxX && centre.y > minY && centre.y < maxY;
      const bool inside = inBox && RingContains(ring, centre);
      if (ownLand[i] && !inside) return "land at " + std::to_string(x) + "," + std::to_string(y) + " left out";
      if (forbidden[i] && inside) return "covers " + std::to_string(x) + "," + std::to_string(y);
    }
  return {};
}

// Builds one zone's ring from its own masks, without regard to rings already built. A problem does
// not stop the work: the ring is still delivered, with the text beside it.
ZoneRing BuildOne(const LabelGrid& grid, const std::vector<int>& nearest, int zone) {
  ZoneRing result;
  result.zone = zone;
  const std::size_t size = grid.cells.size();
  std::vector<char> ownLand(size, 0), forbidden(size, 0), area(size, 0), passable(size, 0);
  bool any = false;
  for (std::size_t i = 0; i < size; ++i) {
    const int v = grid.cells[i];
    ownLand[i] = v == zone;
    forbidden[i] = v == LabelGrid::kBarrier || (v > 0 && v != zone);
    area[i] = nearest[i] == zone;
    any = any || ownLand[i];
  }
  // A zone without land yields an empty ring and no problem text.
  if (!any) return result;
  // Corridors keep two pixels away from forbidden pixels.
  for (int y = 0; y < grid.height; ++y)
    for (int x = 0; x < grid.width; ++x) {
      bool clear = true;
      for (int dy = -2; dy <= 2 && clear; ++dy)
        for (int dx = -2; dx <= 2 && clear; ++dx) {
          // Looks at the 5 x 5 block without its four corners: (2,1) adds up to 3 and is checked,
          // (2,2) adds up to 4 and is skipped. Cells beyond the grid count as clear.
          if (std::abs(dx) + std::abs(dy) > 3 || !grid.Inside(x + dx, y + dy)) continue;
          if (forbidden[grid.Index(x + dx, y + dy)]) clear = false;
        }
      passable[grid.Index(x, y)] = clear;
    }

  // Joining has to come before closing, since a new corridor can enclose sea or foreign land. If
  // both steps fail, the second text replaces the first.
  if (!JoinPieces(grid, area, passable)) result.problem = "a piece cannot be joined";
  if (!CloseHoles(grid, area, forbidden, ownLand)) result.problem = "an enclosed area cannot be cut free";
  // Tracing follows only the piece that holds the first area pixel, so pieces that could not be
  // joined are missing from the outline.
  const Ring outline = DropCollinear(TraceOutline(grid, area));
  // The first tolerance that passes wins, giving the fewest vertices the checks were seen to
  // allow. The last step, 0.0, is the unthinned outline and is accepted even if it fails, so that
  // a ring is always returned.
  for (double tolerance : {0.9, 0.7, 0.5, 0.3, 0.0}) {
    Ring ring = Thin(outline, tolerance);
    std::string problem = CheckRing(grid, ring, ownLand, forbidden);
    if (problem.empty() || tolerance == 0.0) {
      result.ring = std::move(ring);
      result.tolerance = tolerance;
      // A text from joining or closing is kept in preference to the one from the check, as it
      // names the earlier cause.
      if (result.problem.empty()) result.problem = problem;
      break;
    }
  }
  return result;
}

// True when segments ab and cd cross or merely touch. The first test needs each segment's ends
// strictly on opposite sides of the other; the later ones catch an end lying on the other segment,
// where the box comparison suffices because the points are already known to be in line.
bool Straddles(const PicturePoint& a, const PicturePoint& b, const PicturePoint& c, const PicturePoint& d) {
  const double d1 = Cross(c, d, a), d2 = Cross(c, d, b), d3 = Cross(a, b, c), d4 = Cross(a, b, d);
  auto onSegment = [](const PicturePoint& p, const PicturePoint& q, const PicturePoint& r) {
    return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= r.y &&
           r.y <= std::max(p.y, q.y);
  };
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
  if (d1 == 0 && onSegment(c, d, a)) return true;
  if (d2 == 0 && onSegment(c, d, b)) return true;
  if (d3 == 0 && onSegment(a, b, c)) return true;
  if (d4 == 0 && onSegment(a, b, d)) return true;
  return false;
}

}  // namespace

// The result holds one entry per zone in order, so zone z is at index z - 1 even when it has no
// land.
std::vector<ZoneRing> BuildZoneRings(const LabelGrid& grid, int maxZone, int seaReach) {
  const std::vector<int> nearest = NearestZone(grid, seaReach);
  std::vector<ZoneRing> rings;
  for (int zone = 1; zone <= maxZone; ++zone) rings.push_back(BuildOne(grid, nearest, zone));
  return rings;
}

bool RingContains(const Ring& ring, const PicturePoint& p) {
  bool inside = false;
  const std::size_t n = ring.size();
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const PicturePoint& a = ring[i];
    const PicturePoint& b = ring[j];
    // Counts the edges that cross the level of p to its right. The uneven comparison skips level
    // edges, so the division never has a zero divisor, and it counts a vertex at exactly p's
    // height consistently for both its edges. An empty ring contains nothing.
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

// Compares each edge with all later ones, so the cost grows with the square of the vertex count.
bool RingIsSimple(const Ring& ring) {
  const std::size_t n = ring.size();
  if (n < 3) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const PicturePoint& a = ring[i];
    const PicturePoint& b = ring[(i + 1) % n];
    // A neighbour that folds back over this edge.
    const PicturePoint& c = ring[(i + 2) % n];
    // Neighbouring edges share a vertex and are left out of the pair test, so folding is caught
    // here. For (0,0), (2,0), (1,0) the cross product is 0 and the dot product is 2, which means
    // the second edge runs back over the first.
    if (Cross(a, b, c) == 0 && (c.x - b.x) * (a.x - b.x) + (c.y - b.y) * (a.y - b.y) > 0) return false;
    for (std::size_t j = i + 2; j < n; ++j) {
      if (i == 0 && j == n - 1) continue;  // the closing edge shares vertex 0
      if (Straddles(a, b, ring[j], ring[(j + 1) % n])) return false;
    }
  }
  return true;
}

}  // namespace zonemap
