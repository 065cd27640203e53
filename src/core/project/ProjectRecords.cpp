/*
 * Moves the project's parameter records to and from the archive, measures the selected area and
 * writes point lists as text. Load takes the kept fields in the order Store writes them, and the
 * file's version decides on both sides which later fields are present, so a new field needs the
 * same version test in both. The area's measurements rely on the corner order that Normalize sets
 * up.
 */
#include "project/ProjectRecords.h"

#include <algorithm>
#include <cmath>

#include "archive/Archive.h"
#include "ff/File.h"
#include "ff/Text.h"
#include "geo/Coodinate.h"

void CPrmMap::Store(ar::Archive& a, std::int32_t) const {
  a.WriteInt32(zoom);
  a.WriteDouble(magnification);
  a.WriteDouble(centerLongitude);
  a.WriteDouble(centerLatitude);
  a.WriteInt32(baseMapKind);
}

void CPrmMap::Load(ar::Archive& a, std::int32_t) {
  zoom = a.ReadInt32();
  magnification = a.ReadDouble();
  centerLongitude = a.ReadDouble();
  centerLatitude = a.ReadDouble();
  baseMapKind = a.ReadInt32();
}

void CPrmJobsite::Store(ar::Archive& a, std::int32_t) const {
  a.WriteString(siteName);
  a.WriteInt32(groundSource);
  a.WriteInt32(zone);
}

void CPrmJobsite::Load(ar::Archive& a, std::int32_t version) {
  siteName = a.ReadString();
  groundSource = a.ReadInt32();
  if (version <= 20170130) (void)a.ReadInt32();  // a field of early files that is no longer used
  zone = a.ReadInt32();
}

bool CPrmArea::IsSet() const {
  return !ff::IsMissing(corner1.latitude) && !ff::IsMissing(corner1.longitude) && !ff::IsMissing(corner2.latitude) &&
         !ff::IsMissing(corner2.longitude);
}

void CPrmArea::Normalize() {
  // All four limits are taken before a corner is written, because either corner may supply any of
  // them. Corners (35, 139) and (36, 138), as latitude and longitude, become (36, 138) and (35,
  // 139).
  const double north = std::max(corner1.latitude, corner2.latitude);
  const double south = std::min(corner1.latitude, corner2.latitude);
  const double west = std::min(corner1.longitude, corner2.longitude);
  const double east = std::max(corner1.longitude, corner2.longitude);
  corner1.latitude = north;
  corner1.longitude = west;
  corner2.latitude = south;
  corner2.longitude = east;
}

bool CPrmArea::Contains(const CLatLon& p) const {
  const double lat = p.LatitudeDegrees(), lon = p.LongitudeDegrees();
  return lat >= corner2.LatitudeDegrees() - ff::kEps && lat <= corner1.LatitudeDegrees() + ff::kEps &&
         lon >= corner1.LongitudeDegrees() - ff::kEps && lon <= corner2.LongitudeDegrees() + ff::kEps;
}

std::pair<double, double> CPrmArea::Extent(std::int32_t zone) const {
  if (!IsSet()) return {ff::kMissing, ff::kMissing};
  const Geo::Coodinate conv(static_cast<std::uint32_t>(zone));
  const double lat1 = corner1.LatitudeDegrees(), lat2 = corner2.LatitudeDegrees();
  const double lon1 = corner1.LongitudeDegrees(), lon2 = corner2.LongitudeDegrees();
  // Here a is the north-west corner, b the north-east and c the south-west, so width is measured
  // along the north edge and height along the west edge.
  const auto a = conv.BlToXy(lon1, lat1);  // x northing, y easting
  const auto b = conv.BlToXy(lon2, lat1);
  const auto c = conv.BlToXy(lon1, lat2);
  return {b.y - a.y, a.x - c.x};
}

std::int64_t CPrmArea::CellCount(std::int32_t zone, double pitch) const {
  const auto [width, height] = Extent(zone);
  // The negated test also turns away a NaN pitch. A width of 103 and a height of 52 with pitch 5
  // give 20 * 10 = 200 cells; partial cells are dropped.
  if (ff::IsMissing(width) || ff::IsMissing(height) || !(pitch > 0)) return 0;
  return static_cast<std::int64_t>(std::trunc(width / pitch)) * static_cast<std::int64_t>(std::trunc(height / pitch));
}

void CPrmArea::Store(ar::Archive& a, std::int32_t version) const {
  corner1.Store(a);
  corner2.Store(a);
  if (version > 20170129) a.WriteInt32(color);
}

void CPrmArea::Load(ar::Archive& a, std::int32_t version) {
  corner1.Load(a);
  corner2.Load(a);
  if (version > 20170129) color = a.ReadInt32();
}

void CPrmDem::Store(ar::Archive& a, std::int32_t version) const {
  if (version < 20170111) return;
  a.WriteInt32(source);
  if (version > 20170202) a.WriteInt32(meshKind);
  a.WriteString(folder);
}

void CPrmDem::Load(ar::Archive& a, std::int32_t version) {
  // Without the reset an older file would leave earlier values in place; a file of version
  // 20170202 thus gets meshKind 0.
  Reset();
  if (version < 20170111) return;
  source = a.ReadInt32();
  if (version > 20170202) meshKind = a.ReadInt32();
  folder = a.ReadString();
}

void CPrmExport::Store(ar::Archive& a, std::int32_t version) const {
  if (version > 20170119) a.WriteDouble(zScale);
  if (version > 20240304) a.WriteDouble(meshPitch);
}

// There is no reset here, unlike CPrmDem: a file of version 20200101 sets zScale and leaves
// meshPitch as it was.
void CPrmExport::Load(ar::Archive& a, std::int32_t version) {
  if (version > 20170119) zScale = a.ReadDouble();
  if (version > 20240304) meshPitch = a.ReadDouble();
}

namespace {
std::string PointLine(const CPos2& p) { return ff::FormatFixed(p.x, 3) + "," + ff::FormatFixed(p.y, 3); }
std::string PointLine(const CPos3& p) {
  return ff::FormatFixed(p.x, 3) + "," + ff::FormatFixed(p.y, 3) + "," + ff::FormatFixed(p.z, 3);
}
}  // namespace

template <class P>
bool CPosAry<P>::WriteText(const std::string& filePath) const {
  const std::string target = filePath.empty() ? path : filePath;
  if (target.empty()) return false;
  std::vector<std::string> lines;
  lines.reserve(points.size());
  for (const auto& p : points) lines.push_back(PointLine(p));
  return ff::WriteFileAtomic(target, ff::EncodeTextLines(lines, ff::TextEncoding::Cp932));
}

// The body of WriteText is only in this file, so a further point type needs its own instantiation
// here and a PointLine overload.
template class CPosAry<CPos2>;
template class CPosAry<CPos3>;
