/*
 * Pins how field text turns into numbers and lists, and how numbers turn back into text. Bad input
 * is reported through the result itself: ParseDouble gives kMissing, ParseInt the fallback its
 * caller passes, and LeadingNumber 0.
 */
#include <gtest/gtest.h>

#include "ff/Missing.h"
#include "ff/Text.h"

TEST(Text, ParseDouble) {
  struct Case {
    const char* text;
    int digits;
    double expected;
  } cases[] = {
      {"12.3456", 3, 12.346}, {"  7 ", -1, 7}, {"-0.0005", 3, 0.0}, {"1e2", 2, 100},
      {"\xE3\x80\x80" "5.5", 1, 5.5},  // ideographic space trimmed
      {"", 3, ff::kMissing}, {"   ", 3, ff::kMissing}, {"12a", 3, ff::kMissing}, {"1,5", 3, ff::kMissing},
      {"0x10", -1, ff::kMissing}, {"inf", -1, ff::kMissing}, {"nan", -1, ff::kMissing}, {"1e999", -1, ff::kMissing},
  };
  for (const auto& c : cases) {
    // With 3 digits, -0.0005 is half a step below zero, and rounding half up takes it to 0 instead
    // of -0.001.
    EXPECT_NEAR(ff::ParseDouble(c.text, c.digits), c.expected, 1e-12) << '"' << c.text << '"';
  }
}

TEST(Text, ParseInt) {
  struct Case {
    const char* text;
    int expected;
  } cases[] = {
      {"42", 42}, {" -7 ", -7}, {"+3", 3}, {"", -99}, {"1.0", -99}, {"12x", -99}, {"-", -99},
      {"2147483647", 2147483647}, {"2147483648", -99}, {"-2147483648", -2147483647 - 1}, {"99999999999", -99},
  };
  // 2147483648 is one above the largest int and gives the fallback instead of wrapping, while
  // -2147483648 still fits.
  for (const auto& c : cases) EXPECT_EQ(ff::ParseInt(c.text, -99), c.expected) << '"' << c.text << '"';
}

TEST(Text, CsvLinesAndFormatting) {
  EXPECT_EQ(ff::SplitCsv(" a , b,,c "), (std::vector<std::string>{"a", "b", "", "c"}));
  EXPECT_EQ(ff::SplitCsv(""), (std::vector<std::string>{""}));
  // Only the tab and the plain space are trimmed here; the ideographic space stays in the field,
  // although ParseDouble does trim it.
  EXPECT_EQ(ff::SplitCsv("\t\xE3\x80\x80埋土 ,x"), (std::vector<std::string>{"\xE3\x80\x80埋土", "x"}));
  EXPECT_EQ(ff::SplitCsv("\"x,y\""), (std::vector<std::string>{"\"x", "y\""}));  // no quoting
  EXPECT_EQ(ff::FormatFixed(1.23456, 3), "1.235");
  EXPECT_EQ(ff::FormatFixed(2, 0), "2");
  EXPECT_EQ(ff::FormatFixed(ff::kMissing, 3), "");
  EXPECT_EQ(ff::FormatInt(ff::kMissingInt), "");
  EXPECT_EQ(ff::FormatInt(-5), "-5");
  EXPECT_EQ(ff::SplitLines("a\r\nb\n\nc"), (std::vector<std::string>{"a", "b", "", "c"}));
  EXPECT_DOUBLE_EQ(ff::LeadingNumber("2.5m"), 2.5);
  EXPECT_DOUBLE_EQ(ff::LeadingNumber("GL-"), 0);
}
