// Latitude/longitude to plane rectangular coordinates, the zone table and its labels.
//
// Reference coordinates were computed once with an independent transverse Mercator implementation (the PROJ
// command-line tool cs2cs, JGD2011 geographic to JGD2011 plane rectangular zones 1..19, whose output is northing then
// easting) and written here by hand, rounded to 0.1 mm.
#include <gtest/gtest.h>

#include <string>

#include "ff/Err.h"
#include "geo/Coodinate.h"
#include "geo/Ellipsoid.h"
#include "geo/PlaneZoneTable.h"

namespace {

constexpr double kMillimetre = 0.001;

struct Reference {
  std::uint32_t zone;
  double longitude, latitude;  // decimal degrees
  double x, y;                 // northing, easting, metres
};

// Towns and islands of each zone, several south or west of their zone's origin (negative x or y).
constexpr Reference kReferences[] = {
    {1, 129.873, 32.7503, -27627.9711, 34952.5139},    // Nagasaki
    {1, 128.841, 32.695, -33629.6962, -61791.0810},    // Goto: south and west
    {1, 129.494, 28.377, -512474.9463, -588.0457},     // Amami, 4.6 degrees south of the origin
    {2, 130.4017, 33.5904, 65634.9693, -55532.5414},   // Fukuoka
    {2, 130.5571, 31.5966, -155525.2534, -42029.1949},
    {2, 131.4239, 31.9111, -120662.9073, 40090.3962},
    {3, 132.4553, 34.3853, -179085.8196, 26541.7186},
    {3, 133.0505, 35.4723, -58185.6069, 80210.2074},
    {3, 130.941, 33.958, -225840.4300, -113280.5978},  // 1.2 degrees west of the central meridian
    {4, 134.0434, 34.3401, 148758.0279, 49996.2116},
    {4, 133.5311, 33.5597, 62070.2452, 2887.6171},
    {4, 132.7657, 33.8416, 93576.7066, -67957.7223},
    {5, 135.1955, 34.6901, -144976.5656, 78994.3578},
    {5, 134.2381, 35.5011, -55345.4379, -8639.4818},
    {5, 133.935, 34.6618, -148381.8013, -36508.5553},
    {6, 135.5023, 34.6937, -144802.7889, -45598.4206},
    {6, 135.7681, 35.0116, -109627.3164, -21164.6418},
    {6, 136.2196, 36.0641, 7134.1158, 19781.9468},
    {7, 136.9066, 35.1815, -90773.6986, -23686.1266},
    {7, 136.6256, 36.5613, 62414.2086, -48431.8878},
    {7, 137.2113, 36.6953, 77147.4988, 3988.2853},
    {8, 139.0364, 37.9161, 212757.2111, 47162.4110},
    {8, 138.3831, 34.9756, -113639.1059, -10673.6890},
    {8, 138.181, 36.6513, 72311.7072, -28521.0492},
    {9, 139.6917, 35.6895, -34439.1888, -12818.7770},  // Tokyo
    {9, 140.4468, 36.3418, 38097.7833, 55067.5575},
    {9, 140.4676, 37.7608, 195575.4142, 55884.3653},
    {10, 140.8719, 38.2682, -192241.1455, 3374.6939},
    {10, 140.74, 40.8244, 91538.5301, -7872.6342},
    {10, 140.1024, 39.7186, -30985.8214, -62666.7231},
    {11, 140.7288, 41.7687, -247740.6345, 39808.3485},
    {11, 140.9946, 43.1907, -89638.5890, 60521.3573},
    {12, 141.3544, 43.0621, -103803.8752, -72947.4137},  // Sapporo
    {12, 142.365, 43.7706, -25479.6584, 9258.2508},
    {12, 141.6729, 45.4156, 157456.3438, -45167.8312},
    {13, 144.3815, 42.9849, -112760.3151, 10724.1908},
    {13, 143.1964, 42.9239, -119006.0414, -86009.2704},
    {13, 145.5853, 43.3301, -73556.3178, 108286.7304},
    {14, 142.1917, 27.0944, 121258.0029, 19009.3684},
    {14, 142.16, 26.64, 70910.3532, 15929.4592},
    {15, 127.6809, 26.2124, 23541.9675, 18076.8119},  // Naha
    {15, 126.8047, 26.3417, 38040.2328, -69403.3253},
    {16, 124.1556, 24.3406, -183793.6100, 15789.0614},
    {16, 122.9975, 24.4676, -169368.5486, -101627.4612},
    {17, 131.2433, 25.846, -17036.8894, 24387.9184},
    {17, 131.2983, 25.9458, -5970.0593, 29875.9015},
    {18, 136.0822, 20.4258, 47136.4575, 8577.7686},
    {19, 153.9806, 24.2867, -189771.8257, -1969.3897},
    // On the central meridian the easting is 0 and the northing the scaled meridian arc from the origin latitude.
    {9, 139.83333333333334, 35.0, -110938.6737, 0.0},
    {9, 139.83333333333334, 37.5, 166442.8263, 0.0},
    {12, 142.25, 43.0, -111091.3754, 0.0},
    // South-west and north-east of an origin.
    {9, 139.5, 35.5, -55420.5581, -30240.1622},
    {9, 140.2, 36.5, 55538.7916, 32846.8514},
    {10, 140.5, 40.2, 22258.3731, -28378.5892},
};

}  // namespace

TEST(GeoConversion, MatchesIndependentTransverseMercatorWithinAMillimetre) {
  for (const Reference& r : kReferences) {
    const Geo::Coodinate zone(r.zone);
    const ff::Pos<double> p = zone.BlToXy(r.longitude, r.latitude);
    EXPECT_NEAR(p.x, r.x, kMillimetre) << "zone " << r.zone << " at " << r.longitude << ", " << r.latitude;
    EXPECT_NEAR(p.y, r.y, kMillimetre) << "zone " << r.zone << " at " << r.longitude << ", " << r.latitude;
  }
}

TEST(GeoConversion, EveryZoneOriginIsZeroAndTheCentralMeridianHasNoEasting) {
  for (const Geo::PlaneZone& row : Geo::PlaneZoneTable()) {
    const Geo::Coodinate zone(row.zone);
    const ff::Pos<double> origin = zone.BlToXy(row.originLongitude, row.originLatitude);
    EXPECT_NEAR(origin.x, 0.0, 1e-9) << row.zone;
    EXPECT_NEAR(origin.y, 0.0, 1e-9) << row.zone;
    // Exactly on the meridian, far from the origin latitude, the easting stays 0.
    EXPECT_NEAR(zone.BlToXy(row.originLongitude, row.originLatitude + 3.0).y, 0.0, 1e-9) << row.zone;
  }
}

TEST(GeoConversion, ZoneOutsideTheTableThrowsOnConversionOnly) {
  for (std::uint32_t bad : {0u, 20u, 4294967295u}) {
    const Geo::Coodinate zone(bad);  // construction itself does not throw
    try {
      (void)zone.BlToXy(139.8, 36.0);
      ADD_FAILURE() << "no error for zone " << bad;
    } catch (const ff::Err& e) {
      EXPECT_STREQ(e.what(), "Coodinate.BlToXy");
    }
  }
}

TEST(GeoConversion, Grs80Eccentricities) {
  // Published GRS80 values: e^2 = 0.00669438002290, e'^2 = 0.00673949677548.
  const Geo::Ellipsoid& grs80 = Geo::Ellipsoid::Grs80();
  EXPECT_NEAR(grs80.e * grs80.e, 0.00669438002290, 1e-14);
  EXPECT_NEAR(grs80.eprime * grs80.eprime, 0.00673949677548, 1e-14);
  EXPECT_EQ(grs80.a, 6378137.0);
}

TEST(GeoZoneTable, LabelsOriginsAndRegions) {
  const struct {
    std::uint32_t zone;
    const char* label;
  } labels[] = {
      {1, "\u2160(1)"}, {4, "\u2163(4)"},  {9, "\u2168(9)"},     {10, "\u2169(10)"},  // one character each
      {11, "XI(11)"},   {14, "XIV(14)"},   {18, "XVIII(18)"},    {19, "XIX(19)"},     // ASCII letters
      {0, ""},          {20, ""},          {4294967295u, ""},
  };
  for (const auto& l : labels) EXPECT_EQ(Geo::zoneLabel(l.zone), l.label) << l.zone;

  ASSERT_EQ(Geo::PlaneZoneTable().size(), 19u);
  for (std::uint32_t z = 1; z <= 10; ++z) {
    // U+2160 + (z - 1) in UTF-8 is E2 85 A0+(z-1).
    const std::string roman = {'\xE2', '\x85', static_cast<char>(0xA0 + z - 1)};
    EXPECT_EQ(Geo::FindPlaneZone(z)->roman, roman) << z;
  }

  const Geo::PlaneZone* z3 = Geo::FindPlaneZone(3);
  EXPECT_EQ(z3->originLongitude, 132.16666666666666);
  EXPECT_EQ(z3->originLatitude, 36.0);
  EXPECT_STREQ(z3->region, "山口県　島根県　広島県");
  const Geo::PlaneZone* z9 = Geo::FindPlaneZone(9);
  EXPECT_EQ(z9->originLongitude, 139.83333333333334);
  EXPECT_EQ(Geo::ZoneOriginText(z9->originLongitude), "139度50分0秒");
  EXPECT_EQ(Geo::ZoneOriginText(Geo::FindPlaneZone(1)->originLongitude), "129度30分0秒");
  EXPECT_STREQ(Geo::FindPlaneZone(6)->region, "京都府　大阪府　福井県　滋賀県　三重県　奈良県 和歌山県");
  EXPECT_EQ(Geo::FindPlaneZone(19)->originLongitude, 154.0);
  EXPECT_EQ(Geo::FindPlaneZone(18)->originLatitude, 20.0);
}
