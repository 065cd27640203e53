// A writer of model files for the tests and benchmarks (the library itself only reads them). It writes every
// version branch the reader knows: each structure is described by a small record whose version fields choose the
// layout, and Write* functions lay it out byte by byte.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dvtest::model {

struct P3 {
  double x = 0, y = 0, z = 0;
};
using Triangle = std::array<P3, 3>;

/// Little-endian items appended to a byte string.
class Bytes {
 public:
  Bytes& U8(std::uint8_t v);
  Bytes& I32(std::int32_t v);
  Bytes& U32(std::uint32_t v);
  Bytes& U16(std::uint16_t v);
  Bytes& F64(double v);
  Bytes& Pt(const P3& p);
  Bytes& Raw(std::string_view bytes);
  Bytes& Id();      ///< a 16-byte object identifier
  Bytes& Colour();  ///< a 16-byte colour record
  /// An archive string in the UTF-16 form (text given as UTF-8).
  Bytes& Str(std::string_view utf8);
  /// An archive string in the old single-byte form (bytes as they are).
  Bytes& AnsiStr(std::string_view bytes);
  Bytes& Packed(std::int64_t value);  ///< packed count: value + 1 in base 128
  Bytes& SectionSize(std::uint64_t size);

  const std::string& str() const { return data_; }
  std::size_t size() const { return data_.size(); }

 private:
  std::string data_;
};

/// A keyed record from (key, bytes) fields, ended by key 0.
std::string Keyed(const std::vector<std::pair<std::int32_t, std::string>>& fields);
/// The data version header: int32 0xABCD, int32 version.
std::string DataHeader(std::int32_t version);
/// zlib (RFC 1950) stream of bytes.
std::string Deflate(std::string_view bytes, int level = -1);
/// A section: size, tag, body (deflated first when compress is set; the size counts what is written).
std::string Section(std::string_view tag, std::string_view body, bool compress);

struct Mesh {
  P3 pointA, pointB;
  std::vector<Triangle> triangles;
  std::int32_t flag = 0;  ///< as the reader should see it
  /// Old-form meshes store a final int32 f; it is derived from flag unless set here.
  std::optional<std::int32_t> storedFlag;
};

struct ControlPoint {
  std::uint8_t kind = 0;  ///< 0 position point, 1 slope point
  std::uint8_t flag = 0;
  std::uint8_t flag2 = 0;
  std::string text;  ///< slope points
  P3 position;
  double strike = 0, dip = 0;  ///< legacy slope lists
};

struct ImageFixer {
  std::vector<P3> imagePoints;
  std::vector<P3> referencePoints;
  std::int32_t marker = 1;
};

/// Every version of the surface's blocks A, B and C whose layout the writer (and the reader) tells apart.
inline constexpr std::int32_t kBlockAVersions[] = {
    1,          2,          3,          5,          7,          8,          9,          10,         2009061714,
    2009061715, 2009091609, 2009111313, 2010010620, 2010081511, 2010092101, 2010102609, 2010121102, 2010121107,
    2011051309, 2012030123, 2014090312, 2014121522, 2014122419, 2014122516, 2016010308, 2021102712, 2022112217};
inline constexpr std::int32_t kBlockBVersions[] = {1, 2, 3, 2009091522, 2012030123, 2016010410};
inline constexpr std::int32_t kBlockCVersions[] = {2012022310, 2012041700, 2012052000, 2012123116};

struct Surface {
  std::int32_t va = 2022112217;  ///< block A version (newest layout)
  std::int32_t vb = 2016010410;  ///< block B version
  std::int32_t vc = 2012123116;  ///< block C version: name and meshes from 2012022310 on
  std::string name;
  std::array<Mesh, 4> meshes;
  std::int32_t pointListVersion = 2013102920;  ///< control point lists; above 2013102919 with flag2
  std::vector<ControlPoint> positionPoints;
  std::vector<ControlPoint> slopePoints;
  std::int32_t legacyPositionVersion = 1;
  std::int32_t legacySlopeVersion = 2;
  std::int32_t segmentVersion = 2010040202;
  std::vector<std::pair<P3, P3>> segments;
  std::optional<ImageFixer> imageFixer;  ///< written as an empty fixer when absent and va has one
  bool triangulationFixer = false;       ///< A9 byte 1 and a fixer block
  bool a14Detail = false;                ///< A14 with c ≠ 0
  std::int32_t a5Version = 2;            ///< A5 sub-version
  std::int32_t a5Entries = 1;
  std::int32_t meshDataEntries = 1;
  std::int32_t wideMeshEntries = 1;
  std::int32_t gradationColours = 1;
  std::int32_t blockCPoints = 1;   ///< C4 points
  std::int32_t blockCColours = 1;  ///< C4 colours
};

/// The area record; its layout (old record or keyed record) follows the data version of its section.
struct Area {
  std::int32_t version = 2009111009;  ///< old record version av
  double field[6] = {0, 0, 0, 0, 0, 0};
  bool extraKeys = true;  ///< keyed: keys 7 to 11 too
};

struct Model {
  std::int32_t version = 2020010100;
  /// Compress section: none, one int32 (files before 2012050720), or the 0xABCD header form.
  enum class CompressForm { None, Plain, Header } compressForm = CompressForm::None;
  bool compressed = false;
  std::optional<Area> area;
  std::vector<std::vector<Surface>> cases;  ///< each case's surfaces
  std::optional<std::int32_t> caseHeader;   ///< data version header on the cases section
  std::optional<std::int32_t> listHeader;   ///< data version header on each surface list
  std::int32_t legacyListVersion = 2012030100;  ///< record version of a surface list older than keyed lists
  bool unknownSections = true;  ///< "Camera1", "TreeView" and unknown tags at both levels
  int deflateLevel = -1;
};

/// The records of the file, each laid out for the version given.
std::string SurfaceRecord(const Surface& s, std::int32_t a);
std::string MeshRecord(const Mesh& m, std::int32_t w);
std::string SurfaceList(const std::vector<Surface>& surfaces, std::int32_t dataVersion, std::int32_t legacyVersion);
std::string AreaRecord(const Area& area, std::int32_t dataVersion);

/// A mesh over a grid of nx × ny squares of the given spacing, two triangles per square, heights from a smooth
/// function; with jitter the inner grid points move by up to a third of the spacing (seeded), and the windings
/// alternate. Triangles come row by row, as a model builder writes them.
std::vector<Triangle> GridMesh(int nx, int ny, double spacing, unsigned seed, bool jitter);

/// The whole file.
std::string WriteModel(const Model& m);

/// A model with one surface made of the given triangles, in the newest layout.
Model OneSurface(std::vector<Triangle> triangles, std::string name = "surface");

}  // namespace dvtest::model
