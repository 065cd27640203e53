/*
 * Turns a project's borings, sections and elevation points into the triangles, lines and pick data
 * of a 3D view. CollectSceneInput gathers plain values from the document, the boring list and the
 * soil settings, with ReadColumnLog and ElevationGroundPoints as sources for its logs and ground
 * points. HideColumns can then thin out that input, and BuildScene turns it into meshes whose
 * coordinates are relative to one origin. The steps pass their data by value or reference; the
 * state that outlives a call is the last collar check, kept behind a mutex. SceneFingerprint
 * hashes the document, list and soil values, so that two states can be compared without building a
 * scene.
 */
#include "scene3d/Scene3D.h"

#include "section/Crossings.h"
#include "section/SectionFrame.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <numbers>
#include <thread>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "boring/BoringFile.h"
#include "boring/BoringReader.h"
#include "dem/ElevationGrid.h"
#include "dem/ExtractDem.h"
#include "ff/Err.h"
#include "ff/Missing.h"
#include "geo/Coodinate.h"
#include "project/ManagerDoc.h"
#include "scene3d/Delaunay.h"
#include "section/Crossings.h"
#include "soil/SoilSetting.h"

namespace scene3d {

namespace {

// Both tests matter further on: a NaN compares false with everything, so a range check such as
// s.depth <= top would let it through and the depth would then reach the meshes.
bool Valid(double v) { return !ff::IsMissing(v) && std::isfinite(v); }

/// Calls f(from, to) on slices of 0..count, on up to two threads of their own (the machine's cores, at most 8) when
/// count reaches minParallel; an error of a slice is rethrown here.
template <class F>
void ForSlices(std::size_t count, std::size_t minParallel, F&& f) {
  // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into one
  // worker, which runs f on the calling thread over the whole range.
  const std::size_t workers = count < minParallel ? 1 : std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
  if (workers <= 1) {
    f(std::size_t{0}, count);
    return;
  }
  std::vector<std::exception_ptr> errors(workers);
  std::vector<std::thread> threads;
  // An exception that leaves a std::thread's function ends the program, so it is kept here
  // instead. Each worker writes its own slot of errors, which is why no lock is needed; f must
  // likewise write only to data of its own slice.
  const auto slice = [&](std::size_t w) {
    try {
      // The end of one slice is computed by the same formula as the start of the next, so there is
      // neither gap nor overlap. With count 10 and 4 workers the limits are 0, 2, 5, 7, 10.
      f(count * w / workers, count * (w + 1) / workers);
    } catch (...) {
      errors[w] = std::current_exception();
    }
  };
  // Worker 0 is the calling thread itself, so one thread fewer than workers is started.
  for (std::size_t w = 1; w < workers; ++w) threads.emplace_back(slice, w);
  slice(0);
  // The threads hold references to f, errors and slice, which live in this frame, so they must all
  // be joined before an error may leave it. When several slices failed, the one with the lowest
  // number is rethrown and the rest are dropped.
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& e : errors) {
    if (e) std::rethrow_exception(e);
  }
}

// Colours carry red in the lowest byte, then green, then blue: 0x00FF80 gives red 128, green 255,
// blue 0. Callers pass shift 0, 8 and 16 for the three.
std::uint8_t Channel(std::uint32_t c, int shift) { return static_cast<std::uint8_t>((c >> shift) & 0xFFU); }

/// A vertex from float coordinates and a normal already packed to -127..127 (the columns' hot loops).
Vertex PackedVertex(float x, float y, float z, std::int8_t nx, std::int8_t ny, std::int8_t nz, std::uint32_t color,
                    std::int8_t pad = 0) {
  // The member a is not written here, so it keeps the value a new Vertex has; a translucent vertex
  // has to come from MakeVertex.
  Vertex v;
  v.pad = pad;
  v.x = x;
  v.y = y;
  v.z = z;
  v.nx = nx;
  v.ny = ny;
  v.nz = nz;
  v.r = Channel(color, 0);
  v.g = Channel(color, 8);
  v.b = Channel(color, 16);
  return v;
}

// The narrowing to float is why callers subtract the scene's origin first: near 150,000 a float
// moves in steps of 1/64, so survey coordinates in metres would jump by about 1.6 cm.
Vertex MakeVertex(const Vec3& p, const Vec3& n, std::uint32_t color, std::uint8_t alpha = 255) {
  Vertex v;
  v.x = static_cast<float>(p.x);
  v.y = static_cast<float>(p.y);
  v.z = static_cast<float>(p.z);
  // The clamp keeps a normal component that rounding pushed just past 1 from overflowing the
  // signed byte. The result runs from -127 to 127, for example 0.5 * 127 = 63.5 gives 64, and -128
  // is not produced.
  const auto pack = [](double c) { return static_cast<std::int8_t>(std::lround(std::clamp(c, -1.0, 1.0) * 127.0)); };
  v.nx = pack(n.x);
  v.ny = pack(n.y);
  v.nz = pack(n.z);
  v.r = Channel(color, 0);
  v.g = Channel(color, 8);
  v.b = Channel(color, 16);
  v.a = alpha;
  return v;
}

// The index the next vertex will get. It has to be read before the vertices of a shape are pushed,
// because the shape's indices are counted from it.
std::uint32_t Base(const Mesh& m) { return static_cast<std::uint32_t>(m.vertices.size()); }

/// Vertex::pad of a vertex placed on its column's axis.
constexpr std::int8_t kOnAxis = 127;
/// The corners of a square cap as ring directions: (±1, ±1) times √2/2, so that they lie a radius from the axis.
constexpr std::array<std::pair<std::int8_t, std::int8_t>, 4> kCapCorners{
    {{90, 90}, {-90, 90}, {-90, -90}, {90, -90}}};

// Each line brings its own two vertices, so lines that meet share none and may differ in colour.
// The indices are pairs, so a mesh filled here must be drawn as a list of separate lines and not
// mixed with triangles.
void AddLine(Mesh& m, const Vec3& a, const Vec3& b, std::uint32_t color) {
  const std::uint32_t base = Base(m);
  m.vertices.push_back(MakeVertex(a, {0, 0, 1}, color));
  m.vertices.push_back(MakeVertex(b, {0, 0, 1}, color));
  m.indices.insert(m.indices.end(), {base, base + 1});
}

Vec3 Shift(const Vec3& p, const Vec3& origin) { return {p.x - origin.x, p.y - origin.y, p.z - origin.z}; }

}  // namespace

// On failure log is left as it was and why gets the reader's text; log is emptied only once the
// file has been read, so old contents do not mix with new ones. On success why is not touched.
bool ReadColumnLog(const std::string& xmlPath, ColumnLog& log, std::string& why) {
  CBoringXmlFile record;
  const BoringReadResult r = ReadBoring(xmlPath, &record, nullptr);
  if (!r) {
    why = r.UserText();
    return false;
  }
  log = ColumnLog();
  for (const tagSOIL& layer : record.layers) {
    if (!ff::IsMissing(layer.bottomDepth)) log.layers.push_back(layer);
  }
  for (const tagBORING& t : record.nValues) {
    if (!ff::IsMissing(t.depth)) log.tests.push_back(t);
  }
  // A missing or negative level leaves waterLevel at the default of ColumnLog. BuildScene draws
  // groundwater only for a depth of 0 or more.
  if (Valid(record.waterLevel) && record.waterLevel >= 0) log.waterLevel = record.waterLevel;
  return true;
}

// Only the bottom of an interval is read; its top is the bottom of the last one kept. The segments
// therefore start at 0 and join without gaps or overlaps, which ForEachRun relies on to merge
// them.
std::vector<ColumnSegment> ColumnSegments(const ColumnLog& log, const CSoilSetting& soils) {
  std::vector<ColumnSegment> segments;
  double top = 0;
  for (const tagDRAWSOIL& s : BuildColumnIntervals(log.layers, log.tests, soils)) {
    // An interval that does not go deeper than the previous one is skipped, as it would have no
    // height or turn upside down. Bottoms of 2, 1.5 and 5 give the segments 0 to 2 and 2 to 5.
    if (!Valid(s.depth) || s.depth <= top) continue;
    // A negative range index stands for an interval without a colour class of its own; it is drawn
    // white and soils is not asked.
    const std::uint32_t color = s.nRangeIndex < 0 ? 0xFFFFFFU : soils.ColorOf(s.soilName, s.soilSymbol, s.nRangeIndex);
    segments.push_back({top, s.depth, color});
    top = s.depth;
  }
  return segments;
}

bool PlanPointAt(const Curtain& curtain, double d, Vec2& at) {
  const auto& p = curtain.plan;
  const auto& dist = curtain.distances;
  // The emptiness test has to come first, since back() on an empty vector is undefined. Distances
  // up to a thousandth beyond either end are accepted and pulled onto the end by the clamp below.
  if (p.empty() || d < -1e-3 || d > dist.back() + 1e-3) return false;
  for (std::size_t k = 1; k < p.size(); ++k) {
    // Moves on to the stretch that holds d, but takes the last stretch in any case, so that a d
    // slightly past the end still gets an answer. With distances 0, 10, 25 and d = 16 the second
    // stretch is taken with t = 6 / 15 = 0.4.
    if (d > dist[k] && k + 1 < p.size()) continue;
    const double span = dist[k] - dist[k - 1];
    // Two borings at one place give a stretch of length 0; t = 0 then avoids the division and
    // returns the shared point.
    const double t = span > 0 ? std::clamp((d - dist[k - 1]) / span, 0.0, 1.0) : 0.0;
    at = {p[k - 1].x + (p[k].x - p[k - 1].x) * t, p[k - 1].y + (p[k].y - p[k - 1].y) * t};
    return true;
  }
  // Reached only by a plan of a single point, for which the loop has no stretch to look at.
  at = p.front();
  return true;
}

std::vector<Crossing> FindCrossings(const std::vector<Curtain>& curtains) {
  // The sections' own crossing rule (touches, shared borings and shared stretches count), on the curtains' plans.
  std::vector<dvboring::SectionPlan> plans;
  // A plan is pushed for each curtain, even one without points, because sectionA and sectionB in
  // the results are used as indices into curtains. They are therefore positions in this list and
  // not section numbers of the document.
  for (const Curtain& c : curtains) {
    std::vector<std::pair<double, double>> points;
    for (const Vec2& v : c.plan) points.emplace_back(v.x, v.y);
    plans.push_back(dvboring::SectionPlan::FromPoints(points));
  }
  std::vector<Crossing> found;
  for (const dvboring::SectionCrossing& x : dvboring::FindCrossings(plans)) {
    const Curtain& a = curtains[static_cast<std::size_t>(x.sectionA)];
    const Curtain& b = curtains[static_cast<std::size_t>(x.sectionB)];
    // The higher top and the lower bottom are taken, so that the vertical line drawn at the
    // crossing spans both curtains.
    found.push_back({{x.east, x.north}, x.sectionA, x.sectionB, std::max(a.top, b.top), std::min(a.bottom, b.bottom)});
  }
  return found;
}

// Cuts a polyline of (distance, elevation) to 0..length, interpolating the elevation at the cuts;
// a line that leaves and comes back yields several pieces. With length 10 the points (-2, 0), (4,
// 6), (12, 14) become (0, 2), (4, 6), (10, 12): the first cut is at t = 2/6, the second at t =
// 6/8. The points need not run in increasing distance.
std::vector<std::vector<std::pair<double, double>>> ClipToSection(const std::vector<std::pair<double, double>>& points,
                                                                 double length) {
  std::vector<std::vector<std::pair<double, double>>> pieces;
  const auto inside = [&](double d) { return d >= 0 && d <= length; };
  const auto at = [](const std::pair<double, double>& a, const std::pair<double, double>& b, double d) {
    const double t = (d - a.first) / (b.first - a.first);
    return std::pair{d, a.second + (b.second - a.second) * t};
  };
  // While open is true, the previous point was inside and is the last point of pieces.back(). This
  // is what makes it valid to append to pieces.back() below without testing for an empty list.
  bool open = false;  // the last piece goes on
  for (std::size_t i = 0; i < points.size(); ++i) {
    const auto& q = points[i];
    if (i == 0) {
      if (inside(q.first)) pieces.push_back({q}), open = true;
      continue;
    }
    const auto& p = points[i - 1];
    if (inside(p.first) && inside(q.first)) {
      pieces.back().push_back(q);
      continue;
    }
    // A stretch with an end outside: the part of it between 0 and the section's length, if any.
    const double lo = std::min(p.first, q.first), hi = std::max(p.first, q.first);
    const double from = std::max(lo, 0.0), to = std::min(hi, length);
    // from > to means that the stretch lies wholly beyond one end. lo == hi is a vertical stretch
    // outside the range, which must not reach at(), where it would divide by zero.
    if (from > to || lo == hi) {
      open = false;
      continue;
    }
    const bool forward = q.first > p.first;
    // from and to are in order of distance, while the line may run backwards; swapping them keeps
    // enter as the cut met first along the line.
    const auto enter = at(p, q, forward ? from : to), leave = at(p, q, forward ? to : from);
    if (!open) pieces.push_back({enter});
    if (inside(q.first)) {
      pieces.back().push_back(q);
      open = true;
    } else {
      // When the line leaves exactly from an end, the cut equals the point already stored: with
      // length 10, going from 10 to 12 gives leave at t = 0, the previous point itself. The test
      // keeps it from being added twice.
      if (pieces.back().back() != leave) pieces.back().push_back(leave);
      open = false;
    }
  }
  // A line that only touches the range leaves a piece of one point, which cannot be drawn.
  std::erase_if(pieces, [](const auto& piece) { return piece.size() < 2; });
  return pieces;
}

// False means there is nothing to draw: a section number out of range, fewer than two borings with
// a position, or no boring with a collar elevation. Curtain is reset after the first test, so it
// may be partly filled when false is returned.
bool CurtainOf(const CManagerDoc& doc, const CBoringFile& list, int section, Curtain& curtain) {
  const auto& crosses = doc.crosses.crosses;
  if (section < 0 || section >= static_cast<int>(crosses.size())) return false;
  const dvboring::CCross& cross = crosses[static_cast<std::size_t>(section)];
  curtain = Curtain();
  curtain.section = section;
  curtain.name = cross.name;
  curtain.color = cross.color;
  double top = -std::numeric_limits<double>::infinity(), bottom = std::numeric_limits<double>::infinity();
  for (int i = 0; i < cross.BoringCount(); ++i) {
    const CBoring* b = cross.BoringAt(i, list);
    if (!b || !Valid(b->east) || !Valid(b->north)) continue;
    // The plan line is the one the section dialogs and the export measure distances on.
    const Vec2 at{b->RoundedEast(), b->RoundedNorth()};
    // distances grows together with plan, one entry per boring kept, and holds the length along
    // the plan line from the first of them. PlanPointAt and the bends below use one index for both
    // vectors.
    curtain.distances.push_back(curtain.plan.empty() ? 0.0
                                                     : curtain.distances.back() + std::hypot(at.x - curtain.plan.back().x,
                                                                                            at.y - curtain.plan.back().y));
    curtain.plan.push_back(at);
    // A boring without a collar elevation still bends the plan line but has no say in the height.
    // One without a length counts with its collar alone.
    if (Valid(b->collarElevation)) {
      top = std::max(top, b->collarElevation);
      bottom = std::min(bottom, b->collarElevation - (Valid(b->totalLength) ? b->totalLength : 0.0));
    }
  }
  // Without a valid collar top is still minus infinity and bottom plus infinity, so the comparison
  // fails and the section is refused.
  if (curtain.plan.size() < 2 || !(top >= bottom)) return false;
  // Keeps the curtain at least 1 high, so that its faces have an area: 12.4 down to 12.0 becomes
  // 12.4 down to 11.4.
  if (top - bottom < 1.0) bottom = top - 1.0;
  curtain.top = top;
  curtain.bottom = bottom;

  const double length = curtain.distances.back();
  for (const dvboring::CBorderLine& line : cross.lines.lines) {
    const dvboring::CBorder* border = doc.crosses.borders.FindById(line.borderId);
    if (!border) continue;
    std::vector<std::pair<double, double>> points;  // distance, elevation
    for (const dvboring::CBorderPos& pt : line.points) {
      // A point with a missing value is left out and its neighbours are joined directly, rather
      // than the line being broken there.
      if (Valid(pt.distance) && Valid(pt.elevation)) points.emplace_back(pt.distance, pt.elevation);
    }
    for (const auto& piece : ClipToSection(points, length)) {
      CurtainLine out;
      out.borderId = line.borderId;
      out.color = border->color;
      for (std::size_t i = 0; i < piece.size(); ++i) {
        const auto [d, e] = piece[i];
        if (i > 0) {
          // The bends of the plan line between two points, so that the line stays on the curtain.
          const auto [previousD, previousE] = piece[i - 1];
          const double lo = std::min(previousD, d), hi = std::max(previousD, d);
          std::vector<std::size_t> bends;
          for (std::size_t k = 0; k < curtain.distances.size(); ++k) {
            // Both comparisons are strict: a bend exactly at an end of the stretch is already
            // added by PlanPointAt. They also ensure that d differs from previousD whenever a bend
            // was found, so the division below is sound.
            if (curtain.distances[k] > lo && curtain.distances[k] < hi) bends.push_back(k);
          }
          // The bends were collected in increasing distance; a line running back towards 0 needs
          // them the other way round, or it would jump to and fro.
          if (d < previousD) std::reverse(bends.begin(), bends.end());
          for (const std::size_t k : bends) {
            // The elevation at a bend is read off the straight line between the two points. With
            // plan distances 0, 10, 25 and a line from 5 at elevation 2 to 15 at elevation 4, the
            // bend at 10 has t = 0.5 and elevation 3.
            const double t = (curtain.distances[k] - previousD) / (d - previousD);
            out.points.push_back({curtain.plan[k].x, curtain.plan[k].y, previousE + (e - previousE) * t});
          }
        }
        Vec2 at;
        PlanPointAt(curtain, std::clamp(d, 0.0, length), at);
        out.points.push_back({at.x, at.y, e});
      }
      if (out.points.size() >= 2) curtain.lines.push_back(std::move(out));
    }
  }
  return true;
}

// Works in two stages. A collar that falls in a triangle of the given surface is judged by the
// surface alone; the others are judged by their neighbours. Without a surface, or with fewer than
// three points in it, all go to the second stage. The result is sorted by collar index, with
// difference = collar minus expected.
std::vector<CollarOutlier> FindCollarOutliers(const std::vector<Vec3>& collars, const std::vector<Vec3>* surface,
                                              double threshold) {
  std::vector<CollarOutlier> found;
  std::vector<bool> checked(collars.size(), false);
  if (surface && surface->size() >= 3) {
    // Against the elevation points' own surface, inside it: its triangles in the cells of a grid over their extent,
    // so that each collar looks at a few of them.
    std::vector<Point2> plan;
    for (const Vec3& p : *surface) plan.push_back({p.x, p.y});
    const auto triangles = Triangulate(plan);
    Bounds box;
    for (const Vec3& p : *surface) box.Add({p.x, p.y, 0});
    // Sized for about two triangles per cell: 200 triangles give 10 by 10 cells. At least one cell
    // is made, so the grid is never empty.
    const int cells = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(triangles.size()) / 2.0)));
    // The lower limit keeps the cell size above 0 when the points have no extent in one direction,
    // since cellOf divides by it.
    const double w = std::max(box.max.x - box.min.x, 1e-6) / cells, h = std::max(box.max.y - box.min.y, 1e-6) / cells;
    const auto cellOf = [&](double v, double lo, double size) {
      // A point on the upper edge of the box divides to exactly cells, one past the last; the
      // clamp puts it in the last cell.
      return std::clamp(static_cast<int>(std::floor((v - lo) / size)), 0, cells - 1);
    };
    std::vector<std::vector<std::uint32_t>> grid(static_cast<std::size_t>(cells) * static_cast<std::size_t>(cells));
    for (std::uint32_t ti = 0; ti < triangles.size(); ++ti) {
      const auto& t = triangles[ti];
      const Vec3 &a = (*surface)[t[0]], &b = (*surface)[t[1]], &d = (*surface)[t[2]];
      // A triangle is entered in all cells its bounding box touches. The cell of a collar thus
      // lists each triangle that could contain it, besides some that do not, and the test below
      // decides.
      const int x0 = cellOf(std::min({a.x, b.x, d.x}), box.min.x, w), x1 = cellOf(std::max({a.x, b.x, d.x}), box.min.x, w);
      const int y0 = cellOf(std::min({a.y, b.y, d.y}), box.min.y, h), y1 = cellOf(std::max({a.y, b.y, d.y}), box.min.y, h);
      for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) grid[static_cast<std::size_t>(y * cells + x)].push_back(ti);
      }
    }
    for (std::size_t i = 0; i < collars.size(); ++i) {
      const Vec3& c = collars[i];
      if (c.x < box.min.x || c.x > box.max.x || c.y < box.min.y || c.y > box.max.y) continue;
      bool inside = false;
      double z = 0;
      for (const std::uint32_t ti : grid[static_cast<std::size_t>(cellOf(c.y, box.min.y, h) * cells + cellOf(c.x, box.min.x, w))]) {
        const auto& t = triangles[ti];
        const Vec3 &a = (*surface)[t[0]], &b = (*surface)[t[1]], &d = (*surface)[t[2]];
        // l1, l2 and l3 are the barycentric weights of the collar in the triangle; they add up to
        // 1 and are all non-negative inside it. det is twice the signed area, and a triangle
        // without area has no weights.
        const double det = (b.y - d.y) * (a.x - d.x) + (d.x - b.x) * (a.y - d.y);
        if (det == 0) continue;
        const double l1 = ((b.y - d.y) * (c.x - d.x) + (d.x - b.x) * (c.y - d.y)) / det;
        const double l2 = ((d.y - a.y) * (c.x - d.x) + (a.x - d.x) * (c.y - d.y)) / det;
        const double l3 = 1 - l1 - l2;
        // The small negative slack stops a collar on an edge shared by two triangles from being
        // refused by both through rounding.
        if (l1 >= -1e-9 && l2 >= -1e-9 && l3 >= -1e-9) {
          inside = true;
          z = l1 * a.z + l2 * b.z + l3 * d.z;
          break;
        }
      }
      if (!inside) continue;
      // Marked whether or not the collar passed. The second stage cannot report a checked collar,
      // so the surface's verdict stands, but an accepted one still serves there as a neighbour.
      checked[i] = true;
      if (std::fabs(c.z - z) > threshold) found.push_back({i, z, c.z - z});
    }
    // Collars beyond the elevation points are checked against their neighbours below.
    if (std::all_of(checked.begin(), checked.end(), [](bool b) { return b; })) return found;
  }

  // Against the collars around: their neighbours in the triangulation of those not found yet.
  std::vector<bool> out(collars.size(), false);
  for (const CollarOutlier& o : found) out[o.index] = true;
  struct Residual {
    double expected = 0, difference = 0;
    bool known = false;
  };
  // Rebuilt from scratch in each round over the collars not yet taken out. Triangulate numbers the
  // points it is given, so a triangle's index k means the collar kept[k]; neighbours uses the
  // short numbering and the returned vector the full one.
  const auto residuals = [&] {
    std::vector<std::size_t> kept;
    std::vector<Point2> plan;
    for (std::size_t i = 0; i < collars.size(); ++i) {
      if (!out[i]) kept.push_back(i), plan.push_back({collars[i].x, collars[i].y});
    }
    std::vector<std::vector<std::size_t>> neighbours(kept.size());
    const auto triangles = Triangulate(plan);
    // The slope of the site: the median of its triangles' gradients (a wrong collar tilts only its own few).
    std::vector<double> gx, gy;
    for (const auto& t : triangles) {
      for (int k = 0; k < 3; ++k) {
        // An edge inside the net is met from two triangles, so its ends are entered twice; the
        // sort and unique further down remove the repeats, which would otherwise weigh double in
        // the median.
        neighbours[t[static_cast<std::size_t>(k)]].push_back(t[static_cast<std::size_t>((k + 1) % 3)]);
        neighbours[t[static_cast<std::size_t>((k + 1) % 3)]].push_back(t[static_cast<std::size_t>(k)]);
      }
      const Vec3 &p0 = collars[kept[t[0]]], &p1 = collars[kept[t[1]]], &p2 = collars[kept[t[2]]];
      const double ux = p1.x - p0.x, uy = p1.y - p0.y, uz = p1.z - p0.z, vx = p2.x - p0.x, vy = p2.y - p0.y,
                   vz = p2.z - p0.z;
      const double det = ux * vy - uy * vx;
      if (std::fabs(det) < 1e-9) continue;
      // Solves u.x * gx + u.y * gy = u.z and the same for v, which gives the slope of the
      // triangle's plane. For u = (10, 0, 1) and v = (0, 10, 2), det is 100, gx = 0.1 and gy =
      // 0.2.
      gx.push_back((uz * vy - vz * uy) / det);
      gy.push_back((ux * vz - vx * uz) / det);
    }
    // Takes the upper of the two middle values when the count is even. The vector is reordered in
    // place, and an empty one gives 0, so a site without usable triangles counts as level.
    const auto median = [](std::vector<double>& v) {
      if (v.empty()) return 0.0;
      const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
      std::nth_element(v.begin(), mid, v.end());
      return *mid;
    };
    const double slopeX = median(gx), slopeY = median(gy);
    for (auto& n : neighbours) {
      std::sort(n.begin(), n.end());
      n.erase(std::unique(n.begin(), n.end()), n.end());
    }
    std::vector<Residual> r(collars.size());
    std::vector<double> carried;
    for (std::size_t k = 0; k < kept.size(); ++k) {
      std::vector<std::size_t> n = neighbours[k];
      if (n.size() < 3) {
        // A corner of the site: its neighbours' neighbours too.
        for (const std::size_t j : neighbours[k]) n.insert(n.end(), neighbours[j].begin(), neighbours[j].end());
        std::sort(n.begin(), n.end());
        n.erase(std::unique(n.begin(), n.end()), n.end());
        // The neighbours' lists contain this collar too; left in, it would help to confirm its own
        // elevation.
        std::erase(n, k);
      }
      // With fewer than three values a single wrong neighbour could decide the median, so known
      // stays false and the collar is not judged.
      if (n.size() < 3) continue;
      // Each neighbour's collar carried to this one along the site's slope; their median is the ground here.
      const Vec3& c0 = collars[kept[k]];
      carried.clear();
      for (const std::size_t j : n) {
        const Vec3& q = collars[kept[j]];
        // With slopeX = 0.1 and slopeY = 0, a neighbour 10 to the west with its collar at 20
        // predicts 21 here. Without this step a steady slope would look like a difference at the
        // edge of the site, where the neighbours lie to one side.
        carried.push_back(q.z + slopeX * (c0.x - q.x) + slopeY * (c0.y - q.y));
      }
      const double expected = median(carried);
      r[kept[k]] = {expected, c0.z - expected, true};
    }
    return r;
  };
  // The worst collar past the limit is taken out and the rest looked at again, a few dozen times at most (the
  // triangulation of thousands of collars takes milliseconds).
  constexpr int kRounds = 32;
  // Only one collar goes per round, because a wrong one also falsifies what its neighbours are
  // expected to be. Taking out the worst and triangulating again lets the good ones around it
  // recover before they are judged.
  for (int round = 0; round < kRounds; ++round) {
    const std::vector<Residual> r = residuals();
    std::vector<double> spread;
    for (std::size_t i = 0; i < r.size(); ++i) {
      if (r[i].known && !out[i]) spread.push_back(std::fabs(r[i].difference));
    }
    if (spread.size() < 3) break;
    std::nth_element(spread.begin(), spread.begin() + static_cast<std::ptrdiff_t>(spread.size() / 2), spread.end());
    // The limit adapts to how rough the site is: 1.4826 times the median absolute difference
    // estimates the standard deviation of normally distributed values, and five of those are
    // allowed. A median of 0.4 gives about 2.97, while on an even site the threshold itself
    // decides.
    const double limit = std::max(threshold, 5.0 * 1.4826 * spread[spread.size() / 2]);
    std::size_t worst = collars.size();
    for (std::size_t i = 0; i < r.size(); ++i) {
      if (!r[i].known || out[i] || checked[i] || std::fabs(r[i].difference) <= limit) continue;
      // worst == collars.size() stands for none found yet and must be tested first, since r[worst]
      // would then lie past the end.
      if (worst == collars.size() || std::fabs(r[i].difference) > std::fabs(r[worst].difference)) worst = i;
    }
    if (worst == collars.size()) break;
    out[worst] = true;
    found.push_back({worst, r[worst].expected, r[worst].difference});
  }
  // found holds the surface's finds first and then the others in the order they were taken out, so
  // it has to be sorted for a steady order.
  std::sort(found.begin(), found.end(), [](const CollarOutlier& a, const CollarOutlier& b) { return a.index < b.index; });
  return found;
}

namespace {

// A hash of the check's inputs, word by word (a few milliseconds for 100,000 collars).
std::uint64_t CollarCheckKey(const std::vector<Vec3>& collars, const std::vector<Vec3>* surface, double threshold) {
  // The mix depends on order, so swapped coordinates or collars give another key. The doubles go
  // in by their bits, which means that 0.0 and -0.0 count as different; the cost is at most one
  // needless check.
  std::uint64_t h = 0x9E3779B97F4A7C15ULL;
  const auto mix = [&h](double v) {
    std::uint64_t w = 0;
    static_assert(sizeof w == sizeof v);
    std::memcpy(&w, &v, sizeof w);
    h ^= w + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
    h *= 0xFF51AFD7ED558CCDULL;
  };
  mix(threshold);
  mix(static_cast<double>(collars.size()));
  for (const Vec3& c : collars) mix(c.x), mix(c.y), mix(c.z);
  // -1 keeps "no surface" apart from an empty one, as no size can be negative.
  mix(surface ? static_cast<double>(surface->size()) : -1.0);
  if (surface) {
    for (const Vec3& p : *surface) mix(p.x), mix(p.y), mix(p.z);
  }
  return h;
}

// Remembers a single result, that of the check stored last. All members are read and written with
// mutex held.
struct CollarCheckCache {
  std::mutex mutex;
  bool set = false;
  std::uint64_t key = 0;
  std::size_t count = 0;
  std::vector<CollarOutlier> found;
  std::uint64_t runs = 0;
};

CollarCheckCache& TheCollarCheckCache() {
  // A function's static is built at its first use, and the language makes that safe when several
  // threads arrive together.
  static CollarCheckCache cache;
  return cache;
}

}  // namespace

std::vector<CollarOutlier> CachedCollarOutliers(const std::vector<Vec3>& collars, const std::vector<Vec3>* surface,
                                                double threshold) {
  const std::uint64_t key = CollarCheckKey(collars, surface, threshold);
  CollarCheckCache& cache = TheCollarCheckCache();
  {
    // The lock is released before the check runs, so other callers are not held up by it. Two
    // threads that both miss may each do the work; the later one then overwrites the cache, and
    // both return their own result. The result is copied out while the lock is held.
    const std::lock_guard lock(cache.mutex);
    if (cache.set && cache.key == key && cache.count == collars.size()) return cache.found;
  }
  std::vector<CollarOutlier> found = FindCollarOutliers(collars, surface, threshold);
  const std::lock_guard lock(cache.mutex);
  cache.set = true;
  cache.key = key;
  // The count is stored beside the hash as a second condition, so that equal keys from lists of
  // different length are not taken for a match.
  cache.count = collars.size();
  cache.found = found;
  // Counts checks really carried out, not hits, so a caller can tell whether the cache answered.
  ++cache.runs;
  return found;
}

std::uint64_t CollarCheckRuns() {
  CollarCheckCache& cache = TheCollarCheckCache();
  const std::lock_guard lock(cache.mutex);
  return cache.runs;
}

namespace {

// Twice the signed area of a, b, c: positive when they turn counter-clockwise, 0 when they lie on
// one line.
double Cross2(const Vec2& a, const Vec2& b, const Vec2& c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

// The convex hull of a polygon, counter-clockwise (monotone chain); fewer than three corners when it has no area.
std::vector<Vec2> ConvexHullOf(std::vector<Vec2> points) {
  // The chain needs its points from left to right without repeats. Sorting also makes the result
  // independent of the order and direction in which the corners were given, which AreaPlan's
  // clockwise corners need.
  std::sort(points.begin(), points.end(), [](const Vec2& a, const Vec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  points.erase(std::unique(points.begin(), points.end(), [](const Vec2& a, const Vec2& b) { return a.x == b.x && a.y == b.y; }),
               points.end());
  if (points.size() < 3) return {};
  // Room for both chains; k counts the entries in use, and shrinking it is what removes a corner.
  std::vector<Vec2> hull(2 * points.size());
  std::size_t k = 0;
  for (const Vec2& p : points) {
    while (k >= 2 && Cross2(hull[k - 2], hull[k - 1], p) <= 0) --k;
    hull[k++] = p;
  }
  // The way back from the rightmost point makes the upper chain. lower keeps the finished lower
  // chain from being popped: for the corners of a square k is 3 after the first pass, so lower is
  // 4 and the first three stay.
  for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && Cross2(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  // The way back ends at the first point again, so the last entry is a repeat and is cut off.
  hull.resize(k - 1);
  return hull.size() >= 3 ? hull : std::vector<Vec2>{};
}

// The triangles of a surface cut to a convex polygon (counter-clockwise) in plan: a triangle inside stays as it is, one
// across the polygon's edge becomes the fan of the part inside (its corners on the triangle's plane), one outside
// goes. Points no triangle uses any more are left out.
void ClipSurface(BoundarySurface& surface, const std::vector<Vec2>& clip) {
  const std::size_t edges = clip.size();
  // Signed distances (scaled) of a plan point from each edge's line: inside where all are >= 0.
  const auto side = [&](std::size_t e, double x, double y) {
    const Vec2 &a = clip[e], &b = clip[(e + 1) % edges];
    return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
  };
  std::vector<Vec3> points = surface.points;
  // Two triangles on either side of an edge both cut it at the same place. The map gives them one
  // common corner, so that the surface stays joined along the cut and its normals run smoothly
  // across.
  std::map<std::array<long long, 2>, std::uint32_t> added;  // new corners, by their plan place to a tenth of a mm
  const auto addPoint = [&](const Vec3& p) {
    const std::array<long long, 2> key{std::llround(p.x * 1e4), std::llround(p.y * 1e4)};
    // The index offered is the place the point will take if it is new, so the push has to follow
    // at once. For a known place nothing is added, and the elevation stored first stays.
    const auto [at, fresh] = added.try_emplace(key, static_cast<std::uint32_t>(points.size()));
    if (fresh) points.push_back(p);
    return at->second;
  };
  std::vector<std::array<std::uint32_t, 3>> kept;
  std::vector<Vec3> polygon, next;
  std::vector<int> from, nextFrom;  // each corner's point index, -1 for a cut
  for (const auto& t : surface.triangles) {
    bool inside = true, outside = false;
    for (std::size_t e = 0; e < edges && !outside; ++e) {
      int in = 0;
      // Counts the triangle's corners on the inner side of one clip edge. Three for all edges
      // means wholly inside; none for a single edge is enough to be outside. A triangle beside a
      // corner of the polygon can escape both tests and is then cut down to nothing below.
      for (const std::uint32_t i : t) in += side(e, surface.points[i].x, surface.points[i].y) >= 0;
      inside = inside && in == 3;
      outside = in == 0;
    }
    if (outside) continue;
    if (inside) {
      kept.push_back(t);
      continue;
    }
    polygon.clear();
    from.clear();
    for (const std::uint32_t i : t) polygon.push_back(surface.points[i]), from.push_back(static_cast<int>(i));
    // Cuts the polygon by one clip edge after another, each time walking its sides and keeping the
    // inner part. This works because the clip polygon is convex and runs counter-clockwise, so
    // inside is the left of each edge.
    for (std::size_t e = 0; e < edges && !polygon.empty(); ++e) {
      next.clear();
      nextFrom.clear();
      for (std::size_t k = 0; k < polygon.size(); ++k) {
        const Vec3 &p = polygon[k], &q = polygon[(k + 1) % polygon.size()];
        const double dp = side(e, p.x, p.y), dq = side(e, q.x, q.y);
        if (dp >= 0) next.push_back(p), nextFrom.push_back(from[k]);
        if ((dp >= 0) != (dq >= 0)) {
          // dp and dq lie on different sides here, so their difference is not 0. With dp = 3 and
          // dq = -1, u is 0.75; the same fraction applied to z keeps the new corner on the
          // triangle's plane.
          const double u = dp / (dp - dq);
          next.push_back({p.x + (q.x - p.x) * u, p.y + (q.y - p.y) * u, p.z + (q.z - p.z) * u});
          nextFrom.push_back(-1);
        }
      }
      polygon.swap(next);
      // from runs in step with polygon and must be swapped with it, or the corners would be tied
      // to the wrong points.
      from.swap(nextFrom);
    }
    if (polygon.size() < 3) continue;
    std::vector<std::uint32_t> corners;
    for (std::size_t k = 0; k < polygon.size(); ++k) {
      // An uncut corner keeps the index it had in the surface, so neighbouring triangles go on
      // sharing it; only cuts pass through addPoint.
      corners.push_back(from[k] >= 0 ? static_cast<std::uint32_t>(from[k]) : addPoint(polygon[k]));
    }
    for (std::size_t k = 1; k + 1 < corners.size(); ++k) {
      const Vec3 &a = points[corners[0]], &b = points[corners[k]], &c = points[corners[k + 1]];
      // The part of a triangle inside a convex polygon is convex too, so a fan from its first
      // corner covers it. Slivers without real area are dropped here, among them those whose
      // corners addPoint merged into one.
      if (Cross2({a.x, a.y}, {b.x, b.y}, {c.x, c.y}) > 1e-9) kept.push_back({corners[0], corners[k], corners[k + 1]});
    }
  }
  // Only the points still used, in their order.
  std::vector<std::uint32_t> renumber(points.size(), UINT32_MAX);
  for (const auto& t : kept) {
    for (const std::uint32_t i : t) renumber[i] = 0;
  }
  surface.points.clear();
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (renumber[i] == 0) {
      renumber[i] = static_cast<std::uint32_t>(surface.points.size());
      surface.points.push_back(points[i]);
    }
  }
  for (auto& t : kept) {
    for (std::uint32_t& i : t) i = renumber[i];
  }
  surface.triangles = std::move(kept);
}

}  // namespace

// Gives the corners as north-west, north-east, south-east, south-west, whichever two opposite
// corners the user set. An empty result means either that no area is set or that its zone was
// refused.
std::vector<Vec2> AreaPlan(const CManagerDoc& doc) {
  const CPrmArea& area = doc.area;
  if (!area.IsSet()) return {};
  const double latN = std::max(area.corner1.LatitudeDegrees(), area.corner2.LatitudeDegrees());
  const double latS = std::min(area.corner1.LatitudeDegrees(), area.corner2.LatitudeDegrees());
  const double lonW = std::min(area.corner1.LongitudeDegrees(), area.corner2.LongitudeDegrees());
  const double lonE = std::max(area.corner1.LongitudeDegrees(), area.corner2.LongitudeDegrees());
  std::vector<Vec2> corners;
  try {
    const Geo::Coodinate plane(static_cast<std::uint32_t>(doc.jobsite.zone));
    for (const auto& [lon, lat] : {std::pair{lonW, latN}, {lonE, latN}, {lonE, latS}, {lonW, latS}}) {
      const ff::Pos<double> xy = plane.BlToXy(lon, lat);
      corners.push_back({xy.y, xy.x});  // survey X is the northing
    }
  } catch (const ff::Err&) {
    return {};  // a zone outside 1..19
  }
  return corners;
}

std::vector<BoundarySurface> BuildBoundarySurfaces(const std::vector<Curtain>& curtains, const std::vector<BorderInput>& borders,
                                                   const Vec3& origin, const std::vector<Vec2>& area) {
  std::vector<Vec2> clip;
  // Fewer than three corners mean that no cut is wanted and the surfaces keep their full extent.
  // The clip polygon is moved by the same origin as the points, as ClipSurface compares them
  // directly.
  if (area.size() >= 3) {
    std::vector<Vec2> shifted;
    for (const Vec2& p : area) shifted.push_back({p.x - origin.x, p.y - origin.y});
    clip = ConvexHullOf(std::move(shifted));
    if (clip.empty()) return {};  // an area without extent holds no surface
  }
  std::vector<BoundarySurface> surfaces;
  for (const BorderInput& border : borders) {
    BoundarySurface surface;
    surface.borderId = border.id;
    surface.color = border.color;
    int sections = 0;
    for (const Curtain& c : curtains) {
      bool on = false;
      for (const CurtainLine& line : c.lines) {
        if (line.borderId != border.id) continue;
        on = true;
        for (const Vec3& p : line.points) surface.points.push_back(Shift(p, origin));
      }
      // Adds one per curtain, however many lines of the border it holds. At least two are
      // required, because the points of a single section lie along one line in plan and span no
      // surface.
      sections += on;
    }
    if (sections < 2) continue;
    std::vector<Point2> plan;
    plan.reserve(surface.points.size());
    for (const Vec3& p : surface.points) plan.push_back({p.x, p.y});
    // plan holds the points in the order of surface.points, so the triangles' indices fit both.
    surface.triangles = Triangulate(plan);
    if (!clip.empty()) ClipSurface(surface, clip);
    if (!surface.triangles.empty()) surfaces.push_back(std::move(surface));
  }
  return surfaces;
}

SceneInput CollectSceneInput(const CManagerDoc& doc, const CBoringFile& list, const CSoilSetting& soils, BoringSet set,
                             const LogLookup& lookup, const std::vector<Vec3>* groundPoints, double crossingTolerance) {
  SceneInput input;
  const CPrmArea& area = doc.area;
  input.area = AreaPlan(doc);
  if (area.IsSet()) {
    input.areaColor = static_cast<std::uint32_t>(area.color);
  }
  // Without an area the choice by area cannot be made, and the visibility of the groups decides
  // instead.
  const bool byArea = set == BoringSet::Area && area.IsSet();
  std::size_t borings = 0;
  for (int g = 0; g < static_cast<int>(list.GroupCount()); ++g) borings += list.GetGroup(g)->size();
  input.columns.reserve(borings);
  // Runs parallel to input.columns: both get one entry at the same spot below, nullptr where no
  // log is at hand. An extra push to either alone would give the columns the wrong logs.
  std::vector<const ColumnLog*> logs;  // of each column
  logs.reserve(borings);
  std::vector<Vec3> collars;
  // collars, collarPaths and collarColumns share one index. The paths are pointers into list, so
  // the list must stay unchanged while this runs.
  std::vector<const std::string*> collarPaths;
  std::vector<int> collarColumns;  // index into input.columns, or -1
  for (int g = 0; g < static_cast<int>(list.GroupCount()); ++g) {
    const CBoringGroup& group = *list.GetGroup(g);
    for (std::size_t i = 0; i < group.size(); ++i) {
      const CBoring& b = group[i];
      const bool inArea = area.IsSet() && area.Contains(b.latLon);
      const bool positioned = Valid(b.east) && Valid(b.north) && Valid(b.collarElevation);
      const bool inSet = byArea ? inArea : group.visible;
      // In the set by its place but not drawable: told to the user by name rather than dropped unseen.
      if (!positioned && inSet) input.withoutCollar.push_back(b.name);
      if (positioned && inSet) {
        ColumnInput c;
        c.name = b.name;
        c.xmlPath = b.xmlPath;
        c.group = g;
        c.index = static_cast<int>(i);
        c.east = b.east;
        c.north = b.north;
        c.collar = b.collarElevation;
        c.length = b.totalLength;
        logs.push_back(lookup ? lookup(b.xmlPath) : nullptr);
        input.columns.push_back(std::move(c));
      }
      // The collars the export's ground surface goes through: checked, with the columns they belong to.
      if (positioned && (area.IsSet() ? inArea : group.visible)) {
        // This set can differ from the drawn one: with an area set but the columns chosen by
        // group, a boring of a hidden group inside the area shapes the ground without being drawn.
        // It then gets -1 instead of a column.
        collars.push_back({b.east, b.north, b.collarElevation});
        collarPaths.push_back(&b.xmlPath);
        collarColumns.push_back(positioned && inSet ? static_cast<int>(input.columns.size()) - 1 : -1);
      }
    }
  }
  // The intervals of the logs: on every core for many borings.
  ForSlices(input.columns.size(), 5000, [&](std::size_t from, std::size_t to) {
    // Each slice changes only its own columns and merely reads logs and soils, so the slices need
    // no lock. It runs after the loop above because input.columns may no longer grow.
    for (std::size_t i = from; i < to; ++i) {
      ColumnInput& c = input.columns[i];
      if (logs[i]) {
        c.segments = ColumnSegments(*logs[i], soils);
        for (const tagBORING& t : logs[i]->tests) {
          if (Valid(t.depth) && Valid(t.nValue)) c.tests.emplace_back(t.depth, t.nValue);
        }
        c.waterDepth = logs[i]->waterLevel;
      }
      // A boring without a length is drawn down to the last interval of its log, or with length 0
      // when there is none.
      if (!Valid(c.length)) c.length = c.segments.empty() ? 0.0 : c.segments.back().bottom;
    }
  });
  // The legend: each colour once, labelled from the first interval that has it (the columns' intervals are looked at
  // again only where a new colour shows, a few times for a whole site).
  {
    std::vector<std::uint32_t> seen;
    for (std::size_t i = 0; i < input.columns.size(); ++i) {
      const ColumnInput& c = input.columns[i];
      bool fresh = false;
      // Only the finished segments are compared here, which is cheap; the intervals, which carry
      // the soil names for a label, are built again only when a colour turns up that is not yet
      // listed.
      for (const ColumnSegment& s : c.segments) fresh = fresh || std::find(seen.begin(), seen.end(), s.color) == seen.end();
      if (!fresh || !logs[i]) continue;
      for (const tagDRAWSOIL& d : BuildColumnIntervals(logs[i]->layers, logs[i]->tests, soils)) {
        const std::uint32_t color = d.nRangeIndex < 0 ? 0xFFFFFFU : soils.ColorOf(d.soilName, d.nRangeIndex);
        if (std::find(seen.begin(), seen.end(), color) != seen.end()) continue;
        seen.push_back(color);
        std::string label = soils.TypeNameOf(d.soilName);
        if (label.empty()) label = d.soilName.empty() ? std::string("（土質名なし）") : d.soilName;
        if (d.nRangeIndex > 0) {
          for (const CSoilType& t : soils.types.types) {
            if (t.name != label || d.nRangeIndex >= static_cast<int>(t.colorClasses.size())) continue;
            const std::int32_t n = t.colorClasses[static_cast<std::size_t>(d.nRangeIndex)].nValue;
            if (!ff::IsMissing(n)) label += "（N値 " + std::to_string(n) + " 超）";
          }
        }
        input.legend.push_back({label, color});
      }
    }
    bool unread = false;
    // One column without segments is enough for the extra entry, whether its log has not been read
    // or holds no usable interval.
    for (const ColumnInput& c : input.columns) unread = unread || c.segments.empty();
    if (unread) input.legend.push_back({"柱状図なし・読込み中", kNoLogColor});
  }
  const bool fromElevation = groundPoints && !groundPoints->empty();
  if (fromElevation) {
    for (const Vec3& p : *groundPoints) {
      // Points with a missing coordinate are dropped here, since the surface takes its extent,
      // heights and colours straight from these values.
      if (Valid(p.x) && Valid(p.y) && Valid(p.z)) input.groundPoints.push_back(p);
    }
  }
  // Wrong collars (a 0 for an unknown elevation, a slip of a digit) would drag the surface into pits and peaks.
  std::vector<bool> outlier(collars.size(), false);
  std::vector<double> expected(collars.size(), 0);
  // The surface is handed over only when it comes from elevation points. Otherwise
  // input.groundPoints is still empty at this stage, and the loop below fills it from the collars
  // that pass.
  for (const CollarOutlier& o : CachedCollarOutliers(collars, fromElevation ? &input.groundPoints : nullptr)) {
    outlier[o.index] = true;
    expected[o.index] = o.expected;
  }
  const auto& choices = doc.jobsite.groundUse;
  for (std::size_t i = 0; i < collars.size(); ++i) {
    const auto choice = choices.find(*collarPaths[i]);
    // A choice stored for the boring's file wins over the check in both directions: true keeps a
    // collar that was found wrong, false leaves out one that passed. Only without a choice does
    // the check decide.
    const bool use = choice != choices.end() ? choice->second : !outlier[i];
    if (!fromElevation && use) input.groundPoints.push_back(collars[i]);
    if (collarColumns[i] < 0) continue;
    ColumnInput& c = input.columns[static_cast<std::size_t>(collarColumns[i])];
    c.collarOutlier = outlier[i];
    c.offGround = !use;
    // Reported by its place in input.columns, which is why HideColumns has to renumber these
    // entries. The mark is set by the check alone, even if the user chose to keep the collar.
    if (outlier[i]) input.collarOutliers.push_back({static_cast<std::size_t>(collarColumns[i]), expected[i]});
  }
  for (int s = 0; s < static_cast<int>(doc.crosses.crosses.size()); ++s) {
    Curtain c;
    // Sections that cannot be drawn are skipped, so a curtain's place in the list may differ from
    // its section number; Curtain::section keeps the latter.
    if (CurtainOf(doc, list, s, c)) input.curtains.push_back(std::move(c));
  }
  for (const dvboring::CBorder& b : doc.crosses.borders.borders) input.borders.push_back({b.id, b.name, b.color});
  // The crossing check's differences, where the boundary surfaces fold.
  if (doc.crosses.crosses.size() >= 2) {
    const auto& crosses = doc.crosses.crosses;
    const auto over = dvboring::OverTolerance(
        dvboring::CompareAtCrossings(doc.crosses, dvboring::PlansOf(doc.crosses, list)), crossingTolerance);
    for (const dvboring::CrossingDifference& d : over) {
      const auto name = [&](int i) {
        // An index outside the sections gives an empty name instead of a read past the end.
        return i >= 0 && i < static_cast<int>(crosses.size()) ? crosses[static_cast<std::size_t>(i)].name : std::string();
      };
      input.mismatches.push_back({d.borderId, {d.crossing.east, d.crossing.north}, d.elevationA, d.elevationB,
                                  name(d.crossing.sectionA), name(d.crossing.sectionB)});
    }
  }
  return input;
}

// Closes the gaps in input.columns in place and returns how many columns went. Ground points,
// curtains and legend stay as they are, so hiding a boring does not change the ground. Paths that
// match no column have no effect.
std::size_t HideColumns(SceneInput& input, const std::set<std::string>& hidden) {
  if (hidden.empty()) return 0;
  std::vector<std::size_t> now(input.columns.size(), SIZE_MAX);  // each column's new index, SIZE_MAX when hidden
  std::size_t kept = 0;
  for (std::size_t i = 0; i < input.columns.size(); ++i) {
    if (hidden.contains(input.columns[i].xmlPath)) continue;
    // Skipped while nothing has been removed yet, which avoids moving a column onto itself.
    if (kept != i) input.columns[kept] = std::move(input.columns[i]);
    now[i] = kept++;
  }
  const std::size_t left = input.columns.size() - kept;
  input.columns.resize(kept);
  // With columns A, B, C and B hidden, now is 0, SIZE_MAX, 1: an outlier on C moves from 2 to 1
  // and one on B is dropped. It needs now complete, so it has to follow the loop.
  std::erase_if(input.collarOutliers, [&](SceneInput::Outlier& o) {
    o.column = now[o.column];
    return o.column == SIZE_MAX;
  });
  return left;
}

std::vector<Vec3> ElevationGroundPoints(const std::filesystem::path& folder, const CManagerDoc& doc,
                                        std::size_t maxPoints, int* files) {
  // Set before the first return, so that the caller reads 0 rather than an old count when there is
  // no area.
  if (files) *files = 0;
  const CPrmArea& area = doc.area;
  if (!area.IsSet() || maxPoints == 0) return {};
  const std::vector<std::string> names = ElevationFilesOfMeshSize(folder, doc);

  const double north = std::max(area.corner1.LatitudeDegrees(), area.corner2.LatitudeDegrees());
  const double south = std::min(area.corner1.LatitudeDegrees(), area.corner2.LatitudeDegrees());
  const double west = std::min(area.corner1.LongitudeDegrees(), area.corner2.LongitudeDegrees());
  const double east = std::max(area.corner1.LongitudeDegrees(), area.corner2.LongitudeDegrees());
  struct Cell {
    double latitude, longitude, z;
    long long column, row;  ///< on the lattice of every file of one mesh size
  };
  std::vector<Cell> cells;
  for (const std::string& name : names) {
    dem::ElevationGrid grid;
    std::string why;
    // A file that cannot be read is passed over and not counted; the others still supply their
    // points.
    if (!dem::ReadElevationGrid(folder / name, grid, why)) continue;
    if (files) ++*files;
    const double dLat = (grid.north - grid.south) / grid.rows, dLon = (grid.east - grid.west) / grid.columns;
    for (int r = 0; r < grid.rows; ++r) {
      const double lat = grid.Latitude(r);
      if (lat < south || lat > north) continue;
      for (int c = 0; c < grid.columns; ++c) {
        const double z = grid.values[static_cast<std::size_t>(r) * static_cast<std::size_t>(grid.columns) +
                                     static_cast<std::size_t>(c)];
        const double lon = grid.Longitude(c);
        if (ff::IsMissing(z) || lon < west || lon > east) continue;
        // Numbers the cell on a lattice counted from 0 degrees rather than from the file's edge,
        // so neighbouring files continue each other's numbers and the thinning shows no seams.
        // With dLon = 0.001 a centre at 135.0025 gets 135002.5 - 0.5 = 135002.
        cells.push_back({lat, lon, z, std::llround(lon / dLon - 0.5), std::llround(lat / dLat - 0.5)});
      }
    }
  }
  // Every step-th cell of the lattice in both directions, the step as small as keeps to maxPoints.
  long long step = std::max(1LL, static_cast<long long>(std::sqrt(static_cast<double>(cells.size()) /
                                                                   static_cast<double>(maxPoints))));
  // % keeps the sign of its left side, so step is added once to bring the remainder of a negative
  // number into 0..step-1: for -3 and step 4 that is -3, then 1.
  const auto on = [&](const Cell& c) { return ((c.column % step) + step) % step == 0 && ((c.row % step) + step) % step == 0; };
  while (static_cast<std::size_t>(std::count_if(cells.begin(), cells.end(), on)) > maxPoints) ++step;
  std::vector<Vec3> points;
  try {
    const Geo::Coodinate plane(static_cast<std::uint32_t>(doc.jobsite.zone));
    for (const Cell& c : cells) {
      if (!on(c)) continue;
      const ff::Pos<double> xy = plane.BlToXy(c.longitude, c.latitude);
      points.push_back({xy.y, xy.x, c.z});  // survey X is the northing
    }
  } catch (const ff::Err&) {
    return {};  // a zone outside 1..19
  }
  return points;
}

namespace {
// 4 MiB is the size from which a block is asked for in huge pages, 2 MiB the page size.
// AllocateBig and FreeBig must use the same kBig, since it decides which function a block has to
// be given back to.
constexpr std::size_t kBig = std::size_t{4} << 20, kHugePage = std::size_t{2} << 20;
}  // namespace

void* AllocateBig(std::size_t bytes) {
#ifdef __linux__
  if (bytes >= kBig) {
    // aligned_alloc wants a size that is a multiple of the alignment: 5 MiB is rounded up to 6
    // MiB.
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    if (void* p = std::aligned_alloc(kHugePage, rounded)) {
      ::madvise(p, rounded, MADV_HUGEPAGE);  // a request: without huge pages the memory is as good
      return p;
    }
    // Fails in the same way as operator new, so callers need to handle only one kind of failure.
    throw std::bad_alloc();
  }
#endif
  return ::operator new(bytes);
}

// bytes must be the number passed to AllocateBig: memory from aligned_alloc goes back with free,
// the rest with operator delete, and the size is the only sign of which it was.
void FreeBig(void* p, std::size_t bytes) noexcept {
#ifdef __linux__
  if (bytes >= kBig) {
    std::free(p);
    return;
  }
#endif
  ::operator delete(p);
}

void Bounds::Add(const Vec3& p) {
  // The first point sets both corners; starting from zeros would pull the origin into each box.
  if (!valid) {
    min = max = p;
    valid = true;
    return;
  }
  min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
  max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
}

int ColumnSides(std::size_t columnCount) { return columnCount <= 500 ? 8 : 4; }

// Uses the same limit of 500 as ColumnSides, and the two have to change together: up to 500
// columns are eight-sided prisms with triangle indices, from 501 on they are quads turned to the
// camera.
bool ColumnsFaceCamera(std::size_t columnCount) { return columnCount > 500; }

std::uint32_t GroundColor(double z, double lo, double hi) {
  // Level ground has no range to divide by and takes the middle colour.
  const double t = hi > lo ? std::clamp((z - lo) / (hi - lo), 0.0, 1.0) : 0.5;
  struct Stop {
    double at, r, g, b;
  };
  static constexpr Stop kStops[] = {{0.0, 86, 150, 86}, {0.5, 206, 196, 110}, {1.0, 160, 110, 70}};
  const Stop& a = t < 0.5 ? kStops[0] : kStops[1];
  const Stop& b = t < 0.5 ? kStops[1] : kStops[2];
  const double u = (t - a.at) / (b.at - a.at);
  const auto mix = [u](double x, double y) { return static_cast<std::uint32_t>(std::lround(x + (y - x) * u)); };
  // Packed with red lowest, as Channel reads it. At t = 0.25 the mix is half way between the first
  // two stops: 146, 173, 98.
  return mix(a.r, b.r) | (mix(a.g, b.g) << 8) | (mix(a.b, b.b) << 16);
}

double NiceStep(double range, double count) {
  // Written as negated comparisons so that NaN is caught along with 0 and negative values, before
  // the logarithm.
  if (!(range > 0) || !(count > 0)) return 1.0;
  const double raw = range / count;
  // The power of ten at or below the raw step, which is then raised to 1, 2, 5 or 10 times that. A
  // range of 120 over 5 steps gives 24, so power is 10 and the step 50.
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double m : {1.0, 2.0, 5.0, 10.0}) {
    if (m * power >= raw) return m * power;
  }
  return 10.0 * power;
}

namespace {

// Takes and returns coordinates relative to the scene's origin. It walks through the triangles one
// by one; edge must be the result of GroundEdge for the same scene and is passed in so that many
// look-ups can share it.
double ElevationAt(const Scene& scene, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& edge, double x,
                   double y) {
  const auto& p = scene.groundPoints;
  if (p.empty()) return ff::kMissing;
  for (const auto& t : scene.groundTriangles) {
    const Vec3 &a = p[t[0]], &b = p[t[1]], &c = p[t[2]];
    if (x < std::min({a.x, b.x, c.x}) || x > std::max({a.x, b.x, c.x}) || y < std::min({a.y, b.y, c.y}) ||
        y > std::max({a.y, b.y, c.y})) {
      continue;
    }
    const double det = (b.y - c.y) * (a.x - c.x) + (c.x - b.x) * (a.y - c.y);
    if (det == 0) continue;
    const double l1 = ((b.y - c.y) * (x - c.x) + (c.x - b.x) * (y - c.y)) / det;
    const double l2 = ((c.y - a.y) * (x - c.x) + (a.x - c.x) * (y - c.y)) / det;
    const double l3 = 1 - l1 - l2;
    constexpr double kSlack = -1e-9;
    // The slack accepts points on a shared edge that rounding puts just outside both triangles.
    if (l1 >= kSlack && l2 >= kSlack && l3 >= kSlack) return l1 * a.z + l2 * b.z + l3 * c.z;
  }
  // Outside the surface: the elevation of the nearest point of its edge, so that it changes smoothly along a line.
  double best = std::numeric_limits<double>::infinity(), z = p.front().z;
  for (const auto& [from, to] : edge) {
    const Vec3 &a = p[from], &b = p[to];
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    // The nearest point of the edge piece: the foot of the perpendicular, held between the two
    // ends. A piece without length counts as its first end.
    const double t = len2 > 0 ? std::clamp(((x - a.x) * dx + (y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
    const double d = std::hypot(a.x + dx * t - x, a.y + dy * t - y);
    if (d < best) best = d, z = a.z + (b.z - a.z) * t;
  }
  // Without triangles there is no edge either, so the loop above found nothing and the nearest
  // single point gives the elevation.
  if (scene.groundTriangles.empty()) {
    const auto nearest = std::min_element(p.begin(), p.end(), [&](const Vec3& a, const Vec3& b) {
      return std::hypot(a.x - x, a.y - y) < std::hypot(b.x - x, b.y - y);
    });
    z = nearest->z;
  }
  return z;
}

}  // namespace

// Works out the surface's edge anew on each call; for many points it is cheaper to compute
// GroundEdge once, as AddOutline does.
double GroundElevationAt(const Scene& scene, double x, double y) { return ElevationAt(scene, GroundEdge(scene), x, y); }

std::vector<std::pair<std::uint32_t, std::uint32_t>> GroundEdge(const Scene& scene) {
  // Counts the triangles on each edge, the smaller index first so that both directions fall on one
  // key. Inside the surface an edge has two triangles, on its rim one. The result is ordered by
  // index, not along the rim.
  std::map<std::pair<std::uint32_t, std::uint32_t>, int> uses;
  for (const auto& t : scene.groundTriangles) {
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t a = t[static_cast<std::size_t>(k)], b = t[static_cast<std::size_t>((k + 1) % 3)];
      ++uses[std::minmax(a, b)];
    }
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> edge;
  for (const auto& [e, n] : uses) {
    if (n == 1) edge.push_back(e);
  }
  return edge;
}

namespace {

/// The prism every column is drawn with: its ring of corners (unit radius) and their packed outward normals.
struct ColumnShape {
  int sides = 4;
  std::array<Vec2, 8> ring{};
  std::array<std::array<std::int8_t, 2>, 8> normals{};

  // The corners lie at odd multiples of pi / n, so that for four sides they are at 45, 135, 225
  // and 315 degrees and the flat sides face the axes. Rounding cos 45 degrees * 127 gives the 90
  // used in kCapCorners. The arrays hold eight corners, so n must not exceed 8.
  explicit ColumnShape(int n) : sides(n) {
    for (std::size_t k = 0; k < static_cast<std::size_t>(n); ++k) {
      const double angle = (2.0 * static_cast<double>(k) + 1.0) * std::numbers::pi / static_cast<double>(n);
      ring[k] = {std::cos(angle), std::sin(angle)};
      normals[k] = {static_cast<std::int8_t>(std::lround(ring[k].x * 127.0)),
                    static_cast<std::int8_t>(std::lround(ring[k].y * 127.0))};
    }
  }
};

/// Calls f(top, bottom, colour) for each run of a column: neighbouring intervals of one colour drawn as one (the N
/// value classes split a layer into many intervals, mostly of the same colour), and the part below the last interval
/// in kNoLogColor.
template <class F>
void ForEachRun(const ColumnInput& c, F&& f) {
  bool open = false;
  double top = 0, bottom = 0;
  std::uint32_t color = 0;
  const auto add = [&](double t, double b, std::uint32_t col) {
    // Segments 0 to 1 and 1 to 2 in one colour and 2 to 3 in another, with a length of 5, come out
    // as 0 to 2, 2 to 3 and 3 to 5 in kNoLogColor. The tolerance lets depths that differ by
    // rounding still count as touching.
    if (open && col == color && std::fabs(t - bottom) < 1e-9) {
      bottom = b;
      return;
    }
    if (open) f(top, bottom, color);
    open = true;
    top = t;
    bottom = b;
    color = col;
  };
  for (const ColumnSegment& seg : c.segments) add(seg.top, seg.bottom, seg.color);
  const double reached = c.segments.empty() ? 0.0 : c.segments.back().bottom;
  if (c.length > reached + 1e-6) add(reached, c.length, kNoLogColor);
  // A run is passed on when the next one begins, so the last one is still pending here and would
  // be lost without this call.
  if (open) f(top, bottom, color);
}

/// A column: the sides of each run, and caps at the collar and at the bottom (the sides face outwards and the caps
/// up and down, counter-clockwise, so that the renderer may cull back faces).
void AddColumn(Mesh& mesh, const ColumnInput& c, const Vec3& origin, double radius, const ColumnShape& shape) {
  const auto n = static_cast<std::size_t>(shape.sides);
  const auto side = static_cast<std::uint32_t>(shape.sides);
  const double x = c.east - origin.x, y = c.north - origin.y, collar = c.collar - origin.z;
  // Every vertex on the column's axis: the renderer moves it out by its ring direction (the side's normal) times the
  // column's radius on the screen (Vertex::pad).
  (void)radius;
  const auto ax = static_cast<float>(x), ay = static_cast<float>(y);
  const auto vertex = [&](std::size_t, float z, std::int8_t nx, std::int8_t ny, std::int8_t nz, std::uint32_t col) {
    mesh.vertices.push_back(PackedVertex(ax, ay, z, nx, ny, nz, col, kOnAxis));
  };
  // The cap gets vertices of its own although the sides have some at the same places, because its
  // normal z differs. The lower cap reverses the order of its corners so that it faces down.
  const auto cap = [&](float z, std::uint32_t col, bool up) {
    const std::uint32_t base = Base(mesh);
    for (std::size_t k = 0; k < n; ++k) vertex(k, z, shape.normals[k][0], shape.normals[k][1], up ? 127 : -127, col);
    for (std::uint32_t k = 1; k + 1 < side; ++k) {
      if (up) {
        mesh.indices.insert(mesh.indices.end(), {base, base + k, base + k + 1});
      } else {
        mesh.indices.insert(mesh.indices.end(), {base, base + k + 1, base + k});
      }
    }
  };
  bool first = true;
  float lowest = 0;
  std::uint32_t lowestColor = 0;
  ForEachRun(c, [&](double top, double bottom, std::uint32_t col) {
    const auto zTop = static_cast<float>(collar - top), zBottom = static_cast<float>(collar - bottom);
    if (first) cap(zTop, col, true);
    first = false;
    const std::uint32_t base = Base(mesh);
    for (std::size_t k = 0; k < n; ++k) {
      vertex(k, zTop, shape.normals[k][0], shape.normals[k][1], 0, col);
      vertex(k, zBottom, shape.normals[k][0], shape.normals[k][1], 0, col);
    }
    // Two triangles per side, sharing their vertices with the sides next to them; the remainder
    // joins the last side to the first. With eight sides a run takes 16 vertices and 48 indices,
    // which BuildScene counts on when it reserves.
    for (std::uint32_t k = 0; k < side; ++k) {
      const std::uint32_t k1 = (k + 1) % side;
      const std::uint32_t t0 = base + 2 * k, b0 = t0 + 1, t1 = base + 2 * k1, b1 = t1 + 1;
      mesh.indices.insert(mesh.indices.end(), {t0, b0, b1, t0, b1, t1});
    }
    lowest = zBottom;
    lowestColor = col;
  });
  // The depth and colour of the lower cap are known only after the last run. A column without runs
  // gets no cap at all.
  if (!first) cap(lowest, lowestColor, false);
}

/// A column of quads facing the camera (see Scene::columnsFaceCamera) under a square cap.
void AddFacingColumn(Mesh& mesh, const ColumnInput& c, const Vec3& origin, double radius) {
  const auto x = static_cast<float>(c.east - origin.x), y = static_cast<float>(c.north - origin.y);
  const double collar = c.collar - origin.z;
  const auto vertex = [&](float vx, float vy, float z, std::int8_t nx, std::int8_t nz, std::uint32_t col) {
    mesh.vertices.push_back(PackedVertex(vx, vy, z, nx, 0, nz, col));
  };
  bool first = true;
  ForEachRun(c, [&](double top, double bottom, std::uint32_t col) {
    const auto zTop = static_cast<float>(collar - top), zBottom = static_cast<float>(collar - bottom);
    if (first) {
      // The square cap's corners on the axis, moved out by the renderer (Vertex::pad).
      (void)radius;
      for (const auto& [cx, cy] : kCapCorners) {
        mesh.vertices.push_back(PackedVertex(x, y, zTop, cx, cy, 127, col, kOnAxis));
      }
    }
    first = false;
    // All four corners lie on the axis, and only the sign of the normal's x tells left from right.
    // No indices are written: each four vertices make one quad, so nothing but groups of four may
    // go into this mesh.
    vertex(x, y, zTop, -127, 0, col);
    vertex(x, y, zBottom, -127, 0, col);
    vertex(x, y, zBottom, 127, 0, col);
    vertex(x, y, zTop, 127, 0, col);
  });
}

/// The run texture's steps: as fine as 1 cm, as coarse as 5 cm before the columns are drawn run by run instead.
constexpr double kMinRunStep = 0.01, kMaxRunStep = 0.05;

/// The top and bottom of a column's runs (depths); false without a run.
bool RunSpan(const ColumnInput& c, double& top, double& bottom) {
  bool any = false;
  ForEachRun(c, [&](double t, double b, std::uint32_t) {
    if (!any) top = t;
    bottom = b;
    any = true;
  });
  return any;
}

/// The columns facing the camera as one quad each under a square cap, coloured from the run texture (see
/// Scene::runTexture); false, with nothing added, when their runs do not fit the texture at kMaxRunStep.
bool AddTexturedColumns(Scene& scene, const std::vector<ColumnInput>& columns, double totalLength) {
  // Works in two passes: the first only places the runs in rows of the texture, the second fills
  // the texture and the mesh. Each return of false lies in the first pass, which is why the scene
  // is then still untouched and BuildScene can draw run by run.
  constexpr int kSize = kRunTextureSize;
  // 10% of the texture left for the ends of rows that the next span does not fit.
  const double step = std::max(kMinRunStep, totalLength / (0.9 * kSize * kSize));
  if (step > kMaxRunStep) return false;
  struct Span {
    std::size_t column;
    double top, bottom, step;
    int row, first, count;
  };
  std::vector<Span> spans;
  spans.reserve(columns.size());
  int row = 0, cursor = 0;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    Span s{i, 0, 0, step, 0, 0, 0};
    if (!RunSpan(columns[i], s.top, s.bottom)) continue;
    const double length = s.bottom - s.top;
    s.step = std::max(step, length / kSize);  // a deep boring takes a coarser step rather than two rows
    // The small amount taken off keeps a length that fits exactly from costing another texel
    // through rounding: 30.0000000001 stays 30 instead of becoming 31. Even a run without length
    // gets one texel.
    s.count = std::clamp(static_cast<int>(std::ceil(length / s.step - 1e-9)), 1, kSize);
    // A span is not split over two rows, because its quad has a single v; the rest of the row
    // stays unused.
    if (cursor + s.count > kSize) {
      ++row;
      cursor = 0;
    }
    if (row >= kSize) return false;
    s.row = row;
    s.first = cursor;
    cursor += s.count;
    spans.push_back(s);
  }
  RunTexture& texture = scene.runTexture;
  texture.width = kSize;
  texture.height = spans.empty() ? 1 : spans.back().row + 1;
  texture.texels.assign(static_cast<std::size_t>(texture.width) * static_cast<std::size_t>(texture.height), 0xFF000000U);
  Mesh& mesh = scene.columns;
  mesh.quads = true;
  mesh.vertices.reserve(spans.size() * 8);
  mesh.runCoords.reserve(spans.size() * 8);
  const Vec3& o = scene.origin;
  for (const Span& s : spans) {
    const ColumnInput& c = columns[s.column];
    // The texels: each the colour of the run at its middle.
    std::uint32_t* texel = texture.texels.data() + static_cast<std::size_t>(s.row) * kSize + s.first;
    int j = 0;
    std::uint32_t firstColor = 0;
    bool first = true;
    ForEachRun(c, [&](double, double bottom, std::uint32_t col) {
      if (first) firstColor = col;
      first = false;
      for (; j < s.count && s.top + (j + 0.5) * s.step < bottom; ++j) texel[j] = col | 0xFF000000U;
      // Written without moving j on, so the next run may overwrite it. With a step of 0.01 and a
      // run ending at 0.024, the texels with middles 0.005 and 0.015 are its own, while the one at
      // 0.025 is only lent to it until the next run claims it.
      if (j < s.count) texel[j] = col | 0xFF000000U;  // the last texel reaching past the last run
    });
    const auto x = static_cast<float>(c.east - o.x), y = static_cast<float>(c.north - o.y);
    const auto zTop = static_cast<float>(c.collar - o.z - s.top), zBottom = static_cast<float>(c.collar - o.z - s.bottom);
    // The middle of the row, so that a sample does not fall on the border to the next column's
    // row.
    const float v = (static_cast<float>(s.row) + 0.5f) / static_cast<float>(texture.height);
    const float uTop = static_cast<float>(s.first) / kSize;
    // Uses the true length rather than the number of texels, so the quad's lower end falls inside
    // the last texel when that one is only partly needed and the colour changes stay at their
    // depths.
    const auto uBottom = static_cast<float>((s.first + (s.bottom - s.top) / s.step) / kSize);
    const float uCap = (static_cast<float>(s.first) + 0.5f) / kSize;
    const auto vertex = [&](float vx, float vy, float z, std::int8_t nx, std::int8_t nz, float u) {
      mesh.vertices.push_back(PackedVertex(vx, vy, z, nx, 0, nz, firstColor));
      mesh.runCoords.push_back({u, v});
    };
    for (const auto& [cx, cy] : kCapCorners) {
      mesh.vertices.push_back(PackedVertex(x, y, zTop, cx, cy, 127, firstColor, kOnAxis));
      // runCoords must get one entry for each vertex pushed, in the same order; the caps' corners
      // all point to the middle of the span's first texel.
      mesh.runCoords.push_back({uCap, v});
    }
    vertex(x, y, zTop, -127, 0, uTop);
    vertex(x, y, zBottom, -127, 0, uBottom);
    vertex(x, y, zBottom, 127, 0, uBottom);
    vertex(x, y, zTop, 127, 0, uTop);
  }
  return true;
}

void AddGround(Scene& scene, const std::vector<Vec3>& points) {
  // Points at one plan position (to the millimetre) count once: the first one.
  std::vector<Vec3> unique;
  {
    std::vector<std::size_t> order(points.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    const auto mm = [](double v) { return std::llround(v * 1000.0); };
    // The sort has to be stable: points that round to one place keep their input order, so the
    // first of each group is the first given. x = 1.0001 and 1.0004 both become 1000 and merge,
    // while 1.0006 becomes 1001 and stays apart.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return std::pair(mm(points[a].x), mm(points[a].y)) < std::pair(mm(points[b].x), mm(points[b].y));
    });
    std::vector<bool> keep(points.size(), false);
    for (std::size_t k = 0; k < order.size(); ++k) {
      if (k == 0 || mm(points[order[k]].x) != mm(points[order[k - 1]].x) ||
          mm(points[order[k]].y) != mm(points[order[k - 1]].y)) {
        keep[order[k]] = true;
      }
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (keep[i]) unique.push_back(Shift(points[i], scene.origin));
    }
  }
  std::vector<Point2> plan(unique.size());
  for (std::size_t i = 0; i < unique.size(); ++i) plan[i] = {unique[i].x, unique[i].y};
  scene.groundTriangles = Triangulate(plan);
  // Stored even when there are no triangles, because ElevationAt then falls back to the nearest of
  // these points.
  scene.groundPoints = std::move(unique);
  if (scene.groundTriangles.empty()) return;
  const auto& p = scene.groundPoints;
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (const Vec3& q : p) {
    lo = std::min(lo, q.z);
    hi = std::max(hi, q.z);
  }
  // groundMin and groundMax are absolute elevations, while lo and hi are relative to the origin
  // like the points and are used that way for the colours below.
  scene.groundMin = lo + scene.origin.z;
  scene.groundMax = hi + scene.origin.z;
  // Smooth normals: the sum of the normals of the triangles at a point, weighted by their area.
  std::vector<Vec3> normals(p.size());
  for (const auto& t : scene.groundTriangles) {
    const Vec3 &a = p[t[0]], &b = p[t[1]], &c = p[t[2]];
    const Vec3 u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
    // The cross product's length is twice the triangle's area, so simply adding the products gives
    // the weighting.
    const Vec3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    for (const std::uint32_t i : t) normals[i] = {normals[i].x + n.x, normals[i].y + n.y, normals[i].z + n.z};
  }
  Mesh& mesh = scene.ground;
  mesh.vertices.reserve(p.size());
  for (std::size_t i = 0; i < p.size(); ++i) {
    Vec3 n = normals[i];
    const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // A point that belongs to no triangle has a normal of length 0 and gets one pointing up
    // instead of a division by zero.
    n = len > 0 ? Vec3{n.x / len, n.y / len, n.z / len} : Vec3{0, 0, 1};
    mesh.vertices.push_back(MakeVertex(p[i], n, GroundColor(p[i].z, lo, hi)));
    scene.bounds.Add(p[i]);
  }
  for (const auto& t : scene.groundTriangles) mesh.indices.insert(mesh.indices.end(), {t[0], t[1], t[2]});
}

void AddOutline(Scene& scene, const SceneInput& input) {
  const Vec3& o = scene.origin;
  // Without a surface the outline lies at the lowest collar.
  double fallback = std::numeric_limits<double>::infinity();
  for (const ColumnInput& c : input.columns) fallback = std::min(fallback, c.collar - o.z);
  if (!std::isfinite(fallback)) fallback = 0;
  // Every edge of the ground's triangles once: where a side of the area crosses one, the outline takes a point on
  // it, so that it follows the surface instead of cutting through its triangles.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
  for (const auto& t : scene.groundTriangles) {
    for (int k = 0; k < 3; ++k) {
      edges.push_back(std::minmax(t[static_cast<std::size_t>(k)], t[static_cast<std::size_t>((k + 1) % 3)]));
    }
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  const auto& gp = scene.groundPoints;
  const auto outer = GroundEdge(scene);
  constexpr int kPieces = 24;  // beyond the surface, where its edge's elevation is taken
  std::vector<Vec3> ring;
  for (std::size_t k = 0; k < input.area.size(); ++k) {
    const Vec2 a{input.area[k].x - o.x, input.area[k].y - o.y};
    const Vec2 b{input.area[(k + 1) % input.area.size()].x - o.x, input.area[(k + 1) % input.area.size()].y - o.y};
    const double dx = b.x - a.x, dy = b.y - a.y;
    std::vector<std::pair<double, double>> at;  // along the side (0..1), elevation (missing: to be looked up)
    // The even pieces carry no elevation yet; only the crossings with edges found below know
    // theirs at once. Starting at piece 0 puts the corner itself into the ring.
    for (int piece = 0; piece < kPieces; ++piece) at.emplace_back(piece / static_cast<double>(kPieces), ff::kMissing);
    for (const auto& [i, j] : edges) {
      const Vec3 &p = gp[i], &q = gp[j];
      const double ex = q.x - p.x, ey = q.y - p.y;
      const double denom = dx * ey - dy * ex;
      if (std::fabs(denom) < 1e-12) continue;
      // Solves a + t * (dx, dy) = p + u * (ex, ey) for the two positions; denom is 0 for parallel
      // lines, which the test above leaves out.
      const double t = ((p.x - a.x) * ey - (p.y - a.y) * ex) / denom;  // along the side
      const double u = ((p.x - a.x) * dy - (p.y - a.y) * dx) / denom;  // along the edge
      // The ends of the side are excluded since t = 0 is already piece 0 and t = 1 is piece 0 of
      // the next side.
      if (t <= 0 || t >= 1 || u < 0 || u > 1) continue;
      at.emplace_back(t, p.z + (q.z - p.z) * u);
    }
    std::sort(at.begin(), at.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
    for (const auto& [t, z] : at) {
      const double x = a.x + dx * t, y = a.y + dy * t;
      // fallback is used only when the ground has no points, the one case where ElevationAt
      // returns the missing value.
      const double h = Valid(z) ? z : ElevationAt(scene, outer, x, y);
      ring.push_back({x, y, Valid(h) ? h : fallback});
      scene.bounds.Add(ring.back());
    }
  }
  for (std::size_t k = 0; k < ring.size(); ++k) AddLine(scene.outline, ring[k], ring[(k + 1) % ring.size()], input.areaColor);
}

// Draws the box around scene.bounds and its ticks, so it must run after everything that widens the
// bounds. The box is copied first and the ticks, which reach outside it, are not added back.
void AddAxes(Scene& scene) {
  const Bounds& b = scene.bounds;
  if (!b.valid) return;
  constexpr std::uint32_t kFrame = 0x707070;
  const Vec3 lo = b.min, hi = b.max;
  Mesh& m = scene.axes;
  AddLine(m, {lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, kFrame);
  AddLine(m, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, kFrame);
  AddLine(m, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z}, kFrame);
  AddLine(m, {lo.x, hi.y, lo.z}, {lo.x, lo.y, lo.z}, kFrame);
  AddLine(m, {lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, kFrame);
  const double plan = std::max(hi.x - lo.x, hi.y - lo.y);
  const double tick = std::max(plan / 80.0, 0.5);
  const auto ticks = [&](char axis, double from, double to, double offset) {
    const double step = NiceStep(to - from, 5);
    // The tick values are taken in survey coordinates, with the origin added, and moved back for
    // drawing. The labels thus show round survey values, not round distances from the origin.
    for (const double v : dvboring::TickValues(from + offset, to + offset, step, 0.0, 1e-9)) {
      const double rel = v - offset;
      Vec3 at = lo, end = lo;
      if (axis == 'x') {
        at.x = end.x = rel;
        end.y -= tick;
      } else if (axis == 'y') {
        at.y = end.y = rel;
        end.x -= tick;
      } else {
        at.z = end.z = rel;
        end.x -= tick * 0.7;
        end.y -= tick * 0.7;
      }
      AddLine(m, at, end, kFrame);
      scene.ticks.push_back({end, v, axis});
    }
  };
  ticks('x', lo.x, hi.x, scene.origin.x);
  ticks('y', lo.y, hi.y, scene.origin.y);
  ticks('z', lo.z, hi.z, scene.origin.z);
}

}  // namespace

Scene BuildScene(const SceneInput& input, bool runTexture) {
  Scene scene;
  // The origin: the middle of everything in plan, rounded to metres; elevations stay as they are.
  Bounds plan;
  for (const ColumnInput& c : input.columns) plan.Add({c.east, c.north, 0});
  for (const Curtain& c : input.curtains) {
    for (const Vec2& p : c.plan) plan.Add({p.x, p.y, 0});
  }
  for (const Vec2& p : input.area) plan.Add({p.x, p.y, 0});
  for (const Vec3& p : input.groundPoints) plan.Add({p.x, p.y, 0});
  // Without any input the origin stays as a new Scene has it and the radius is not set.
  if (plan.valid) {
    // Whole metres keep the fractions of the survey coordinates unchanged after the shift. z is 0,
    // so elevations in the scene equal the real ones.
    scene.origin = {std::round((plan.min.x + plan.max.x) / 2), std::round((plan.min.y + plan.max.y) / 2), 0};
    const double extent = std::max(plan.max.x - plan.min.x, plan.max.y - plan.min.y);
    // The radius follows the size of the site: an extent of 2,500 gives 10. The limits keep
    // columns visible on a tiny site and apart on a huge one.
    scene.columnRadius = std::clamp(extent / 250.0, 0.5, 40.0);
  }
  const Vec3& o = scene.origin;

  // The ground surface (its triangulation) on a thread of its own beside the columns when both are large.
  Scene groundPart;
  // The thread writes to a scene of its own, as this one's bounds are being widened by the columns
  // at the same time. Only the origin is needed in advance, so it has to be set before the thread
  // starts.
  groundPart.origin = scene.origin;
  std::exception_ptr groundError;
  const auto buildGround = [&] {
    try {
      AddGround(groundPart, input.groundPoints);
    } catch (...) {
      groundError = std::current_exception();
    }
  };
  std::thread ground;
  if (input.groundPoints.size() >= 5000 && input.columns.size() >= 5000 && std::thread::hardware_concurrency() > 1) {
    ground = std::thread(buildGround);
  } else {
    buildGround();
  }
  // Destroying a std::thread that is still joinable ends the program. Should building the columns
  // throw, this joins first; it is declared after the thread and groundPart, so it is destroyed
  // before them.
  struct JoinGround {
    std::thread& t;
    ~JoinGround() {
      if (t.joinable()) t.join();
    }
  } joinGround{ground};

  const ColumnShape shape(ColumnSides(input.columns.size()));
  // A first pass that only counts, so that the vertex storage can be reserved in one go and the
  // texture's step can be chosen from the total length. capped counts the columns with at least
  // one run.
  std::size_t runs = 0, capped = 0;
  double totalLength = 0;
  for (const ColumnInput& c : input.columns) {
    const std::size_t before = runs;
    double top = 0, bottom = 0;
    ForEachRun(c, [&](double t, double b, std::uint32_t) {
      // True for the column's first run alone, because runs has moved past before afterwards.
      if (runs++ == before) top = t;
      bottom = b;
    });
    if (runs > before) {
      totalLength += bottom - top;
      ++capped;
    }
  }
  scene.columnsFaceCamera = ColumnsFaceCamera(input.columns.size());
  const bool textured = runTexture && scene.columnsFaceCamera && AddTexturedColumns(scene, input.columns, totalLength);
  if (scene.columnsFaceCamera && !textured) {
    scene.columns.quads = true;
    scene.columns.vertices.reserve(runs * 4 + capped * 4);
  } else if (!textured) {
    const auto sides = static_cast<std::size_t>(shape.sides);
    scene.columns.vertices.reserve(runs * 2 * sides + capped * 2 * sides);
    // Per side two triangles for each run, and two caps of sides - 2 triangles per column: with
    // eight sides 48 indices a run and 36 for the caps.
    scene.columns.indices.reserve(runs * 6 * sides + capped * 6 * (sides - 2));
  }
  scene.columnPicks.reserve(input.columns.size());
  for (std::size_t i = 0; i < input.columns.size(); ++i) {
    const ColumnInput& c = input.columns[i];
    if (scene.columnsFaceCamera && !textured) {
      AddFacingColumn(scene.columns, c, o, scene.columnRadius);
    } else if (!textured) {
      AddColumn(scene.columns, c, o, scene.columnRadius, shape);
    }
    const Vec3 top{c.east - o.x, c.north - o.y, c.collar - o.z};
    const Vec3 bottom{top.x, top.y, top.z - c.length};
    scene.columnPicks.push_back({static_cast<int>(i), top, bottom});
    // Two opposite corners suffice to take in the whole column, widened by its radius. This
    // happens even for a column without runs.
    scene.bounds.Add({top.x - scene.columnRadius, top.y - scene.columnRadius, top.z});
    scene.bounds.Add({top.x + scene.columnRadius, top.y + scene.columnRadius, bottom.z});
  }

  // groundPart and groundError may be read only after the join. An error from the ground surfaces
  // here, on the calling thread.
  if (ground.joinable()) ground.join();
  if (groundError) std::rethrow_exception(groundError);
  scene.ground = std::move(groundPart.ground);
  scene.groundPoints = std::move(groundPart.groundPoints);
  scene.groundTriangles = std::move(groundPart.groundTriangles);
  scene.groundMin = groundPart.groundMin;
  scene.groundMax = groundPart.groundMax;
  if (groundPart.bounds.valid) {
    scene.bounds.Add(groundPart.bounds.min);
    scene.bounds.Add(groundPart.bounds.max);
  }

  constexpr std::uint8_t kCurtainAlpha = 80;
  for (std::size_t ci = 0; ci < input.curtains.size(); ++ci) {
    const Curtain& c = input.curtains[ci];
    CurtainPick pick{static_cast<int>(ci), {}, c.top - o.z, c.bottom - o.z};
    for (const Vec2& p : c.plan) pick.plan.push_back({p.x - o.x, p.y - o.y});
    for (std::size_t k = 1; k < c.plan.size(); ++k) {
      const Vec2 a{c.plan[k - 1].x - o.x, c.plan[k - 1].y - o.y}, b{c.plan[k].x - o.x, c.plan[k].y - o.y};
      const double len = std::hypot(b.x - a.x, b.y - a.y);
      // Two borings at one place make a face without width, whose normal would need a division by
      // 0. The pick above still keeps both points.
      if (len <= 0) continue;
      const Vec3 n{(b.y - a.y) / len, -(b.x - a.x) / len, 0};
      const std::uint32_t base = Base(scene.curtains);
      for (const Vec3& v : {Vec3{a.x, a.y, pick.top}, Vec3{a.x, a.y, pick.bottom}, Vec3{b.x, b.y, pick.bottom},
                            Vec3{b.x, b.y, pick.top}}) {
        scene.curtains.vertices.push_back(MakeVertex(v, n, c.color, kCurtainAlpha));
        scene.bounds.Add(v);
      }
      scene.curtains.indices.insert(scene.curtains.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    for (const CurtainLine& line : c.lines) {
      for (std::size_t k = 1; k < line.points.size(); ++k) {
        AddLine(scene.lines, Shift(line.points[k - 1], o), Shift(line.points[k], o), line.color);
      }
    }
    scene.curtainPicks.push_back(std::move(pick));
  }

  // N values and groundwater on the columns (a few hundred borings: beyond, the columns are a few pixels wide).
  if (!scene.columnsFaceCamera) {
    const double r = scene.columnRadius;
    for (const ColumnInput& c : input.columns) {
      const double x = c.east - o.x, y = c.north - o.y, top = c.collar - o.z;
      for (const auto& [depth, n] : c.tests) {
        // From the column's east side (on the axis, moved out by the renderer like the column).
        const double length = std::clamp(n, 0.0, 50.0) / 50.0 * 4.0 * r;
        const std::uint32_t base = Base(scene.testMarks);
        for (const double at : {0.0, length}) {
          scene.testMarks.vertices.push_back(PackedVertex(static_cast<float>(x + at), static_cast<float>(y),
                                                          static_cast<float>(top - depth), 127, 0, 0, kTestColor,
                                                          kOnAxis));
        }
        scene.testMarks.indices.insert(scene.testMarks.indices.end(), {base, base + 1});
      }
      if (c.waterDepth >= 0) {
        const double z = top - c.waterDepth, w = 2.0 * r;
        AddLine(scene.water, {x - w, y, z}, {x + w, y, z}, kWaterColor);
        AddLine(scene.water, {x, y - w, z}, {x, y + w, z}, kWaterColor);
      }
    }
  }

  // Wrong collars: a red line from the collar to the ground its neighbours give.
  for (const SceneInput::Outlier& w : input.collarOutliers) {
    const ColumnInput& c = input.columns[w.column];
    const Vec3 top{c.east - o.x, c.north - o.y, c.collar - o.z}, there{top.x, top.y, w.expected - o.z};
    AddLine(scene.marks, top, there, kOutlierColor);
    scene.bounds.Add(there);
  }

  // The boundary surfaces, in their borders' colours and see-through like the curtains, and where the sections
  // disagree a line between their two elevations.
  constexpr std::uint8_t kSurfaceAlpha = 120;
  // These points are already relative to o, so they are not shifted again. The curtains and the
  // area go in with survey coordinates, as BuildBoundarySurfaces does the shifting itself.
  for (BoundarySurface& surface : BuildBoundarySurfaces(input.curtains, input.borders, o, input.area)) {
    Mesh mesh;
    const auto& p = surface.points;
    std::vector<Vec3> normals(p.size());
    for (const auto& t : surface.triangles) {
      const Vec3 &a = p[t[0]], &b = p[t[1]], &c = p[t[2]];
      const Vec3 u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
      const Vec3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
      for (const std::uint32_t i : t) normals[i] = {normals[i].x + n.x, normals[i].y + n.y, normals[i].z + n.z};
    }
    for (std::size_t i = 0; i < p.size(); ++i) {
      const Vec3& n = normals[i];
      const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
      mesh.vertices.push_back(MakeVertex(p[i], len > 0 ? Vec3{n.x / len, n.y / len, n.z / len} : Vec3{0, 0, 1},
                                         surface.color, kSurfaceAlpha));
    }
    for (const auto& t : surface.triangles) mesh.indices.insert(mesh.indices.end(), {t[0], t[1], t[2]});
    scene.surfaces.emplace_back(surface.borderId, std::move(mesh));
  }
  for (const BorderMismatch& m : input.mismatches) {
    const Vec3 a{m.at.x - o.x, m.at.y - o.y, m.elevationA - o.z}, b{a.x, a.y, m.elevationB - o.z};
    AddLine(scene.mismatchMarks, a, b, kMismatchColor);
  }

  scene.crossingList = FindCrossings(input.curtains);
  // Uses the list just stored, whose section numbers are places in input.curtains.
  for (const Crossing& x : scene.crossingList) {
    AddLine(scene.crossings, {x.at.x - o.x, x.at.y - o.y, x.top - o.z}, {x.at.x - o.x, x.at.y - o.y, x.bottom - o.z},
            0x202020);
  }

  // Needs the ground's triangles and points in place, and widens the bounds itself, so it has to
  // stand between taking over the ground and drawing the axes.
  if (input.area.size() >= 3) AddOutline(scene, input);
  AddAxes(scene);
  return scene;
}

}  // namespace scene3d

namespace scene3d {

namespace {

// The 64-bit FNV-1a hash: each byte is mixed in by exclusive or and then multiplied. The state
// carries over from call to call, so the order of the calls is part of the result.
class Fnv {
 public:
  void Bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
      h_ ^= p[i];
      h_ *= 1099511628211ULL;
    }
  }
  template <class T>
  void Value(const T& v) {
    // Hashes the object's bytes as they lie in memory, so T must be a plain value without padding
    // or pointers; a string has to go through Text.
    Bytes(&v, sizeof v);
  }
  void Text(const std::string& s) {
    // The length goes in first, so that "ab" followed by "c" does not hash like "a" followed by
    // "bc".
    Value(s.size());
    Bytes(s.data(), s.size());
  }
  std::uint64_t value() const { return h_; }

 private:
  std::uint64_t h_ = 14695981039346656037ULL;
};

}  // namespace

// A value that comes to influence the scene has to be added here, or a change of it leaves the
// fingerprint the same. For a boring the file's path is hashed but not its contents, so a changed
// log does not show up.
std::uint64_t SceneFingerprint(const CManagerDoc& doc, const CBoringFile& list, const CSoilSetting& soils) {
  Fnv h;
  h.Value(doc.jobsite.zone);
  h.Value(doc.jobsite.groundSource);
  for (const auto& [path, use] : doc.jobsite.groundUse) {
    h.Text(path);
    h.Value(use);
  }
  h.Value(doc.dem.source);
  h.Value(doc.dem.meshKind);
  h.Text(doc.dem.folder);
  h.Value(doc.area.corner1.latitude);
  h.Value(doc.area.corner1.longitude);
  h.Value(doc.area.corner2.latitude);
  h.Value(doc.area.corner2.longitude);
  h.Value(doc.area.color);
  for (const dvboring::CBorder& b : doc.crosses.borders.borders) {
    h.Value(b.id);
    h.Value(b.color);
  }
  for (const dvboring::CCross& c : doc.crosses.crosses) {
    h.Text(c.name);
    h.Value(c.color);
    // Both index vectors are read with one counter that is bounded by groupIndexes, so
    // boringIndexes must be at least as long.
    for (std::size_t i = 0; i < c.groupIndexes.size(); ++i) {
      h.Value(c.groupIndexes[i]);
      h.Value(c.boringIndexes[i]);
    }
    for (const dvboring::CBorderLine& line : c.lines.lines) {
      h.Value(line.borderId);
      for (const dvboring::CBorderPos& p : line.points) {
        h.Value(p.distance);
        h.Value(p.elevation);
      }
    }
    // Closes each section with a fixed value, so that the end of one section's lines and the start
    // of the next leave a mark in the hash.
    h.Value(-1);
  }
  for (const CSoilName& n : soils.names.rows) {
    h.Text(n.soilName);
    h.Text(n.typeName);
  }
  for (const CSoilType& t : soils.types.types) {
    h.Text(t.name);
    for (const CSoilNColor& c : t.colorClasses) {
      h.Value(c.nValue);
      h.Value(c.color);
    }
  }
  for (int g = 0; g < static_cast<int>(list.GroupCount()); ++g) {
    const CBoringGroup& group = *list.GetGroup(g);
    // Visibility and latitude and longitude are included because CollectSceneInput chooses the
    // columns and collars by them, even when the positions in plan stay the same.
    h.Value(group.visible);
    h.Value(group.size());
    for (std::size_t i = 0; i < group.size(); ++i) {
      const CBoring& b = group[i];
      h.Value(b.east);
      h.Value(b.north);
      h.Value(b.collarElevation);
      h.Value(b.totalLength);
      h.Value(b.latLon.latitude);
      h.Value(b.latLon.longitude);
      h.Text(b.xmlPath);
    }
  }
  return h.value();
}

}  // namespace scene3d
