/*
 * Treats each cross section as a plan polyline with running distances, finds where sections meet,
 * and evaluates boundary lines by distance along them. FindCrossings works on a list of plans
 * whose index is the section index. CompareAtCrossings and DraftLine use its crossings to read
 * both sections' lines through LineElevationAt, the first to report differences and the second to
 * tie a drafted line to its neighbours. FillsOf uses the same interpolation for the bands between
 * lines. When the plans change, PointsMovedInPlan compares old and new ones, and KeepPlanPlaces
 * then writes the distances it proposes back into the sections.
 */
#include "section/Crossings.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ff/Missing.h"
#include "ff/Text.h"

namespace dvboring {

namespace {

constexpr double kTouch = 1e-6;  // m: points this close meet
constexpr double kSame = 1e-3;   // m: crossings this close along both lines are one

// Equals |a||b| times the sine of the angle from a to b, so it is zero for parallel vectors and
// when either has no length.
double Cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// Both parameters run from 0 at a segment's start to 1 at its end; SegmentHits clamps them, so
// interpolating with them never leaves the segment.
struct Hit {
  double t, u;  // parameters along segment A and segment B
};

// Where segment A (p → p + r) meets segment B (q → q + s): none, one point, or the ends of a shared stretch.
std::vector<Hit> SegmentHits(double px, double py, double rx, double ry, double qx, double qy, double sx, double sy) {
  // For example, A from (0,0) to (10,0) and B from (4,-2) to (4,6) give denom 80, t = 32/80 = 0.4
  // and u = 20/80 = 0.25, which is the point (4,0) on both.
  std::vector<Hit> hits;
  const double lr = std::hypot(rx, ry), ls = std::hypot(sx, sy);
  // A segment of no length has no direction to project on; returning 0 picks its single point and
  // avoids dividing by zero.
  const auto projectOn = [](double x, double y, double ox, double oy, double dx, double dy, double len2) {
    return len2 > 0 ? ((x - ox) * dx + (y - oy) * dy) / len2 : 0.0;
  };
  const auto near = [](double x, double y, double ox, double oy, double dx, double dy, double t) {
    return std::hypot(ox + dx * t - x, oy + dy * t - y) <= kTouch;
  };
  const auto clamp01 = [](double t) { return std::clamp(t, 0.0, 1.0); };
  const double denom = Cross(rx, ry, sx, sy);
  // The limit is scaled by both lengths, so it bounds the sine of the angle and does not depend on
  // how long the segments are. Nearly parallel pairs go to the endpoint tests below, where a
  // division by denom would be unstable.
  if (lr > 0 && ls > 0 && std::abs(denom) > 1e-12 * lr * ls) {
    const double t = Cross(qx - px, qy - py, sx, sy) / denom;
    const double u = Cross(qx - px, qy - py, rx, ry) / denom;
    // Multiplying by the length turns the overrun past either end into metres, so kTouch means the
    // same on short and long segments. Lines that just touch at an end therefore still meet.
    if (t * lr >= -kTouch && (t - 1) * lr <= kTouch && u * ls >= -kTouch && (u - 1) * ls <= kTouch) {
      hits.push_back({clamp01(t), clamp01(u)});
    }
    return hits;
  }
  // Parallel, or one of them a point: the ends of each that lie on the other.
  const double r2 = rx * rx + ry * ry, s2 = sx * sx + sy * sy;
  // Clamping comes first and the gap is measured afterwards, so a projection beyond an end is
  // accepted only if that end itself touches the other segment. Parallel segments lying apart fail
  // the same test.
  const auto addIfOnBoth = [&](double t, double u) {
    t = clamp01(t);
    u = clamp01(u);
    if (near(qx + sx * u, qy + sy * u, px, py, rx, ry, t)) hits.push_back({t, u});
  };
  // With A covering 0 to 10 and B covering 6 to 14 of one straight line, B's start gives (0.6, 0)
  // and A's end gives (1, 0.5); the other two ends are 4 and 6 away and drop out. Coinciding ends
  // produce the same hit more than once, which AddCrossing merges.
  addIfOnBoth(projectOn(qx, qy, px, py, rx, ry, r2), 0.0);
  addIfOnBoth(projectOn(qx + sx, qy + sy, px, py, rx, ry, r2), 1.0);
  addIfOnBoth(0.0, projectOn(px, py, qx, qy, sx, sy, s2));
  addIfOnBoth(1.0, projectOn(px + rx, py + ry, qx, qy, sx, sy, s2));
  return hits;
}

// A crossing at a vertex is found once for each segment that meets there, and this keeps the
// first. Both distances must agree: a section that passes the same place twice has two different
// distances there and keeps both crossings.
void AddCrossing(std::vector<SectionCrossing>& out, const SectionCrossing& c) {
  for (const SectionCrossing& o : out) {
    if (o.sectionA == c.sectionA && o.sectionB == c.sectionB && std::abs(o.distanceA - c.distanceA) <= kSame &&
        std::abs(o.distanceB - c.distanceB) <= kSame) {
      return;
    }
  }
  out.push_back(c);
}

}  // namespace

// Distances accumulate from the first point: (0,0), (3,4), (3,10) get 0, 5 and 11.
SectionPlan SectionPlan::FromPoints(const std::vector<std::pair<double, double>>& eastNorth) {
  SectionPlan plan;
  for (const auto& [east, north] : eastNorth) {
    Vertex v{east, north, 0.0};
    if (!plan.vertices.empty()) {
      const Vertex& prev = plan.vertices.back();
      v.distance = prev.distance + std::hypot(east - prev.east, north - prev.north);
    }
    plan.vertices.push_back(v);
  }
  return plan;
}

namespace {
// Entries without a distance are dropped, so the borings on either side are joined directly, just
// as the axis measured them.
SectionPlan FromAxis(const std::vector<CCross::AxisPoint>& axis) {
  SectionPlan plan;
  for (const CCross::AxisPoint& a : axis) {
    if (!ff::IsMissing(a.distance)) plan.vertices.push_back({a.east, a.north, a.distance});
  }
  return plan;
}
}  // namespace

SectionPlan SectionPlan::Of(const CCross& cross, const CBoringFile& borings) {
  return FromAxis(cross.DistanceAxis(borings));
}

// The axis is preferred because it also holds borings that are absent from items since their file
// could not be read. Without an axis, the borings' own positions and section distances are used,
// in list order.
SectionPlan SectionPlan::Of(const CCrossBoring& borings) {
  if (!borings.axis.empty()) return FromAxis(borings.axis);
  SectionPlan plan;
  for (const CBoring* b : borings.items) plan.vertices.push_back({b->east, b->north, b->sectionDistance});
  return plan;
}

// Takes the first vertex at or past d and interpolates back to the one before it. With vertices at
// 0, 5 and 11, d = 8 lies at t = (8 - 5) / 6 = 0.5 of the last segment. An empty plan, or a d more
// than kTouch outside the ends, returns false and leaves the outputs untouched.
bool SectionPlan::PositionAt(double d, double& east, double& north) const {
  for (std::size_t k = 0; k < vertices.size(); ++k) {
    const Vertex& v = vertices[k];
    if (v.distance < d - kTouch) continue;
    if (k == 0) {
      if (d < v.distance - kTouch) return false;
      east = v.east;
      north = v.north;
      return true;
    }
    const Vertex& p = vertices[k - 1];
    const double length = v.distance - p.distance;
    const double t = length > 0 ? std::clamp((d - p.distance) / length, 0.0, 1.0) : 0.0;
    east = p.east + (v.east - p.east) * t;
    north = p.north + (v.north - p.north) * t;
    return true;
  }
  return false;
}

// The reverse of PositionAt: projects the point on every segment, clamped to its ends, and returns
// the distance of the closest foot. An empty plan gives a missing value.
double SectionPlan::NearestDistance(double east, double north) const {
  if (vertices.empty()) return ff::kMissing;
  double best = vertices.front().distance;
  double bestGap = std::hypot(east - vertices.front().east, north - vertices.front().north);
  for (std::size_t k = 1; k < vertices.size(); ++k) {
    const Vertex& p = vertices[k - 1];
    const Vertex& q = vertices[k];
    const double dx = q.east - p.east, dy = q.north - p.north;
    const double length2 = dx * dx + dy * dy;
    const double t = length2 > 0 ? std::clamp(((east - p.east) * dx + (north - p.north) * dy) / length2, 0.0, 1.0) : 0.0;
    const double gap = std::hypot(p.east + dx * t - east, p.north + dy * t - north);
    // A later segment must be closer by more than kTouch, so at a shared vertex or an equal gap
    // the smaller distance stays and rounding noise cannot switch the result.
    if (gap < bestGap - kTouch) {
      bestGap = gap;
      best = p.distance + (q.distance - p.distance) * t;
    }
  }
  return best;
}

// before and after must both be in the order of the sections; sections beyond the shorter list are
// ignored. A point keeps its distance when the plan changes, so its place on the map may shift:
// this reports shifts above the tolerance, with the distance on the new plan nearest to the old
// place.
std::vector<MovedPoint> PointsMovedInPlan(const CCrossAry& crosses, const std::vector<SectionPlan>& before,
                                          const std::vector<SectionPlan>& after, double tolerance) {
  std::vector<MovedPoint> moved;
  for (std::size_t s = 0; s < crosses.crosses.size() && s < before.size() && s < after.size(); ++s) {
    // With fewer than two vertices there is no line left to move a point along.
    if (after[s].vertices.size() < 2) continue;
    for (const CBorderLine& line : crosses.crosses[s].lines.lines) {
      for (std::size_t i = 0; i < line.points.size(); ++i) {
        const CBorderPos& p = line.points[i];
        if (ff::IsMissing(p.distance)) continue;
        double e0 = 0, n0 = 0, e1 = 0, n1 = 0;
        if (!before[s].PositionAt(p.distance, e0, n0)) continue;  // it had no place in plan
        const bool placed = after[s].PositionAt(p.distance, e1, n1);
        // A point that falls off the new plan gets an infinite shift, so it is reported whatever
        // finite tolerance is given.
        const double shift = placed ? std::hypot(e1 - e0, n1 - n0) : HUGE_VAL;
        if (shift <= tolerance) continue;
        moved.push_back({static_cast<int>(s), line.borderId, static_cast<int>(i), p.distance,
                         ff::RoundStep(after[s].NearestDistance(e0, n0), 0.001), shift});
      }
    }
  }
  return moved;
}

// The entries address points by index, so no points may be added or removed between
// PointsMovedInPlan and this call. Entries that no longer resolve are skipped. Only distances
// change: elevations stay and the points are not sorted again.
void KeepPlanPlaces(CCrossAry& crosses, const std::vector<MovedPoint>& moved) {
  for (const MovedPoint& m : moved) {
    if (m.section < 0 || static_cast<std::size_t>(m.section) >= crosses.crosses.size()) continue;
    CBorderLineAry& lines = crosses.crosses[static_cast<std::size_t>(m.section)].lines;
    const int li = lines.IndexOf(m.borderId);
    if (li < 0) continue;
    auto& points = lines.lines[static_cast<std::size_t>(li)].points;
    if (m.index < 0 || static_cast<std::size_t>(m.index) >= points.size()) continue;
    points[static_cast<std::size_t>(m.index)].distance = m.keptDistance;
  }
}

// Each pair is visited once with sectionA < sectionB, and a section is not tested against itself.
// Results are grouped by pair and sorted by distanceA within a pair.
std::vector<SectionCrossing> FindCrossings(const std::vector<SectionPlan>& plans) {
  std::vector<SectionCrossing> out;
  for (std::size_t a = 0; a < plans.size(); ++a) {
    for (std::size_t b = a + 1; b < plans.size(); ++b) {
      const auto& va = plans[a].vertices;
      const auto& vb = plans[b].vertices;
      // A plan of one boring is a segment of no length.
      const std::size_t na = va.size() == 1 ? 1 : (va.empty() ? 0 : va.size() - 1);
      const std::size_t nb = vb.size() == 1 ? 1 : (vb.empty() ? 0 : vb.size() - 1);
      std::vector<SectionCrossing> pair;
      for (std::size_t i = 0; i < na; ++i) {
        const auto& p0 = va[i];
        // For a plan of one vertex the index is held at 0, so both ends are that vertex and
        // SegmentHits treats it as a point.
        const auto& p1 = va[std::min(i + 1, va.size() - 1)];
        for (std::size_t j = 0; j < nb; ++j) {
          const auto& q0 = vb[j];
          const auto& q1 = vb[std::min(j + 1, vb.size() - 1)];
          for (const Hit& h : SegmentHits(p0.east, p0.north, p1.east - p0.east, p1.north - p0.north, q0.east,
                                          q0.north, q1.east - q0.east, q1.north - q0.north)) {
            SectionCrossing c;
            c.sectionA = static_cast<int>(a);
            c.sectionB = static_cast<int>(b);
            c.east = p0.east + (p1.east - p0.east) * h.t;
            c.north = p0.north + (p1.north - p0.north) * h.t;
            // Vertex distances are interpolated with the same parameter as the position, so each
            // section gets the crossing in its own coordinate.
            c.distanceA = p0.distance + (p1.distance - p0.distance) * h.t;
            c.distanceB = q0.distance + (q1.distance - q0.distance) * h.u;
            AddCrossing(pair, c);
          }
        }
      }
      std::sort(pair.begin(), pair.end(),
                [](const SectionCrossing& x, const SectionCrossing& y) { return x.distanceA < y.distanceA; });
      out.insert(out.end(), pair.begin(), pair.end());
    }
  }
  return out;
}

std::vector<SectionPlan> PlansOf(const CCrossAry& crosses, const CBoringFile& borings) {
  std::vector<SectionPlan> plans;
  for (const CCross& c : crosses.crosses) plans.push_back(SectionPlan::Of(c, borings));
  return plans;
}

// Interpolates between neighbouring usable points; a point lacking either value is skipped and the
// line runs straight across the gap. Nothing is extrapolated: outside the line the result is
// missing. If the line covers d more than once, the first segment in point order decides.
double LineElevationAt(const CBorderLine& line, double d) {
  std::vector<const CBorderPos*> points;
  for (const CBorderPos& p : line.points) {
    if (!ff::IsMissing(p.distance) && !ff::IsMissing(p.elevation)) points.push_back(&p);
  }
  if (points.size() == 1) return std::abs(points[0]->distance - d) <= kTouch ? points[0]->elevation : ff::kMissing;
  for (std::size_t k = 0; k + 1 < points.size(); ++k) {
    const CBorderPos& p = *points[k];
    const CBorderPos& q = *points[k + 1];
    // Points may run backwards along the section, so the range is taken from the smaller to the
    // larger distance.
    if (d < std::min(p.distance, q.distance) - kTouch || d > std::max(p.distance, q.distance) + kTouch) continue;
    const double span = q.distance - p.distance;
    // A vertical step has no single elevation at its distance; its first point is used, which also
    // avoids dividing by almost zero.
    if (std::abs(span) <= kTouch) return p.elevation;
    const double t = std::clamp((d - p.distance) / span, 0.0, 1.0);
    return p.elevation + (q.elevation - p.elevation) * t;
  }
  return ff::kMissing;
}

// Samples both lines at the distances of all their points within the stretch they share, so bends
// of either line appear in the band. Lines over 0 to 20 and 5 to 30 share 5 to 20, and both limits
// are themselves sample points.
std::vector<BandPoint> BandBetween(const CBorderLine& first, const CBorderLine& second) {
  double from = -std::numeric_limits<double>::infinity(), to = std::numeric_limits<double>::infinity();
  std::vector<double> at;
  for (const CBorderLine* line : {&first, &second}) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const CBorderPos& p : line->points) {
      if (ff::IsMissing(p.distance) || ff::IsMissing(p.elevation)) continue;
      lo = std::min(lo, p.distance);
      hi = std::max(hi, p.distance);
      at.push_back(p.distance);
    }
    from = std::max(from, lo);
    to = std::min(to, hi);
  }
  std::vector<BandPoint> band;
  // A line without usable points leaves lo at plus and hi at minus infinity, so it fails here too,
  // as do lines that share a single distance.
  if (!(from < to)) return band;
  std::sort(at.begin(), at.end());
  for (const double d : at) {
    if (d < from || d > to || (!band.empty() && d - band.back().distance <= kTouch)) continue;
    const double a = LineElevationAt(first, d), b = LineElevationAt(second, d);
    if (ff::IsMissing(a) || ff::IsMissing(b)) continue;
    band.push_back({d, a, b});
  }
  if (band.size() < 2) band.clear();
  return band;
}

std::vector<SectionFill> FillsOf(const CCross& cross, const CBorderMng& borders) {
  std::vector<SectionFill> fills;
  const auto lineOf = [&](std::int32_t id) -> const CBorderLine* {
    const int i = cross.lines.IndexOf(id);
    return i < 0 || cross.lines.lines[static_cast<std::size_t>(i)].points.empty()
               ? nullptr
               : &cross.lines.lines[static_cast<std::size_t>(i)];
  };
  for (std::size_t i = 0; i < borders.borders.size(); ++i) {
    const CBorder& b = borders.borders[i];
    const CBorderLine* line = b.fill == kNoFill ? nullptr : lineOf(b.id);
    if (!line) continue;
    for (std::size_t k = i + 1; k < borders.borders.size(); ++k) {
      const CBorderLine* next = lineOf(borders.borders[k].id);
      if (!next) continue;
      SectionFill fill{b.id, borders.borders[k].id, b.fill, BandBetween(*line, *next)};
      if (!fill.band.empty()) fills.push_back(std::move(fill));
      // The search stops at the first following border that has points, even if the two lines
      // share no stretch. In that case there is no fill; a later border is not tried.
      break;
    }
  }
  return fills;
}

// plans[i] must belong to crosses.crosses[i], since crossing indexes are used on both. Each border
// with an elevation on both sections yields an entry, zero differences included; the sign is A
// minus B.
std::vector<CrossingDifference> CompareAtCrossings(const CCrossAry& crosses, const std::vector<SectionPlan>& plans) {
  std::vector<CrossingDifference> out;
  for (const SectionCrossing& c : FindCrossings(plans)) {
    const CCross& a = crosses.crosses[static_cast<std::size_t>(c.sectionA)];
    const CCross& b = crosses.crosses[static_cast<std::size_t>(c.sectionB)];
    for (const CBorder& border : crosses.borders.borders) {
      const int ia = a.lines.IndexOf(border.id), ib = b.lines.IndexOf(border.id);
      if (ia < 0 || ib < 0) continue;
      const double ea = LineElevationAt(a.lines.lines[static_cast<std::size_t>(ia)], c.distanceA);
      const double eb = LineElevationAt(b.lines.lines[static_cast<std::size_t>(ib)], c.distanceB);
      if (ff::IsMissing(ea) || ff::IsMissing(eb)) continue;
      out.push_back({c, border.id, ea, eb, ea - eb});
    }
  }
  return out;
}

std::vector<CrossingDifference> OverTolerance(const std::vector<CrossingDifference>& all, double tolerance) {
  std::vector<CrossingDifference> out;
  // A small allowance so that a difference that prints as the tolerance is not reported.
  for (const CrossingDifference& d : all) {
    // In doubles 12.3 - 12.2 is slightly more than 0.1, so without the allowance a tolerance of
    // 0.1 would report it.
    if (std::abs(d.difference) > tolerance + 1e-9) out.push_back(d);
  }
  return out;
}

// Returns a depth below the collar, or missing when the rule finds nothing in this boring.
double DraftDepth(const CBoring& boring, const DraftRule& rule, const SoilTypeOf& typeOf) {
  // Layers by their bottoms, each with its top (the bottom of the layer above, or the collar).
  struct Span {
    double top, bottom;
    const tagSOIL* layer;
  };
  std::vector<const tagSOIL*> layers;
  for (const tagSOIL& s : boring.layers) {
    if (!ff::IsMissing(s.bottomDepth)) layers.push_back(&s);
  }
  std::stable_sort(layers.begin(), layers.end(),
                   [](const tagSOIL* x, const tagSOIL* y) { return x->bottomDepth < y->bottomDepth; });
  std::vector<Span> spans;
  // Bottoms at 2, 5 and 9 become spans 0–2, 2–5 and 5–9. A layer without a bottom depth was left
  // out above, so its thickness falls to the next layer down.
  double top = 0.0;
  for (const tagSOIL* s : layers) {
    spans.push_back({top, s->bottomDepth, s});
    top = s->bottomDepth;
  }

  const auto ofTypes = [&](const Span& s) {
    const std::string type = typeOf(*s.layer);
    return std::find(rule.soilTypes.begin(), rule.soilTypes.end(), type) != rule.soilTypes.end();
  };
  if (rule.kind == DraftRule::Kind::BottomOfTypes) {
    // Searching upwards gives the deepest matching layer, whatever other layers lie above it.
    for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
      if (ofTypes(*it)) return it->bottom;
    }
    return ff::kMissing;
  }
  if (rule.kind == DraftRule::Kind::TopOfTypes) {
    for (const Span& s : spans) {
      if (ofTypes(s)) return s.top;
    }
    return ff::kMissing;
  }

  // The tests in depth order; the first run of tests that all reach the value and is long enough.
  std::vector<const tagBORING*> tests;
  for (const tagBORING& t : boring.nValues) {
    if (!ff::IsMissing(t.depth) && !ff::IsMissing(t.nValue)) tests.push_back(&t);
  }
  std::stable_sort(tests.begin(), tests.end(),
                   [](const tagBORING* x, const tagBORING* y) { return x->depth < y->depth; });
  // At least one test is needed, even when the rule asks for zero or fewer.
  const int needed = std::max(1, rule.consecutive);
  const tagBORING* first = nullptr;
  for (std::size_t i = 0; i < tests.size() && !first; ++i) {
    if (tests[i]->nValue < rule.nValue - 1e-9) continue;
    std::size_t j = i;
    while (j + 1 < tests.size() && tests[j + 1]->nValue >= rule.nValue - 1e-9) ++j;
    const int count = static_cast<int>(j - i + 1);
    const double thickness = tests[j]->depth - tests[i]->depth;
    // Either condition is enough. With a value of 50 and 3 consecutive tests, 50 and 52 at 11 and
    // 12 m followed by 20 at 13 m fail; 50, 55 and 60 at 14 to 16 m pass, and the test at 14 m is
    // taken.
    if (count >= needed || (rule.metres > 0 && thickness >= rule.metres - 1e-9)) first = tests[i];
    i = j;  // the next run starts after this one
  }
  if (!first) return ff::kMissing;
  for (const Span& s : spans) {
    // The result is the top of the layer holding that test: 13.5 for a test at 14 in a layer
    // 13.5–18. A test exactly on a boundary belongs to the layer below; one beneath the last layer
    // gives its own depth.
    if (first->depth >= s.top - kTouch && first->depth < s.bottom - kTouch) return s.top;
  }
  return first->depth;
}

// borings must have been read for this section, because their distances become the line's. Points
// come from its own borings first, then nearby ones if the rule asks, and finally from crossing
// sections, whose elevations take precedence.
std::vector<CBorderPos> DraftLine(const CCrossAry& crosses, int section, std::int32_t borderId,
                                  const CCrossBoring& borings, std::vector<SectionPlan> plans, const DraftRule& rule,
                                  const SoilTypeOf& typeOf, std::vector<std::string>* nothingFound) {
  std::vector<CBorderPos> points;
  if (nothingFound) nothingFound->clear();
  if (section < 0 || static_cast<std::size_t>(section) >= crosses.crosses.size()) return points;
  // Resizing makes every section index valid, and padded empty plans produce no crossings. The
  // section's own plan is then taken from borings, so crossings are measured on the same axis as
  // the drafted points.
  plans.resize(crosses.crosses.size());
  plans[static_cast<std::size_t>(section)] = SectionPlan::Of(borings);

  for (const CBoring* b : borings.items) {
    const double depth = DraftDepth(*b, rule, typeOf);
    if (ff::IsMissing(depth) || ff::IsMissing(b->collarElevation) || ff::IsMissing(b->sectionDistance)) {
      if (nothingFound) nothingFound->push_back(b->name);
      continue;
    }
    points.push_back({ff::RoundStep(b->sectionDistance, 0.001), ff::RoundStep(b->collarElevation - depth, 0.001), -1});
  }
  if (rule.includeNearby) {
    // The nearest to the line first: of two at one place along the section, it is the one taken.
    std::vector<std::size_t> order(borings.nearby.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    const auto offsetOf = [&](std::size_t i) {
      return i < borings.nearbyOffsets.size() ? std::abs(borings.nearbyOffsets[i]) : 0.0;
    };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return offsetOf(a) < offsetOf(b); });
    for (const std::size_t i : order) {
      const CBoring* b = borings.nearby[i];
      const double offset = i < borings.nearbyOffsets.size() ? borings.nearbyOffsets[i] : 0.0;
      const double depth = DraftDepth(*b, rule, typeOf);
      if (ff::IsMissing(depth) || ff::IsMissing(b->collarElevation) || ff::IsMissing(b->sectionDistance)) {
        if (nothingFound) nothingFound->push_back(b->name + ff::Format(" (%+.0f m)", offset));
        continue;
      }
      const double d = ff::RoundStep(b->sectionDistance, 0.001);
      // A boring of the section itself (or a nearer one) at that place is the one the line goes through.
      if (std::any_of(points.begin(), points.end(), [&](const CBorderPos& p) { return std::abs(p.distance - d) <= 0.01; })) {
        continue;
      }
      points.push_back({d, ff::RoundStep(b->collarElevation - depth, 0.001), -1});
    }
    std::stable_sort(points.begin(), points.end(),
                     [](const CBorderPos& x, const CBorderPos& y) { return x.distance < y.distance; });
  }

  if (points.empty()) return points;  // nothing of the rule on this section: no line to tie
  // Ties to the sections this one crosses, where they have a line of the border.
  for (const SectionCrossing& c : FindCrossings(plans)) {
    if (c.sectionA != section && c.sectionB != section) continue;
    const bool isA = c.sectionA == section;
    const CCross& other = crosses.crosses[static_cast<std::size_t>(isA ? c.sectionB : c.sectionA)];
    const int line = other.lines.IndexOf(borderId);
    if (line < 0) continue;
    const double elevation =
        LineElevationAt(other.lines.lines[static_cast<std::size_t>(line)], isA ? c.distanceB : c.distanceA);
    if (ff::IsMissing(elevation)) continue;
    const double here = isA ? c.distanceA : c.distanceB;
    // The tie replaces a drafted point within 1 cm, so the line has no vertical step there. It
    // also replaces an earlier tie at that place: where several sections meet, the last one
    // visited sets the elevation.
    std::erase_if(points, [&](const CBorderPos& p) { return std::abs(p.distance - here) <= 0.01; });
    points.push_back({ff::RoundStep(here, 0.001), ff::RoundStep(elevation, 0.001), -1});
  }
  // Ties were appended at the end, while LineElevationAt joins points in list order, so the line
  // must be put in order along the section.
  std::stable_sort(points.begin(), points.end(),
                   [](const CBorderPos& x, const CBorderPos& y) { return x.distance < y.distance; });
  return points;
}

}  // namespace dvboring
