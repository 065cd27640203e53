// The site as a GeoPackage for GIS programs, written through GDAL/OGR in the JGD2011 plane rectangular coordinate
// system of the project's zone (EPSG 6668 + zone), elevations in metres:
//
//   borings            points (east, north, collar elevation) with the boring's header, survey and deepest N value
//   boring_layers      one vertical 3D line per column interval of each boring (BuildColumnIntervals), soil colours
//   penetration_tests  points at the elevation of each test with its blows, penetration and N value
//   sections           the sections' plan lines (2D) with name and colour
//   boundary_lines     each border's line on each section, mapped back to plane coordinates along the section's
//                      plan line (3D: Z = elevation), with border and section name and colour
//   area               the project's area as a polygon
//
// Colours are "#rrggbb" texts in the attribute `color`; the table `layer_styles` holds a QML style per layer (the
// convention QGIS reads on opening) that draws each feature in its `color`.
//
// The content is either gathered first (CollectGpkgContent: the borings' files are read in full) and then written
// (WriteGeoPackage), or streamed (WriteSiteGeoPackage: the borings read and written batch by batch, what the
// program and dvbtool use); either way in one transaction with prepared inserts, to a temporary file beside the
// target that is renamed into place only when the whole write succeeded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ff/Missing.h"
#include "ff/win/Progress.h"

class CManagerDoc;
class CBoringFile;
class CSoilSetting;

namespace gis {

/// The EPSG code of the JGD2011 plane rectangular coordinate system of zone 1..19 (zone X: 6678); 0 for another zone.
int PlaneRectangularEpsg(int zone);

/// "#rrggbb" of a colour stored as 0x00BBGGRR.
std::string ColorText(std::uint32_t colorRef);

struct XY {
  double east = 0, north = 0;
};
struct XYZ {
  double east = 0, north = 0, z = 0;
};

struct BoringRow {
  std::string name, surveyName, surveyStart, surveyEnd;  ///< dates "YYYY-MM-DD" when whole, else the file's text
  double east = 0, north = 0;
  double collarElevation = ff::kMissing;  ///< missing: the point has no Z and the column no geometry
  double totalLength = ff::kMissing;
  double deepestN = ff::kMissing;  ///< N value of the deepest penetration test that has one
  std::string group, filePath;
  bool inArea = false;
};

struct LayerRow {
  std::string boring;
  double east = 0, north = 0;
  double topDepth = 0, bottomDepth = 0;
  double topElevation = ff::kMissing, bottomElevation = ff::kMissing;  ///< missing without a collar elevation
  std::string soilName, soilType, color;
};

struct TestRow {
  std::string boring;
  double east = 0, north = 0;
  double depth = 0, elevation = ff::kMissing;
  double blows = ff::kMissing, penetration = ff::kMissing, nValue = ff::kMissing;  ///< penetration in cm
};

struct SectionRow {
  std::string name, color;
  std::vector<XY> line;
};

struct BoundaryRow {
  std::string border, section, color;
  std::vector<XYZ> line;
};

struct AreaRow {
  std::string color;
  std::vector<XY> ring;  ///< closed (first point repeated at the end)
};

struct GpkgContent {
  int zone = 0;
  std::vector<BoringRow> borings;
  std::vector<LayerRow> layers;
  std::vector<TestRow> tests;
  std::vector<SectionRow> sections;
  std::vector<BoundaryRow> boundaries;
  std::optional<AreaRow> area;
  /// Borings whose file could not be read in full: "path（why）" each. Their point is written from the list's
  /// header; they have no layers and no tests.
  std::vector<std::string> unreadable;
};

/// The borings of the project's area (allBorings: every boring of the main list) read in full, with their column
/// intervals and tests, the sections and their boundary lines, and the area. The main list's plane coordinates
/// must be those of the project's zone. progress (may be null) is told each boring; false when it was cancelled.
bool CollectGpkgContent(const CManagerDoc& doc, const CBoringFile& mainList, const CSoilSetting& soils,
                        bool allBorings, ff::win::IProgress* progress, GpkgContent& out);

/// Writes the six layers and their styles to path (replacing a file there only on success). False with a reason
/// in Japanese for the user when it fails or progress (may be null; a step per 2,000 rows) was cancelled; the
/// previous file is then untouched.
bool WriteGeoPackage(const std::filesystem::path& path, const GpkgContent& content, std::string& error,
                     ff::win::IProgress* progress = nullptr);

/// What a streamed write wrote.
struct GpkgSummary {
  int zone = 0;
  std::size_t borings = 0, layers = 0, tests = 0, sections = 0, boundaries = 0;
  bool area = false;
  /// As GpkgContent::unreadable.
  std::vector<std::string> unreadable;
};

/// Borings read and written per batch of a streamed write.
inline constexpr std::size_t kStreamBatch = 512;

/// The site's GeoPackage written as its borings are read: the same rows as CollectGpkgContent and WriteGeoPackage
/// together, but a batch of kStreamBatch borings at a time is read (on every core, the next batch while one is
/// written) and written, all in one transaction, so memory does not grow with the number of borings. progress
/// (may be null) steps per batch and may cancel. False with a reason in Japanese when it fails or was cancelled;
/// the previous file is then untouched.
bool WriteSiteGeoPackage(const std::filesystem::path& path, const CManagerDoc& doc, const CBoringFile& mainList,
                         const CSoilSetting& soils, bool allBorings, ff::win::IProgress* progress, GpkgSummary& summary,
                         std::string& error);

/// The QML style of a layer ("borings", "boring_layers", ...): what layer_styles holds for it.
std::string LayerStyleQml(const std::string& layer);

}  // namespace gis
