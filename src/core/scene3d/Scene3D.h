// The 3D scene of a project: borings as columns coloured by layer, sections as vertical curtains along their plan
// lines with their boundary lines, the crossings of sections, the area outline and the ground surface triangulated
// through elevation points. Everything is in the plane coordinates of the project's zone (x east, y north, z
// elevation, metres), less the scene's origin so that single-precision vertices keep centimetres.
//
// CollectSceneInput takes what a scene shows from the project; BuildScene turns it into triangle and line lists that
// a renderer uploads as they are, and into the pick lists the mouse asks.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "boring/Boring.h"

class CBoringFile;
class CManagerDoc;
class CSoilSetting;

namespace scene3d {

struct Vec2 {
  double x = 0, y = 0;
};
struct Vec3 {
  double x = 0, y = 0, z = 0;
};

/// One interval of a column, as depths below the collar, and its colour (0x00BBGGRR).
struct ColumnSegment {
  double top = 0;
  double bottom = 0;
  std::uint32_t color = 0xFFFFFF;
  bool operator==(const ColumnSegment&) const = default;
};

/// The colour of the part of a column below its last interval, and of a column whose log is not read.
constexpr std::uint32_t kNoLogColor = 0xB4B4B4;

/// One boring of the scene.
struct ColumnInput {
  std::string name;
  std::string xmlPath;
  int group = -1, index = -1;  ///< in the boring list
  double east = 0, north = 0, collar = 0, length = 0;
  std::vector<ColumnSegment> segments;  ///< from the collar down; empty: drawn in kNoLogColor
  std::vector<std::pair<double, double>> tests;  ///< depth and N value of each test with both, from its log
  double waterDepth = -1;      ///< the borehole's water level as a depth below the collar; negative: none
  bool collarOutlier = false;  ///< its collar is far off the ground of its neighbours (drawn marked)
  bool offGround = false;      ///< left out of the ground surface (an outlier, or by the user's choice)
};

/// The colour of the marks of wrong collars.
constexpr std::uint32_t kOutlierColor = 0x0000E0;

/// How far (m) a collar may lie off the ground its neighbours or the elevation files give before it counts as wrong.
constexpr double kCollarOutlierMetres = 20.0;

/// A collar far off the ground around it.
struct CollarOutlier {
  std::size_t index = 0;  ///< into the collars checked
  double expected = 0;    ///< the ground's elevation there
  double difference = 0;  ///< the collar less expected
};

/// The collars that lie more than threshold off the ground around them: off the surface of the elevation points where
/// they are given and the collar lies inside them, else off the median of its neighbours' collars (in a
/// triangulation of all of them, at least three) each carried to it along the slope of the site (the median of the
/// triangles' gradients); the worst outlier is taken out before the next is looked for. A collar counts only past the
/// usual spread of the site (five times the robust deviation of the differences) too, so that rough ground is not
/// mistaken for wrong collars. In order of the collars.
std::vector<CollarOutlier> FindCollarOutliers(const std::vector<Vec3>& collars, const std::vector<Vec3>* surface,
                                              double threshold = kCollarOutlierMetres);

/// FindCollarOutliers, worked out once for each set of its inputs: a scene is built again for every batch of logs
/// read and every edit, while the collars and the elevation points change seldom. The last answer is kept (by a hash
/// of the collars, the surface's points and the threshold) and given again while they are the same.
std::vector<CollarOutlier> CachedCollarOutliers(const std::vector<Vec3>& collars, const std::vector<Vec3>* surface,
                                                double threshold = kCollarOutlierMetres);
/// How many times CachedCollarOutliers has run the check (rather than given its last answer) in this process.
std::uint64_t CollarCheckRuns();

/// The layers and tests of a log that the column intervals are built from (tests and layers without a depth left
/// out, as the section columns leave them).
struct ColumnLog {
  std::vector<tagSOIL> layers;
  std::vector<tagBORING> tests;
  double waterLevel = -1;  ///< the borehole's water level, depth below the collar (m); negative: none
};

/// The full read of a boring file for its column; false with the user's reason when it cannot be read.
bool ReadColumnLog(const std::string& xmlPath, ColumnLog& log, std::string& why);

/// The intervals of a log in the soil tables' colours: the intervals the section graph and the log sheet draw
/// (BuildColumnIntervals), each in the colour of its soil name's class (white without a type or class).
std::vector<ColumnSegment> ColumnSegments(const ColumnLog& log, const CSoilSetting& soils);

/// One boundary line on a curtain.
struct CurtainLine {
  std::int32_t borderId = -1;
  std::uint32_t color = 0;
  std::vector<Vec3> points;  ///< the line's points, with the plan line's bends between them
};

/// One section.
struct Curtain {
  int section = -1;  ///< index in the project's sections
  std::string name;
  std::uint32_t color = 0;
  std::vector<Vec2> plan;          ///< the plan line through its borings
  std::vector<double> distances;   ///< distance along the plan line of each plan point
  double top = 0, bottom = 0;      ///< highest collar and lowest boring bottom
  std::vector<CurtainLine> lines;
};

/// The crossing of two sections' plan lines.
struct Crossing {
  Vec2 at;
  int a = -1, b = -1;  ///< curtain indices
  double top = 0, bottom = 0;
};

/// The parts of a boundary line (points as distance along the section and elevation) that lie on a section of the
/// given length, as the boundary input draws it inside its frame: a stretch past either end is cut where it leaves
/// the section, and a line that leaves and comes back gives two parts. Parts of fewer than two points are left out.
std::vector<std::vector<std::pair<double, double>>> ClipToSection(const std::vector<std::pair<double, double>>& points,
                                                                 double length);

/// The point on a plan line at distance d along it; false beyond either end (1 mm of slack).
bool PlanPointAt(const Curtain& curtain, double d, Vec2& at);
/// Every point where two curtains' plan lines cross (a point shared by both counts once).
std::vector<Crossing> FindCrossings(const std::vector<Curtain>& curtains);

/// A border of the project as the scene draws it.
struct BorderInput {
  std::int32_t id = -1;
  std::string name;
  std::uint32_t color = 0;
};

/// Where two sections' lines of one border disagree at their crossing by more than the check's tolerance.
struct BorderMismatch {
  std::int32_t borderId = -1;
  Vec2 at;                   ///< the crossing in plan
  double elevationA = 0, elevationB = 0;
  std::string sectionA, sectionB;
};

/// The surface of one border through the points of its lines on every section, triangulated in plan (so within the
/// hull of those points, which lie on the sections' plan lines). Points relative to the origin.
struct BoundarySurface {
  std::int32_t borderId = -1;
  std::uint32_t color = 0;
  std::vector<Vec3> points;
  std::vector<std::array<std::uint32_t, 3>> triangles;
};

/// The boundary surfaces of the curtains' lines, one for each border with lines on two sections or more that do not
/// all lie on one line in plan, in the order of the borders. Where two sections meet, the point of the first
/// section counts (the mismatch markers show the other). Relative to origin. With an area (its corners in plane
/// coordinates, as AreaPlan gives them; three or more), the surfaces are cut to it in plan: triangles across its
/// edge keep the part inside, on their own plane, and a surface left without a triangle is left out. The area is
/// taken as convex (a rectangle of latitude and longitude is one); another polygon is taken as its convex hull.
std::vector<BoundarySurface> BuildBoundarySurfaces(const std::vector<Curtain>& curtains, const std::vector<BorderInput>& borders,
                                                   const Vec3& origin, const std::vector<Vec2>& area = {});

/// The corners of the project's area in the plane coordinates of its zone (north-west, north-east, south-east,
/// south-west); empty without an area or with a zone outside 1..19.
std::vector<Vec2> AreaPlan(const CManagerDoc& doc);

/// Which borings the scene shows.
enum class BoringSet { Area, ShownGroups };

/// Where a boring's log comes from: the log read from its file, or null when it is not (yet) read.
using LogLookup = std::function<const ColumnLog*(const std::string& xmlPath)>;

struct SceneInput {
  std::vector<ColumnInput> columns;
  std::vector<Curtain> curtains;
  std::vector<Vec2> area;           ///< the area's corners in plane coordinates; empty without an area
  std::uint32_t areaColor = 0xFF00FF;
  std::vector<Vec3> groundPoints;   ///< points of the ground surface
  /// Borings of the set (inside the area, or of the shown groups) that cannot be drawn: without a collar elevation or
  /// a plane position. Their names, in the list's order.
  std::vector<std::string> withoutCollar;
  /// The columns whose collars FindCollarOutliers found, with the ground's elevation there.
  struct Outlier {
    std::size_t column = 0;
    double expected = 0;
  };
  std::vector<Outlier> collarOutliers;
  /// The soils as the columns draw them: one entry a colour, in the order the columns first show it.
  struct LegendEntry {
    std::string label;  ///< the soil type (with its N-value class where the type has several), else the soil name
    std::uint32_t color = 0;
  };
  std::vector<LegendEntry> legend;
  std::vector<BorderInput> borders;           ///< the project's borders
  std::vector<BorderMismatch> mismatches;     ///< the check's differences over its tolerance
};

/// The curtain of one section: its plan line through the borings of the list, its height range, and its boundary
/// lines in their borders' colours. A section without two borings of known position gives no curtain (false).
bool CurtainOf(const CManagerDoc& doc, const CBoringFile& list, int section, Curtain& curtain);

/// The borings with a plane position and a collar elevation: those inside the area (every group, as the export
/// takes them), or those of the shown groups; without an area, Area takes the shown groups. Their intervals come
/// from the logs that lookup has, in the soil tables' colours. The ground points are the collars of the area's
/// borings (of the shown groups without an area) unless groundPoints is given and not empty. Collars that
/// FindCollarOutliers finds (against groundPoints where given) are marked and left out of the ground, unless the
/// project's choices (CPrmJobsite::groundUse, by file path) say to use them; a boring chosen not to be used is left
/// out too.
SceneInput CollectSceneInput(const CManagerDoc& doc, const CBoringFile& list, const CSoilSetting& soils, BoringSet set,
                             const LogLookup& lookup, const std::vector<Vec3>* groundPoints = nullptr,
                             double crossingTolerance = 0.5);

/// Leaves the borings whose file paths are in hidden out of the input's columns (the collar marks follow their
/// columns); the ground, the sections and the legend stay as they are, so that hiding a boring changes nothing but
/// its column. The number of columns left out.
std::size_t HideColumns(SceneInput& input, const std::set<std::string>& hidden);

/// The ground points of the GSI elevation files in folder that cover the project's area (those of the mesh size of its
/// elevation settings, when there are such): the middles of their cells inside the area that have an elevation, in
/// the plane coordinates of the project's zone, thinned to a regular lattice of at most maxPoints. Empty without an
/// area, a valid zone or such files; files (when given) counts the files read.
std::vector<Vec3> ElevationGroundPoints(const std::filesystem::path& folder, const CManagerDoc& doc,
                                        std::size_t maxPoints, int* files = nullptr);

/// A vertex as the renderer uploads it: position relative to the origin, unit normal in bytes, colour. A vertex of a
/// column (pad 127) lies on the column's axis: the renderer moves it out by (nx, ny) / 127 times the column's radius,
/// which it takes from the view (a width in pixels at any distance), and lights it by (nx, ny, 0) on a side or by
/// (0, 0, ±1) on a cap (nz ±127).
struct Vertex {
  float x = 0, y = 0, z = 0;
  std::int8_t nx = 0, ny = 0, nz = 127, pad = 0;
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};
static_assert(sizeof(Vertex) == 20);

/// Memory of 4 MB or more on huge pages where the system gives them on request (else as usual): the meshes of a scene
/// of many borings take some hundred megabytes, which would otherwise be faulted in and given back 4 kB at a time.
void* AllocateBig(std::size_t bytes);
void FreeBig(void* p, std::size_t bytes) noexcept;

template <class T>
struct BigAllocator {
  using value_type = T;
  BigAllocator() = default;
  template <class U>
  BigAllocator(const BigAllocator<U>&) noexcept {}  // NOLINT: converting, as allocators are
  T* allocate(std::size_t n) { return static_cast<T*>(AllocateBig(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { FreeBig(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const BigAllocator<U>&) const noexcept {
    return true;
  }
};
template <class T>
using BigVector = std::vector<T, BigAllocator<T>>;

/// Triangles (three indices each) or lines (two each); or quads without indices.
struct Mesh {
  BigVector<Vertex> vertices;
  BigVector<std::uint32_t> indices;  ///< empty for quads
  /// Each vertex's place in the scene's run texture (columns drawn from it only; else empty).
  BigVector<std::array<float, 2>> runCoords;
  /// Every four vertices are one quad, the triangles 0 1 2 and 0 2 3 of them: the renderer makes the indices.
  bool quads = false;
  bool empty() const { return quads ? vertices.empty() : indices.empty(); }
  std::size_t TriangleCount() const { return quads ? vertices.size() / 2 : indices.size() / 3; }
};

/// The colours of the columns' runs as a texture: each column owns a span of texels in one row, texel j being the
/// colour at depth (j + 0.5) * step below its collar, with a step of 1 to 5 cm (finer than a pixel wherever a column
/// of a few hundred borings or more is seen whole).
struct RunTexture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> texels;  ///< 0xAABBGGRR (bytes R, G, B, A in memory), row after row from the first
  bool empty() const { return texels.empty(); }
};

/// The run texture's width, and its most rows: 2,048 texels, which every OpenGL 2.1 desktop and ES 2.0 device of note
/// takes.
constexpr int kRunTextureSize = 2048;

struct Bounds {
  Vec3 min, max;  ///< relative to the origin
  bool valid = false;
  void Add(const Vec3& p);
};

/// A tick of the axes: where it is (relative to the origin) and the value it labels.
struct AxisTick {
  Vec3 at;
  double value = 0;
  char axis = 'x';  ///< 'x' east (plane Y), 'y' north (plane X), 'z' elevation
};

struct ColumnPick {
  int column = -1;  ///< index into SceneInput::columns
  Vec3 top, bottom;
};
struct CurtainPick {
  int curtain = -1;
  std::vector<Vec2> plan;  ///< relative to the origin
  double top = 0, bottom = 0;
};

/// The colours of the N-value ticks and the groundwater marks.
constexpr std::uint32_t kTestColor = 0x603010;
constexpr std::uint32_t kWaterColor = 0xE0A000;

/// The colour of the mismatch marks.
constexpr std::uint32_t kMismatchColor = 0x0080FF;

struct Scene {
  Vec3 origin;           ///< plane position and elevation subtracted from every vertex
  /// A column's radius in the scene, a 250th of its extent: the bounds, the N-value ticks' lengths and the
  /// groundwater crosses take it; the renderer draws columns a few pixels wide instead (see Vertex).
  double columnRadius = 1;
  /// Many borings (ColumnsFaceCamera): each run of a column is one quad on the column's axis (normal x +127 on its
  /// right edge, -127 on its left) that the renderer turns towards the camera and widens either side,
  /// under a square cap (columns.quads); otherwise columns are closed prisms.
  bool columnsFaceCamera = false;
  /// Columns facing the camera whose runs fit the run texture at a step of 5 cm or finer (a few thousand borings):
  /// each column is one quad and its cap, coloured from runTexture by columns.runCoords, instead of a quad per run.
  RunTexture runTexture;
  Mesh columns;          ///< opaque triangles
  Mesh ground;           ///< opaque triangles, coloured by elevation
  Mesh curtains;         ///< half-transparent triangles
  Mesh lines;            ///< boundary lines
  Mesh outline;          ///< the area at ground level
  Mesh crossings;        ///< vertical lines where sections cross
  Mesh axes;             ///< the frame of the bounds with its ticks
  Mesh marks;            ///< lines from wrong collars to the ground around them, in kOutlierColor
  /// The boundary surfaces, half-transparent, one mesh a border (shown or hidden by border).
  std::vector<std::pair<std::int32_t, Mesh>> surfaces;
  Mesh mismatchMarks;    ///< vertical lines between the two elevations of a border where sections disagree
  /// N values as ticks east of the columns at the tests' depths (length by N, 50 and over the longest), and the
  /// groundwater level as a cross around the column, in kWaterColor.
  Mesh testMarks;
  Mesh water;
  std::vector<AxisTick> ticks;
  Bounds bounds;
  std::vector<ColumnPick> columnPicks;
  std::vector<CurtainPick> curtainPicks;
  std::vector<Crossing> crossingList;
  double groundMin = 0, groundMax = 0;  ///< elevation range of the ground surface
  std::vector<Vec3> groundPoints;       ///< the surface's points relative to the origin (duplicates left out)
  std::vector<std::array<std::uint32_t, 3>> groundTriangles;
};

/// Sides of a column's prism: eight for a few hundred borings, four for more.
int ColumnSides(std::size_t columnCount);
/// Whether columns are quads facing the camera: for more borings than a few hundred, where a column is a few pixels
/// wide and its prism's sides cannot be told apart, at a quarter of the triangles.
bool ColumnsFaceCamera(std::size_t columnCount);

/// The ground's colour at elevation z on a range lo..hi: green through yellow to brown.
std::uint32_t GroundColor(double z, double lo, double hi);

/// The triangles and lines of a scene. runTexture false: columns facing the camera are drawn run by run even where
/// the run texture would take them (for a device that cannot take a texture of kRunTextureSize).
Scene BuildScene(const SceneInput& input, bool runTexture = true);

/// The elevation of the ground surface at a plan point relative to the origin: inside a triangle its plane's value,
/// else that of the nearest point on the surface's edge (of the nearest point without triangles); missing without a
/// surface.
double GroundElevationAt(const Scene& scene, double x, double y);
/// The edges of the ground surface that only one of its triangles has (its outer edge), as pairs of point indices.
std::vector<std::pair<std::uint32_t, std::uint32_t>> GroundEdge(const Scene& scene);

/// A tick step of 1, 2 or 5 times a power of ten that gives about count steps over range.
double NiceStep(double range, double count);

}  // namespace scene3d

namespace scene3d {

/// A hash of everything a scene is built from (zone, the ground surface's source and the elevation settings, area,
/// sections and borders, the soil tables, the boring list's groups and positions): when it changes, the scene is out
/// of date.
std::uint64_t SceneFingerprint(const CManagerDoc& doc, const CBoringFile& list, const CSoilSetting& soils);

}  // namespace scene3d
