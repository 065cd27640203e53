/*
 * Samples the terrain height along a section out of elevation grids. SectionGroundProfile loads
 * the project's files, walks the axis at even steps, turns each plan position into longitude and
 * latitude through PlaneToLonLat and looks up the cell there. Each solved position is the starting
 * guess for the next sample, which lies close by. Samples without a position or an elevation are
 * left out, whereas an ff::Err from the projection empties the result.
 */
#include "dem/SectionGround.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "dem/ElevationGrid.h"
#include "dem/ExtractDem.h"
#include "ff/Err.h"
#include "ff/Missing.h"
#include "geo/Coodinate.h"
#include "project/ManagerDoc.h"
#include "section/Cross.h"

namespace dem {

namespace {

constexpr std::size_t kMaxSamples = 2000;

/// Longitude and latitude of a plane point (east, north) of the zone: BlToXy inverted by Newton's method from a
/// point near it (the projection is smooth and nearly linear over a site). False when it does not converge.
bool PlaneToLonLat(const Geo::Coodinate& plane, double east, double north, double& lon, double& lat) {
  constexpr double h = 1e-5;  // degrees
  for (int i = 0; i < 20; ++i) {
    const ff::Pos<double> p = plane.BlToXy(lon, lat);
    const double fe = p.y - east, fn = p.x - north;
    if (std::abs(fe) < 1e-4 && std::abs(fn) < 1e-4) return true;
    const ff::Pos<double> pl = plane.BlToXy(lon + h, lat), pt = plane.BlToXy(lon, lat + h);
    const double a = (pl.y - p.y) / h, b = (pt.y - p.y) / h;  // d east / d lon, d east / d lat
    const double c = (pl.x - p.x) / h, d = (pt.x - p.x) / h;  // d north / d lon, d north / d lat
    const double det = a * d - b * c;
    if (!std::isfinite(det) || std::abs(det) < 1e-12) return false;
    // Solves the 2x2 system of the forward differences by Cramer's rule. lon and lat change in
    // place, so even a failed call leaves its last estimate in them.
    lon -= (d * fe - b * fn) / det;
    lat -= (-c * fe + a * fn) / det;
  }
  return false;
}

}  // namespace

std::filesystem::path ProjectElevationFolder(const CManagerDoc& doc) {
  if (doc.jobsite.groundSource != 0 || doc.dem.source != 1 || doc.dem.folder.empty() || !doc.area.IsSet()) return {};
  return doc.dem.folder;
}

std::vector<std::pair<double, double>> SectionGroundProfile(const dvboring::CCrossBoring& section,
                                                            const std::filesystem::path& folder,
                                                            const CManagerDoc& doc, int* files) {
  if (files) *files = 0;
  std::vector<std::pair<double, double>> profile;
  if (folder.empty() || !doc.area.IsSet() || section.axis.empty()) return profile;
  const std::vector<std::string> names = ElevationFilesOfMeshSize(folder, doc);
  std::vector<ElevationGrid> grids;
  for (const std::string& name : names) {
    ElevationGrid grid;
    std::string why;
    if (!ReadElevationGrid(folder / name, grid, why) || grid.rows <= 0 || grid.columns <= 0) continue;
    grids.push_back(std::move(grid));
  }
  // Set before the checks below, so files can be counted as read although the profile comes back
  // empty.
  if (files) *files = static_cast<int>(grids.size());
  if (grids.empty()) return profile;
  if (doc.jobsite.zone < 1 || doc.jobsite.zone > 19) return profile;
  const Geo::Coodinate plane(static_cast<std::uint32_t>(doc.jobsite.zone));

  double length = 0;
  for (const auto& a : section.axis) {
    if (!ff::IsMissing(a.distance)) length = std::max(length, a.distance);
  }
  if (length <= 0) return profile;
  // The mesh size is the step until the section is too long for kMaxSamples: length 4000 on a mesh
  // of 1 gives 4000 / 1999, about 2.001.
  const double step = std::max(doc.dem.MeshSize(), length / static_cast<double>(kMaxSamples - 1));
  // The extra sample is the end point: length 23 with step 5 gives ceil(4.6) + 1 = 6 samples, at
  // 0, 5, 10, 15, 20 and, cut by min, 23.
  const std::size_t count = static_cast<std::size_t>(std::ceil(length / step)) + 1;
  double lon = (doc.area.corner1.LongitudeDegrees() + doc.area.corner2.LongitudeDegrees()) / 2;
  double lat = (doc.area.corner1.LatitudeDegrees() + doc.area.corner2.LatitudeDegrees()) / 2;
  for (std::size_t i = 0; i < count; ++i) {
    const double d = std::min(length, static_cast<double>(i) * step);
    double east = 0, north = 0;
    if (!section.PlanPositionAt(d, east, north)) continue;
    try {
      if (!PlaneToLonLat(plane, east, north, lon, lat)) continue;
    } catch (const ff::Err&) {
      return {};
    }
    // Grids are tried in file name order; a cell without a value passes the point on to the next
    // grid covering it.
    for (const ElevationGrid& g : grids) {
      if (lat < g.south || lat > g.north || lon < g.west || lon > g.east) continue;
      // Rows count from the north: with north 36, south 35 and 10 rows, latitude 35.75 gives 2.5,
      // so row 2. Latitude 35 gives 10, which min brings back to the last row, 9.
      const int row = std::min(g.rows - 1, static_cast<int>((g.north - lat) / (g.north - g.south) * g.rows));
      const int column = std::min(g.columns - 1, static_cast<int>((lon - g.west) / (g.east - g.west) * g.columns));
      const double z = g.values[static_cast<std::size_t>(row) * static_cast<std::size_t>(g.columns) +
                                static_cast<std::size_t>(column)];
      if (ff::IsMissing(z)) continue;
      profile.emplace_back(d, z);
      break;
    }
  }
  return profile;
}

}  // namespace dem
