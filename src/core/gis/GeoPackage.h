// The site as a GeoPackage for GIS programs, written through GDAL/OGR in the JGD2011 plane rectangular coordinate
// system of the project's zone (EPSG 6668 + zone), elevations in metres:
//
//   borings            points (east, north, collar elevation) with the boring's header, survey and deepest N value;
//                      `boring_id` (1, 2, ...) is the key the layer and test rows refer to (names repeat in real data)
//   boring_layers      one vertical 3D line per column interval of each boring (BuildColumnIntervals), soil colours,
//                      the soil type of ClassifySoil and how it was found (soil_type_found)
//   penetration_tests  points at the elevation of each test with its blows, penetration, N value and the converted
//                      N of a test stopped short of 30 cm
//   sections           the sections' plan lines (2D) with name and colour
//   boundary_lines     each border's line on each section, mapped back to plane coordinates along the section's
//                      plan line (3D: Z = elevation), with border and section name and colour
//   area               the project's area as a polygon
//   boundary_surfaces  each border's surface through its lines on every section (the 3D view's), a MultiPolygonZ
//                      of its triangles (cut to the area where there is one), with border name and colour
//
// Colours are "#rrggbb" texts in the attribute `color`; the table `layer_styles` holds a QML style per layer (the
// convention QGIS reads on opening) that draws each feature in its `color`. A vertical line has no length on a map,
// so the 2D style of boring_layers draws each boring as a small column diagram hanging below its point (a fixed
// length on screen per metre of depth, whatever the scale) and the tests as ticks beside it at their depth; its 3D
// style draws the lines at their elevations, one rule per soil colour. The layer and test styles carry the relation
// to `borings` by `boring_id`, which QGIS restores when the layers are loaded together.
//
// The content is either gathered first (CollectGpkgContent: the borings' files are read in full) and then written
// (WriteGeoPackage), or streamed (WriteSiteGeoPackage: the borings read and written batch by batch, what the
// program and dvbtool use); either way in one transaction with prepared inserts, to a temporary file beside the
// target that is renamed into place only when the whole write succeeded.
#pragma once

#include <array>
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
  std::int64_t id = 0;  ///< boring_id: 1, 2, ... in the order written
  std::string name, surveyName, surveyStart, surveyEnd;  ///< dates "YYYY-MM-DD" when whole, else the file's text
  double east = 0, north = 0;
  double collarElevation = ff::kMissing;  ///< missing: the point has no Z and the column no geometry
  double totalLength = ff::kMissing;
  double deepestN = ff::kMissing;  ///< N value of the deepest penetration test that has one
  std::string group, filePath;
  bool inArea = false;
};

struct LayerRow {
  std::int64_t boringId = 0;
  std::string boring;
  double east = 0, north = 0;
  double topDepth = 0, bottomDepth = 0;
  double topElevation = ff::kMissing, bottomElevation = ff::kMissing;  ///< missing without a collar elevation
  std::string soilName, soilType, color;
  std::string typeFound;  ///< how soilType was found (SoilTypeFoundCode): table, symbol, keyword or unknown
};

struct TestRow {
  std::int64_t boringId = 0;
  std::string boring;
  double east = 0, north = 0;
  double depth = 0, elevation = ff::kMissing;
  double blows = ff::kMissing, penetration = ff::kMissing, nValue = ff::kMissing;  ///< penetration in cm
  double convertedN = ff::kMissing;  ///< ConvertedNValue: 30 x blows / penetration under 30 cm, else the blows
};


struct SectionRow {
  std::string name, color;
  std::vector<XY> line;
};

struct BoundaryRow {
  std::string border, section, color;
  std::vector<XYZ> line;
};

struct SurfaceRow {
  std::string border, color;
  std::vector<std::array<XYZ, 3>> triangles;  ///< counter-clockwise seen from above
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
  std::vector<SurfaceRow> surfaces;
  /// Borings whose file could not be read in full: "path（why）" each. Their point is written from the list's
  /// header; they have no layers and no tests.
  std::vector<std::string> unreadable;
};

/// The borings of the project's area (allBorings: every boring of the main list) read in full, with their column
/// intervals and tests, the sections and their boundary lines, and the area. The main list's plane coordinates
/// must be those of the project's zone. progress (may be null) is told each boring; false when it was cancelled.
bool CollectGpkgContent(const CManagerDoc& doc, const CBoringFile& mainList, const CSoilSetting& soils,
                        bool allBorings, ff::win::IProgress* progress, GpkgContent& out);

/// Writes the seven layers and their styles to path (replacing a file there only on success). False with a reason
/// in Japanese for the user when it fails or progress (may be null; a step per 2,000 rows) was cancelled; the
/// previous file is then untouched.
bool WriteGeoPackage(const std::filesystem::path& path, const GpkgContent& content, std::string& error,
                     ff::win::IProgress* progress = nullptr);

/// What a streamed write wrote.
struct GpkgSummary {
  int zone = 0;
  std::size_t borings = 0, layers = 0, tests = 0, sections = 0, boundaries = 0, surfaces = 0;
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

/// A soil colour of the layers with the text its 3D rule is named by ("砂質土" ...).
struct SoilColour {
  std::string color, label;
};

/// The distinct soil colours of the layer rows in their order of first appearance, labelled by soil type (else name).
std::vector<SoilColour> SoilColoursOf(const std::vector<LayerRow>& layers);

/// The QML style of a layer ("borings", "boring_layers", ...): what layer_styles holds for it. soilColours: the 3D
/// rules of boring_layers, one per colour. gpkgPath: where the file will be, which the relations of the layer and
/// test rows to the borings name (none when empty).
std::string LayerStyleQml(const std::string& layer, const std::vector<SoilColour>& soilColours = {},
                          const std::string& gpkgPath = {});

}  // namespace gis
