/*
 * Checks the project records by themselves: each test fills a record in memory and compares its
 * fields, its geometry, the text it writes or its archive bytes. The archive tests pass a version
 * number to Load and Store, and that number decides which fields are in the byte stream. Expected
 * streams are built by joining encoded integers and strings, so field order and width are checked
 * as well as values. The tests share no state.
 */
#include <gtest/gtest.h>

#include "ArchiveBytes.h"
#include "project/ManagerDoc.h"

TEST(ProjectRecords, NewProjectDefaults) {
  CManagerDoc doc;
  ProjectDefaults defaults;
  defaults.zone = 6;
  defaults.boringFolder = "/data/borings";
  // Set beforehand so that the empty path checked below can only come from NewProject clearing it.
  doc.projectPath = "/x/a.dvd";
  doc.NewProject(defaults);
  EXPECT_EQ(doc.projectPath, "");
  EXPECT_EQ(doc.jobsite.zone, 6);
  EXPECT_EQ(doc.boringFolder, "/data/borings");
  EXPECT_FALSE(doc.area.IsSet());
  EXPECT_EQ(doc.dem.source, 0);
  EXPECT_EQ(doc.dem.MeshSize(), 5.0);
  EXPECT_EQ(doc.exportSettings.zScale, 1.0);
  EXPECT_EQ(doc.exportSettings.meshPitch, 5.0);
  ASSERT_EQ(doc.borings.GroupCount(), 1u);
  EXPECT_EQ(doc.borings.GetGroup(0)->name, "[ボーリング]");
  EXPECT_TRUE(doc.borings.GetGroup(0)->empty());
}

TEST(ProjectRecords, AreaGeometry) {
  CPrmArea area;
  area.corner1.SetLatitudeDegrees(35.1);
  area.corner1.SetLongitudeDegrees(139.2);
  area.corner2.SetLatitudeDegrees(35.3);
  area.corner2.SetLongitudeDegrees(139.0);
  // corner1 goes in as the south-east corner; afterwards it must hold the larger latitude and the
  // smaller longitude, that is, the north-west.
  area.Normalize();
  EXPECT_NEAR(area.corner1.LatitudeDegrees(), 35.3, 1e-9);
  EXPECT_NEAR(area.corner1.LongitudeDegrees(), 139.0, 1e-9);
  EXPECT_NEAR(area.corner2.LatitudeDegrees(), 35.1, 1e-9);
  EXPECT_NEAR(area.corner2.LongitudeDegrees(), 139.2, 1e-9);

  CLatLon edge;
  // The stored latitude is copied, not set again from degrees, so no rounding can move the point
  // off the edge.
  edge.latitude = area.corner1.latitude;  // exactly on the north edge
  edge.SetLongitudeDegrees(139.1);
  EXPECT_TRUE(area.Contains(edge));
  edge.SetLongitudeDegrees(139.3);
  EXPECT_FALSE(area.Contains(edge));

  const auto [w, h] = area.Extent(9);
  EXPECT_NEAR(w, 18230, 100);  // 0.2 degrees of longitude at 35.3 N
  EXPECT_NEAR(h, 22190, 100);  // 0.2 degrees of latitude
  // An area never set has no extent and counts zero cells.
  EXPECT_EQ(CPrmArea().Extent(9).first, ff::kMissing);
  EXPECT_EQ(CPrmArea().CellCount(9, 5), 0);
  // trunc(w / 10) * trunc(h / 10), checked against the extent itself.
  EXPECT_EQ(area.CellCount(9, 10.0), static_cast<std::int64_t>(w / 10) * static_cast<std::int64_t>(h / 10));
}

TEST(ProjectRecords, PointListText) {
  dvtest::TempDir dir;
  CPos3Ary points;
  CPos3& p = points.Add();
  p.x = 1;
  p.y = 2;
  CPos3& q = points.Add();
  q.x = -0.0005;
  q.y = 12.3456;
  q.z = 7;
  ASSERT_TRUE(points.WriteText((dir / "p.txt").string()));
  // The first point has no z, so its line ends in an empty field after the comma.
  EXPECT_EQ(dvtest::ReadBytes(dir / "p.txt"), "1.000,2.000,\r\n-0.001,12.346,7.000\r\n");
  EXPECT_FALSE(points.WriteText((dir / "missing/p.txt").string()));
}

TEST(ProjectRecords, VersionGates) {
  using dvtest::I32;
  using dvtest::Str;
  // Jobsite of an early file: an extra int32 before the zone.
  CPrmJobsite site;
  // The 1 lands in groundSource, 77 is read past and 9 becomes the zone; storing at the newer
  // version writes no 77.
  dvtest::LoadFromBytes(Str("S") + I32(1) + I32(77) + I32(9), [&](ar::Archive& a) { site.Load(a, 20170130); });
  EXPECT_EQ(site.zone, 9);
  EXPECT_EQ(site.groundSource, 1);
  EXPECT_EQ(dvtest::StoreToBytes([&](ar::Archive& a) { site.Store(a, 20241023); }), Str("S") + I32(1) + I32(9));

  // Elevation source: mesh kind from 20170203 on.
  CPrmDem dem;
  dem.meshKind = 1;
  EXPECT_EQ(dvtest::StoreToBytes([&](ar::Archive& a) { dem.Store(a, 20170202); }), I32(0) + Str(""));
  EXPECT_EQ(dvtest::StoreToBytes([&](ar::Archive& a) { dem.Store(a, 20170203); }), I32(0) + I32(1) + Str(""));

  // Transfer settings: only the Z scale and the mesh pitch are stored; the rest keep their values.
  CPrmExport exp;
  exp.onlySectionBorings = true;
  exp.contourPitch = 3;
  const std::string bytes = dvtest::StoreToBytes([&](ar::Archive& a) { exp.Store(a, 20241023); });
  // Two 8-byte values; the older version at the end stores just one.
  EXPECT_EQ(bytes.size(), 16u);
  // A fresh record, so the fields not stored show its defaults, not the values set in exp.
  CPrmExport loaded;
  dvtest::LoadFromBytes(bytes, [&](ar::Archive& a) { loaded.Load(a, 20241023); });
  EXPECT_FALSE(loaded.onlySectionBorings);
  EXPECT_EQ(loaded.contourPitch, 1.0);
  EXPECT_EQ(loaded.estimGround, (EstimationSetting{2, 0, 0.1, 1e-7}));
  EXPECT_EQ(dvtest::StoreToBytes([&](ar::Archive& a) { exp.Store(a, 20240304); }).size(), 8u);
}
