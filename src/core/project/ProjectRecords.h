// The parameter records of a project: map view, site, area, elevation source and transfer settings, and the small
// point types with their lists. Each record has Reset (defaults), Assign, Equals/NotEquals and, when it is part of
// the project file, Store/Load with the file's version.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ff/Missing.h"
#include "geo/LatLon.h"

namespace ar {
class Archive;
}

/// The map view: zoom level, scale within the level, centre and base map.
class CPrmMap {
 public:
  std::int32_t zoom = 6;              ///< tile zoom level
  double magnification = 1.0;         ///< display scale within the zoom level
  double centerLongitude = 137.0;     ///< decimal degrees
  double centerLatitude = 36.0;       ///< decimal degrees
  std::int32_t baseMapKind = 0;       ///< 0 standard, 1 pale, 2 blank, 3 photo

  void Reset() { *this = CPrmMap(); }
  void Assign(const CPrmMap& from) { *this = from; }
  bool Equals(const CPrmMap& o) const {
    return zoom == o.zoom && magnification == o.magnification && centerLongitude == o.centerLongitude &&
           centerLatitude == o.centerLatitude && baseMapKind == o.baseMapKind;
  }
  bool NotEquals(const CPrmMap& o) const { return !Equals(o); }
  void Store(ar::Archive& archive, std::int32_t version) const;
  void Load(ar::Archive& archive, std::int32_t version);
};

/// The site: its name, where the ground surface comes from, and its plane rectangular zone.
class CPrmJobsite {
 public:
  std::string siteName;            ///< 現場名
  std::int32_t groundSource = 0;   ///< 0 elevation model, 1 boring collar elevations
  std::int32_t zone = 1;           ///< plane rectangular zone 1..19
  /// The user's choice per boring (by its file's path) whether its collar goes into the ground surface: false leaves
  /// it out, true takes it even where it looks wrong. Borings not named follow the collar check. Not a field of the
  /// project file's site record (whose layout is fixed): kept beside it (project/GroundChoices.h).
  std::map<std::string, bool> groundUse;

  /// Defaults, with the given zone (the default zone setting).
  void Reset(std::int32_t defaultZone = 1) {
    *this = CPrmJobsite();
    zone = defaultZone;
  }
  void Assign(const CPrmJobsite& from) { *this = from; }
  bool Equals(const CPrmJobsite& o) const {
    return siteName == o.siteName && groundSource == o.groundSource && zone == o.zone && groundUse == o.groundUse;
  }
  bool NotEquals(const CPrmJobsite& o) const { return !Equals(o); }
  void Store(ar::Archive& archive, std::int32_t version) const;
  /// Files of version 20170130 or lower hold one more int32 before the zone; it is skipped.
  void Load(ar::Archive& archive, std::int32_t version);
};

/// The selected rectangular area, by two corners.
class CPrmArea {
 public:
  CLatLon corner1;                   ///< north-west once normalized
  CLatLon corner2;                   ///< south-east once normalized
  std::int32_t color = 0xFF00FF;     ///< frame colour, 0x00BBGGRR

  void Reset() { *this = CPrmArea(); }
  void Assign(const CPrmArea& from) { *this = from; }
  bool Equals(const CPrmArea& o) const {
    return corner1.Equals(o.corner1) && corner2.Equals(o.corner2) && color == o.color;
  }
  bool NotEquals(const CPrmArea& o) const { return !Equals(o); }

  /// Both corners have latitude and longitude.
  bool IsSet() const;
  /// corner1 becomes north-west (larger latitude, smaller longitude), corner2 south-east.
  void Normalize();
  /// Whether a point lies in the (normalized) area, edges included within 1e-13 degrees.
  bool Contains(const CLatLon& point) const;
  /// Width (east-west) and height (north-south) in metres in zone; both missing when a corner is missing.
  /// Throws ff::Err for a zone outside 1..19.
  std::pair<double, double> Extent(std::int32_t zone) const;
  /// trunc(width / pitch) * trunc(height / pitch); 0 when the extent is missing.
  std::int64_t CellCount(std::int32_t zone, double pitch) const;

  void Store(ar::Archive& archive, std::int32_t version) const;
  void Load(ar::Archive& archive, std::int32_t version);
};

/// Where the elevation model comes from.
class CPrmDem {
 public:
  std::int32_t source = 0;     ///< how elevation data is obtained
  std::int32_t meshKind = 0;   ///< 0: 5 m mesh, 1: 10 m mesh, other: 1 m
  std::string folder;          ///< folder of elevation files for the folder source

  void Reset() { *this = CPrmDem(); }
  void Assign(const CPrmDem& from) { *this = from; }
  bool Equals(const CPrmDem& o) const { return source == o.source && meshKind == o.meshKind && folder == o.folder; }
  bool NotEquals(const CPrmDem& o) const { return !Equals(o); }
  /// 5.0, 10.0 or 1.0 metres by meshKind.
  double MeshSize() const { return meshKind == 0 ? 5.0 : meshKind == 1 ? 10.0 : 1.0; }
  void Store(ar::Archive& archive, std::int32_t version) const;
  /// Resets first; reads nothing before version 20170111.
  void Load(ar::Archive& archive, std::int32_t version);
};

/// A ground or boundary surface estimation setting handed to the target program.
struct EstimationSetting {
  std::int32_t method = 0;
  double a = 0, b = 0, c = 0;
  bool operator==(const EstimationSetting&) const = default;
};

/// Transfer settings.
class CPrmExport {
 public:
  double zScale = 1.0;                                  ///< vertical exaggeration (Z方向倍率)
  EstimationSetting estimGround{2, 0.0, 0.1, 1e-7};     ///< ground surface estimation
  EstimationSetting estimBorder{1, 0.0, 0.1, 1e-7};     ///< boundary surface estimation
  double contourPitch = 1.0;
  double contourPitchE = 5.0;
  bool onlySectionBorings = false;  ///< transfer only the borings used in cross sections
  double meshPitch = 5.0;           ///< grid pitch for the slope program, m

  void Reset() { *this = CPrmExport(); }
  void Assign(const CPrmExport& from) { *this = from; }
  bool Equals(const CPrmExport& o) const {
    return zScale == o.zScale && estimGround == o.estimGround && estimBorder == o.estimBorder &&
           contourPitch == o.contourPitch && contourPitchE == o.contourPitchE &&
           onlySectionBorings == o.onlySectionBorings && meshPitch == o.meshPitch;
  }
  bool NotEquals(const CPrmExport& o) const { return !Equals(o); }
  /// Only zScale (after 20170119) and meshPitch (after 20240304) are stored; the rest keep their values on load.
  void Store(ar::Archive& archive, std::int32_t version) const;
  void Load(ar::Archive& archive, std::int32_t version);
};

/// A 2-D point; both coordinates missing when created.
struct CPos2 {
  double x = ff::kMissing, y = ff::kMissing;
  void Assign(const CPos2& from) { *this = from; }
  bool Equals(const CPos2& o) const { return x == o.x && y == o.y; }
};

/// A 3-D point; all coordinates missing when created.
struct CPos3 {
  double x = ff::kMissing, y = ff::kMissing, z = ff::kMissing;
  void Assign(const CPos3& from) { *this = from; }
  bool Equals(const CPos3& o) const { return x == o.x && y == o.y && z == o.z; }
};

/// An owned list of points with the path of its text file.
template <class P>
class CPosAry {
 public:
  std::vector<P> points;
  std::string path;

  P& Add() { return points.emplace_back(); }
  void Clear() { points.clear(); }
  void Assign(const CPosAry& from) { *this = from; }
  bool Equals(const CPosAry& o) const {
    if (points.size() != o.points.size()) return false;
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (!points[i].Equals(o.points[i])) return false;
    }
    return true;
  }
  /// One line per point, coordinates with three decimals separated by "," (missing: empty field), code page 932,
  /// CR LF. An empty filePath means the list's path. False when the file cannot be written.
  bool WriteText(const std::string& filePath = {}) const;
};

using CPos2Ary = CPosAry<CPos2>;
using CPos3Ary = CPosAry<CPos3>;

extern template class CPosAry<CPos2>;
extern template class CPosAry<CPos3>;
