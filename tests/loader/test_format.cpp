// The model file format: framing primitives, versions, every version branch of the records, and malformed files.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "LoaderTestSupport.h"
#include "reader/ArchiveString.h"
#include "reader/ModelReader.h"
#include "reader/Sections.h"

namespace {

using dvl::ByteReader;
using dvl::LoadCode;
using namespace dvtest::model;

// A reader over a string that outlives it.
ByteReader Over(const std::string& bytes) {
  // ByteReader takes unsigned bytes, hence the cast, and the length is passed along, so zero bytes
  // inside the string count as data.
  return ByteReader(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// Copies the UTF-16 code units one for one into a wide string and hands over only a pointer. No
// length goes with it, so this suits texts without an embedded zero character.
std::string Utf8(const std::u16string& s) {
  std::wstring w(s.begin(), s.end());
  return dvl::WideToUtf8(w.c_str());
}

}  // namespace

// The count of leading 0xFF bytes picks the width: none means one byte, one means two bytes, two
// means four, three means eight, each with the high byte first. So FF 01 00 is 0x0100 = 256, and
// FF FF 00 01 00 00 is 0x00010000 = 65536. A second 0xFF announces the four-byte form, so a
// two-byte value cannot have 0xFF as its high byte.
TEST(LoaderFraming, SectionSizes) {
  struct Case {
    std::string bytes;
    std::uint64_t value;
  } cases[] = {
      {std::string("\x00", 1), 0},
      {"\xFE", 254},
      {std::string("\xFF\x01\x00", 3), 256},
      {std::string("\xFF\x00\xFF", 3), 255},
      {std::string("\xFF\xFF\x00\x01\x00\x00", 6), 65536},
      {std::string("\xFF\xFF\xFF\x00\x00\x00\x01\x00\x00\x00\x05", 11), 0x100000005ULL},
  };
  for (const Case& c : cases) {
    ByteReader in = Over(c.bytes);
    EXPECT_EQ(dvl::ReadSectionSize(in), c.value) << c.value;
    // The right value is not enough: a reader that took a byte too few or too many would misplace
    // whatever follows the size.
    EXPECT_TRUE(in.AtEnd()) << c.value;
    // The writer of the tests produces the same bytes.
    if (c.value != 255) {
      // Only the reader is held to the three-byte form of 255. The writer's bytes for that value
      // are left out of the comparison.
      EXPECT_EQ(Bytes().SectionSize(c.value).str(), c.bytes) << c.value;
    }
  }
}

// Counts are stored plus one, in groups of seven bits with the low group first; a set high bit
// means another byte follows. So 80 01 is 128 and reads as 127, and a single 00 reads as -1, which
// keyed records use as a length that voids the record. The largest case, 0x7FFFFFFF stored, gives
// 2147483646.
TEST(LoaderFraming, PackedCounts) {
  struct Case {
    std::string bytes;
    std::int32_t value;
  } cases[] = {
      {"\x01", 0}, {std::string("\x00", 1), -1}, {"\x7F", 126}, {"\x80\x01", 127}, {"\x81\x01", 128},
      {"\xFF\xFF\xFF\xFF\x07", 2147483646},
  };
  for (const Case& c : cases) {
    ByteReader in = Over(c.bytes);
    EXPECT_EQ(dvl::ReadPackedCount(in), c.value);
    EXPECT_TRUE(in.AtEnd());
  }
  // Eleven continuation bytes and then a proper last byte: the input does not run out before the
  // number ends, so it is the number's length that has to be refused.
  const std::string tooLong = std::string(11, '\x80') + "\x01";
  ByteReader endless = Over(tooLong);
  EXPECT_THROW(dvl::ReadPackedCount(endless), dvl::Malformed);
}

TEST(LoaderFraming, KeyedRecords) {
  {
    // One byte, the packed form of key 0. Key 0 ends a record, so this is the shortest one: no
    // fields, and nothing left over.
    const std::string end = "\x01";
    ByteReader in = Over(end);
    EXPECT_EQ(dvl::ReadKeyedRecord(in).FieldCount(), 0u);
    EXPECT_TRUE(in.AtEnd());
  }
  {  // A later field replaces an earlier one with the same key; unknown keys are kept but unused.
    const std::string bytes = Keyed({{2, "ab"}, {5, "x"}, {2, "cde"}});
    ByteReader in = Over(bytes);
    const dvl::KeyedRecord r = dvl::ReadKeyedRecord(in);
    ASSERT_NE(r.Find(2), nullptr);
    // The lengths differ on purpose: 3 bytes can only be the later "cde", 2 would be the replaced
    // "ab".
    EXPECT_EQ(r.Find(2)->Remaining(), 3u);
    EXPECT_EQ(r.Find(3), nullptr);
    EXPECT_TRUE(in.AtEnd());
  }
  {  // A negative length drops everything read so far and ends the record.
    const std::string bytes = Bytes().Packed(2).Packed(1).Raw("a").Packed(3).Packed(-1).str() + "rest";
    ByteReader in = Over(bytes);
    EXPECT_EQ(dvl::ReadKeyedRecord(in).FieldCount(), 0u);
    // Reading stops right behind the negative length, so the four bytes of "rest" stay for the
    // caller. The field with key 2, already read, is gone as well.
    EXPECT_EQ(in.Remaining(), 4u);
  }
  {  // A field longer than what remains.
    const std::string bytes = Bytes().Packed(2).Packed(10).Raw("abc").str();
    ByteReader in = Over(bytes);
    EXPECT_THROW(dvl::ReadKeyedRecord(in), dvl::Malformed);
  }
}

// A header is eight bytes, a marker and then a version, and it counts only if both are acceptable.
// Otherwise the body takes the fallback version, 7 here, and the eight bytes stay part of the
// content. So version 2000010101 followed by "x" leaves 9 bytes of content, while 2000010102, the
// lowest version accepted here, leaves 0. Seven bytes are too few for a header and are kept as
// content too.
TEST(LoaderFraming, DataVersionHeader) {
  struct Case {
    std::string bytes;
    std::int32_t version;
    std::size_t content;
  } cases[] = {
      {DataHeader(2015010100), 2015010100, 0},
      {DataHeader(2015010100) + "abc", 2015010100, 3},
      {DataHeader(2015010100).substr(0, 7), 7, 7},
      {DataHeader(2000010101) + "x", 7, 9},
      {DataHeader(2000010102), 2000010102, 0},
      {Bytes().I32(0xABCE).I32(2015010100).str(), 7, 8},
      {DataHeader(-5), 7, 8},
  };
  for (const Case& c : cases) {
    dvl::Body body;
    dvl::SetContent(body, reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size(), 7);
    EXPECT_EQ(body.dataVersion, c.version);
    EXPECT_EQ(body.content.Remaining(), c.content);
  }
}

// FF FE FF announces UTF-16 text; without it the bytes are ANSI text. A length that does not fit
// one byte follows an FF as two bytes, low byte first, the reverse of section sizes: 300 is 0x012C
// and is stored as FF 2C 01. The reader also takes the wide form for a short text, as in FF 03 00
// before "abc".
TEST(LoaderFraming, Strings) {
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {Bytes().Str("boring.mbo").str(), "boring.mbo"},
      {std::string("\xFF\xFE\xFF\x00", 4), ""},
      {Bytes().Str(std::string(254, 'a')).str(), std::string(254, 'a')},
      {Bytes().Str(std::string(255, 'a')).str(), std::string(255, 'a')},
      {Bytes().Str(std::string(300, 'b')).str(), std::string(300, 'b')},
      {Bytes().Str("地層境界").str(), "地層境界"},
      {"\x03" "abc", "abc"},
      {std::string("\xFF\x03\x00", 3) + "abc", "abc"},
      {Bytes().AnsiStr("\x92\x6E\x91\x77").str(), "地層"},  // CP932
  };
  for (const Case& c : cases) {
    ByteReader in = Over(c.bytes);
    EXPECT_EQ(Utf8(dvl::ReadArchiveString(in)), c.text);
    EXPECT_TRUE(in.AtEnd());
  }
  // The reader and the test writer could share a mistake and still agree with each other, so the
  // writer's prefixes are pinned here byte by byte.
  EXPECT_EQ(Bytes().Str("boring.mbo").str().substr(0, 4), std::string("\xFF\xFE\xFF\x0A", 4));
  EXPECT_EQ(Bytes().Str(std::string(255, 'a')).str().substr(0, 6), std::string("\xFF\xFE\xFF\xFF\xFF\x00", 6));
  EXPECT_EQ(Bytes().Str(std::string(300, 'a')).str().substr(0, 6), std::string("\xFF\xFE\xFF\xFF\x2C\x01", 6));

  // Three ways to run short: a length of 5 with three bytes behind it, a UTF-16 "abc" cut to 9 of
  // its 10 bytes, and a run of 0xFF that never gets to a usable length. The literal is split after
  // \x05 because a hex escape would otherwise swallow the letters a, b and c as digits.
  for (const std::string& bad : {std::string("\x05" "abc"), Bytes().Str("abc").str().substr(0, 9),
                                std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 7)}) {
    ByteReader in = Over(bad);
    EXPECT_THROW(dvl::ReadArchiveString(in), dvl::Malformed);
  }
}

// --- Versions ---------------------------------------------------------------------------------------------------

TEST(LoaderVersions, AcceptedRange) {
  // The version is unsigned: 0x80000000 and above must come out as too new, whereas a signed
  // comparison would see negative numbers and call them too old. The cases on either side of each
  // limit pin the accepted range to 2012022311 through 2024040310, both included.
  struct Case {
    std::uint32_t version;
    LoadCode code;
  } cases[] = {
      {0, LoadCode::TooOld},
      {2012022310, LoadCode::TooOld},
      {2012022311, LoadCode::Ok},
      {2015010100, LoadCode::Ok},
      {2024040310, LoadCode::Ok},
      {2024040311, LoadCode::TooNew},
      {0x7FFFFFFF, LoadCode::TooNew},
      {0x80000000, LoadCode::TooNew},
      {0xFFFFFFFF, LoadCode::TooNew},
  };
  for (const Case& c : cases) {
    dvtest::MessageRecorder messages;
    dvtest::ModelFile file(Bytes().U32(c.version).U8(0).str());
    EXPECT_EQ(file.Load(false).code, c.code) << c.version;
    EXPECT_TRUE(messages.Messages().empty());
    EXPECT_EQ(file.LoadData(0), c.code == LoadCode::Ok ? 1 : 0);
    EXPECT_TRUE(messages.Messages().empty());
    // Zero even for an accepted version, since the file is only a version and the closing zero
    // byte and holds no cases.
    EXPECT_EQ(DV_GetTisoSurfaceCount(), 0);

    // With 1 the same refusal is also reported to the user. The recorder was empty until here, so
    // the one message expected below comes from this call.
    file.LoadData(1);
    if (c.code == LoadCode::TooOld) {
      EXPECT_EQ(messages.Messages(), std::vector<std::wstring>{L"Dorvaneのファイルが古すぎて読み込めません"});
    } else if (c.code == LoadCode::TooNew) {
      EXPECT_EQ(messages.Messages(), std::vector<std::wstring>{L"Dorvaneのファイルが新しすぎて読み込めません"});
    } else {
      EXPECT_TRUE(messages.Messages().empty());
    }
  }
  // The loaded model is reached through the DV_ calls and dvtest::Loaded() without a handle, so it
  // is shared by the tests of this process. The release therefore comes after the last check that
  // reads it.
  DV_Release();
}

// The smallest file that loads is a four-byte version and a zero byte, a section size of 0 that
// ends the section list. The version alone is malformed, because the end must be stated and is not
// taken from the end of the file.
TEST(LoaderVersions, EmptyAndShortFiles) {
  EXPECT_EQ(dvtest::ModelFile("").Load().code, LoadCode::Malformed);
  EXPECT_EQ(dvtest::ModelFile("\x01\x02\x03").Load().code, LoadCode::Malformed);
  EXPECT_EQ(dvtest::ModelFile(Bytes().I32(2015010100).str()).Load().code, LoadCode::Malformed);
  EXPECT_EQ(dvtest::ModelFile(Bytes().I32(2015010100).U8(0).str()).Load().code, LoadCode::Ok);
  DV_Release();
}

// --- Records of every version branch ------------------------------------------------------------------------------

namespace {

// The three corners lie on the plane z = x + 2y, so the height at any point inside is easy to work
// out: at (2, 3) it is 2 + 6 = 8.
const Triangle kTri{{{0, 0, 0}, {10, 0, 10}, {0, 10, 20}}};

// A surface that follows the one under test: read intact only when the one before was consumed exactly.
Surface Sentinel() {
  Surface s;
  s.name = "sentinel";
  // Meshes 0 and 3 get different triangle counts, 2 and 1, so a reader that mixes up the mesh
  // slots fails the check too.
  s.meshes[0].triangles = {kTri, kTri};
  s.meshes[3].triangles = {kTri};
  s.positionPoints = {{0, 7, 0, "", {1, 2, 3}}};
  return s;
}

// Call it after checking that the surface exists. An ASSERT here leaves only this helper, not the
// calling test, which goes on to its next line with the failure recorded.
void ExpectSentinel(const dvl::model::StratumSurface& s) {
  EXPECT_EQ(Utf8(s.name), "sentinel");
  EXPECT_EQ(s.meshes[0].triangles.size(), 2u);
  EXPECT_EQ(s.meshes[3].triangles.size(), 1u);
  ASSERT_EQ(s.positionPoints->points.size(), 1u);
  EXPECT_EQ(s.positionPoints->points[0]->position.z, 3);
}

// Builds a surface with something in each kind of list, whatever the versions; the writer and
// reader versions decide what survives. The three arguments are the versions of blocks A, B and C.
// Tests rely on the counts here: one and three triangles, two position points, one slope point,
// one segment.
Surface Variant(std::int32_t va, std::int32_t vb, std::int32_t vc) {
  Surface s;
  s.va = va;
  s.vb = vb;
  s.vc = vc;
  s.name = "v" + std::to_string(va);
  s.meshes[0].triangles = {kTri};
  s.meshes[1].triangles = {kTri, kTri, kTri};
  s.meshes[0].flag = 1;
  // The coordinates are exact in binary, so the tests can compare them with EXPECT_EQ. The flag
  // 0xFF of the second point is what LegacyPointLists looks for after a wider integer has been cut
  // to one byte.
  s.positionPoints = {{0, 1, 2, "", {100.5, 200.25, 10}}, {0, 0xFF, 0, "", {1, 2, 3}}};
  s.slopePoints = {{1, 0, 0, "N30E 45", {5, 6, 7}, 30, 45}};
  s.segments = {{{1, 1, 1}, {2, 2, 2}}};
  s.imageFixer = ImageFixer{{{1, 2, 0}, {3, 4, 0}}, {{10, 20, 0}, {30, 40, 0}}, 1};
  return s;
}

}  // namespace

// Runs every combination of the listed block versions under both list layouts, since a block that
// is read a byte too long or short shifts the blocks behind it. The sentinel surface after the
// tested one catches that even where no field of the tested surface looks wrong.
TEST(LoaderRecords, BlockVersions) {
  const auto& blockA = kBlockAVersions;
  const auto& blockB = kBlockBVersions;
  const auto& blockC = kBlockCVersions;
  for (std::int32_t a : {2012030100, 2012050423}) {  // legacy list (record version lv) and keyed list
    for (std::int32_t va : blockA) {
      for (std::int32_t vb : blockB) {
        for (std::int32_t vc : blockC) {
          SCOPED_TRACE(testing::Message() << "a " << a << " va " << va << " vb " << vb << " vc " << vc);
          Model m;
          m.version = a;
          m.legacyListVersion = a;
          Surface s = Variant(va, vb, vc);
          // The two optional parts take turns by the parity of the version: even ones get the
          // detail, odd ones the fixer. Both are exercised without doubling the number of runs.
          s.a14Detail = va % 2 == 0;
          s.triangulationFixer = va % 2 == 1;
          m.cases.push_back({s, Sentinel()});
          dvtest::ModelFile file(WriteModel(m));
          ASSERT_EQ(file.Load().code, LoadCode::Ok);
          const auto& surfaces = dvtest::Loaded().CurrentCase().surfaces;
          ASSERT_EQ(surfaces.size(), 2u);
          ExpectSentinel(surfaces[1]);
          const auto& got = surfaces[0];
          EXPECT_EQ(Utf8(got.name), s.name);
          EXPECT_EQ(got.meshes[0].triangles.size(), 1u);
          EXPECT_EQ(got.meshes[1].triangles.size(), 3u);
          EXPECT_EQ(got.meshes[0].flag, 1);
          ASSERT_EQ(got.positionPoints->points.size(), 2u);
          EXPECT_EQ(got.positionPoints->points[0]->position.x, 100.5);
          ASSERT_EQ(got.slopePoints->points.size(), 1u);
          EXPECT_EQ(got.slopePoints->points[0]->position.z, 7);
          // Segments first appear in block A version 2010010620 and the image fixer in 2010081511.
          // For older versions the surface must come out without them, though Variant supplied
          // both.
          EXPECT_EQ(got.segments->segments.size(), va >= 2010010620 ? 1u : 0u);
          EXPECT_EQ(static_cast<bool>(got.imageFixer), va >= 2010081511);
        }
      }
    }
  }
  DV_Release();
}

// These block C versions yield neither name nor meshes, yet the load succeeds, the control points
// are kept and the next surface is read intact. From version 3 on the user also gets one message
// per load; versions 1 and 2 pass silently.
TEST(LoaderRecords, BlockCWithoutMeshes) {
  struct Case {
    std::int32_t vc;
    bool message;
  } cases[] = {{1, false}, {2, false}, {3, true}, {4, true}, {5, true}, {2011030213, true}, {2012022309, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vc);
    dvtest::MessageRecorder messages;
    Model m;
    m.cases.push_back({Variant(2022112217, 2016010410, c.vc), Sentinel()});
    dvtest::ModelFile file(WriteModel(m));
    ASSERT_EQ(file.Load().code, LoadCode::Ok);
    const auto& surfaces = dvtest::Loaded().CurrentCase().surfaces;
    ASSERT_EQ(surfaces.size(), 2u);
    EXPECT_TRUE(surfaces[0].name.empty());
    EXPECT_TRUE(surfaces[0].meshes[0].triangles.empty());
    EXPECT_EQ(surfaces[0].positionPoints->points.size(), 2u);
    ExpectSentinel(surfaces[1]);
    if (c.message) {
      EXPECT_EQ(messages.Messages(), std::vector<std::wstring>{L"Internal Error: 未実装"});
    } else {
      EXPECT_TRUE(messages.Messages().empty());
    }
  }
  DV_Release();
}

// The meaning of the stored flag turned round at 2012041700. Before it, 0 reads as 1 and any other
// value as 0, so a stored 5 becomes 0; from it on, the number is taken as it stands and 5 stays 5.
TEST(LoaderRecords, MeshFlags) {
  struct Case {
    std::int32_t w;
    std::int32_t stored;
    std::int32_t flag;
  } cases[] = {{2012041600, 0, 1}, {2012041600, 1, 0}, {2012041600, 5, 0},
               {2012041700, 0, 0}, {2012041700, 5, 5}, {2012052000, 7, 7}};
  for (const Case& c : cases) {
    Mesh mesh;
    mesh.triangles = {kTri};
    // Both fields get the same number, so the record holds it whichever of the two the writer uses
    // for this version.
    mesh.storedFlag = c.stored;
    mesh.flag = c.stored;
    const std::string bytes = MeshRecord(mesh, c.w);
    ByteReader in = Over(bytes);
    dvl::model::SurfaceMesh got;
    dvl::detail::ReadMesh(in, got, c.w);
    EXPECT_EQ(got.flag, c.flag) << c.w << " " << c.stored;
    EXPECT_TRUE(in.AtEnd());
    ASSERT_EQ(got.triangles.size(), 1u);
    EXPECT_EQ(got.triangles[0].c.z, 20);
  }
}

TEST(LoaderRecords, IndexedMeshSharesVertices) {
  // Vertex block version 1, three vertices, two triangles using them in the stored order.
  const std::string bytes = Bytes()
                                .Pt({1, 1, 1})
                                .Pt({2, 2, 2})
                                .I32(1)
                                .I32(3)
                                .Pt({0, 0, 5})
                                .Pt({1, 0, 6})
                                .Pt({0, 1, 7})
                                .F64(0.001)
                                .I32(2)
                                .I32(0).I32(1).I32(2)
                                .I32(2).I32(1).I32(0)
                                .I32(0).I32(0)
                                .I32(3)
                                .str();
  ByteReader in = Over(bytes);
  dvl::model::SurfaceMesh mesh;
  dvl::detail::ReadMesh(in, mesh, 2012050000);
  ASSERT_EQ(mesh.triangles.size(), 2u);
  // The heights 5, 6 and 7 identify the vertices. The second triangle lists indices 2, 1, 0, so
  // its corner a must be 7 and its corner c 5; a reader that ignored the stored order would give 5
  // and 7.
  EXPECT_EQ(mesh.triangles[0].a.z, 5);
  EXPECT_EQ(mesh.triangles[1].a.z, 7);
  EXPECT_EQ(mesh.triangles[1].c.z, 5);
  EXPECT_EQ(mesh.pointB.x, 2);
  EXPECT_EQ(mesh.flag, 3);
}

// The first number of each Area is its record version, which only the old layout stores. That is
// why it may be 0 for the two newer files, while the same 0 in an old file is refused as
// malformed.
TEST(LoaderRecords, AreaRecords) {
  struct Case {
    std::int32_t fileVersion;
    Area area;
  } cases[] = {
      {2020010100, {0, {1, 2, 3, 4, 5, 6}, true}},
      {2015031713, {0, {1, 2, 3, 4, 5, 6}, false}},
      {2012030100, {1, {1, 2, 3, 4, 5, 6}, false}},
      {2012030100, {2, {1, 2, 3, 4, 5, 6}, false}},
      {2012030100, {2009091921, {1, 2, 3, 4, 5, 6}, false}},
      {2012030100, {2009111009, {1, 2, 3, 4, 5, 6}, false}},
  };
  for (const Case& c : cases) {
    Model m;
    m.version = c.fileVersion;
    m.area = c.area;
    dvtest::ModelFile file(WriteModel(m));
    ASSERT_EQ(file.LoadData(), 1);
    // Starts from values that no record here contains, so an output the call leaves untouched
    // shows up as -1.
    double r[4] = {-1, -1, -1, -1};
    DV_GetRange(r[0], r[1], r[2], r[3]);
    EXPECT_EQ(r[0], 1);
    EXPECT_EQ(r[1], 2);
    // The third and fourth stored values change places on loading: 1, 2, 3, 4 in the file come
    // back as 1, 2, 4, 3. The swap is intended, so do not straighten these two lines.
    EXPECT_EQ(r[2], 4);
    EXPECT_EQ(r[3], 3);
    EXPECT_EQ(dvtest::Loaded().range[4], 5);
    EXPECT_EQ(dvtest::Loaded().range[5], 6);
  }
  {  // A keyed area record with only some keys leaves the others at their defaults.
    const std::string body = Keyed({{3, Bytes().F64(9).str()}});
    ByteReader in = Over(body);
    dvl::model::LoadedModel model;
    dvl::detail::ReadArea(in, 2020010100, model);
    // Key 3 lands in range[3], not range[2], by the same swap of the third and fourth values.
    EXPECT_EQ(model.range[3], 9);
    EXPECT_EQ(model.range[0], 0);
  }
  {  // Key 11 is read only after 2015031713: a short key 11 is harmless before.
    const std::string body = Keyed({{11, "abc"}});
    ByteReader a = Over(body);
    dvl::model::LoadedModel model;
    EXPECT_NO_THROW(dvl::detail::ReadArea(a, 2015031713, model));
    // A second reader over the same bytes, as the first has already moved past them. Version
    // 2015031714 is the first to look at key 11, and three bytes are too few for its value.
    ByteReader b = Over(body);
    EXPECT_THROW(dvl::detail::ReadArea(b, 2015031714, model), dvl::Malformed);
  }
  DV_Release();
}

// The layout of a record follows the innermost version header around it, and the file version only
// where there is none. In "nested header wins" the file says 2022, the case header 2012 and the
// list header 2016, so the surface list is read as a keyed one.
TEST(LoaderRecords, FileLayouts) {
  struct Case {
    const char* name;
    std::int32_t version;
    Model::CompressForm form;
    bool compressed;
    std::optional<std::int32_t> caseHeader;
    std::optional<std::int32_t> listHeader;
  } cases[] = {
      {"newest", 2022010100, Model::CompressForm::None, false, {}, {}},
      {"newest compressed", 2022010100, Model::CompressForm::Header, true, {}, {}},
      {"compress flag off", 2022010100, Model::CompressForm::Header, false, {}, {}},
      {"compress without header", 2022010100, Model::CompressForm::Plain, true, {}, {}},
      {"old file compressed", 2012040100, Model::CompressForm::Plain, true, {}, {}},
      {"old file", 2012040100, Model::CompressForm::None, false, {}, {}},
      {"old file, keyed list by header", 2012040100, Model::CompressForm::None, false, {}, 2015010100},
      {"new file, legacy list by header", 2022010100, Model::CompressForm::None, false, 2012030100, {}},
      {"nested header wins", 2022010100, Model::CompressForm::Plain, true, 2012030100, 2016010100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model m;
    m.version = c.version;
    m.compressForm = c.form;
    m.compressed = c.compressed;
    m.caseHeader = c.caseHeader;
    m.listHeader = c.listHeader;
    // One area serves both layouts: the record version is there for the old files and plays no
    // part in the keyed ones.
    m.area = Area{2009111009, {1, 2, 3, 4, 5, 6}, true};
    // The cases hold 2, 1 and 3 surfaces, so each count tells which case was read. The surface
    // count of 2 checked below is that of the first case, the current one after a load.
    m.cases.push_back({Variant(2022112217, 2016010410, 2012123116), Sentinel()});
    m.cases.push_back({Sentinel()});
    m.cases.push_back({Sentinel(), Sentinel(), Sentinel()});
    dvtest::ModelFile file(WriteModel(m));
    const dvl::LoadResult r = file.Load();
    ASSERT_EQ(r.code, LoadCode::Ok) << r.cause;
    auto& model = dvtest::Loaded();
    ASSERT_EQ(model.cases[0].surfaces.size(), 2u);
    ExpectSentinel(model.cases[0].surfaces[1]);
    ASSERT_EQ(model.cases[1].surfaces.size(), 1u);  // the third case is dropped
    EXPECT_EQ(DV_GetTisoSurfaceCount(), 2);
    EXPECT_EQ(model.range[2], 4);
  }
  DV_Release();
}

// The order matters: the compressed file goes first. If its setting outlived the load, the plain
// bodies of the second file would be taken for compressed data and the load would fail.
TEST(LoaderRecords, CompressionFlagStartsOffForEachFile) {
  Model zipped = OneSurface({kTri});
  zipped.compressForm = Model::CompressForm::Header;
  zipped.compressed = true;
  Model plain = OneSurface({kTri});
  EXPECT_EQ(dvtest::ModelFile(WriteModel(zipped)).LoadData(), 1);
  EXPECT_EQ(dvtest::ModelFile(WriteModel(plain)).LoadData(), 1);
  DV_Release();
}

TEST(LoaderRecords, ControlPointLists) {
  Surface s = Variant(2022112217, 2016010410, 2012123116);
  s.pointListVersion = 2013102919;  // no second flag byte
  s.positionPoints.push_back({1, 0, 0, "WE 10", {4, 5, 6}});  // a slope point in the first list
  Model m;
  m.cases.push_back({s, Sentinel()});
  dvtest::ModelFile file(WriteModel(m));
  ASSERT_EQ(file.Load().code, LoadCode::Ok);
  const auto& got = dvtest::Loaded().CurrentCase().surfaces[0];
  ASSERT_EQ(got.positionPoints->points.size(), 3u);
  // The kind is stored with each entry and decides its type, not the list it sits in. Check it
  // before casting a point down, since static_cast does not.
  EXPECT_EQ(got.positionPoints->points[2]->kind, dvl::model::ControlPointBase::kSlope);
  const auto& slope = static_cast<const dvl::model::SlopePoint&>(*got.slopePoints->points[0]);
  EXPECT_EQ(Utf8(slope.text), "N30E 45");
  EXPECT_EQ(slope.strike, 30);
  EXPECT_EQ(slope.dip, 45);
  ExpectSentinel(dvtest::Loaded().CurrentCase().surfaces[1]);

  // A list version before point bodies: each entry is its kind byte alone.
  s.pointListVersion = 5;
  // The model holds a copy of the surface, so changing s has no effect until the cases are built
  // again.
  m.cases = {{s, Sentinel()}};
  dvtest::ModelFile old(WriteModel(m));
  ASSERT_EQ(old.Load().code, LoadCode::Ok);
  const auto& bare = dvtest::Loaded().CurrentCase().surfaces[0];
  ASSERT_EQ(bare.positionPoints->points.size(), 3u);
  // The entry exists but carries no body, so its position stays at the default 0 instead of the
  // 100.5 that Variant gave it.
  EXPECT_EQ(bare.positionPoints->points[0]->position.x, 0);
  ExpectSentinel(dvtest::Loaded().CurrentCase().surfaces[1]);
  DV_Release();
}

TEST(LoaderRecords, LegacyPointLists) {
  Surface s = Variant(2009061714, 2, 2012123116);
  s.legacySlopeVersion = 1;  // no text: built from the two angles
  // The last two numbers are strike and dip. A strike of 90 with dip 0 must give "WE" with no
  // number behind it. A strike of 210 is 30 past south towards west, which with dip 30 gives "S30W
  // 30", while the strike itself stays 210.
  s.slopePoints = {{1, 0, 0, "", {5, 6, 7}, 90, 0}, {1, 0, 0, "", {5, 6, 7}, 210, 30}};
  Model m;
  m.cases.push_back({s, Sentinel()});
  dvtest::ModelFile file(WriteModel(m));
  ASSERT_EQ(file.Load().code, LoadCode::Ok);
  const auto& got = dvtest::Loaded().CurrentCase().surfaces[0];
  ASSERT_EQ(got.positionPoints->points.size(), 2u);
  const auto& p = static_cast<const dvl::model::PositionPoint&>(*got.positionPoints->points[1]);
  EXPECT_EQ(p.flag, 0xFF);  // the low byte of the stored int32 (0x1FF)
  EXPECT_EQ(p.flag2, 0);
  ASSERT_EQ(got.slopePoints->points.size(), 2u);
  EXPECT_EQ(Utf8(static_cast<const dvl::model::SlopePoint&>(*got.slopePoints->points[0]).text), "WE");
  const auto& slope = static_cast<const dvl::model::SlopePoint&>(*got.slopePoints->points[1]);
  EXPECT_EQ(Utf8(slope.text), "S30W 30");
  EXPECT_EQ(slope.strike, 210);
  ExpectSentinel(dvtest::Loaded().CurrentCase().surfaces[1]);
  DV_Release();
}

// The list grew in two steps. Up to 2010033100 no segments are read; from 2010033101 there is a
// segment, but its coordinates stay 0; from 2010040202 the stored start, x = 1, comes through. The
// surface version stays at a recent one so that the list is present throughout.
TEST(LoaderRecords, SegmentListVersions) {
  struct Case {
    std::int32_t version;
    std::size_t segments;
    double startX;
  } cases[] = {{1, 0, 0}, {2010033100, 0, 0}, {2010033101, 1, 0}, {2010040201, 1, 0}, {2010040202, 1, 1}};
  for (const Case& c : cases) {
    Surface s = Variant(2022112217, 2016010410, 2012123116);
    s.segmentVersion = c.version;
    Model m;
    m.cases.push_back({s, Sentinel()});
    dvtest::ModelFile file(WriteModel(m));
    ASSERT_EQ(file.Load().code, LoadCode::Ok) << c.version;
    const auto& segments = dvtest::Loaded().CurrentCase().surfaces[0].segments->segments;
    ASSERT_EQ(segments.size(), c.segments) << c.version;
    // No segment is expected for the oldest versions, and indexing the empty vector would be
    // undefined.
    if (c.segments) {
      EXPECT_EQ(segments[0]->start.x, c.startX);
    }
    ExpectSentinel(dvtest::Loaded().CurrentCase().surfaces[1]);
  }
  DV_Release();
}

// --- Malformed files ---------------------------------------------------------------------------------------------

TEST(LoaderMalformed, Causes) {
  struct Case {
    const char* cause;
    // A plain function pointer is enough because none of the lambdas captures anything.
    void (*change)(Model&);
  } cases[] = {
      {"surface block A version below 1", [](Model& m) { m.cases[0][0].va = 0; }},
      {"surface block A version below 1", [](Model& m) { m.cases[0][0].va = -7; }},
      {"surface block A sub-version below 1", [](Model& m) { m.cases[0][0].a5Version = 0; }},
      {"surface block B version below 1", [](Model& m) { m.cases[0][0].vb = 0; }},
      {"surface block C version below 1", [](Model& m) { m.cases[0][0].vc = 0; }},
      {"image fixer marker is not 1", [](Model& m) { m.cases[0][0].imageFixer = ImageFixer{{}, {}, 2}; }},
      {"control point list version below 1", [](Model& m) { m.cases[0][0].pointListVersion = 0; }},
      {"unknown control point kind", [](Model& m) { m.cases[0][0].positionPoints[0].kind = 2; }},
      {"segment list version below 1", [](Model& m) { m.cases[0][0].segmentVersion = 0; }},
      {"legacy position list version above 1",
       [](Model& m) {
         // Only an old block A contains the legacy lists, so the version has to go back before a
         // bad legacy list version can reach the reader.
         m.cases[0][0].va = 2009061714;
         m.cases[0][0].legacyPositionVersion = 2;
       }},
      {"legacy slope list version above 2",
       [](Model& m) {
         m.cases[0][0].va = 2009061714;
         m.cases[0][0].legacySlopeVersion = 3;
       }},
      {"surface list version below 1",
       [](Model& m) {
         // The surface list has a record version only in old files, so the file version is lowered
         // along with it.
         m.version = 2012030100;
         m.legacyListVersion = 0;
       }},
      {"area record version below 1",
       [](Model& m) {
         m.version = 2012030100;
         m.area = Area{0, {}, false};
       }},
  };
  for (const Case& c : cases) {
    Model m;
    m.area = Area{};
    // The model is valid before the change, and each change damages one thing. The cause can then
    // be compared exactly, without another fault being met first.
    m.cases.push_back({Variant(2022112217, 2016010410, 2012123116), Sentinel()});
    c.change(m);
    const dvl::LoadResult r = dvtest::ModelFile(WriteModel(m)).Load();
    EXPECT_EQ(r.code, LoadCode::Malformed) << c.cause;
    EXPECT_EQ(r.cause, c.cause);
  }
  DV_Release();
}

TEST(LoaderMalformed, VertexIndexOutOfRange) {
  // With three vertices the valid indices are 0 to 2. The values are one below, the first one
  // above, and one far beyond; the bad index is the middle one of the triangle.
  for (std::int32_t bad : {-1, 3, 1000}) {
    const std::string bytes = Bytes()
                                  .Pt({}).Pt({})
                                  .I32(1).I32(3).Pt({}).Pt({}).Pt({}).F64(0)
                                  .I32(1).I32(0).I32(bad).I32(1)
                                  .I32(0).I32(0).I32(0)
                                  .str();
    ByteReader in = Over(bytes);
    dvl::model::SurfaceMesh mesh;
    // A try block instead of EXPECT_THROW, because the text matters too: Malformed is also thrown
    // for data that merely ends early.
    try {
      dvl::detail::ReadMesh(in, mesh, 2012050000);
      ADD_FAILURE() << bad;
    } catch (const dvl::Malformed& e) {
      EXPECT_STREQ(e.what(), "vertex index out of range");
    }
  }
}

TEST(LoaderMalformed, PartialModelStays) {
  // The second surface is damaged: the load fails, the first surface stays readable.
  Model m;
  // Block A version 0 makes the second surface unreadable from its start. It still counts, so the
  // surface count below is 2, not 1.
  m.cases.push_back({Sentinel(), Variant(0, 1, 1)});
  dvtest::ModelFile file(WriteModel(m));
  EXPECT_EQ(file.LoadData(), 0);
  ASSERT_EQ(DV_GetTisoSurfaceCount(), 2);
  EXPECT_STREQ(DV_GetTisoSurfaceName(0), L"sentinel");
  // On the plane of kTri, z = x + 2y, so (2, 3) has height 2 + 6 = 8.
  EXPECT_EQ(DV_GetTisoSurfaceHeight(0, 2, 3), 8.0);
  DV_Release();
}

TEST(LoaderMalformed, TruncatedCompressedStream) {
  // An area section whose deflate stream stops halfway: the body is what inflated before the end, too short for
  // the record.
  Area area;
  const std::string stream = Deflate(AreaRecord(area, 2020010100));
  const std::string half = stream.substr(0, stream.size() / 2);
  Bytes file;
  file.I32(2020010100).SectionSize(4).Str("Compress").I32(1);
  // The section size is that of the shortened stream, so the file's framing is intact and only the
  // deflate data inside is cut.
  file.SectionSize(half.size()).Str("DV_Area").Raw(half).U8(0);
  const dvl::LoadResult r = dvtest::ModelFile(file.str()).Load();
  EXPECT_EQ(r.code, LoadCode::Malformed);
  EXPECT_EQ(r.cause, dvl::kPastEndOfBody);
  DV_Release();
}

TEST(LoaderMalformed, NestedCompressionBomb) {
  // A surface list whose keyed record claims a field of 2 GiB and whose body inflates to 40 MiB of zeros, nested in
  // a compressed cases section: a few hundred bytes of file.
  const std::string zeros(40u << 20, '\0');
  // Deflate shrinks data at most about 1032 to 1, so one layer would still need some 40 KB for 40
  // MiB of zeros. The second layer, around the whole cases body, is what brings the file below the
  // 4096 bytes asserted further down.
  const std::string inner = Deflate(DataHeader(2020010100) + Bytes().Packed(1).Packed(0x7FFFFFF0).str() + zeros, 9);
  Bytes cases;
  cases.I32(1).SectionSize(inner.size()).Str("DVT_TisoSurface").Raw(inner).U8(0);
  Bytes file;
  file.I32(2020010100).SectionSize(4).Str("Compress").I32(1);
  const std::string body = Deflate(cases.str(), 9);
  file.SectionSize(body.size()).Str("DV_TisoTypeCase").Raw(body).U8(0);
  ASSERT_LT(file.size(), 4096u);
  const dvl::LoadResult r = dvtest::ModelFile(file.str()).Load();
  EXPECT_EQ(r.code, LoadCode::Malformed);
  // The claimed field is also longer than the 40 MiB behind it, which would be malformed as well.
  // Comparing the cause shows that the limit on expansion ended the load, not the end of the data.
  EXPECT_EQ(r.cause, "compressed data expands beyond any model the file can hold");
  DV_Release();
}

TEST(LoaderMalformed, EveryTruncation) {
  for (bool compressed : {false, true}) {
    Model m;
    m.area = Area{};
    m.compressForm = Model::CompressForm::Header;
    m.compressed = compressed;
    m.cases.push_back({Variant(2022112217, 2016010410, 2012123116), Sentinel()});
    // The second case uses older block versions, so some of the cuts fall inside the older layouts
    // as well.
    m.cases.push_back({Variant(2012030123, 3, 2012041600)});
    const std::string bytes = WriteModel(m);
    // Stops one byte short of the full file. Even then the load must fail, as the last byte is the
    // zero that closes the section list.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
      dvtest::ModelFile file(bytes.substr(0, n));
      ASSERT_EQ(file.LoadData(), 0) << n;
    }
    // The whole file has to load, or the failures above would prove nothing about the cuts.
    EXPECT_EQ(dvtest::ModelFile(bytes).LoadData(), 1);
  }
  DV_Release();
}

TEST(LoaderMalformed, RandomDamageNeverCrashes) {
  Model m;
  m.area = Area{};
  m.cases.push_back({Variant(2022112217, 2016010410, 2012123116), Sentinel()});
  m.cases.push_back({Variant(2009061714, 2, 2012041600)});
  for (bool compressed : {false, true}) {
    m.compressForm = Model::CompressForm::Header;
    m.compressed = compressed;
    const std::string bytes = WriteModel(m);
    // Fixed seeds, and a generator whose sequence the C++ standard defines: a round that fails can
    // be repeated exactly.
    std::mt19937 random(compressed ? 7 : 11);
    for (int round = 0; round < 400; ++round) {
      std::string damaged = bytes;
      const int flips = 1 + static_cast<int>(random() % 4);
      for (int i = 0; i < flips; ++i) {
        // Since C++17 the right side is evaluated first, so the new byte is drawn before the
        // position. A draw may repeat a position or the old byte, so a file can stay undamaged;
        // that is why the result of the load is not checked.
        damaged[random() % damaged.size()] = static_cast<char>(random());
      }
      dvtest::ModelFile file(damaged);
      file.LoadData();
      // Whatever was read answers queries.
      for (int s = -1; s <= DV_GetTisoSurfaceCount(); ++s) {
        // The index runs from -1 to the count itself, one outside the valid range at each end. The
        // answers are ignored: the test passes if each call returns.
        DV_GetTisoSurfaceName(s);
        DV_GetTisoSurfaceHeight(s, 2, 3);
        DV_GetCPCount(s);
        DV_GetImagePositionCount_Old(s);
      }
    }
  }
  DV_Release();
}
