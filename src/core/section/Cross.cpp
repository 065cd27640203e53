/*
 * Keeps the cross sections of a boring project: each section is an ordered list of borings plus
 * boundary lines whose points are given as distance along the section and elevation. The
 * boundaries themselves (name, color, style) are held once for all sections, and a section's lines
 * refer to them by id. A section's entries name a boring by group, index and name, so they can be
 * checked and repaired when the boring list changes. Saving and loading use two parts, the plain
 * records and then a tagged trailing block that relies on the sections and borders already being
 * loaded. For output, CCrossBoring turns a section, or all of them, into fully read borings with
 * distances, from which plan positions and the elevation range are worked out.
 */
#include "section/Cross.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "archive/Archive.h"
#include "boring/BoringGroup.h"
#include "boring/BoringReader.h"
#include "boring/Plausible.h"
#include "boring/BoringTable.h"
#include "ff/Text.h"
#include "ff/win/MessageBox.h"

namespace dvboring {

namespace {

// Same values as kCrossColors except at indexes 1 and 4. Both tables must keep ten entries,
// because the lookups below take the index modulo 10.
constexpr std::uint32_t kBorderColors[10] = {0x4080FF, 0x00BEBE, 0x00FF80, 0x009300, 0xD2D200,
                                             0xFF8000, 0xA449A3, 0xC9AEFF, 0x000080, 0x0000FF};
constexpr std::uint32_t kCrossColors[10] = {0x4080FF, 0x80FFFF, 0x00FF80, 0x009300, 0xFFFF80,
                                            0xFF8000, 0xA449A3, 0xC9AEFF, 0x000080, 0x0000FF};

// Counts read from a file: the items are read one by one, so a damaged count ends in the archive error instead of
// a huge allocation.
std::int32_t ReadCount(ar::Archive& a) { return a.ReadInt32(); }

}  // namespace

// Both coordinates must pass, and the distance may be negative. CBorderLine::Load uses this to
// decide whether a file is damaged.
bool PlausibleBorderPoint(double distance, double elevation) {
  // A value left empty in the dialog is missing, which is kept as it is.
  return plausible::InRange(distance, -kMaxSectionDistance, kMaxSectionDistance) &&
         plausible::PlausibleElevation(elevation);
}

bool SectionView::IsPlausible() const {
  if (!plausible::PlausibleElevation(top) || !plausible::PlausibleElevation(bottom)) return false;
  // Equal limits are refused too, since such a view has no height. With either side missing there
  // is nothing to compare, and the view may still pass.
  if (!ff::IsMissing(top) && !ff::IsMissing(bottom) && top <= bottom) return false;
  // Checked as a number against an exclusive upper bound: kWaterReadingCount itself is not a
  // reading.
  const auto w = static_cast<std::int32_t>(water);
  return std::isfinite(exaggeration) && exaggeration >= 0 && exaggeration <= 1000 && w >= 0 &&
         w < kWaterReadingCount;
}

// Mean is not computed here but taken from waterLevelUsed; the other readings work on the usable
// values in their stored order. With readings missing, 3.2, 1.5, First gives 3.2, Last 1.5,
// Shallowest 1.5 and Deepest 3.2. Without a usable value those four give kMissing.
double WaterDepthOf(const CBoring& b, WaterReading reading) {
  std::vector<double> r;
  for (const double v : b.waterReadings) {
    if (!ff::IsMissing(v) && std::isfinite(v)) r.push_back(v);
  }
  switch (reading) {
    case WaterReading::Mean:
      return b.waterLevelUsed;
    case WaterReading::First:
      return r.empty() ? ff::kMissing : r.front();
    case WaterReading::Last:
      return r.empty() ? ff::kMissing : r.back();
    case WaterReading::Shallowest:
      // The values are depths, so the smallest one is the shallowest water.
      return r.empty() ? ff::kMissing : *std::min_element(r.begin(), r.end());
    case WaterReading::Deepest:
      return r.empty() ? ff::kMissing : *std::max_element(r.begin(), r.end());
  }
  return ff::kMissing;
}

std::string TrimSectionName(std::string_view name) { return std::string(ff::Trim(name)); }

// Both names go through the same trimming and folding, so names that differ only in what these
// remove count as the same section.
bool SameSectionName(std::string_view a, std::string_view b) {
  return boringtable::FoldForSearch(ff::Trim(a)) == boringtable::FoldForSearch(ff::Trim(b));
}

// Wraps after ten: i = 10 gets the first color again. i must not be negative, as a negative
// remainder would become a huge index.
std::uint32_t DefaultBorderColor(int i) { return kBorderColors[static_cast<std::size_t>(i % 10)]; }
std::uint32_t DefaultCrossColor(int i) { return kCrossColors[static_cast<std::size_t>(i % 10)]; }

// ---- CBorderLine

void CBorderLine::AddPoint(double d, double e) {
  // A point is refused when it exactly equals the last point or the one before it. After A, B
  // another A is dropped, but after A, B, C an A is accepted, so a line can still return to an
  // earlier place.
  const auto same = [&](const CBorderPos& p) { return p.distance == d && p.elevation == e; };
  const std::size_t n = points.size();
  if (n >= 1 && same(points[n - 1])) return;
  if (n >= 2 && same(points[n - 2])) return;
  points.push_back({d, e, -1});
}

void CBorderLine::RemovePoint(int i) {
  // Any negative index means the last point. On an empty line this gives -1 again, which the next
  // check turns into no action.
  if (i < 0) i = static_cast<int>(points.size()) - 1;
  if (i < 0 || static_cast<std::size_t>(i) >= points.size()) return;
  points.erase(points.begin() + i);
}

void CBorderLine::InsertPoint(int i) {
  // An index equal to the size is allowed and appends. The new point holds CBorderPos's defaults
  // until the caller fills it in.
  if (i < 0 || static_cast<std::size_t>(i) > points.size()) return;
  points.insert(points.begin() + i, CBorderPos{});
}

void CBorderLine::Store(ar::Archive& a) const {
  // The order here is the file format and must match Load: count, then distance, elevation and
  // mark per point, and the border id after the points.
  a.WriteInt32(static_cast<std::int32_t>(points.size()));
  for (const auto& p : points) {
    a.WriteDouble(p.distance);
    a.WriteDouble(p.elevation);
    a.WriteInt32(p.mark);
  }
  a.WriteInt32(borderId);
}

void CBorderLine::Load(ar::Archive& a) {
  points.clear();
  // A count of zero or less leaves the line without points, and reading goes on with the border
  // id.
  const std::int32_t n = ReadCount(a);
  for (std::int32_t i = 0; i < n; ++i) {
    CBorderPos p;
    p.distance = a.ReadDouble();
    p.elevation = a.ReadDouble();
    p.mark = a.ReadInt32();
    // A point no section can hold (an elevation beyond the plausible range, a number that is not finite) is a
    // damaged file, not a boundary: it would reach the drawings and the target's files.
    if (!PlausibleBorderPoint(p.distance, p.elevation)) throw ar::ArchiveError(ar::ArchiveError::Cause::BadValue);
    points.push_back(p);
  }
  borderId = a.ReadInt32();
}

// ---- CBorderLineAry

CBorderLine& CBorderLineAry::LineFor(std::int32_t borderId) {
  // Finds the section's line for this border or appends an empty one, so asking for a line can
  // change the list. Use the returned reference before adding or removing lines, which can
  // invalidate it.
  const int i = IndexOf(borderId);
  if (i >= 0) return lines[static_cast<std::size_t>(i)];
  CBorderLine& line = lines.emplace_back();
  line.borderId = borderId;
  return line;
}

// Returns the first line with this id, or -1. LineFor keeps to one line per border by asking here
// before it appends.
int CBorderLineAry::IndexOf(std::int32_t borderId) const {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].borderId == borderId) return static_cast<int>(i);
  }
  return -1;
}

void CBorderLineAry::RemoveLine(std::int32_t borderId) {
  const int i = IndexOf(borderId);
  if (i >= 0) lines.erase(lines.begin() + i);
}

void CBorderLineAry::Store(ar::Archive& a) const {
  a.WriteInt32(static_cast<std::int32_t>(lines.size()));
  for (const auto& l : lines) l.Store(a);
}

void CBorderLineAry::Load(ar::Archive& a) {
  // Lines are appended to what is already there, so the list has to be emptied beforehand, as
  // CCross::Load does through Clear.
  const std::int32_t n = ReadCount(a);
  for (std::int32_t i = 0; i < n; ++i) {
    CBorderLine line;
    line.Load(a);
    lines.push_back(std::move(line));
  }
}

// ---- CBorderMng

CBorder& CBorderMng::Add() {
  // The name and color follow the list size, the id follows nextId. After Clear, adding three
  // borders, removing one and adding another gives id 4 with number 3 in the name. Ids are not
  // taken from the position because lines in the sections refer to them.
  const int i = static_cast<int>(borders.size());
  CBorder& b = borders.emplace_back();
  b.id = nextId++;
  b.name = "境界線" + std::to_string(i + 1);
  b.color = DefaultBorderColor(i);
  current = i;
  return b;
}

void CBorderMng::RemoveCurrent() {
  if (current < 0 || static_cast<std::size_t>(current) >= borders.size()) return;
  // Only the definition goes; lines that refer to its id stay in the sections.
  // CCrossAry::RemoveCurrentBorder removes those first.
  borders.erase(borders.begin() + current);
  // Also right when the list is now empty, because Current checks the range and then returns null.
  current = 0;
}

const CBorder* CBorderMng::FindById(std::int32_t id) const {
  // -1 stands for no border, so it is never looked up.
  if (id == -1) return nullptr;
  for (const auto& b : borders) {
    if (b.id == id) return &b;
  }
  return nullptr;
}

CBorder* CBorderMng::FindById(std::int32_t id) {
  // The cast only takes back the const added here for sharing the search; the object itself is not
  // const in this overload.
  return const_cast<CBorder*>(static_cast<const CBorderMng&>(*this).FindById(id));
}

CBorder* CBorderMng::FindByName(const std::string& name) {
  // An empty name finds nothing, even if a border has an empty name.
  if (name.empty()) return nullptr;
  for (auto& b : borders) {
    if (b.name == name) return &b;
  }
  return nullptr;
}

CBorder* CBorderMng::Current() {
  if (current < 0 || static_cast<std::size_t>(current) >= borders.size()) return nullptr;
  return &borders[static_cast<std::size_t>(current)];
}

void CBorderMng::SetCurrent(int i) {
  // An index out of range leaves the selection as it was.
  if (i >= 0 && static_cast<std::size_t>(i) < borders.size()) current = i;
}

void CBorderMng::Clear() {
  borders.clear();
  // Ids start again at 1, so lines that still carry old ids would attach to new borders.
  // CCrossAry::Clear drops the sections along with the borders for that reason.
  nextId = 1;
  current = 0;
}

// Style and fill are not part of this record; CCrossAry::StoreTrailing writes them. The current
// selection is not saved either, and is 0 after Load.
void CBorderMng::Store(ar::Archive& a) const {
  a.WriteInt32(static_cast<std::int32_t>(borders.size()));
  for (const auto& b : borders) {
    a.WriteInt32(b.id);
    a.WriteString(b.name);
    a.WriteInt32(static_cast<std::int32_t>(b.color));
  }
  // Saved so that the id of a border removed before saving is not given out again after loading.
  a.WriteInt32(nextId);
}

void CBorderMng::Load(ar::Archive& a) {
  Clear();
  const std::int32_t n = ReadCount(a);
  for (std::int32_t i = 0; i < n; ++i) {
    CBorder b;
    b.id = a.ReadInt32();
    b.name = a.ReadString();
    b.color = static_cast<std::uint32_t>(a.ReadInt32());
    borders.push_back(std::move(b));
  }
  nextId = a.ReadInt32();
}

// ---- CCross

void CCross::AddBoring(int group, int index, const CBoringFile& borings) {
  // groupIndexes, boringIndexes and boringNames are parallel: entry k of each describes the same
  // boring, so all three must grow and shrink together. Repeats are refused as in
  // CBorderLine::AddPoint, against the last two entries only.
  const std::size_t n = groupIndexes.size();
  const auto same = [&](std::size_t k) { return groupIndexes[k] == group && boringIndexes[k] == index; };
  if (n >= 1 && same(n - 1)) return;
  if (n >= 2 && same(n - 2)) return;
  const CBoring* b = borings.GetBoring(group, index);
  groupIndexes.push_back(group);
  boringIndexes.push_back(index);
  // The name is kept beside the index so that BoringAt and Validate can notice when another boring
  // has moved to that index. It is empty if there is no boring at this place.
  boringNames.push_back(b ? b->name : std::string());
}

void CCross::RemoveBoring(int i) {
  // Only -1 means the last entry here; other negative indexes are refused by the next line.
  if (i == -1) i = BoringCount() - 1;
  if (i < 0 || i >= BoringCount()) return;
  groupIndexes.erase(groupIndexes.begin() + i);
  boringIndexes.erase(boringIndexes.begin() + i);
  boringNames.erase(boringNames.begin() + i);
}

// Null means a bad entry index, no boring at the stored place, or one with a different name. An
// entry with an empty name is matched by its place alone.
const CBoring* CCross::BoringAt(int i, const CBoringFile& borings) const {
  if (i < 0 || i >= BoringCount()) return nullptr;
  const auto k = static_cast<std::size_t>(i);
  const CBoring* b = borings.GetBoring(groupIndexes[k], boringIndexes[k]);
  // An entry whose boring is missing from the list (kept for when its folder is back) must not stand for another
  // boring that now sits at its index.
  if (b && !boringNames[k].empty() && b->name != boringNames[k]) return nullptr;
  return b;
}

// Group, index and name must all agree, so an entry whose index is out of date is not found. The
// first match is returned.
int CCross::Find(int group, int index, const std::string& boringName) const {
  for (int i = 0; i < BoringCount(); ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (groupIndexes[k] == group && boringIndexes[k] == index && boringNames[k] == boringName) return i;
  }
  return -1;
}

std::vector<CCross::AxisPoint> CCross::DistanceAxis(const CBoringFile& borings) const {
  // One element per entry, located or not, so axis[i] belongs to entry i. The vector is sized up
  // front and does not grow, which keeps the pointer held in previous valid.
  std::vector<AxisPoint> axis(static_cast<std::size_t>(std::max(BoringCount(), 0)));
  const AxisPoint* previous = nullptr;
  for (int i = 0; i < BoringCount(); ++i) {
    const CBoring* b = BoringAt(i, borings);
    // Entries without a boring or a position are bridged: the next located one is measured
    // straight from the last located one. With borings at (0, 0), none, and (3, 4), the located
    // distances are 0 and 5. Callers test the distance for missing to skip the gap.
    if (!b || ff::IsMissing(b->east) || ff::IsMissing(b->north)) continue;
    AxisPoint& a = axis[static_cast<std::size_t>(i)];
    a.east = b->east;
    a.north = b->north;
    a.distance = previous ? previous->distance + std::hypot(a.east - previous->east, a.north - previous->north) : 0.0;
    previous = &a;
  }
  return axis;
}

/// Distances along a section closer than this (metres) are the same place.
constexpr double kMetreTolerance = 1e-6;

std::vector<CCross::Nearby> CCross::NearbyBorings(const CBoringFile& borings, double maxOffset) const {
  std::vector<Nearby> found;
  // Written as a negation so that NaN is turned away along with zero and negative offsets.
  if (!(maxOffset > 0)) return found;
  std::vector<AxisPoint> axis;
  for (const AxisPoint& a : DistanceAxis(borings)) {
    // Unlocated entries are dropped, so indexes into this axis no longer match the section's
    // entries.
    if (!ff::IsMissing(a.distance)) axis.push_back(a);
  }
  if (axis.size() < 2) return found;
  for (int g = 0; g < static_cast<int>(borings.GroupCount()); ++g) {
    const CBoringGroup* group = borings.GetGroup(g);
    if (!group) continue;
    for (std::size_t i = 0; i < group->size(); ++i) {
      const CBoring& b = (*group)[i];
      if (ff::IsMissing(b.east) || ff::IsMissing(b.north)) continue;
      bool onSection = false;
      for (int k = 0; k < BoringCount() && !onSection; ++k) {
        // Compares addresses, so only the very same boring counts as on the section; another one
        // with the same name or position can still be found.
        onSection = BoringAt(k, borings) == &b;
      }
      if (onSection) continue;
      // The nearest place on the line, and whether it lies past either end.
      double bestGap = HUGE_VAL, bestDistance = 0, bestSide = 0;
      bool outside = false;
      for (std::size_t k = 1; k < axis.size(); ++k) {
        const AxisPoint& p = axis[k - 1];
        const AxisPoint& q = axis[k];
        const double dx = q.east - p.east, dy = q.north - p.north;
        const double length2 = dx * dx + dy * dy;
        // Two borings at the same place span no direction, and the division below would be by
        // zero.
        if (!(length2 > 0)) continue;
        // Position of the foot of the perpendicular as a fraction of the segment. For p (0, 0), q
        // (10, 0) and a boring at (4, 3), raw is 40 / 100 = 0.4, the gap is 3 and the distance is
        // p's plus 0.4 of the segment. The side value is 10 * 3 = 30, so the boring lies to the
        // left and its offset is +3.
        const double raw = ((b.east - p.east) * dx + (b.north - p.north) * dy) / length2;
        const double t = std::clamp(raw, 0.0, 1.0);
        const double gap = std::hypot(p.east + dx * t - b.east, p.north + dy * t - b.north);
        // Strictly smaller, so at a corner shared by two segments the earlier one decides the
        // distance and the side.
        if (gap < bestGap) {
          bestGap = gap;
          bestDistance = p.distance + (q.distance - p.distance) * t;
          bestSide = dx * (b.north - p.north) - dy * (b.east - p.east);  // > 0: left of p → q
          // The unclamped fraction is needed here, as t hides how far past the end the boring
          // lies. At inner corners it does not matter, since the line goes on there.
          outside = (k == 1 && raw < 0) || (k + 1 == axis.size() && raw > 1);
        }
      }
      if (outside || bestGap > maxOffset + kMetreTolerance) continue;
      // The offset is signed: negative to the right of the section's direction, positive to the
      // left or on the line itself.
      found.push_back({g, static_cast<int>(i), bestDistance, bestSide < 0 ? -bestGap : bestGap});
    }
  }
  // Stable, so borings at the same distance stay in group and index order.
  std::stable_sort(found.begin(), found.end(), [](const Nearby& x, const Nearby& y) { return x.distance < y.distance; });
  return found;
}

std::vector<std::pair<double, double>> CCross::PlanPolyline(const CBoringFile& borings) const {
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i < BoringCount(); ++i) {
    // Uses the rounded coordinates, while DistanceAxis uses the unrounded ones. Entries that do
    // not resolve are left out, so point numbers need not match entry numbers.
    if (const CBoring* b = BoringAt(i, borings)) points.emplace_back(b->RoundedEast(), b->RoundedNorth());
  }
  return points;
}


double CCross::PlanLength(const CBoringFile& borings) const {
  const std::vector<AxisPoint> axis = DistanceAxis(borings);
  // Distances do not decrease along the axis, so the last located entry gives the length; trailing
  // entries without a position are passed over. Without any located entry the length is 0.
  for (auto it = axis.rbegin(); it != axis.rend(); ++it) {
    if (!ff::IsMissing(it->distance)) return it->distance;
  }
  return 0.0;
}

std::vector<std::int32_t> CCross::LinesWithPointsBetween(double from, double to) const {
  std::vector<std::int32_t> ids;
  for (const CBorderLine& line : lines.lines) {
    const bool any = std::any_of(line.points.begin(), line.points.end(), [&](const CBorderPos& p) {
      // The range excludes from and includes to, with the tolerance on both. For 50 to 80, a point
      // at 50 still lies on the shortened section and is not counted, while points at 50.5 and 80
      // are.
      return !ff::IsMissing(p.distance) && std::isfinite(p.distance) && p.distance > from + kMetreTolerance &&
             p.distance <= to + kMetreTolerance;
    });
    if (any) ids.push_back(line.borderId);
  }
  return ids;
}

// Takes the section as it is and as it would be, and changes neither. The user is asked only if
// border points would fall off the end; otherwise the answer is true without a message.
bool ConfirmBoringRemoval(const CCross& before, const CCross& after, const CBoringFile& borings,
                          const CBorderMng& borders) {
  const double oldEnd = before.BoringCount() > 0 ? before.PlanLength(borings) : 0.0;
  const double newEnd = after.BoringCount() > 0 ? after.PlanLength(borings) : 0.0;
  // Removing a boring that does not shorten the section cuts nothing off. An empty section goes on
  // regardless, since its length says nothing about its points.
  if (!(newEnd < oldEnd - kMetreTolerance) && after.BoringCount() > 0) return true;
  // Without any boring left every point is outside the section.
  const auto cut = after.BoringCount() > 0 ? after.LinesWithPointsBetween(newEnd, oldEnd)
                                           : after.LinesWithPointsBetween(-HUGE_VAL, HUGE_VAL);
  if (cut.empty()) return true;
  std::string text = "ボーリングを削除すると、次の境界線の点が断面の終点より先になり、出力されなくなります。\n";
  for (const std::int32_t id : cut) {
    // A line whose border is not defined is listed by its id.
    const CBorder* b = borders.FindById(id);
    text += " ・" + (b ? b->name : std::to_string(id)) + "\n";
  }
  text += "\nボーリングを削除しますか？";
  return ff::win::ShowMessage(text, ff::win::MessageKind::Question, ff::win::MessageButtons::YesNo) ==
         ff::win::MessageAnswer::Yes;
}

void CCross::ShiftAfterRemoval(int group, int removedIndex) {
  for (std::size_t k = 0; k < groupIndexes.size(); ++k) {
    // Follows the shift in the group's list: after index 2 is removed, 3 becomes 2. An entry at
    // the removed index itself is not touched, so it has to be taken out before this runs.
    if (groupIndexes[k] == group && boringIndexes[k] > removedIndex) --boringIndexes[k];
  }
}

// Entries whose name still fits are left alone, moved borings are found again by name within their
// group, and the rest are marked as missing. The result counts the missing entries only, so 0 can
// also mean that indexes were repaired.
int CCross::Validate(const CBoringFile& borings, bool removeMissing, std::string* report) {
  std::vector<int> marked;
  for (int i = 0; i < BoringCount(); ++i) {
    const auto k = static_cast<std::size_t>(i);
    const CBoring* b = borings.GetBoring(groupIndexes[k], boringIndexes[k]);
    if (b && b->name == boringNames[k]) continue;
    const CBoringGroup* g = borings.GetGroup(groupIndexes[k]);
    const int found = g ? g->FindByName(boringNames[k]) : -1;
    if (found >= 0) {
      // Only the index is corrected; the group and name stay as stored.
      boringIndexes[k] = found;
    } else {
      marked.push_back(i);
    }
  }
  if (marked.empty()) return 0;
  if (removeMissing) {
    // Goes backwards because each removal shifts the later entries, which would make the remaining
    // marked positions wrong.
    for (auto it = marked.rbegin(); it != marked.rend(); ++it) RemoveBoring(*it);
    ff::win::ShowMessage(name + " のボーリングデータが見つかりませんでした。", ff::win::MessageKind::Exclamation);
  } else {
    std::string names;
    for (const int i : marked) {
      names += (names.empty() ? "" : "、") + boringNames[static_cast<std::size_t>(i)];
    }
    // With a report the text is collected for the caller and no message is shown here. It is not
    // used when missing entries are removed.
    if (report) {
      *report += "\n" + name + "：" + names;
    } else {
      ff::win::ShowMessage(name + " の次のボーリングデータが見つかりませんでした（断面にはそのまま残します）。\n" + names,
                           ff::win::MessageKind::Exclamation);
    }
  }
  return static_cast<int>(marked.size());
}

void CCross::Clear() {
  name.clear();
  color = 0xFF0000;
  view = {};
  groupIndexes.clear();
  boringIndexes.clear();
  boringNames.clear();
  lines.lines.clear();
}

// Must be read back with the same version, as the version decides whether names are present. The
// view is not written here but in the trailing block.
void CCross::Store(ar::Archive& a, std::int32_t version) const {
  a.WriteString(name);
  a.WriteInt32(static_cast<std::int32_t>(color));
  a.WriteInt32(BoringCount());
  // Stored by column, not by entry: all groups, then all indexes, then all names. Load needs one
  // loop per column for this.
  for (auto g : groupIndexes) a.WriteInt32(g);
  for (auto i : boringIndexes) a.WriteInt32(i);
  if (version >= 20170220) {
    for (const auto& n : boringNames) a.WriteString(n);
  }
  lines.Store(a);
}

void CCross::Load(ar::Archive& a, std::int32_t version, const CBoringFile& borings) {
  Clear();
  name = a.ReadString();
  color = static_cast<std::uint32_t>(a.ReadInt32());
  const std::int32_t n = ReadCount(a);
  for (std::int32_t i = 0; i < n; ++i) {
    // The increment below stops short of the largest 32-bit value, where it would overflow. In an
    // older file a stored group 0 becomes 1.
    std::int32_t g = a.ReadInt32();
    // Files before the project group existed count groups from what is now index 1.
    if (version < 20180711 && g < std::numeric_limits<std::int32_t>::max()) ++g;
    groupIndexes.push_back(g);
  }
  for (std::int32_t i = 0; i < n; ++i) boringIndexes.push_back(a.ReadInt32());
  if (version >= 20170220) {
    for (std::int32_t i = 0; i < n; ++i) boringNames.push_back(a.ReadString());
  } else {
    // No names in the file: take them from the list; a boring that no longer exists leaves an empty name.
    for (std::int32_t i = 0; i < n; ++i) {
      const auto k = static_cast<std::size_t>(i);
      const CBoring* b = borings.GetBoring(groupIndexes[k], boringIndexes[k]);
      boringNames.push_back(b ? b->name : std::string());
    }
  }
  lines.Load(a);
}

// ---- CCrossAry

CCross& CCrossAry::AddCross() {
  // The size before appending gives the color, and one more gives the number in the name; the new
  // section also becomes the current one.
  const int i = static_cast<int>(crosses.size());
  CCross& c = crosses.emplace_back();
  c.name = "断面" + std::to_string(i + 1);
  c.color = DefaultCrossColor(i);
  current = i;
  return c;
}

void CCrossAry::RemoveCurrent() {
  if (current < 0 || static_cast<std::size_t>(current) >= crosses.size()) return;
  crosses.erase(crosses.begin() + current);
  current = 0;
}

CCross* CCrossAry::Current() {
  if (current < 0 || static_cast<std::size_t>(current) >= crosses.size()) return nullptr;
  return &crosses[static_cast<std::size_t>(current)];
}

void CCrossAry::SetCurrent(int i) {
  if (i >= 0 && static_cast<std::size_t>(i) < crosses.size()) current = i;
}

void CCrossAry::AddBoringToCurrent(int group, int index, const CBoringFile& borings) {
  if (CCross* c = Current()) c->AddBoring(group, index, borings);
}

void CCrossAry::RemoveBoringFromCurrent(int i) {
  if (CCross* c = Current()) c->RemoveBoring(i);
}

void CCrossAry::AddPointToCurrent(double d, double e) {
  CCross* c = Current();
  CBorder* b = borders.Current();
  // Needs both a current section and a current border. The first point creates the line for this
  // border in the section.
  if (c && b) c->lines.LineFor(b->id).AddPoint(d, e);
}

void CCrossAry::RemoveLastPointOfCurrent() {
  CCross* c = Current();
  CBorder* b = borders.Current();
  // LineFor can leave an empty line behind here, which is why SectionsWithLineFor looks at the
  // points and not just at the line.
  if (c && b) c->lines.LineFor(b->id).RemovePoint(-1);
}

std::vector<int> CCrossAry::SectionsWithLineFor(std::int32_t borderId) const {
  std::vector<int> result;
  // Without a current border the result is empty, whatever id is asked for.
  if (borders.current < 0 || static_cast<std::size_t>(borders.current) >= borders.borders.size()) return result;
  for (std::size_t i = 0; i < crosses.size(); ++i) {
    const int li = crosses[i].lines.IndexOf(borderId);
    if (li >= 0 && !crosses[i].lines.lines[static_cast<std::size_t>(li)].points.empty()) {
      result.push_back(static_cast<int>(i));
    }
  }
  return result;
}

void CCrossAry::RemoveCurrentBorder() {
  CBorder* b = borders.Current();
  if (!b) return;
  // Copied before anything is erased. The lines go first, while the current border still tells
  // which id to look for; after that the definition can go without leaving lines that refer to it.
  const std::int32_t id = b->id;
  for (auto& c : crosses) c.lines.RemoveLine(id);
  borders.RemoveCurrent();
}

void CCrossAry::ValidateAll(const CBoringFile& borings, bool removeMissing) {
  // Kept entries are told in one message for all sections.
  std::string report;
  // When entries are removed, each section shows its own message; otherwise Validate adds to the
  // report and the message below tells them together.
  for (auto& c : crosses) c.Validate(borings, removeMissing, removeMissing ? nullptr : &report);
  if (!report.empty()) {
    ff::win::ShowMessage("次の断面のボーリングデータが見つかりませんでした（断面にはそのまま残します）。" + report,
                         ff::win::MessageKind::Exclamation);
  }
}

// Runs in three passes: take out the removed borings' entries, drop sections without borings, then
// shift the remaining indexes. The first pass needs the indexes from before the removal, so
// shifting must come last.
void CCrossAry::OnBoringsRemoved(const std::vector<RemovedBoring>& removed) {
  for (auto& c : crosses) {
    for (const auto& r : removed) {
      const int i = c.Find(r.group, r.index, r.name);
      if (i >= 0) c.RemoveBoring(i);
    }
  }
  // Drops a section together with its border lines, also one that had no borings to begin with.
  crosses.erase(std::remove_if(crosses.begin(), crosses.end(), [](const CCross& c) { return c.BoringCount() == 0; }),
                crosses.end());
  for (const auto& r : removed) {
    // The shifts are applied one after another on indexes from before the removal, so a group's
    // higher indexes must come first in the list. With 4 and then 2 removed, an entry at 5 goes to
    // 4 and then to 3.
    for (auto& c : crosses) c.ShiftAfterRemoval(r.group, r.index);
  }
}

void CCrossAry::Clear() {
  crosses.clear();
  borders.Clear();
  current = 0;
}

// Sections first, then the borders, as Load expects. Views, border styles and water readings are
// left to StoreTrailing.
void CCrossAry::Store(ar::Archive& a, std::int32_t version) const {
  a.WriteInt32(static_cast<std::int32_t>(crosses.size()));
  for (const auto& c : crosses) c.Store(a, version);
  borders.Store(a);
}

void CCrossAry::Load(ar::Archive& a, std::int32_t version, const CBoringFile& borings) {
  Clear();
  const std::int32_t n = ReadCount(a);
  for (std::int32_t i = 0; i < n; ++i) {
    CCross c;
    c.Load(a, version, borings);
    crosses.push_back(std::move(c));
  }
  borders.Load(a);
}

namespace {
constexpr std::int32_t kTrailingMagic = 0x58455644;  // "DVEX" as it lies in the file
constexpr std::int32_t kChunkViews = 1;
constexpr std::int32_t kChunkBorderStyles = 2;
constexpr std::int32_t kChunkWater = 3;
// Top, bottom and exaggeration, each an 8-byte double. Changing what is written per section means
// changing this too, as the chunk length is checked on reading.
constexpr std::int32_t kViewBytes = 3 * 8;
// Id, style byte and fill, written without padding.
constexpr std::int32_t kBorderStyleBytes = 4 + 1 + 4;

[[noreturn]] void Damaged() { throw ar::ArchiveError(ar::ArchiveError::Cause::BadValue); }
}  // namespace

// Tells whether anything is set that the plain records cannot hold. Chunks of other records are
// not considered here.
bool CCrossAry::HasTrailing() const {
  for (const auto& c : crosses) {
    if (!c.view.IsDefault()) return true;
  }
  for (const auto& b : borders.borders) {
    if (b.style != BorderStyle::Confirmed || b.fill != kNoFill) return true;
  }
  return false;
}

// Each chunk is a tag, a length and that many bytes, the length not counting the tag and itself.
// For two sections and three borders the lengths are 4 + 2 * 24 = 52 for the views, 4 + 3 * 9 = 31
// for the styles and 4 + 2 * 4 = 12 for the water readings.
void CCrossAry::StoreTrailing(ar::Archive& a, const std::vector<TrailingChunk>& extra) const {
  a.WriteInt32(kTrailingMagic);
  const auto n = static_cast<std::int32_t>(crosses.size());
  a.WriteInt32(kChunkViews);
  a.WriteInt32(4 + n * kViewBytes);
  a.WriteInt32(n);
  for (const auto& c : crosses) {
    a.WriteDouble(c.view.top);
    a.WriteDouble(c.view.bottom);
    a.WriteDouble(c.view.exaggeration);
  }
  const auto m = static_cast<std::int32_t>(borders.borders.size());
  a.WriteInt32(kChunkBorderStyles);
  a.WriteInt32(4 + m * kBorderStyleBytes);
  a.WriteInt32(m);
  for (const auto& b : borders.borders) {
    a.WriteInt32(b.id);
    a.WriteByte(static_cast<std::uint8_t>(b.style));
    // No fill is stored as -1, which lies outside the colors LoadTrailing accepts, and is turned
    // back into kNoFill there.
    a.WriteInt32(b.fill == kNoFill ? -1 : static_cast<std::int32_t>(b.fill));
  }
  a.WriteInt32(kChunkWater);
  a.WriteInt32(4 + n * 4);
  a.WriteInt32(n);
  for (const auto& c : crosses) a.WriteInt32(static_cast<std::int32_t>(c.view.water));
  for (const TrailingChunk& chunk : extra) {
    a.WriteInt32(chunk.tag);
    a.WriteInt32(static_cast<std::int32_t>(chunk.payload.size()));
    for (const char c : chunk.payload) a.WriteByte(static_cast<std::uint8_t>(c));
  }
}

// Must run after Load: views and water readings are matched to sections by position, border styles
// to borders by id.
void CCrossAry::LoadTrailing(ar::Archive& a, std::vector<TrailingChunk>* extra) {
  // Whatever follows the records without the mark (no installed copy writes anything there) is left alone, as the
  // readers before this block did.
  std::uint32_t magic = 0;
  // Read byte by byte, lowest first, so that a remainder shorter than four bytes ends quietly and
  // not as an archive error.
  for (int i = 0; i < 4; ++i) {
    if (a.AtEnd()) return;
    magic |= static_cast<std::uint32_t>(a.ReadByte()) << (8 * i);
  }
  if (static_cast<std::int32_t>(magic) != kTrailingMagic) return;
  while (!a.AtEnd()) {
    const std::int32_t tag = a.ReadInt32();
    const std::int32_t length = a.ReadInt32();
    if (length < 0) Damaged();
    if (tag == kChunkWater) {
      const std::int32_t n = a.ReadInt32();
      // The bound from the length comes before the product, so n * 4 cannot overflow. A length of
      // 12 allows two readings, and the exact comparison then refuses any other count for that
      // length.
      if (n < 0 || n > (length - 4) / 4 || length != 4 + n * 4) Damaged();
      for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t w = a.ReadInt32();
        if (w < 0 || w >= kWaterReadingCount) Damaged();
        // Readings beyond the sections are still read, so that the next chunk starts at the right
        // place.
        if (static_cast<std::size_t>(i) < crosses.size()) {
          crosses[static_cast<std::size_t>(i)].view.water = static_cast<WaterReading>(w);
        }
      }
    } else if (tag == kChunkViews || tag == kChunkBorderStyles) {
      const std::int32_t n = a.ReadInt32();
      const std::int32_t each = tag == kChunkViews ? kViewBytes : kBorderStyleBytes;
      if (n < 0 || n > (length - 4) / each || length != 4 + n * each) Damaged();
      for (std::int32_t i = 0; i < n; ++i) {
        if (tag == kChunkViews) {
          SectionView v;
          // The whole view is replaced below, so a water reading set by an earlier chunk is
          // carried over. This makes the order of the two chunks irrelevant.
          if (static_cast<std::size_t>(i) < crosses.size()) v.water = crosses[static_cast<std::size_t>(i)].view.water;
          v.top = a.ReadDouble();
          v.bottom = a.ReadDouble();
          v.exaggeration = a.ReadDouble();
          if (!v.IsPlausible()) Damaged();
          // A view beyond the sections (none is written so) has no section to go with.
          if (static_cast<std::size_t>(i) < crosses.size()) crosses[static_cast<std::size_t>(i)].view = v;
        } else {
          const std::int32_t id = a.ReadInt32();
          const std::uint8_t style = a.ReadByte();
          const std::int32_t fill = a.ReadInt32();
          // Style is 0 or 1, and fill is either -1 for none or a value of at most 24 bits. Checked
          // before the cast, so no undefined style gets in.
          if (style > 1 || (fill != -1 && (fill < 0 || fill > 0xFFFFFF))) Damaged();
          // A style for an unknown id is dropped; its bytes have already been read.
          if (CBorder* b = borders.FindById(id)) {
            b->style = static_cast<BorderStyle>(style);
            b->fill = fill == -1 ? kNoFill : static_cast<std::uint32_t>(fill);
          }
        }
      }
    } else if (extra) {
      // Another record's chunk (or one of a later version): handed over as it lies.
      TrailingChunk& chunk = extra->emplace_back();
      chunk.tag = tag;
      // Grows byte by byte, so a damaged length runs into the end of the archive and does not
      // reserve a huge block.
      for (std::int32_t i = 0; i < length; ++i) chunk.payload += static_cast<char>(a.ReadByte());
    } else {
      // A chunk of a later version: skipped.
      for (std::int32_t i = 0; i < length; ++i) a.ReadByte();
    }
  }
}

// ---- CCrossBoring

void CCrossBoring::AddNearby(const CCross& cross, const CBoringFile& borings, double maxOffset) {
  // Adds to what is there, so it belongs after ForSection, which clears everything. The same
  // boring list must be used for the search and the lookup, as the results are only group and
  // index numbers.
  for (const CCross::Nearby& n : cross.NearbyBorings(borings, maxOffset)) {
    const CBoringGroup* group = borings.GetGroup(n.group);
    const CBoring& b = (*group)[static_cast<std::size_t>(n.index)];
    auto copy = std::make_unique<CBoring>(b);
    if (const BoringReadResult r = ReloadBoring(*copy); !r) {
      unreadable.push_back(b.xmlPath + "（" + r.UserText() + "）");
      continue;
    }
    // Distance and offset were worked out from the list's position, so that position is put back
    // after the file has been read.
    copy->east = b.east;
    copy->north = b.north;
    copy->sectionDistance = n.distance;
    // nearby holds plain pointers and owned_ the borings. Moving the unique_ptr does not move the
    // boring, so the pointer stays valid until Clear. nearbyOffsets runs parallel to nearby.
    nearby.push_back(copy.get());
    nearbyOffsets.push_back(n.offset);
    owned_.push_back(std::move(copy));
  }
}

void CCrossBoring::Clear() {
  unreadable.clear();
  missing.clear();
  axis.clear();
  nearby.clear();
  nearbyOffsets.clear();
  items.clear();
  // Released last, after the lists that point to these borings are empty.
  owned_.clear();
}

// Works on copies, so reading a section leaves the boring list unchanged. Missing and unreadable
// borings are noted and left out of items, while axis keeps one element per entry; the two must
// not be indexed alike.
void CCrossBoring::ForSection(const CCross& cross, const CBoringFile& borings, const CCrossBoring* alreadyRead) {
  Clear();
  // Makes PlanPositionAt use the axis even when it is empty, so a section without entries has no
  // plan positions.
  ownsItems = true;
  axis = cross.DistanceAxis(borings);
  for (int i = 0; i < cross.BoringCount(); ++i) {
    const CBoring* b = cross.BoringAt(i, borings);
    if (!b) {
      missing.push_back(cross.boringNames[static_cast<std::size_t>(i)]);
      continue;
    }
    auto copy = std::make_unique<CBoring>(*b);
    copy->sectionDistance = axis[static_cast<std::size_t>(i)].distance;
    // Matched by address, which works for a result of ForAll because its items point to the list's
    // own borings. Those have been read in full already, so the copy needs no second read of the
    // file.
    if (alreadyRead && std::find(alreadyRead->items.begin(), alreadyRead->items.end(), b) != alreadyRead->items.end()) {
      items.push_back(copy.get());
      owned_.push_back(std::move(copy));
      continue;
    }
    if (const BoringReadResult r = ReloadBoring(*copy); !r) {
      unreadable.push_back(b->xmlPath + "（" + r.UserText() + "）");
      continue;
    }
    // The full read replaces the header fields from the file; the plane position and origin stay the list's.
    copy->east = b->east;
    copy->north = b->north;
    copy->markerKind = b->markerKind;
    copy->markerFlag = b->markerFlag;
    copy->sourceKind = b->sourceKind;
    copy->sectionDistance = axis[static_cast<std::size_t>(i)].distance;
    items.push_back(copy.get());
    owned_.push_back(std::move(copy));
  }
  // Every read boring's distance is its entry's on the axis (set on the copy above).
}

// Reads the borings in place, unlike ForSection. The items point into the boring list and are
// valid only as long as that list is not changed.
void CCrossBoring::ForAll(const CCrossAry& crosses, CBoringFile& borings) {
  Clear();
  ownsItems = false;
  for (const auto& cross : crosses.crosses) {
    for (int i = 0; i < cross.BoringCount(); ++i) {
      const auto k = static_cast<std::size_t>(i);
      CBoring* b = borings.GetBoring(cross.groupIndexes[k], cross.boringIndexes[k]);
      if (!b || (!cross.boringNames[k].empty() && b->name != cross.boringNames[k])) continue;  // missing: kept, not read
      // Compared by name, so a boring used in several sections is read once, and of borings
      // sharing a name only the first one read is listed.
      const bool listed = std::any_of(items.begin(), items.end(), [&](const CBoring* x) { return x->name == b->name; });
      if (listed) continue;
      if (const BoringReadResult r = ReloadBoring(*b); r) {
        items.push_back(b);
      } else {
        unreadable.push_back(b->xmlPath + "（" + r.UserText() + "）");
      }
    }
  }
  // Has to wait until the items are complete, as each distance builds on the one before.
  FillDistances();
}

void CCrossBoring::FillDistances() {
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (k == 0) {
      items[k]->sectionDistance = 0.0;
    } else {
      const double de = items[k]->east - items[k - 1]->east;
      const double dn = items[k]->north - items[k - 1]->north;
      // A running sum over the items in their order, without regard to where one section ends and
      // the next begins. Borings at (0, 0), (3, 4) and (3, 10) get 0, 5 and 11.
      items[k]->sectionDistance = items[k - 1]->sectionDistance + std::sqrt(de * de + dn * dn);
    }
  }
}

bool CCrossBoring::PlanPositionAt(double d, double& east, double& north) const {
  // Set first, so every return of false leaves both outputs missing.
  east = north = ff::kMissing;
  if (ff::IsMissing(d) || !std::isfinite(d)) return false;
  if (!axis.empty() || ownsItems) {
    const CCross::AxisPoint* previous = nullptr;
    for (const CCross::AxisPoint& a : axis) {
      if (ff::IsMissing(a.distance)) continue;
      // Looks for the first located point that is not before d, with kEps as tolerance; previous
      // is then the start of the segment holding d.
      if (a.distance < d - ff::kEps) {
        previous = &a;
        continue;
      }
      if (!previous) {
        // Before the first boring: outside the section (a point there has no place in plan).
        if (d < a.distance - ff::kEps) return false;
        east = a.east;
        north = a.north;
        return true;
      }
      const double segment = a.distance - previous->distance;
      // d may exceed the end of the segment by the tolerance, so the fraction is clamped. From (0,
      // 0) at distance 0 to (3, 4) at distance 5, d = 2.5 gives t = 0.5 and the place (1.5, 2). A
      // segment without length uses its start.
      const double t = segment > 0 ? std::clamp((d - previous->distance) / segment, 0.0, 1.0) : 0.0;
      east = previous->east + (a.east - previous->east) * t;
      north = previous->north + (a.north - previous->north) * t;
      return true;
    }
    // d lies beyond the last located point, or nothing is located at all.
    return false;
  }
  // From here on the distances come from FillDistances, which start at 0.
  if (d < -ff::kEps) return false;
  for (std::size_t k = 0; k < items.size(); ++k) {
    const CBoring* b = items[k];
    if (b->sectionDistance < d - ff::kEps) continue;
    if (k == 0 || items[k - 1] == b) {
      east = b->east;
      north = b->north;
      return true;
    }
    const CBoring* prev = items[k - 1];
    const double segment = b->sectionDistance - prev->sectionDistance;
    const double t = segment > 0 ? (d - prev->sectionDistance) / segment : 0.0;
    east = prev->east + (b->east - prev->east) * t;
    north = prev->north + (b->north - prev->north) * t;
    return true;
  }
  return false;
}

std::vector<CCrossBoring::PlanPoint> CCrossBoring::PlanLine(const CBorderLine& line) const {
  std::vector<PlanPoint> plan;
  plan.reserve(line.points.size());
  for (const auto& p : line.points) {
    double east = 0, north = 0;
    // Points outside the section have no place in plan and are dropped, so the result can be
    // shorter than the line and its indexes need not match.
    if (PlanPositionAt(p.distance, east, north)) plan.push_back({east, north, p.elevation});
  }
  return plan;
}

double CCrossBoring::Length() const {
  for (auto it = axis.rbegin(); it != axis.rend(); ++it) {
    if (!ff::IsMissing(it->distance)) return it->distance;
  }
  // Used after ForAll, which leaves the axis empty, or when no entry is located. With no items
  // either, 100 stands in as the length.
  return items.empty() ? 100.0 : items.back()->sectionDistance;
}

double CCrossBoring::TopElevation() const {
  if (items.empty()) return 10.0;
  double top = items.front()->collarElevation;
  for (const CBoring* b : items) top = std::max(top, b->collarElevation);
  return top;
}

double CCrossBoring::LowestBottom() const {
  const auto bottomOf = [](const CBoring* b) { return b->collarElevation - b->totalLength; };
  // Start value for the minimum: collar 25 and length 30 give -5. If there are no items or the
  // first has no collar elevation, 10 is used, and the result is then at most 10.
  double lowest = (!items.empty() && !ff::IsMissing(items.front()->collarElevation)) ? bottomOf(items.front()) : 10.0;
  for (const CBoring* b : items) {
    if (!ff::IsMissing(b->collarElevation)) lowest = std::min(lowest, bottomOf(b));
  }
  return lowest;
}

bool CCrossBoring::VerticalRange(double& top, double& bottom) const {
  top = bottom = ff::kMissing;
  if (items.empty()) return false;
  top = items.front()->collarElevation;
  bottom = items.front()->collarElevation - items.front()->totalLength;
  for (const CBoring* b : items) {
    // A difference within kEps does not move the limit, so rounding noise between borings leaves
    // the earlier value in place.
    if (b->collarElevation - top > ff::kEps) top = b->collarElevation;
    const double low = b->collarElevation - b->totalLength;
    if (bottom - low > ff::kEps) bottom = low;
  }
  return true;
}

}  // namespace dvboring
