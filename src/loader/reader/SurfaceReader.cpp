// Surface records: blocks A, B and C with their own versions, the point lists, the image fixer and the four
// triangle meshes. Most fields are read only to be skipped; each skip names the width of what it passes over.
#include <cstring>

#include "Messages.h"
#include "reader/ArchiveString.h"
#include "reader/ModelReader.h"
#include "reader/Sections.h"

namespace dvl {
namespace {

using GeoLib::Point_3T;
using model::ControlPointBase;

// Widths in bytes as stored in the file. The skips below are sums of these, so one wrong width
// shifts every field read after it.
constexpr std::size_t kId = 16;      // object identifier (UUID)
constexpr std::size_t kColour = 16;  // colour record: four 32-bit values
constexpr std::size_t kI32 = 4;
constexpr std::size_t kF64 = 8;
constexpr std::size_t kP3 = 24;
// 4 + 4 + 16 + 4 × 16 + 4 + 4 = 96.
constexpr std::size_t kMaterial = 96;  // int32, int32, colour, four colours, int32, int32

// A count of zero or less gives an empty list and consumes just the 4 bytes of the count.
std::vector<Point_3T> ReadPoints(ByteReader& in) {
  const std::int32_t n = in.I32();
  std::vector<Point_3T> points;
  if (n <= 0) return points;
  // The count is checked before the resize, so a false one is refused without allocating for it.
  // With n = 100 the points need 2400 bytes; if 2399 are there, 2399 / 24 = 99 and the body is
  // refused. The product is formed in 64 bits because a large n times 24 does not fit in 32.
  if (static_cast<std::uint64_t>(n) > in.Available(static_cast<std::uint64_t>(n) * kP3) / kP3) {
    throw Malformed(kPastEndOfBody);
  }
  points.resize(static_cast<std::size_t>(n));
  // The bytes are copied straight into the points, which relies on Point_3T being exactly 24 bytes
  // laid out as in the file.
  in.Read(points.data(), points.size() * kP3);
  return points;
}

void SkipGradation(ByteReader& in) {
  in.Skip(2 * kF64);
  in.SkipItems(in.I32(), kColour);
}

KLib::SmartPointer<Caribration::ScanerImage3DFixer> ReadImageFixer(ByteReader& in) {
  auto fixer = KLib::MakeShared<Caribration::ScanerImage3DFixer>();
  fixer->imagePoints = ReadPoints(in);
  fixer->referencePoints = ReadPoints(in);
  fixer->point1 = in.P3();
  fixer->point2 = in.P3();
  fixer->value1 = in.F64();
  fixer->value2 = in.F64();
  // The marker sits between the values and the parameters. Another number means the fields are not
  // where this layout expects them, so reading stops here.
  if (in.I32() != 1) throw Malformed("image fixer marker is not 1");
  for (double& p : fixer->parameters) p = in.F64();
  return fixer;
}

void SkipTriangulationFixer(ByteReader& in) {
  for (int i = 0; i < 4; ++i) in.SkipItems(in.I32(), kP3);
}

template <class List>
void ReadControlPointList(ByteReader& in, List& list) {
  // The list version is also handed to each point's ReadBody, since the points carry no version of
  // their own here.
  const std::int32_t lv = in.I32();
  RequireVersion(lv, "control point list version below 1");
  list.points.clear();
  const std::int32_t k = in.I32();
  for (std::int32_t i = 0; i < k; ++i) {
    KLib::SmartPointer<ControlPointBase> point;
    switch (in.U8()) {
      case ControlPointBase::kPosition: point = KLib::MakeShared<model::PositionPoint>(); break;
      case ControlPointBase::kSlope: point = KLib::MakeShared<model::SlopePoint>(); break;
      // A point record has no length in front of it, so an unknown kind cannot be stepped over and
      // the whole read has to fail.
      default: throw Malformed("unknown control point kind");
    }
    point->ReadBody(in, lv);
    list.points.push_back(std::move(point));
  }
}

template <class List>
void ReadLegacyPositionList(ByteReader& in, List& list) {
  if (in.I32() > 1) throw Malformed("legacy position list version above 1");
  const std::int32_t k = in.I32();
  for (std::int32_t i = 0; i < k; ++i) {
    auto point = KLib::MakeShared<model::PositionPoint>();
    point->position = in.P3();
    // The flag takes 4 bytes in the file but just its low byte is kept: 0x0101 becomes 1, and
    // 0x0100 becomes 0.
    point->flag = static_cast<std::uint8_t>(in.I32() & 0xFF);
    list.points.push_back(std::move(point));
  }
}

template <class List>
void ReadLegacySlopeList(ByteReader& in, List& list) {
  const std::int32_t lv = in.I32();
  if (lv > 2) throw Malformed("legacy slope list version above 2");
  const std::int32_t k = in.I32();
  for (std::int32_t i = 0; i < k; ++i) {
    auto point = KLib::MakeShared<model::SlopePoint>();
    point->position = in.P3();
    const double strike = in.F64();
    const double dip = in.F64();
    // Both angles are stored in either layout. From version 2 the text follows them and is taken
    // as it is; below that the text is made from the angles.
    point->SetText(lv >= 2 ? ReadArchiveString(in) : model::SlopeTextFromAngles(strike, dip));
    list.points.push_back(std::move(point));
  }
}

void ReadSegmentList(ByteReader& in, model::ControlSegmentList& list) {
  const std::int32_t sv = in.I32();
  RequireVersion(sv, "segment list version below 1");
  if (sv < 2010033101) return;
  const std::int32_t k = in.I32();
  for (std::int32_t i = 0; i < k; ++i) {
    auto segment = KLib::MakeShared<model::ControlSegment>();
    // Each marker still adds a segment with default end points, so the list keeps the stored
    // count.
    if (sv < 2010040202) {
      RequireVersion(in.I32(), "segment marker below 1");  // older lists keep a marker and no points
    } else {
      segment->start = in.P3();
      segment->end = in.P3();
    }
    list.segments.push_back(std::move(segment));
  }
}

// Block A: the surface's settings, image fixer and point lists.
void ReadBlockA(ByteReader& in, model::StratumSurface& s, std::int32_t a, std::int32_t& va) {
  // The identifier comes before the block's own version, so its presence depends on the version of
  // the enclosing record.
  if (a >= 2010092101) in.Skip(kId);
  va = in.I32();
  RequireVersion(va, "surface block A version below 1");
  in.Skip(kF64 + kF64 + kI32 + 3 * kF64);
  // The version tests follow the order of the fields in the file, not of the version numbers: the
  // 2014121522 fixer comes before the 2010102609 points. Sorting them by version would misread the
  // block.
  if (va >= 2) in.Skip(2 * kI32);
  if (va >= 3) in.Skip(kI32);
  if (va >= 5) in.Skip(kI32);
  if (va >= 7) {
    const std::int32_t sv = in.I32();
    RequireVersion(sv, "surface block A sub-version below 1");
    // From sub-version 2 each item has a third int32: 12 bytes instead of 8.
    in.SkipItems(in.I32(), sv >= 2 ? 3 * kI32 : 2 * kI32);
  }
  if (va >= 8) in.Skip(kI32);
  if (va >= 9) in.Skip(3 * kI32);
  if (va >= 10) in.Skip(kI32);
  if (va >= 2009091609) in.Skip(kF64);
  if (va >= 2009111313) in.Skip(kI32);
  if (va >= 2010081511) s.imageFixer = ReadImageFixer(in);
  // The presence byte exists just from this version on, so the version has to be tested first; the
  // short circuit keeps older files from losing a byte.
  if (va >= 2014121522 && in.U8() != 0) SkipTriangulationFixer(in);
  if (va >= 2010102609) in.Skip(2 * kP3);
  if (va >= 2010121102) {  // mesh-data list
    // An item is 16 + 24 = 40 bytes up to version 2010121106 and 48 after it.
    in.SkipItems(in.I32(), kId + 3 * kF64 + (va > 2010121106 ? kF64 : 0));
    in.Skip(kI32);
  }
  if (va >= 2011051309) {  // wide-mesh list
    in.SkipItems(in.I32(), va > 2010121509 ? kId + 3 * kI32 : 0);
    in.Skip(kI32);
  }
  if (va >= 2012030123) {
    SkipGradation(in);
    in.Skip(2 * kF64);
  }
  if (va >= 2014090312) {
    in.Skip(kI32);
    // A nonzero value announces an optional group of fields, which has a counted list of int32 in
    // its middle.
    if (in.I32() != 0) {
      in.Skip(kI32);
      in.SkipItems(in.I32(), kI32);
      in.Skip(4 * kF64 + 2 * kI32);
    }
  }
  if (va >= 2014121522) in.Skip(2 * kI32);
  if (va >= 2014122516) in.Skip(1);
  if (va >= 2014122419) in.Skip(1);
  if (va >= 2016010308) in.Skip(1);
  if (va >= 2021102712) {
    // Strings vary in length, so they are passed one at a time: first k pairs, then two counted
    // lists, then two single strings.
    for (std::int32_t i = 0, k = in.I32(); i < k; ++i) {
      SkipArchiveString(in);
      SkipArchiveString(in);
    }
    for (int list = 0; list < 2; ++list) {
      for (std::int32_t i = 0, k = in.I32(); i < k; ++i) SkipArchiveString(in);
    }
    SkipArchiveString(in);
    SkipArchiveString(in);
  }
  if (va >= 2022112217) in.Skip(kF64);
  if (va >= 2009061715) {
    ReadControlPointList(in, *s.positionPoints);
    ReadControlPointList(in, *s.slopePoints);
  } else {
    ReadLegacyPositionList(in, *s.positionPoints);
    ReadLegacySlopeList(in, *s.slopePoints);
  }
  if (va >= 2010010620) ReadSegmentList(in, *s.segments);
}

// Nothing is kept, but the block must be passed to the exact byte for block C to start in the
// right place. The identifier depends on block A's version, the rest on the block's own: version 1
// has no more fields, version 2 has 8 more bytes, version 3 has 12.
void SkipBlockB(ByteReader& in, std::int32_t va) {
  if (va >= 2010092101) in.Skip(kId);
  const std::int32_t vb = in.I32();
  RequireVersion(vb, "surface block B version below 1");
  if (vb >= 2) {
    if (vb >= 3) in.Skip(kI32);
    in.Skip(kF64);
  }
  if (vb >= 2009091522) in.Skip(kF64);
  if (vb >= 2012030123) {
    SkipGradation(in);
    in.Skip(2 * kF64);
  }
  if (vb >= 2016010410) in.Skip(kColour + kF64);
}

// Block C: the name and the four meshes.
void ReadBlockC(ByteReader& in, model::StratumSurface& s) {
  const std::int32_t vc = in.I32();
  RequireVersion(vc, "surface block C version below 1");
  // Versions 1 and 2 leave the surface's name and meshes as they were.
  if (vc <= 2) return;
  in.Skip(2 * kI32 + 4 * kF64 + kI32);
  if (vc >= 4) in.Skip(kI32);
  if (vc >= 5) {
    in.SkipItems(in.I32(), kP3);
    in.SkipItems(in.I32(), kColour);
  }
  if (vc >= 2011030213) in.Skip(kI32);
  if (vc >= 2012123116) in.Skip(3 * kI32 + kMaterial);
  if (vc < 2012022310) {
    ShowMessage(L"Internal Error: 未実装");
    return;
  }
  s.name = ReadArchiveString(in);
  in.Skip(kI32);
  // The meshes carry no version of their own; block C's version selects their layout.
  for (model::SurfaceMesh& mesh : s.meshes) detail::ReadMesh(in, mesh, vc);
}

}  // namespace

namespace detail {

// The blocks have no lengths, so each must end exactly where the next begins. Block A's version is
// passed on because block B needs it.
void ReadSurfaceRecord(ByteReader& in, model::StratumSurface& surface, std::int32_t version) {
  std::int32_t va = 0;
  ReadBlockA(in, surface, version, va);
  SkipBlockB(in, va);
  ReadBlockC(in, surface);
}

// Below 2012052000 a mesh is a fixed sequence with shared vertices and index triples; from then on
// it is a keyed record whose triangles hold their own coordinates. Both layouts append to the
// mesh's triangles.
void ReadMesh(ByteReader& in, model::SurfaceMesh& mesh, std::int32_t w) {
  if (w < 2012052000) {
    mesh.pointA = in.P3();
    mesh.pointB = in.P3();
    RequireVersion(in.I32(), "vertex block version below 1");
    const std::vector<Point_3T> vertices = ReadPoints(in);
    in.Skip(kF64);  // the builder's merge tolerance
    const std::int32_t nt = in.I32();
    if (nt > 0) {
      // As in ReadPoints, the count is checked before memory is reserved; a triangle takes 12
      // bytes here.
      if (static_cast<std::uint64_t>(nt) > in.Available(static_cast<std::uint64_t>(nt) * 3 * kI32) / (3 * kI32)) {
        throw Malformed(kPastEndOfBody);
      }
      mesh.triangles.reserve(mesh.triangles.size() + static_cast<std::size_t>(nt));
      for (std::int32_t i = 0; i < nt; ++i) {
        std::int32_t index[3];
        in.Read(index, sizeof index);
        for (std::int32_t v : index) {
          // With 3 vertices the indices 0 to 2 pass and 3 is refused. All three are checked before
          // the lookups below, which do no checking.
          if (v < 0 || static_cast<std::size_t>(v) >= vertices.size()) throw Malformed("vertex index out of range");
        }
        mesh.triangles.push_back({vertices[static_cast<std::size_t>(index[0])],
                                  vertices[static_cast<std::size_t>(index[1])],
                                  vertices[static_cast<std::size_t>(index[2])]});
      }
    }
    in.Skip(2 * kI32);
    const std::int32_t f = in.I32();
    // Before 2012041700 the flag has the opposite sense: 0 becomes 1 and anything else becomes 0.
    mesh.flag = w < 2012041700 ? (f == 0 ? 1 : 0) : f;
    return;
  }
  const KeyedRecord record = ReadKeyedRecord(in);
  // Find gives a const reader, so a copy is made to read from. An absent key leaves the mesh's
  // value unchanged.
  if (const ByteReader* f = record.Find(1)) mesh.pointA = ByteReader(*f).P3();
  if (const ByteReader* f = record.Find(2)) mesh.pointB = ByteReader(*f).P3();
  if (const ByteReader* f = record.Find(3)) {
    ByteReader field = *f;
    const std::int32_t nt = field.I32();
    if (nt > 0) {
      // The limit is this field's own bytes, so a false count cannot run into the fields after it.
      if (static_cast<std::uint64_t>(nt) > field.Remaining() / sizeof(model::Triangle3)) {
        throw Malformed(kPastEndOfBody);
      }
      const std::size_t old = mesh.triangles.size();
      // The new triangles go behind those already there, and the read below starts at the old end.
      mesh.triangles.resize(old + static_cast<std::size_t>(nt));
      field.Read(mesh.triangles.data() + old, static_cast<std::size_t>(nt) * sizeof(model::Triangle3));
    }
  }
  // In this layout the flag is taken as stored, without the inversion of the old one.
  if (const ByteReader* f = record.Find(6)) mesh.flag = ByteReader(*f).I32();
}

}  // namespace detail
}  // namespace dvl
