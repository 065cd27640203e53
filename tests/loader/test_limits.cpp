// Hostile compressed bodies: a body the reader drops is read in constant memory without being inflated, and a body
// whose records ask for more than the cap is refused once it inflates past it, with the load failing as for any
// malformed file. Each large load runs in a child
// process, whose peak memory the parent reads.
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

// A compressed model of one surface with an extra section before its end marker, its body stored as given.
std::string WithSection(const std::string& tag, const std::string& stored) {
  Model m = OneSurface({{{{0, 0, 0}, {10, 0, 10}, {0, 10, 20}}}}, "地層");
  m.compressForm = Model::CompressForm::Header;
  m.compressed = true;
  std::string bytes = WriteModel(m);
  bytes.pop_back();  // the end marker
  return bytes + Bytes().SectionSize(stored.size()).Str(tag).Raw(stored).U8(0).str();
}

TEST(LoaderLimits, ZeroStreamHelperInflatesToZeros) {
  const std::string stream = PrefixThenZeros("", 3);
  std::string out(3 * kMiB + 1, 'x');
  uLongf size = static_cast<uLongf>(out.size());
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(stream.data()),
                       static_cast<uLong>(stream.size())),
            Z_OK);
  EXPECT_EQ(size, 3 * kMiB);
  EXPECT_EQ(out.substr(0, size), std::string(3 * kMiB, '\0'));
}

TEST(LoaderLimits, KeptBodyCapIsInclusive) {
  struct Case {
    std::uint64_t inflated, cap;
    bool refused;
  } cases[] = {{kMiB, kMiB, false}, {2 * kMiB, kMiB, true}, {kMiB, kMiB - 1, true}, {0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.inflated << " into cap " << c.cap);
    const std::string stream = Deflate(std::string(c.inflated, 'a'));
    std::uint64_t budget = UINT64_MAX;
    const auto inflate = [&] {
      return dvl::Inflate(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size(), budget, c.cap);
    };
    if (c.refused) {
      EXPECT_THROW(inflate(), dvl::Malformed);
    } else {
      EXPECT_EQ(inflate().size(), c.inflated);
    }
  }
}

TEST(LoaderLimits, DroppedSectionsCostNoMemory) {
  // 384 MiB of zeros in a section the reader drops: the file loads, and memory stays far below.
  const ChildLoad load = LoadInChild(WithSection("Camera1", PrefixThenZeros("", 384)));
  EXPECT_EQ(load.status, static_cast<int>(LoadCode::Ok));
  EXPECT_LT(load.peakKiB - load.baselineKiB, 64 * 1024);
  // Nested in the kept cases section, beside the surface list: the parent inflates the nested body's compressed
  // bytes to pass them, and drops them.
  const std::string zeros = PrefixThenZeros("", 12);
  Bytes cases;
  cases.I32(1).SectionSize(zeros.size()).Str("DVT_Other").Raw(zeros);
  const std::string list =
      Deflate(SurfaceList(OneSurface({{{{0, 0, 0}, {10, 0, 10}, {0, 10, 20}}}}).cases[0], 2020010100, 2012030100));
  cases.SectionSize(list.size()).Str("DVT_TisoSurface").Raw(list).U8(0);
  const std::string body = Deflate(cases.str());
  Bytes file;
  file.I32(2020010100).SectionSize(4).Str("Compress").I32(1);
  file.SectionSize(body.size()).Str("DV_TisoTypeCase").Raw(body).U8(0);
  dvtest::ModelFile nested(file.str());
  EXPECT_EQ(nested.LoadData(), 1);
  EXPECT_EQ(DV_GetTisoSurfaceCount(), 1);
  DV_Release();
}

TEST(LoaderLimits, KeptBodyPastOneGibibyteFailsCleanly) {
  // A keyed area record whose first field claims 2 GiB, in a section that inflates to 1 GiB and 1 MiB: the record
  // asks for its field, and the body is refused as malformed at 1 GiB, not read on.
  const std::string record = DataHeader(2020010100) + Bytes().Packed(1).Packed(0x7FFFFFF0).str();
  const ChildLoad load = LoadInChild(WithSection("DV_Area", PrefixThenZeros(record, 1025)));
  EXPECT_EQ(load.status, static_cast<int>(LoadCode::Malformed));
  EXPECT_LT(load.peakKiB - load.baselineKiB, (1024 + 128) * 1024);
}

}  // namespace
