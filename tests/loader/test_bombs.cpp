// Compressed bodies built to exhaust the host ("zip bombs"): a small file whose section inflates to gibibytes, in
// the area section, in the cases section, and in a section the reader drops. None of them costs memory: a kept body
// is parsed as it inflates, so a bad first record ends the load at once, and what follows the records, like a body
// the reader drops, is read without being inflated, so those loads succeed with what the records hold. Each load
// runs in a child process whose peak memory the parent reads. (How long they take is measured by hand, not here:
// tests are not timed.)
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

#include "InflateBombs.h"
#include "LoaderTestSupport.h"
#include "reader/Sections.h"

namespace {

using namespace dvtest::model;
using dvl::LoadCode;
using dvtest::ChildLoad;
using dvtest::kMiB;
using dvtest::LoadInChild;
using dvtest::PrefixThenZeros;

// A compressed model file: version 2020010100, "Compress" on, one section whose stored (compressed) body is given.
std::string CompressedFileWith(const std::string& tag, const std::string& stored) {
  return Bytes()
      .I32(2020010100)
      .SectionSize(4)
      .Str("Compress")
      .I32(1)
      .SectionSize(stored.size())
      .Str(tag)
      .Raw(stored)
      .U8(0)
      .str();
}

TEST(LoaderBombs, PrefixThenZerosInflatesToThePrefixAndZeros) {
  const std::string stream = PrefixThenZeros("abc", 2);
  std::string out(2 * kMiB + 4, 'x');
  uLongf size = static_cast<uLongf>(out.size());
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(stream.data()),
                       static_cast<uLong>(stream.size())),
            Z_OK);
  EXPECT_EQ(out.substr(0, size), "abc" + std::string(2 * kMiB, '\0'));
}

// Files of about 6 MiB whose one section inflates to 6 GiB.
TEST(LoaderBombs, EachShapeEndsInLittleMemory) {
  constexpr std::uint64_t kSixGiB = 6 * 1024;
  // An old-layout area record (data version below 2012050423) whose record version is 0: bad at its first field.
  const std::string badArea = DataHeader(2012050100);
  // A cases section: one case whose surface list claims the largest size and is no zlib stream at all.
  const std::string badCases = Bytes().I32(1).SectionSize(0xFFFFFFFFu).Str("DVT_TisoSurface").str();
  struct Case {
    const char* name;
    std::string file;
    LoadCode result;
  } cases[] = {
      {"area, bad first record", CompressedFileWith("DV_Area", PrefixThenZeros(badArea, kSixGiB)),
       LoadCode::Malformed},
      {"cases, bad first record", CompressedFileWith("DV_TisoTypeCase", PrefixThenZeros(badCases, kSixGiB)),
       LoadCode::Malformed},
      // Good records followed by gibibytes: the rest is never inflated.
      {"area, zeros after its record", CompressedFileWith("DV_Area", PrefixThenZeros("", kSixGiB)), LoadCode::Ok},
      {"cases, zeros after no case", CompressedFileWith("DV_TisoTypeCase", PrefixThenZeros("", kSixGiB)),
       LoadCode::Ok},
      {"dropped section", CompressedFileWith("Camera1", PrefixThenZeros("", kSixGiB)), LoadCode::Ok},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_LT(c.file.size(), 8 * kMiB);
    const ChildLoad load = LoadInChild(c.file);
    EXPECT_EQ(load.status, static_cast<int>(c.result));
    EXPECT_LT(load.peakKiB - load.baselineKiB, 100 * 1024);
  }
}

// A compressed model still loads in full when its bodies arrive piece by piece: a surface of many triangles in a
// body of several inflate blocks, a string and a keyed record that straddle the pieces.
TEST(LoaderBombs, StreamedBodiesReadAsWholeOnes) {
  Model m = OneSurface(GridMesh(300, 300, 1.0, 7, true), std::string(100000, 'n'));
  m.compressForm = Model::CompressForm::Header;
  m.compressed = true;
  m.area = Area{};
  m.area->field[0] = 1;
  m.area->field[5] = 6;
  dvtest::ModelFile file(WriteModel(m));
  ASSERT_EQ(file.Load().code, LoadCode::Ok);
  const auto& loaded = dvtest::Loaded();
  ASSERT_EQ(loaded.cases[0].surfaces.size(), 1u);
  EXPECT_EQ(loaded.cases[0].surfaces[0].meshes[0].triangles.size(), 300u * 300u * 2u);
  EXPECT_EQ(loaded.cases[0].surfaces[0].name.size(), 100000u);
  EXPECT_EQ(loaded.range[0], 1);
  EXPECT_EQ(loaded.range[5], 6);
}

}  // namespace
