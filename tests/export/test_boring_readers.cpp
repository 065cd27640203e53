// Every hand-written file of tests/data/boring-groups through every way the program reads a boring file: the record
// (sections, the information dialog), the log (the log sheet), the boring table's row and the export of one boring.
// Each row states the entries the file holds; the readers must all give them, so they cannot drift apart again.
// Then real files cut at several offsets: every entry point must refuse them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "boring/BoringImport.h"
#include "boring/BoringReader.h"
#include "boring/BoringTable.h"
#include "export/DvBor.h"
#include "ff/Codec.h"
#include "ff/Missing.h"
#include "soil/SoilSetting.h"

namespace {

constexpr double M = ff::kMissing;

struct SptTest {
  double depth;
  double n;
};
struct Layer {
  double bottom;
  const char* soil;
  const char* color;  // the record's colour and the log's colour tone
};
struct GroupCase {
  const char* file;
  std::vector<SptTest> tests;
  std::vector<Layer> layers;
  double waterLevel;       // the record's mean of the levels given
  std::size_t waterCount;  // the log's entries, given or not
  double deepestN;         // the table's N of the deepest test that has one
};

const GroupCase kGroupCases[] = {
    {"complete.xml", {{1.15, 5}, {2.15, 12}, {3.15, 30}}, {{1, "砂", "褐"}, {2, "粘土", "灰"}, {3, "礫", "青灰"}}, 2.5,
     3, 30},
    // A child left out of the first entry leaves that entry's value missing; nothing moves up.
    {"left-out-first.xml", {{1.15, M}, {2.15, 12}, {3.15, 30}}, {{1, "", ""}, {2, "粘土", "灰"}, {3, "礫", "青灰"}}, 3.0,
     3, 30},
    // Depths left out of the middle entries: the layer keeps its name, the test its N value; the colour without a
    // depth belongs to no layer.
    {"left-out-middle.xml", {{1.15, 5}, {M, 12}, {3.15, 30}}, {{1, "砂", "褐"}, {M, "粘土", ""}, {3, "礫", "青灰"}}, 2.5,
     3, 30},
    {"left-out-last.xml", {{1.15, 5}, {2.15, 12}, {3.15, M}}, {{1, "砂", "褐"}, {2, "粘土", "灰"}, {3, "", ""}}, 2.0, 3,
     12},
    {"empty-child.xml", {{1.15, 5}, {2.15, M}, {3.15, 30}}, {{1, "", "褐"}, {2, "粘土", ""}, {3, "礫", "青灰"}}, 2.5, 2,
     30},
    {"other-order.xml", {{1.15, 5}, {2.15, 12}, {3.15, 30}}, {{1, "砂", "褐"}, {2, "粘土", "灰"}, {3, "礫", "青灰"}}, 1.5,
     1, 30},
    // Format 4.00: rock-soil layers first, then the engineering geology layers.
    {"v4-left-out.xml", {{3.15, 40}}, {{1, "盛土", ""}, {2, "", ""}, {3, "", ""}, {4, "砂礫", ""}}, M, 0, 40},
};

std::string GroupFile(const char* name) { return std::string(DV_DATA_DIR) + "/boring-groups/" + name; }

void ExpectNumber(double actual, double expected, const std::string& what) {
  if (ff::IsMissing(expected)) {
    EXPECT_TRUE(ff::IsMissing(actual)) << what << ": " << actual;
  } else {
    EXPECT_NEAR(actual, expected, 1e-9) << what;
  }
}

TEST(BoringReaders, EveryEntryPointGivesTheSameEntries) {
  CSoilSetting soils;
  for (const GroupCase& c : kGroupCases) {
    SCOPED_TRACE(c.file);
    const std::string path = GroupFile(c.file);

    CBoring record;
    CBoringLog log;
    const BoringReadResult read = ReadBoring(path, &record, &log);
    ASSERT_TRUE(read) << read.Describe();

    // The record.
    ASSERT_EQ(record.nValues.size(), c.tests.size());
    for (std::size_t i = 0; i < c.tests.size(); ++i) {
      ExpectNumber(record.nValues[i].depth, c.tests[i].depth, "record test depth " + std::to_string(i));
      ExpectNumber(record.nValues[i].blowCount, c.tests[i].n, "record N " + std::to_string(i));
    }
    ASSERT_EQ(record.layers.size(), c.layers.size());
    for (std::size_t i = 0; i < c.layers.size(); ++i) {
      ExpectNumber(record.layers[i].bottomDepth, c.layers[i].bottom, "record bottom " + std::to_string(i));
      EXPECT_EQ(record.layers[i].soilName, c.layers[i].soil) << i;
      EXPECT_EQ(record.layers[i].colorName, c.layers[i].color) << i;
    }
    ExpectNumber(record.waterLevel, c.waterLevel, "water level");

    // The log, from the same pull and from a read of its own.
    CBoringLog alone;
    ASSERT_TRUE(ReadBoring(path, nullptr, &alone));
    EXPECT_EQ(alone.layers.size(), log.layers.size());
    ASSERT_EQ(log.penetrationTests.size(), c.tests.size());
    for (std::size_t i = 0; i < c.tests.size(); ++i) {
      ExpectNumber(log.penetrationTests[i].depth, c.tests[i].depth, "log test depth " + std::to_string(i));
      ExpectNumber(log.penetrationTests[i].nValue, c.tests[i].n, "log N " + std::to_string(i));
    }
    ASSERT_EQ(log.layers.size(), c.layers.size());
    for (std::size_t i = 0; i < c.layers.size(); ++i) {
      ExpectNumber(log.layers[i].bottomDepth, c.layers[i].bottom, "log bottom " + std::to_string(i));
      EXPECT_EQ(log.layers[i].soilName, c.layers[i].soil) << i;
      EXPECT_EQ(log.layers[i].colorTone, c.layers[i].color) << i;
    }
    EXPECT_EQ(log.groundWater.size(), c.waterCount);

    // The boring table's row.
    boringtable::Row row;
    row.xmlPath = path;
    boringtable::ReadDetails(row);
    EXPECT_FALSE(row.details.failed);
    EXPECT_EQ(row.details.layerCount, static_cast<std::int32_t>(c.layers.size()));
    ExpectNumber(row.details.deepestN, c.deepestN, "table's deepest N");
    EXPECT_EQ(row.details.surveyName, "組の試験");

    // The export of one boring: entries without a depth have no place in the target's columns.
    const CDvBor exported = CDvBor::From(record, soils);
    std::vector<CDvBorValueN> tests;
    for (const SptTest& t : c.tests) {
      if (!ff::IsMissing(t.depth)) tests.push_back({t.depth, t.n});
    }
    ASSERT_EQ(exported.valuesN.size(), tests.size());
    for (std::size_t i = 0; i < tests.size(); ++i) {
      ExpectNumber(exported.valuesN[i].depthFrom, tests[i].depthFrom, "exported depth " + std::to_string(i));
      ExpectNumber(exported.valuesN[i].valueN, tests[i].valueN, "exported N " + std::to_string(i));
    }
    std::vector<std::string> names;
    for (const Layer& l : c.layers) {
      if (!ff::IsMissing(l.bottom)) names.emplace_back(l.soil);
    }
    ASSERT_EQ(exported.soils.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(exported.soils[i].dosituName, names[i]) << i;
  }
}

// A real file cut where a download or a copy may stop: inside a tag, inside a text, between two elements, after
// the title block, inside the root's end tag (the file ends in "</ボーリング情報>" CR LF). Every entry point refuses
// it and says where.
TEST(BoringReaders, CutFilesAreRefusedEverywhere) {
  const std::filesystem::path real =
      std::string(DV_DATA_DIR) + "/boring-xml/GeoFUKUI_opendata/data/BOREHOLE_FUKUI_18000103101300900-BED0001.xml";
  const std::string bytes = dvtest::ReadBytes(real);
  ASSERT_GT(bytes.size(), 30000u);
  dvtest::TempDir dir;
  CSoilSetting soils;
  for (const std::size_t size : {std::size_t{100}, std::size_t{1000}, std::size_t{3010}, std::size_t{5000},
                                 std::size_t{12000}, bytes.size() / 2, bytes.size() - 20, bytes.size() - 3}) {
    SCOPED_TRACE(size);
    const auto path = (dir / ("cut" + std::to_string(size) + ".xml")).string();
    dvtest::WriteBytes(path, std::string_view(bytes).substr(0, size));

    CBoring record;
    CBoringLog log;
    const BoringReadResult full = ReadBoring(path, &record, &log);
    EXPECT_EQ(full.status, BoringReadStatus::Cut) << full.Describe();
    EXPECT_GT(full.line, 0);
    EXPECT_FALSE(full.reason.empty());
    EXPECT_TRUE(record.layers.empty());  // nothing of the part read is kept
    EXPECT_TRUE(log.penetrationTests.empty());

    CBoring header;
    EXPECT_EQ(ReadBoringHeader(path, header).status, BoringReadStatus::Cut);
    EXPECT_TRUE(header.name.empty());

    boringtable::Row row;
    row.xmlPath = path;
    boringtable::ReadDetails(row);
    EXPECT_TRUE(row.details.failed);
    EXPECT_EQ(row.details.layerCount, -1);

    CBoring listed;
    listed.xmlPath = path;
    EXPECT_FALSE(ReloadBoring(listed));
    EXPECT_TRUE(CDvBor::From(listed, soils).valuesN.empty());
  }
  // The whole file reads.
  dvtest::WriteBytes(dir / "whole.xml", bytes);
  CBoring whole;
  EXPECT_TRUE(ReadBoring((dir / "whole.xml").string(), &whole, nullptr));
}

// Malformed files are told apart from cut ones, with the line of the fault.
TEST(BoringReaders, MalformedFilesTellTheirLine) {
  const struct {
    const char* text;
    BoringReadStatus status;
    int line;
  } cases[] = {
      {"<?xml version=\"1.0\"?>\n<ボーリング情報>\n<a>1</b>\n</ボーリング情報>\n", BoringReadStatus::Malformed, 3},
      {"<?xml version=\"1.0\"?>\n<ボーリング情報>\n<a x>1</a>\n</ボーリング情報>\n", BoringReadStatus::Malformed, 3},
      {"<?xml version=\"1.0\"?>\n<ボーリング情報><ボーリング名>A</ボーリング名></ボーリング情報>\n<extra/>\n",
       BoringReadStatus::Malformed, 3},
      {"<?xml version=\"1.0\"?>\n<ボーリング情報>\n<ボーリング名>A</ボーリング名>\n", BoringReadStatus::Cut, 3},
      {"", BoringReadStatus::Cut, 1},
  };
  dvtest::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    dvtest::WriteBytes(dir / "f.xml", c.text);
    CBoring b;
    const BoringReadResult r = ReadBoring((dir / "f.xml").string(), &b, nullptr);
    EXPECT_EQ(r.status, c.status) << r.Describe();
    EXPECT_EQ(r.line, c.line) << r.Describe();
    EXPECT_FALSE(r.UserText().empty());
  }
}

}  // namespace

namespace {

// The import reads each file to its end: a cut file is listed in error.txt and not added; the whole files are.
TEST(BoringReaders, TheImportListsCutFiles) {
  const std::string bytes = dvtest::ReadBytes(std::string(DV_DATA_DIR) +
                                              "/boring-xml/GeoFUKUI_opendata/data/BOREHOLE_FUKUI_18000103101300900-BED0001.xml");
  dvtest::TempDir root;
  std::filesystem::create_directories(root / "g");
  dvtest::WriteBytes(root / "g" / "a.xml", bytes);
  dvtest::WriteBytes(root / "g" / "b.xml", std::string_view(bytes).substr(0, bytes.size() / 2));
  CBoringImport import;
  CBoringFile list;
  int failed = 0;
  ASSERT_TRUE(import.ImportTree(root.path().string(), list, failed));
  EXPECT_EQ(failed, 1);
  ASSERT_EQ(list.GroupCount(), 1u);
  ASSERT_EQ(list.GetGroup(0)->size(), 1u);
  EXPECT_EQ((*list.GetGroup(0))[0].xmlPath, (root / "g" / "a.xml").string());
  // error.txt is code page 932: the line is "ボーリングデータとして読み込めません：" and the path.
  const std::string expected =
      ff::Utf8ToCp932("ボーリングデータとして読み込めません：" + (root / "g" / "b.xml").string()) + "\r\n";
  EXPECT_EQ(dvtest::ReadBytes(CBoringImport::ErrorFilePath(root.path().string())), expected);
}

}  // namespace
