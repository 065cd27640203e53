/*
 * Pins the markers for missing numbers, rounding to a step, comparisons with a tolerance, and
 * dates parsed to OLE day numbers. The rounding functions must hand the marker through unchanged,
 * so a missing value never turns into an ordinary number. Dates carry a status beside the day, and
 * equality depends on both.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "ff/Date.h"
#include "ff/Missing.h"

TEST(Missing, MarkerHasTheDocumentedBitPattern) {
  EXPECT_EQ(std::bit_cast<std::uint64_t>(ff::kMissing), 0xC6C62FCC6BA61BDAull);
  // Written as a subtraction because 2147483648 does not fit in an int, so its negation would not
  // be an int expression.
  EXPECT_EQ(ff::kMissingInt, -2147483647 - 1);
}

TEST(Missing, RoundStep) {
  struct Case {
    double value, step, expected;
  } cases[] = {
      {1.2345, 0.001, 1.235},   // half up
      {-1.2345, 0.001, -1.234},  // half up, toward +infinity for negatives
      {2.5, 1, 3},
      {2.5, 0, 3},    // step 0 counts as 1
      {2.5, -2, 3},   // negative step counts as 1
      {0.0, 0.1, 0.0},
      {ff::kMissing, 0.1, ff::kMissing},
      {30.123456, 0.00001, 30.12346},
      {17.26, 0.1, 17.3},
  };
  for (const auto& c : cases) {
    // The tolerance absorbs binary rounding in results such as 1.235. The marker is about -9e32,
    // where neighbouring doubles lie far more than 1e-12 apart, so for it this amounts to exact
    // equality.
    EXPECT_NEAR(ff::RoundStep(c.value, c.step), c.expected, 1e-12) << c.value << " step " << c.step;
  }
  EXPECT_EQ(ff::RoundStep(ff::kMissing, 1), ff::kMissing);
  EXPECT_EQ(ff::FloorStep(ff::kMissing, 1), ff::kMissing);
  EXPECT_EQ(ff::CeilStep(ff::kMissing, 1), ff::kMissing);
  EXPECT_DOUBLE_EQ(ff::FloorStep(-1.5, 1), -2);
  EXPECT_DOUBLE_EQ(ff::CeilStep(1.01, 0.5), 1.5);
}

TEST(Missing, TolerantComparisonsAndTruncation) {
  // At 1.0 a difference of 1e-14 counts as equal and one of 1e-12 does not, so the tolerance must
  // stay between the two.
  EXPECT_TRUE(ff::Equal(1.0, 1.0 + 1e-14));
  EXPECT_FALSE(ff::Greater(1.0 + 1e-14, 1.0));
  EXPECT_TRUE(ff::Greater(1.0 + 1e-12, 1.0));
  EXPECT_TRUE(ff::Less(1.0, 1.0 + 1e-12));
  // This is the double just below 3; a plain cast to an integer would give 2.
  EXPECT_EQ(ff::TruncTol(2.9999999999999996), 3);
  EXPECT_EQ(ff::TruncTol(-2.9999999999999996), -3);
  EXPECT_EQ(ff::TruncTol(-2.5), -2);
}

TEST(Date, ParseForms) {
  double day20190401 = 0;
  ASSERT_TRUE(ff::OleDayFromYmd(2019, 4, 1, day20190401));
  EXPECT_DOUBLE_EQ(day20190401, 43556);  // 2019-04-01 is OLE day 43556
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"2019/04/01", true}, {"2019-04-01", true}, {"2019-4-1", true}, {"20190401", true},
      {"2019.04.01", true}, {"2019年4月1日", true}, {" 2019/04/01 ", true},
      {"2019/02/30", false}, {"2019-04", false}, {"", false}, {"abc", false}, {"1010101", false},
  };
  for (const auto& c : cases) {
    const ff::Date d = ff::ParseDate(c.text);
    EXPECT_EQ(d.status == ff::Date::Status::Valid, c.valid) << c.text;
    if (c.valid) {
      EXPECT_DOUBLE_EQ(d.day, day20190401) << c.text;
    }
  }
}

TEST(Date, EqualityAndCalendarRoundTrip) {
  // 1/200000 of a day is 0.432 s and still equal; 1/100000, or 0.864 s, is already different.
  ff::Date a{100.0, ff::Date::Status::Valid}, b{100.0 + 1.0 / 200000.0, ff::Date::Status::Valid};
  EXPECT_TRUE(a.Equals(b));
  b.day = 100.0 + 1.0 / 100000.0;
  EXPECT_FALSE(a.Equals(b));
  // Two Null dates are equal whatever their day holds, while an Invalid date is not equal even to
  // itself, much like NaN.
  ff::Date n1{1, ff::Date::Status::Null}, n2{2, ff::Date::Status::Null};
  EXPECT_TRUE(n1.Equals(n2));
  ff::Date i1{1, ff::Date::Status::Invalid};
  EXPECT_FALSE(i1.Equals(i1));
  int y = 0, m = 0, d = 0;
  ASSERT_TRUE(ff::ParseDate("1900-03-01").ToYmd(y, m, d));
  EXPECT_EQ(y * 10000 + m * 100 + d, 19000301);
}
