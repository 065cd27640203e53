/*
 * Turns plain records into the bytes of a model file, so that a test picks version numbers and
 * gets the layouts that go with them. Small items are appended to a byte string; mesh, surface and
 * area records are built from these items, and WriteModel wraps them in tagged sections. Versions
 * pass downwards: a header on the cases section replaces the file's version, and a header on a
 * list replaces that in turn, while a surface holds further versions for its own blocks. Sizes
 * stand before the bytes they count, so inner parts are finished, and deflated if asked, before
 * outer ones.
 */
#include "ModelWriter.h"

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>

namespace dvtest::model {

Bytes& Bytes::U8(std::uint8_t v) {
  data_ += static_cast<char>(v);
  return *this;
}
Bytes& Bytes::U16(std::uint16_t v) {
  for (int i = 0; i < 2; ++i) U8(static_cast<std::uint8_t>(v >> (8 * i)));
  return *this;
}
// Shifting puts the lowest byte first whatever the host's byte order: 0xABCD becomes CD AB 00 00.
Bytes& Bytes::U32(std::uint32_t v) {
  for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>(v >> (8 * i)));
  return *this;
}
Bytes& Bytes::I32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }
Bytes& Bytes::F64(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, 8);
  for (int i = 0; i < 8; ++i) U8(static_cast<std::uint8_t>(bits >> (8 * i)));
  return *this;
}
Bytes& Bytes::Pt(const P3& p) { return F64(p.x).F64(p.y).F64(p.z); }
Bytes& Bytes::Raw(std::string_view bytes) {
  data_ += bytes;
  return *this;
}
Bytes& Bytes::Id() { return Raw(std::string(16, '\x11')); }
Bytes& Bytes::Colour() { return U32(0x00FF8040).U32(1).U32(2).U32(3); }

namespace {
// Expects complete, well-formed UTF-8: the lead byte alone decides how many bytes are taken, and
// the continuation bytes are not checked.
std::u16string Utf16(std::string_view s) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    char32_t c;
    int n;
    if (b < 0x80) {
      c = b;
      n = 1;
    } else if (b < 0xE0) {
      c = b & 0x1F;
      n = 2;
    } else if (b < 0xF0) {
      c = b & 0x0F;
      n = 3;
    } else {
      c = b & 0x07;
      n = 4;
    }
    for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
    i += static_cast<std::size_t>(n);
    // Characters beyond 16 bits become a surrogate pair: U+1F600 leaves 0xF600 after the
    // subtraction, which gives D83D and DE00. The pair counts as two units in the length that Str
    // writes.
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

// Widening count: a field filled with ones announces the next wider one. The 16-bit form stops
// below 0xFFFE because FF followed by 0xFFFE is the mark with which Str opens a UTF-16 string. So
// 254 is FE, 255 is FF FF 00, and 65534 already takes the 32-bit form.
void Length(Bytes& b, std::uint64_t n) {
  if (n < 0xFF) {
    b.U8(static_cast<std::uint8_t>(n));
  } else if (n < 0xFFFE) {
    b.U8(0xFF).U16(static_cast<std::uint16_t>(n));
  } else if (n < 0xFFFFFFFF) {
    b.U8(0xFF).U16(0xFFFF).U32(static_cast<std::uint32_t>(n));
  } else {
    b.U8(0xFF).U16(0xFFFF).U32(0xFFFFFFFF);
    for (int i = 0; i < 8; ++i) b.U8(static_cast<std::uint8_t>(n >> (8 * i)));
  }
}
}  // namespace

// The length counts UTF-16 units, not bytes: "key" becomes FF FE FF, 03, then 6B 00 65 00 79 00.
Bytes& Bytes::Str(std::string_view utf8) {
  const std::u16string units = Utf16(utf8);
  U8(0xFF).U16(0xFFFE);
  Length(*this, units.size());
  for (char16_t c : units) U16(static_cast<std::uint16_t>(c));
  return *this;
}

Bytes& Bytes::AnsiStr(std::string_view bytes) {
  if (bytes.size() < 0xFF) {
    U8(static_cast<std::uint8_t>(bytes.size()));
  } else {
    U8(0xFF).U16(static_cast<std::uint16_t>(bytes.size()));
  }
  return Raw(bytes);
}

// Seven bits per byte, lowest group first, with the top bit set while more follow. The added 1
// makes 0 the byte 01 and 127 the bytes 80 01; -1 becomes a single 00, which the do loop still
// writes.
Bytes& Bytes::Packed(std::int64_t value) {
  auto v = static_cast<std::uint64_t>(value + 1) & 0xFFFFFFFFu;
  do {
    std::uint8_t b = v & 0x7F;
    v >>= 7;
    if (v) b |= 0x80;
    U8(b);
  } while (v);
  return *this;
}

// Unlike the other integers, sizes are written highest byte first. The limits 0xFF00 and
// 0xFF000000 keep the first byte of a size from being FF, which would read as the mark of the next
// wider form. So 300 is FF 01 2C, and 0xFF00 is FF FF 00 00 FF 00.
Bytes& Bytes::SectionSize(std::uint64_t n) {
  if (n < 0xFF) return U8(static_cast<std::uint8_t>(n));
  if (n < 0xFF00) return U8(0xFF).U8(static_cast<std::uint8_t>(n >> 8)).U8(static_cast<std::uint8_t>(n));
  if (n < 0xFF000000) {
    U8(0xFF).U8(0xFF);
    for (int i = 3; i >= 0; --i) U8(static_cast<std::uint8_t>(n >> (8 * i)));
    return *this;
  }
  U8(0xFF).U8(0xFF).U8(0xFF);
  for (int i = 7; i >= 0; --i) U8(static_cast<std::uint8_t>(n >> (8 * i)));
  return *this;
}

// Fields keep the order given, each with its byte count so that a reader can step over keys it
// does not know. Key 1 with 8 bytes starts 02 09, and the closing key 0 is the byte 01.
std::string Keyed(const std::vector<std::pair<std::int32_t, std::string>>& fields) {
  Bytes b;
  for (const auto& [key, bytes] : fields) b.Packed(key).Packed(static_cast<std::int64_t>(bytes.size())).Raw(bytes);
  b.Packed(0);
  return b.str();
}

std::string DataHeader(std::int32_t version) { return Bytes().I32(0xABCD).I32(version).str(); }

std::string Deflate(std::string_view bytes, int level) {
  // compressBound gives the largest size the stream can need, so the buffer cannot be too small;
  // compress2 then replaces size with the real length, to which the string is cut.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                static_cast<uLong>(bytes.size()), level) != Z_OK) {
    throw std::runtime_error("compress2 failed");
  }
  out.resize(size);
  return out;
}

// The tag lies outside both the deflated bytes and the counted size, so a section can be
// identified before its body is inflated.
std::string Section(std::string_view tag, std::string_view body, bool compress) {
  const std::string stored = compress ? Deflate(body) : std::string(body);
  Bytes b;
  b.SectionSize(stored.size()).Str(tag).Raw(stored);
  return b.str();
}

namespace {

void PointList(Bytes& b, const std::vector<ControlPoint>& points, std::int32_t lv) {
  b.I32(lv).I32(static_cast<std::int32_t>(points.size()));
  for (const ControlPoint& p : points) {
    b.U8(p.kind);
    // Lists older than this hold just the kind byte of a point, without flags, text or position.
    if (lv < 2009061715) continue;
    if (p.kind == 0) {
      b.U8(p.flag);
      if (lv > 2013102919) b.U8(p.flag2);
    } else {
      b.Str(p.text);
    }
    b.Pt(p.position);
  }
}

void Gradation(Bytes& b, std::int32_t colours) {
  b.F64(1).F64(2).I32(colours);
  for (std::int32_t i = 0; i < colours; ++i) b.Colour();
}

}  // namespace

// Before 2012052000 a mesh is a vertex list with indexes into it; from then on it is a keyed
// record holding three full points per triangle.
std::string MeshRecord(const Mesh& m, std::int32_t w) {
  Bytes b;
  if (w < 2012052000) {
    b.Pt(m.pointA).Pt(m.pointB);
    // Vertex list: each distinct corner once.
    std::vector<P3> vertices;
    // Corners are merged if their bits are equal, so 0.0 and -0.0 stay two vertices. The two
    // triangles of an unjittered 1 × 1 GridMesh give four vertices and the indexes 0 1 2 0 2 3.
    // The search is linear, which makes large meshes slow in this form.
    auto indexOf = [&vertices](const P3& p) {
      for (std::size_t i = 0; i < vertices.size(); ++i) {
        if (std::memcmp(&vertices[i], &p, sizeof p) == 0) return static_cast<std::int32_t>(i);
      }
      vertices.push_back(p);
      return static_cast<std::int32_t>(vertices.size() - 1);
    };
    std::vector<std::int32_t> indexes;
    for (const Triangle& t : m.triangles) {
      for (const P3& p : t) indexes.push_back(indexOf(p));
    }
    b.I32(1).I32(static_cast<std::int32_t>(vertices.size()));
    for (const P3& p : vertices) b.Pt(p);
    b.F64(0.001);
    b.I32(static_cast<std::int32_t>(m.triangles.size()));
    for (std::int32_t i : indexes) b.I32(i);
    b.I32(7).I32(8);
    // Before 2012041700 the stored value is inverted: flag 1 is written as 0 and any other flag as
    // 1. From that version on the flag is stored as it is.
    const std::int32_t f = m.storedFlag ? *m.storedFlag : (w < 2012041700 ? (m.flag == 1 ? 0 : 1) : m.flag);
    b.I32(f);
    return b.str();
  }
  Bytes tri;
  tri.I32(static_cast<std::int32_t>(m.triangles.size()));
  for (const Triangle& t : m.triangles) tri.Pt(t[0]).Pt(t[1]).Pt(t[2]);
  return Keyed({{1, Bytes().Pt(m.pointA).str()},
                {2, Bytes().Pt(m.pointB).str()},
                {3, tri.str()},
                {4, Bytes().I32(99).str()},
                {6, Bytes().I32(m.flag).str()}});
}

// The parameter a, the version of the enclosing list, decides only whether block A starts with an
// identifier; the other choices follow the surface's own va, vb and vc. With a = 2012030100 and va
// = 7, block A has an identifier and block B has none. The conditions add up, so their order is
// the order of the bytes.
std::string SurfaceRecord(const Surface& s, std::int32_t a) {
  Bytes b;
  const std::int32_t va = s.va;
  // Block A
  if (a >= 2010092101) b.Id();
  b.I32(va).F64(1).F64(2).I32(3).F64(4).F64(5).F64(6);
  if (va >= 2) b.I32(0).I32(0);
  if (va >= 3) b.I32(0);
  if (va >= 5) b.I32(0);
  if (va >= 7) {
    b.I32(s.a5Version).I32(s.a5Entries);
    for (std::int32_t i = 0; i < s.a5Entries; ++i) {
      b.I32(1).I32(2);
      if (s.a5Version >= 2) b.I32(3);
    }
  }
  if (va >= 8) b.I32(0);
  if (va >= 9) b.I32(0).I32(0).I32(0);
  if (va >= 10) b.I32(0);
  if (va >= 2009091609) b.F64(0.5);
  if (va >= 2009111313) b.I32(0);
  if (va >= 2010081511) {
    // An absent fixer still takes up its place, as two zero counts and the fixed values after
    // them.
    const ImageFixer fixer = s.imageFixer.value_or(ImageFixer{});
    b.I32(static_cast<std::int32_t>(fixer.imagePoints.size()));
    for (const P3& p : fixer.imagePoints) b.Pt(p);
    b.I32(static_cast<std::int32_t>(fixer.referencePoints.size()));
    for (const P3& p : fixer.referencePoints) b.Pt(p);
    b.Pt({1, 2, 3}).Pt({4, 5, 6}).F64(7).F64(8).I32(fixer.marker).F64(1).F64(0).F64(0).F64(1);
  }
  if (va >= 2014121522) {
    b.U8(s.triangulationFixer ? 1 : 0);
    if (s.triangulationFixer) {
      // Four counted lists of 0, 1, 2 and 3 items at 24 bytes an item, 160 bytes with the counts,
      // so a reader that skips them by a wrong item size loses its place.
      for (int i = 0; i < 4; ++i) b.I32(i).Raw(std::string(24 * static_cast<std::size_t>(i), '\x01'));
    }
  }
  if (va >= 2010102609) b.Pt({}).Pt({});
  if (va >= 2010121102) {
    b.I32(s.meshDataEntries);
    for (std::int32_t i = 0; i < s.meshDataEntries; ++i) {
      b.Id().F64(1).F64(2).F64(3);
      if (va > 2010121106) b.F64(4);
    }
    b.I32(0);
  }
  if (va >= 2011051309) {
    b.I32(s.wideMeshEntries);
    for (std::int32_t i = 0; i < s.wideMeshEntries; ++i) {
      if (va > 2010121509) b.Id().I32(1).I32(2).I32(3);
    }
    b.I32(0);
  }
  if (va >= 2012030123) {
    Gradation(b, s.gradationColours);
    b.F64(0).F64(0);
  }
  if (va >= 2014090312) {
    b.I32(0).I32(s.a14Detail ? 1 : 0);
    if (s.a14Detail) b.I32(0).I32(2).I32(5).I32(6).F64(1).F64(2).F64(3).F64(4).I32(0).I32(0);
  }
  if (va >= 2014121522) b.I32(0).I32(0);
  if (va >= 2014122516) b.U8(0);
  if (va >= 2014122419) b.U8(0);
  if (va >= 2016010308) b.U8(0);
  if (va >= 2021102712) {
    b.I32(1).Str("key").Str("value");
    b.I32(2).Str("a").Str("b");
    b.I32(0);
    b.Str("x").AnsiStr("y");
  }
  if (va >= 2022112217) b.F64(0);
  // Newer lists share one layout and version for both kinds of point; older surfaces have a
  // separate layout and version for each kind.
  if (va >= 2009061715) {
    PointList(b, s.positionPoints, s.pointListVersion);
    PointList(b, s.slopePoints, s.pointListVersion);
  } else {
    b.I32(s.legacyPositionVersion).I32(static_cast<std::int32_t>(s.positionPoints.size()));
    // Bit 8 is set next to the flag, so flag 1 is stored as 257 and has to be taken from the low
    // byte.
    for (const ControlPoint& p : s.positionPoints) b.Pt(p.position).I32(p.flag | 0x100);
    b.I32(s.legacySlopeVersion).I32(static_cast<std::int32_t>(s.slopePoints.size()));
    for (const ControlPoint& p : s.slopePoints) {
      b.Pt(p.position).F64(p.strike).F64(p.dip);
      if (s.legacySlopeVersion >= 2) b.Str(p.text);
    }
  }
  if (va >= 2010010620) {
    // The version is written even when no list follows. From 2010033101 there is a count with one
    // int32 per segment, and from 2010040202 the two end points replace that int32.
    b.I32(s.segmentVersion);
    if (s.segmentVersion >= 2010033101) {
      b.I32(static_cast<std::int32_t>(s.segments.size()));
      for (const auto& [start, end] : s.segments) {
        if (s.segmentVersion < 2010040202) {
          b.I32(1);
        } else {
          b.Pt(start).Pt(end);
        }
      }
    }
  }
  // Block B
  if (va >= 2010092101) b.Id();
  // Block B has its own version, but the identifier before it depends on va.
  b.I32(s.vb);
  if (s.vb >= 2) {
    if (s.vb >= 3) b.I32(0);
    b.F64(0);
  }
  if (s.vb >= 2009091522) b.F64(0);
  if (s.vb >= 2012030123) {
    Gradation(b, s.gradationColours);
    b.F64(0).F64(0);
  }
  if (s.vb >= 2016010410) b.Colour().F64(0);
  // Block C
  b.I32(s.vc);
  // Up to version 2 the record ends here, and below 2012022310 it ends before the name, so the
  // name and meshes set in such a surface do not reach the file.
  if (s.vc <= 2) return b.str();
  b.I32(0).I32(0).F64(0).F64(0).F64(0).F64(0).I32(0);
  if (s.vc >= 4) b.I32(0);
  if (s.vc >= 5) {
    b.I32(s.blockCPoints);
    for (std::int32_t i = 0; i < s.blockCPoints; ++i) b.Pt({9, 9, 9});
    b.I32(s.blockCColours);
    for (std::int32_t i = 0; i < s.blockCColours; ++i) b.Colour();
  }
  if (s.vc >= 2011030213) b.I32(0);
  if (s.vc >= 2012123116) {
    b.I32(0).I32(0).I32(0);
    b.I32(0).I32(0).Colour().Colour().Colour().Colour().Colour().I32(0).I32(0);
  }
  if (s.vc < 2012022310) return b.str();
  b.Str(s.name).I32(0);
  // All four meshes are written, empty ones too, in the form that vc selects.
  for (const Mesh& m : s.meshes) b.Raw(MeshRecord(m, s.vc));
  return b.str();
}

// The old list gives its records legacyVersion, the keyed one dataVersion. Key 9 is an extra field
// that a reader has to step over by its size.
std::string SurfaceList(const std::vector<Surface>& surfaces, std::int32_t dataVersion, std::int32_t legacyVersion) {
  Bytes b;
  if (dataVersion < 2012050423) {
    b.I32(legacyVersion).I32(static_cast<std::int32_t>(surfaces.size()));
    for (const Surface& s : surfaces) b.Raw(SurfaceRecord(s, legacyVersion));
    return b.str();
  }
  Bytes field;
  field.Packed(static_cast<std::int64_t>(surfaces.size()));
  for (const Surface& s : surfaces) field.Raw(SurfaceRecord(s, dataVersion));
  return Keyed({{1, field.str()}, {9, "ignored"}});
}

// In the old record each condition adds to the one before: version 2009111009 gives 4 + 48 + 8 +
// 16 + 24 = 100 bytes. The keyed record ignores area.version and stores the six doubles under keys
// 1 to 6.
std::string AreaRecord(const Area& area, std::int32_t dataVersion) {
  Bytes b;
  if (dataVersion < 2012050423) {
    b.I32(area.version);
    for (double f : area.field) b.F64(f);
    if (area.version > 2009091920) b.F64(0);
    if (area.version > 2009111008) b.F64(0).F64(0);
    if (area.version >= 2) b.Pt({});
    return b.str();
  }
  std::vector<std::pair<std::int32_t, std::string>> fields;
  for (std::int32_t key = 1; key <= 6; ++key) {
    fields.emplace_back(key, Bytes().F64(area.field[key - 1]).str());
  }
  if (area.extraKeys) {
    for (std::int32_t key = 7; key <= 9; ++key) fields.emplace_back(key, Bytes().F64(0).str());
    fields.emplace_back(10, Bytes().Pt({}).str());
    fields.emplace_back(11, Bytes().F64(0).str());
  }
  return Keyed(fields);
}

std::string WriteModel(const Model& m) {
  Bytes file;
  file.I32(m.version);
  const bool z = m.compressed;
  // Sections inside the cases section are deflated on their own and then once more as part of its
  // body, so a compressed model holds its surface lists deflated twice.
  auto section = [&](std::string_view tag, std::string_view body) {
    const std::string stored = z ? Deflate(body, m.deflateLevel) : std::string(body);
    Bytes b;
    b.SectionSize(stored.size()).Str(tag).Raw(stored);
    return b.str();
  };
  if (m.compressForm != Model::CompressForm::None) {
    Bytes body;
    if (m.compressForm == Model::CompressForm::Header) body.I32(0xABCD).I32(2012050720);
    // This section is stored plain even in a compressed file, since it is what tells a reader
    // whether to inflate the others.
    body.I32(z ? 1 : 0);
    file.SectionSize(body.size()).Str("Compress").Raw(body.str());
  }
  if (m.unknownSections) file.Raw(section("Camera1", "camera settings"));
  const std::int32_t v = m.version;
  if (m.area) file.Raw(section("DV_Area", AreaRecord(*m.area, v)));
  if (m.unknownSections) file.Raw(section("TreeView", std::string(300, 't')));
  if (!m.cases.empty()) {
    Bytes cases;
    // The innermost header wins: with file version 2012030100 and a list header of 2020010100, the
    // lists are keyed although the area keeps the old record.
    std::int32_t caseVersion = v;
    if (m.caseHeader) {
      cases.Raw(DataHeader(*m.caseHeader));
      caseVersion = *m.caseHeader;
    }
    cases.I32(static_cast<std::int32_t>(m.cases.size()));
    for (const auto& surfaces : m.cases) {
      if (m.unknownSections) cases.Raw(section("DVT_Other", "nested unknown"));
      std::string list;
      std::int32_t listVersion = caseVersion;
      if (m.listHeader) {
        list = DataHeader(*m.listHeader);
        listVersion = *m.listHeader;
      }
      list += SurfaceList(surfaces, listVersion, m.legacyListVersion);
      cases.Raw(section("DVT_TisoSurface", list));
      // Inside a case this tag is an ordinary section, deflated like its neighbours; its 0 must
      // not switch off inflating for what follows.
      if (m.unknownSections) cases.Raw(section("Compress", Bytes().I32(0).str()));
      // A zero byte reads as a section of size 0 and so ends the case; the one after the last
      // section ends the file in the same way.
      cases.U8(0);
    }
    file.Raw(section("DV_TisoTypeCase", cases.str()));
  }
  if (m.unknownSections) file.Raw(section("Unknown", "x"));
  file.U8(0);
  return file.str();
}

std::vector<Triangle> GridMesh(int nx, int ny, double spacing, unsigned seed, bool jitter) {
  std::uint64_t state = seed * 0x9E3779B97F4A7C15ULL + 1;
  // The top 53 bits times 2^-52 lie in [0, 2), from which 1 is taken. The state depends on the
  // seed alone, so equal arguments give equal meshes.
  auto uniform = [&state]() {  // splitmix64, in [-1, 1)
    state += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1p-52 - 1.0;
  };
  std::vector<P3> points(static_cast<std::size_t>((nx + 1) * (ny + 1)));
  for (int j = 0; j <= ny; ++j) {
    for (int i = 0; i <= nx; ++i) {
      double x = i * spacing;
      double y = j * spacing;
      // Border points stay put, so the outline remains a rectangle, and neighbours in a row keep
      // at least about a third of the spacing between them.
      if (jitter && i > 0 && j > 0 && i < nx && j < ny) {
        x += uniform() * spacing / 3;
        y += uniform() * spacing / 3;
      }
      // Taken after the jitter, so moved points still lie on the smooth surface.
      const double z = 100.0 + 10.0 * std::sin(x * 0.013) + 7.0 * std::cos(y * 0.021) + 0.01 * x;
      points[static_cast<std::size_t>(j * (nx + 1) + i)] = {x, y, z};
    }
  }
  std::vector<Triangle> triangles;
  triangles.reserve(static_cast<std::size_t>(2 * nx * ny));
  auto at = [&](int i, int j) { return points[static_cast<std::size_t>(j * (nx + 1) + i)]; };
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) {
      // Both branches split the square along the same diagonal; the flipped one reverses the
      // corner order of its two triangles, in a chessboard pattern over i + j.
      const bool flip = jitter && ((i + j) % 2 == 1);
      if (flip) {
        triangles.push_back({at(i, j), at(i + 1, j + 1), at(i + 1, j)});
        triangles.push_back({at(i, j), at(i, j + 1), at(i + 1, j + 1)});
      } else {
        triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
        triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
      }
    }
  }
  return triangles;
}

// Only the first of the four meshes gets triangles; the others are written with a count of 0.
Model OneSurface(std::vector<Triangle> triangles, std::string name) {
  Model m;
  m.area = Area{};
  Surface s;
  s.name = std::move(name);
  s.meshes[0].triangles = std::move(triangles);
  m.cases.push_back({s});
  return m;
}

}  // namespace dvtest::model
