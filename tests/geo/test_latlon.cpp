#include <gtest/gtest.h>

#include <limits>

#include "geo/LatLon.h"

TEST(LatLon, PartsAndDecimalDegrees) {
  CLatLon ll;
  ll.SetLatitudeParts(35, 40, 30.5);
  // 35 * 10000 + 40 * 100 + 30.5. In decimal degrees this is 35 + 40/60 + 30.5/3600, about
  // 35.6751389.
  EXPECT_EQ(ll.latitude, 354030.5);
  EXPECT_NEAR(ll.LatitudeDegrees(), 35.6751389, 5e-8);
  const DmsParts p = ll.LatitudeParts();
  EXPECT_EQ(p.degrees, 35);
  EXPECT_EQ(p.minutes, 40);
  EXPECT_NEAR(p.seconds, 30.5, 1e-9);

  ll.SetLongitudeParts(136, ff::kMissingInt, ff::kMissing);  // missing minutes and seconds count as 0
  EXPECT_EQ(ll.longitude, 1360000.0);
  ll.SetLongitudeParts(ff::kMissingInt, 10, 5);  // missing degrees: the member is missing
  EXPECT_EQ(ll.longitude, ff::kMissing);
  EXPECT_EQ(ll.LongitudeDegrees(), ff::kMissing);
  EXPECT_EQ(ll.LongitudeParts().degrees, ff::kMissingInt);
}

TEST(LatLon, FromDecimalDegreesCarries) {
  struct Case {
    double degrees, packed;
  } cases[] = {
      {35.6751388889, 354030.5},
      {35.0 + 59.0 / 60 + 59.99999999 / 3600, 360000.0},  // seconds round to 60, minutes reach 60
      {35.0 + 10.0 / 60 + 59.99999999 / 3600, 351100.0},  // seconds round to 60
      {136.0, 1360000.0},
  };
  for (const auto& c : cases) {
    CLatLon ll;
    ll.SetLatitudeDegrees(c.degrees);
    // Without the carry, the second case would be packed as 355960, that is 60 seconds, instead of
    // 360000.
    EXPECT_NEAR(ll.latitude, c.packed, 1e-6) << c.degrees;
  }
}

TEST(LatLon, DisplayText) {
  struct Case {
    double packed;
    int p;
    const char* text;
  } cases[] = {
      {350405.12, 5, "35°04′05.12000″"},
      {1361230.5, 1, "136°12′30.5″"},
      {350405.0, 0, "35°04′05″"},
      {ff::kMissing, 5, ""},
  };
  // The second argument is the number of decimals of the seconds; minutes and seconds are padded
  // to two digits.
  for (const auto& c : cases) EXPECT_EQ(CLatLon::FormatPacked(c.packed, c.p), c.text);
}

// Packed values whose degrees no 32-bit count holds (a huge latitude typed or read) have no parts and no degrees,
// rather than an overflowing conversion; the largest that fit still convert.
TEST(LatLon, PackedValuesBeyondACountOfDegreesAreMissing) {
  const struct {
    double packed;
    bool missing;
  } cases[] = {{1.9e13, false}, {-1.9e13, false}, {2.2e13, true}, {-9e20, true}, {1e300, true},
               {std::numeric_limits<double>::infinity(), true}, {std::numeric_limits<double>::quiet_NaN(), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.packed);
    const DmsParts p = CLatLon::PartsOf(c.packed);
    EXPECT_EQ(ff::IsMissing(p.degrees), c.missing);
    EXPECT_EQ(ff::IsMissing(CLatLon::DegreesOf(c.packed)), c.missing);
  }
  CLatLon far;
  far.SetLatitudeDegrees(1e12);
  EXPECT_TRUE(ff::IsMissing(far.LatitudeDegrees()));
}
