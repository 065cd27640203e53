#include <gtest/gtest.h>

#include "TempDir.h"
#include "boring/BoringReader.h"
#include "soil/SoilClass.h"
#include "soil/SoilSetting.h"

namespace {

// 砂 -> 砂質土 with thresholds 0, 4, 10; 表土 -> 表土 with one class (0, red); 謎 -> a type that does not exist.
CSoilSetting Setting() {
  CSoilSetting s;
  s.names.rows = {{"砂", "砂質土"}, {"表土", "表土"}, {"謎", "未定義"}};
  s.types.types = {{"砂質土", {{0, 0x0000FF}, {4, 0x00FF00}, {10, 0xFF0000}}}, {"表土", {{0, 0x0000FF}}}};
  return s;
}

}  // namespace

TEST(Soil, Lookups) {
  const CSoilSetting s = Setting();
  struct Case {
    double n;
    int index;
    const char* label;
  } cases[] = {
      {0, 0, "砂質土0"},        {4, 0, "砂質土4"},     // at a threshold: the class below, the label of it
      {4.5, 1, "砂質土4"},      {3.9, 0, "砂質土0"},   {25, 2, "砂質土10"},
      {ff::kMissing, -1, "砂質土0"}, {-1, -1, "砂質土"},  // below every threshold: no class, bare name
  };
  for (const auto& c : cases) {
    EXPECT_EQ(s.ClassIndexOf("砂", c.n), c.index) << c.n;
    EXPECT_EQ(s.SoilLabelOf("砂", c.n), c.label) << c.n;
  }
  EXPECT_EQ(s.ClassCountOf("表土"), 1);
  EXPECT_EQ(s.ClassIndexOf("表土", 0), 0);
  EXPECT_EQ(s.ClassIndexOf("表土", ff::kMissing), -1);
  EXPECT_EQ(s.ColorOf("表土", -1), 0xFFFFFFu);
  EXPECT_EQ(s.ColorOf("砂", 2), 0xFF0000u);
  for (const char* unknown : {"謎", "ない"}) {
    EXPECT_EQ(s.ClassCountOf(unknown), 0);
    EXPECT_EQ(s.ClassIndexOf(unknown, 5), -1);
    EXPECT_EQ(s.ColorOf(unknown, 0), 0xFFFFFFu);
    EXPECT_EQ(s.SoilLabelOf(unknown, 5), "");
  }
  EXPECT_EQ(s.TypeNameOf("謎"), "未定義");
  int r = 0, g = 0, b = 0;
  EXPECT_TRUE(s.types.types[0].colorClasses[0].RgbOf(r, g, b));
  EXPECT_EQ(r, 255);
  EXPECT_FALSE(CSoilNColor().RgbOf(r, g, b));
  EXPECT_EQ(g, 255);
}

TEST(Soil, SystemFilesWrittenAndRead) {
  dvtest::TempDir dir;
  CSoilSetting s = Setting();
  s.types.types[1].colorClasses.push_back({});  // an unset threshold, white
  ASSERT_TRUE(s.names.WriteSystemFile(dir / "SoilName.csv"));
  ASSERT_TRUE(s.types.WriteSystemFile(dir / "SoilType.csv"));
  // Code page 932 (砂 = 8D BB), CR LF; the unset threshold is an empty field.
  EXPECT_EQ(dvtest::ReadBytes(dir / "SoilName.csv").substr(0, 19), "SOIL_NAME,1\r\n3\r\n\x8D\xBB,");
  const std::string types = dvtest::ReadBytes(dir / "SoilType.csv");
  EXPECT_EQ(types.substr(0, 16), "SOIL_TYPE,1\r\n2\r\n");
  EXPECT_NE(types.find("\r\n0,255\r\n4,65280\r\n10,16711680\r\n"), std::string::npos);
  EXPECT_NE(types.find("\r\n2\r\n0,255\r\n,16777215\r\n"), std::string::npos);

  CSoilSetting read;
  read.LoadSystemTables(dir.path());
  EXPECT_TRUE(read.names.Equals(s.names));
  EXPECT_TRUE(read.types.Equals(s.types));
  EXPECT_EQ(read.names.filePath, (dir / "SoilName.csv").string());
}

TEST(Soil, SystemFileVariants) {
  dvtest::TempDir dir;
  struct Case {
    std::string text;
    bool ok;
    std::size_t rows;
  } cases[] = {
      {"SOIL_NAME,2\r\n0\r\n", false, 0},                     // newer version
      {"SOIL_NAME,\r\n1\r\na,b\r\n", true, 1},                // no version: accepted
      {"SOIL_NAME\r\n1\r\na,b\r\n", false, 0},                // one field
      {"SOIL_TYPE,1\r\n1\r\na,b\r\n", false, 0},              // another table's key
      {"SOIL_NAME,1\r\n3\r\na,b\r\nc,d\r\n", true, 3},         // count 3, two lines: the third row empty
      {"SOIL_NAME,1\r\n2\r\na,b,c\r\nd,e\r\n", true, 2},       // a bad row is kept empty
      {"SOIL_NAME,1\r\n2000000000\r\n", true, 1000},           // a damaged count makes no millions of rows
  };
  for (const auto& c : cases) {
    dvtest::WriteBytes(dir / "n.csv", c.text);
    CSoilNameAry names;
    EXPECT_EQ(names.ReadSystemFile(dir / "n.csv"), c.ok) << c.text;
    EXPECT_EQ(names.rows.size(), c.rows) << c.text;
  }
  dvtest::WriteBytes(dir / "n.csv", "SOIL_NAME,1\r\n3\r\na,b\r\nc,d\r\n");
  CSoilNameAry names;
  names.ReadSystemFile(dir / "n.csv");
  EXPECT_EQ(names.rows[2], CSoilName{});
  dvtest::WriteBytes(dir / "n.csv", "SOIL_NAME,1\r\n2\r\na,b,c\r\nd,e\r\n");
  names.ReadSystemFile(dir / "n.csv");
  EXPECT_EQ(names.rows[0], CSoilName{});
  EXPECT_EQ(names.rows[1], (CSoilName{"d", "e"}));

  dvtest::WriteBytes(dir / "t.csv", "SOIL_TYPE,1\r\n1\r\n\x8D\xBB\x8E\xBF\x93\x79,x\r\n2\r\n0\r\n,255\r\n");
  CSoilTypeAry types;
  ASSERT_TRUE(types.ReadSystemFile(dir / "t.csv"));
  EXPECT_EQ(types.types[0].name, "砂質土,x");  // the name line is taken whole
  EXPECT_EQ(types.types[0].colorClasses[0], CSoilNColor{});  // not two fields: defaults
  EXPECT_EQ(types.types[0].colorClasses[1].nValue, ff::kMissingInt);
  EXPECT_EQ(types.types[0].colorClasses[1].color, 255u);
}

TEST(Soil, UserPairs) {
  dvtest::TempDir dir;
  CSoilNameAry names;
  names.rows = {{"砂", "砂質土"}, {"粘土", "粘性土"}};
  ASSERT_TRUE(names.ExportPairs(dir / "pairs.csv"));
  EXPECT_EQ(dvtest::ReadBytes(dir / "pairs.csv"), "\x8D\xBB,\x8D\xBB\x8E\xBF\x93\x79\r\n\x94\x53\x93\x79,\x94\x53\x90\xAB\x93\x79\r\n");
  CSoilNameAry back;
  ASSERT_TRUE(back.ImportPairs(dir / "pairs.csv"));
  EXPECT_TRUE(back.Equals(names));

  dvtest::WriteBytes(dir / "blank.csv", "a,b\r\n\r\nc,d\r\n");
  EXPECT_FALSE(back.ImportPairs(dir / "blank.csv"));
  EXPECT_EQ(back.rows.size(), 1u);  // rows before the bad line stay; the dialog restores its copy
  // A system file is not a pair file: it fails at its count line.
  ASSERT_TRUE(names.WriteSystemFile(dir / "SoilName.csv"));
  EXPECT_FALSE(back.ImportPairs(dir / "SoilName.csv"));
  EXPECT_FALSE(back.ImportPairs(dir / "missing.csv"));
  EXPECT_FALSE(CSoilNameAry().WriteSystemFile());  // never read: no path to write to
}

TEST(Soil, ShippedTablesCoverTheSampleLogs) {
  CSoilSetting s;
  s.LoadSystemTables(std::filesystem::path(DV_SOURCE_DIR) / "resources/Systems");
  ASSERT_GE(s.types.types.size(), 8u);
  EXPECT_TRUE(s.types.AllComplete());
  EXPECT_TRUE(s.names.AllComplete());
  for (const auto& row : s.names.rows) EXPECT_NE(s.types.FindType(row.typeName), nullptr) << row.soilName;

  const std::filesystem::path samples = DV_DATA_DIR "/boring-xml";
  int layers = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(samples)) {
    const auto ext = e.path().extension().string();
    if (ext != ".xml" && ext != ".XML") continue;
    CBoring b;
    if (!ReadBoring(e.path().string(), &b, nullptr)) continue;
    for (const auto& l : b.layers) {
      // Names made of two parts ("砂、礫混じり") are not keys of the shipped table.
      if (l.soilName.empty() || !l.secondName.empty()) continue;
      ++layers;
      EXPECT_GT(s.ClassCountOf(l.soilName), 0) << l.soilName << " in " << e.path();
    }
  }
  EXPECT_GT(layers, 100);
}

// Names that the name table does not hold are drawn in a type found from the file's symbol code or the name's words;
// the table wins where it holds the name.
TEST(Soil, FallbackTypesForNamesNotInTheTable) {
  const struct {
    const char* name;
    const char* symbol;
    const char* type;
  } cases[] = {
      {"謎の層", "G", "礫質土"},             {"謎の層", "Pt", "有機質土"},        {"謎の層", "fi", "盛土"},
      {"謎の層", "S-M", "砂質土"},           {"謎の層", "WR", "岩"},              {"砂", "C", "粘性土"},
      {"礫混じり砂", "", "砂質土"},          {"粘土混じり砂礫", "", "礫質土"},     {"砂質シルト", "00012", "粘性土"},
      {"シルト質砂", "", "砂質土"},          {"風化砂岩", "", "岩"},              {"礫混じり埋土", "", "盛土"},
      {"表土（耕作土）", "", "表土"},        {"腐植土", "", "有機質土"},          {"関東ローム", "", "火山灰質土"},
      {"玉石混じり砂利", "", "礫質土"},      {"崖錐堆積物", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FallbackSoilType(c.name, c.symbol), c.type) << c.name << " " << c.symbol;

  const CSoilSetting s = Setting();
  EXPECT_EQ(s.DrawTypeOf("砂", "G"), "砂質土");          // the table wins over the symbol
  EXPECT_EQ(s.DrawTypeOf("表土", ""), "表土");
  EXPECT_EQ(s.DrawTypeOf("シルト混じり砂", ""), "砂質土");  // not in the table: the principal word
  EXPECT_EQ(s.DrawTypeOf("粘土", ""), "");                // 粘性土 is not a type of this table
  EXPECT_EQ(s.DrawTypeOf("謎", "G"), "未定義");            // in the table, with a type it lacks
  const CSoilTypeRanges ranges(s.types);
  EXPECT_EQ(ranges.NRangeCount("砂質土"), 3);
  EXPECT_EQ(ranges.NRangeIndex("砂質土", 5), 1);
  EXPECT_EQ(ranges.ColorOf("砂質土", 2), 0xFF0000u);
  EXPECT_EQ(ranges.ColorOf("粘性土", 0), 0xFFFFFFu);
}

namespace {

// A small pair of tables: the types the fallback gives (but 表土) and a few names, some spelt as real logs spell
// them in other files.
CSoilSetting ClassTables() {
  CSoilSetting s;
  for (const char* t : {"粘性土", "砂質土", "礫質土", "岩", "盛土", "有機質土", "火山灰質土"}) {
    s.types.types.push_back({t, {{0, 0x00FF00}}});
  }
  s.names.rows = {{"砂混じり粘土", "粘性土"}, {"砂,礫混じり", "砂質土"}, {"シルト", "粘性土"},
                  {"　埋土（砂）", "盛土"},   {"ＣＨ層", "粘性土"},     {"不明層", ""}};
  return s;
}

}  // namespace

// Real soil names and symbols of public logs with the type every view gives them and how it was found.
TEST(SoilClass, RealNamesAndSymbols) {
  const CSoilSetting s = ClassTables();
  using F = SoilTypeFound;
  const struct {
    const char* name;
    const char* symbol;
    const char* type;
    SoilTypeFound found;
  } cases[] = {
      // The table, the name folded on both sides; the symbol is not asked.
      {"砂混じり粘土", "CH-S", "粘性土", F::Table},
      {"砂混り粘土", "", "粘性土", F::Table},         // 混り for 混じり
      {"砂 混じり　粘土", "", "粘性土", F::Table},    // spaces, half and full width
      {"砂、礫混じり", "S-G", "砂質土", F::Table},    // the two names joined as the log joins them
      {"砂，礫混じり", "", "砂質土", F::Table},
      {"ｼﾙﾄ", "M", "粘性土", F::Table},               // half-width katakana
      {"埋土（砂）", "", "盛土", F::Table},           // the table's row starts with an ideographic space
      {"ch層", "", "粘性土", F::Table},               // full-width and lower-case letters
      // Rock symbols: a capital and lower-case letters.
      {"強風化泥岩", "Ms", "岩", F::Symbol},
      {"頁岩", "Sh", "岩", F::Symbol},
      {"軟岩、風化岩　砂岩・砂岩互層", "Ss", "岩", F::Symbol},
      {"礫岩", "Cg", "岩", F::Symbol},
      {"花崗岩", "Gr", "岩", F::Symbol},
      {"花崗閃緑岩", "Gd", "岩", F::Symbol},
      {"片麻岩", "Gn", "岩", F::Symbol},
      {"安山岩", "An", "岩", F::Symbol},
      {"玄武岩", "Ba", "岩", F::Symbol},
      {"凝灰岩", "Tf", "岩", F::Symbol},
      {"頁岩・礫質土互層", "Sh_GF", "岩", F::Symbol},  // the first of two symbols
      // Engineering soil symbols by their first letters.
      {"細砂", "FS", "砂質土", F::Symbol},
      {"微細砂", "FS-M", "砂質土", F::Symbol},
      {"粗砂", "CS", "砂質土", F::Symbol},
      {"中砂", "CS/MS", "砂質土", F::Symbol},
      {"シルト混じり砂礫", "GS-M", "礫質土", F::Symbol},
      {"シルト混じり礫混じり砂", "S-G-M", "砂質土", F::Symbol},
      {"粘土質砂", "SF", "砂質土", F::Symbol},
      {"砂質粘土", "CHS", "粘性土", F::Symbol},
      {"粘土質シルト", "MC", "粘性土", F::Symbol},
      {"高有機質土", "Pt", "有機質土", F::Symbol},
      {"腐植物混じり砂", "S-O", "砂質土", F::Symbol},
      {"中硬岩", "MR", "岩", F::Symbol},
      {"風化岩", "WR", "岩", F::Symbol},
      {"埋土", "FI", "盛土", F::Symbol},
      {"人工盛土", "Fm", "盛土", F::Symbol},
      {"礫", "{G}", "礫質土", F::Symbol},
      {"玉石", "B", "礫質土", F::Symbol},               // B alone: boulders
      {"シルト質砂礫・盛土互層", "BS", "盛土", F::Symbol},
      {"強風化岩", "vwI", "岩", F::Keyword},            // no soil symbol: the name's words
      {"礫混じり砂", "s-g", "砂質土", F::Symbol},       // a soil symbol written small
      // Words of the name where the symbol says nothing.
      {"砂混り粘性土", "", "粘性土", F::Keyword},
      {"砂利・礫混り砂質シルト", "", "粘性土", F::Keyword},
      {"玉石混り砂礫", "12", "礫質土", F::Keyword},  // a code of digits says nothing
      {"緑色岩", "", "岩", F::Keyword},
      {"崖錐堆積物", "Tl", "", F::Unknown},          // talus: neither rock nor a soil word
      {"表土", "", "", F::Unknown},                  // 表土 is not a type of these tables
      {"不明層", "", "", F::Unknown},                // a row without a type
      {"", "", "", F::Unknown},
  };
  for (const auto& c : cases) {
    const SoilClass got = ClassifySoil(s, c.name, c.symbol);
    EXPECT_EQ(got.type, c.type) << c.name << " " << c.symbol;
    EXPECT_EQ(got.found, c.found) << c.name << " " << c.symbol;
    EXPECT_EQ(got.IsEstimated(), c.found == F::Symbol || c.found == F::Keyword) << c.name;
    // Every view asks the same: the draw type and the column ranges.
    EXPECT_EQ(s.DrawTypeOf(c.name, c.symbol), c.type) << c.name;
    EXPECT_EQ(s.NRangeCount(c.name, c.symbol), *c.type ? 1 : 0) << c.name;
  }
}

TEST(SoilClass, NamesFoldToOneKeyAndKeepTheirText) {
  const struct {
    const char* name;
    const char* key;
  } cases[] = {
      {"砂混り粘土", "砂混じり粘土"},   {"砂混じり粘土", "砂混じり粘土"}, {"礫交り砂", "礫交じり砂"},
      {"砂、礫混じり", "砂,礫混じり"},  {"砂､礫混じり", "砂,礫混じり"},  {" 砂　礫 ", "砂礫"},
      {"ｼﾙﾄ質ﾛｰﾑ", "シルト質ローム"}, {"ＣＨ－Ｓ", "ch-s"},             {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FoldSoilName(c.name), c.key) << c.name;
  // The table's own text is what a lookup returns.
  const CSoilSetting s = ClassTables();
  const CSoilName* row = s.names.Lookup("埋土（砂）");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->soilName, "　埋土（砂）");
  EXPECT_EQ(s.names.FindSoilName("埋土（砂）"), nullptr);  // the exact lookup stays exact

  // Rows edited in place (as the soil name dialog edits them) are looked up as they now are.
  CSoilSetting edited = ClassTables();
  EXPECT_EQ(ClassifySoil(edited, "砂混り粘土", "").type, "粘性土");
  edited.names.rows[0].soilName = "砂混じり粘土質シルト";
  EXPECT_EQ(ClassifySoil(edited, "砂混り粘土", "").found, SoilTypeFound::Keyword);
  EXPECT_EQ(ClassifySoil(edited, "砂混り粘土質ｼﾙﾄ", "").found, SoilTypeFound::Table);
  edited.names.rows.push_back({"礫交り砂", "礫質土"});
  EXPECT_EQ(ClassifySoil(edited, "礫交じり砂", "").type, "礫質土");
}
