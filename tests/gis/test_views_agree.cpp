// Every boring file the tests hold, through every builder of what the user sees of it: the record, the log, the
// log sheet's layout, the section columns, the 3D columns, the GeoPackage rows and the target's layers. They must
// agree on the layers, their bottoms, names and soil types (ClassifySoil), since an engineer who sees one boring
// drawn two ways trusts neither.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "TempDir.h"
#include "boring/BoringFile.h"
#include "boring/BoringGroup.h"
#include "boring/BoringLog.h"
#include "boring/BoringLogSheet.h"
#include "boring/BoringReader.h"
#include "boring/BoringTable.h"
#include "export/DvBor.h"
#include "ff/Text.h"
#include "gis/GeoPackage.h"
#include "project/ManagerDoc.h"
#include "scene3d/Scene3D.h"
#include "section/Crossings.h"
#include "soil/SoilClass.h"
#include "soil/SoilSetting.h"

namespace fs = std::filesystem;

namespace {

CSoilSetting ShippedSoils() {
  CSoilSetting soils;
  soils.LoadSystemTables(fs::path(DV_SOURCE_DIR) / "resources/Systems");
  return soils;
}

std::vector<fs::path> BoringFiles() {
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(DV_DATA_DIR)) {
    const std::string ext = e.path().extension().string();
    if (ext == ".xml" || ext == ".XML") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::uint32_t ClassColour(const CSoilSetting& soils, const SoilClass& c, int classIndex) {
  const CSoilType* type = soils.types.FindType(c.type);
  return type && classIndex >= 0 ? type->ColorOf(classIndex) : 0xFFFFFFu;
}

}  // namespace

TEST(ViewsAgree, EveryTestFileHasOneSetOfLayersInEveryView) {
  const CSoilSetting soils = ShippedSoils();
  ASSERT_FALSE(soils.names.rows.empty());
  int read = 0, layersSeen = 0, estimated = 0;
  for (const fs::path& path : BoringFiles()) {
    SCOPED_TRACE(path.string());
    CBoring record;
    CBoringLog log;
    if (!ReadBoring(path.string(), &record, &log)) continue;  // the cut and malformed fixtures
    ++read;
    // A read of the record alone gives the same layers and tests.
    CBoring alone;
    ASSERT_TRUE(ReadBoring(path.string(), &alone, nullptr));
    EXPECT_EQ(alone.layers, record.layers);
    EXPECT_EQ(alone.nValues, record.nValues);

    // Record and log: the same layers, names, symbols and colour tones, in file order.
    ASSERT_EQ(record.layers.size(), log.layers.size());
    std::vector<const CBoringLogLayer*> placed;
    for (std::size_t i = 0; i < log.layers.size(); ++i) {
      const tagSOIL& r = record.layers[i];
      const CBoringLogLayer& l = log.layers[i];
      EXPECT_EQ(r.bottomDepth, l.bottomDepth) << i;
      EXPECT_EQ(r.soilName, l.soilName) << i;
      EXPECT_EQ(r.soilSymbol, l.soilSymbol) << i;
      EXPECT_EQ(r.colorName, l.colorTone) << i;
      EXPECT_EQ(r.group, l.group) << i;
      if (!ff::IsMissing(l.bottomDepth)) placed.push_back(&l);
    }
    std::vector<SoilClass> classes;
    for (const CBoringLogLayer* l : placed) {
      classes.push_back(ClassifySoil(soils, l->soilName, l->soilSymbol));
      estimated += classes.back().IsEstimated() ? 1 : 0;
    }
    layersSeen += static_cast<int>(placed.size());

    // The log sheet: one interval per layer (the files' layers run downwards), its name and symbol.
    const logsheet::Sheet sheet = logsheet::BuildSheet(log);
    ASSERT_EQ(sheet.layers.size(), placed.size());
    for (std::size_t i = 0; i < placed.size(); ++i) {
      EXPECT_EQ(sheet.layers[i].bottom, placed[i]->bottomDepth) << i;
      EXPECT_EQ(sheet.layers[i].code, placed[i]->soilSymbol) << i;
      EXPECT_EQ(ClassifySoil(soils, sheet.layers[i].text, sheet.layers[i].code), classes[i]) << i;
    }

    // Section columns: the layers' bottoms (splits inside a layer between them) and each interval in its
    // classified type's colour.
    CBoring listed;
    listed.xmlPath = path.string();
    ASSERT_TRUE(ReloadBoring(listed));
    listed.BuildDrawSoils(soils);
    std::vector<double> bottoms;
    std::vector<std::uint32_t> colours;
    std::size_t layer = 0;
    for (const tagDRAWSOIL& s : listed.drawSoils) {
      ASSERT_LT(layer, placed.size());
      EXPECT_EQ(s.soilName, placed[layer]->soilName);
      const std::uint32_t colour = s.nRangeIndex < 0 ? 0xFFFFFFu : soils.ColorOf(s.soilName, s.soilSymbol, s.nRangeIndex);
      EXPECT_EQ(colour, ClassColour(soils, classes[layer], s.nRangeIndex));
      bottoms.push_back(s.depth);
      colours.push_back(colour);
      if (s.isLayerBottom) {
        EXPECT_EQ(s.depth, placed[layer]->bottomDepth);
        ++layer;
      }
    }
    EXPECT_EQ(layer, placed.size());

    // 3D columns: the same intervals in the same colours.
    scene3d::ColumnLog column;
    std::string why;
    ASSERT_TRUE(scene3d::ReadColumnLog(path.string(), column, why)) << why;
    const auto segments = scene3d::ColumnSegments(column, soils);
    ASSERT_EQ(segments.size(), bottoms.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
      EXPECT_EQ(segments[i].bottom, bottoms[i]) << i;
      EXPECT_EQ(segments[i].color, colours[i]) << i;
    }

    // GeoPackage rows: the same intervals, names, and the classified type with how it was found.
    CManagerDoc doc;
    doc.jobsite.zone = 10;
    CBoringFile list;
    list.AddGroup("g").Add(listed);
    gis::GpkgContent content;
    ASSERT_TRUE(gis::CollectGpkgContent(doc, list, soils, true, nullptr, content));
    ASSERT_EQ(content.layers.size(), bottoms.size());
    layer = 0;
    for (std::size_t i = 0; i < content.layers.size(); ++i) {
      const gis::LayerRow& row = content.layers[i];
      EXPECT_EQ(row.bottomDepth, bottoms[i]) << i;
      EXPECT_EQ(row.soilName, placed[layer]->soilName) << i;
      EXPECT_EQ(row.soilType, classes[layer].type) << i;
      EXPECT_EQ(row.typeFound, SoilTypeFoundCode(classes[layer].found)) << i;
      if (listed.drawSoils[i].isLayerBottom) ++layer;
    }

    // The target's layers: every layer (the 4.0 names of a file of that version), the file's names joined by
    // ",", a stratum label exactly where the soil table types the layer.
    const CDvBor target = CDvBor::From(listed, soils);
    std::vector<std::size_t> taken;
    for (std::size_t i = 0; i < placed.size(); ++i) {
      if (placed[i]->group != LayerGroup::Engineering || record.dtdVersion >= 4.0) taken.push_back(i);
    }
    ASSERT_EQ(target.soils.size(), taken.size());
    for (std::size_t k = 0; k < taken.size(); ++k) {
      const CBoringLogLayer& l = *placed[taken[k]];
      const SoilClass& c = classes[taken[k]];
      EXPECT_EQ(target.soils[k].depthTo, l.bottomDepth) << k;
      EXPECT_EQ(target.soils[k].dosituName, l.secondName.empty() ? l.firstName : l.firstName + "," + l.secondName);
      const bool labelled = c.found == SoilTypeFound::Table && soils.types.FindType(c.type);
      EXPECT_EQ(!target.soils[k].tisoName.empty(), labelled) << k << " " << l.soilName;
    }
  }
  EXPECT_GE(read, 20);
  EXPECT_GT(layersSeen, 300);
  EXPECT_GT(estimated, 0);  // some names of the real files are not in the shipped table
}

// Format 1.10 names its layers 地質区分: they reach the record, the section column, the 3D column, the table's
// count and the target's boring file.
TEST(ViewsAgree, Format110LayersReachTheSectionThe3DViewAndTheTarget) {
  const CSoilSetting soils = ShippedSoils();
  const std::string path = DV_DATA_DIR "/boring-xml/groovyjovy_boring-rs/docs/dtd/BED0110.XML";
  CBoring b;
  b.xmlPath = path;
  ASSERT_TRUE(ReloadBoring(b));
  ASSERT_EQ(b.layers.size(), 9u);
  for (const tagSOIL& l : b.layers) EXPECT_EQ(l.group, LayerGroup::Geology);
  b.BuildDrawSoils(soils);
  EXPECT_GE(b.drawSoils.size(), 9u);
  boringtable::Row row;
  row.xmlPath = path;
  boringtable::ReadDetails(row);
  EXPECT_EQ(row.details.layerCount, 9);  // the table's 層数

  scene3d::ColumnLog column;
  std::string why;
  ASSERT_TRUE(scene3d::ReadColumnLog(path, column, why));
  EXPECT_EQ(column.layers.size(), 9u);

  CDvBorFile file;
  file.borings.push_back(CDvBor::From(b, soils));
  ASSERT_EQ(file.borings[0].soils.size(), 9u);
  dvtest::TempDir dir;
  ASSERT_TRUE(file.WriteGbor(dir / "boring.gbor"));
  const std::string text = file.Render();
  EXPECT_EQ(text.find("\"Tiso\" : [\r\n\t\t]"), std::string::npos);  // not an empty array
  // The first layer's block as the format gives it: from the collar to its bottom, its name.
  const std::string first = "\t\t\t[\r\n\t\t\t\t\"From\" : 0.000000 ,\r\n\t\t\t\t\"To\" : " +
                            ff::Format("%lf", b.layers[0].bottomDepth) + " ,\r\n\t\t\t\t\"DosituName\" : \"" +
                            b.layers[0].firstName;
  EXPECT_NE(text.find(first), std::string::npos);
}

// 自動作成 by soil types takes a layer the name table lacks in the type every view draws it in: the lowest clay
// layer here is 砂混り粘性土 (not in the shipped table, a clay by its words), not the 粘土 above it.
TEST(ViewsAgree, DraftsBySoilTypeTakeTheClassifiedType) {
  const CSoilSetting soils = ShippedSoils();
  ASSERT_EQ(soils.names.Lookup("砂混り粘性土"), nullptr);
  CBoring b;
  for (const auto& [bottom, name, symbol] :
       {std::tuple{2.0, "盛土", ""}, {6.0, "粘土", ""}, {18.0, "砂混り粘性土", ""}, {25.0, "風化頁岩", "Sh"}}) {
    tagSOIL& l = b.AddLayer();
    l.bottomDepth = bottom;
    l.soilName = name;
    l.soilSymbol = symbol;
  }
  dvboring::DraftRule clay;
  clay.kind = dvboring::DraftRule::Kind::BottomOfTypes;
  clay.soilTypes = {"粘性土"};
  const auto typeOf = [&](const tagSOIL& l) { return ClassifySoil(soils, l.soilName, l.soilSymbol).type; };
  EXPECT_DOUBLE_EQ(dvboring::DraftDepth(b, clay, typeOf), 18.0);
  dvboring::DraftRule rock = clay;
  rock.soilTypes = {"岩"};
  EXPECT_DOUBLE_EQ(dvboring::DraftDepth(b, rock, typeOf), 25.0);  // a shale by its symbol, not a sand
}
