// Survey dates: an OLE automation date (days from 1899-12-30, time as the fraction) with a status.
#pragma once

#include <string_view>

namespace ff {

struct Date {
  enum class Status { Valid, Invalid, Null };

  double day = 0;  ///< days from 1899-12-30
  Status status = Status::Valid;

  /// Valid dates equal when their day numbers differ by less than half a second; null dates always equal.
  bool Equals(const Date& other) const;
  /// Day number 0, status valid.
  void Clear() {
    day = 0;
    status = Status::Valid;
  }
  /// The calendar date of a valid date (year, month, day); false for an invalid or null one.
  bool ToYmd(int& year, int& month, int& dayOfMonth) const;
};

/// The OLE day number of a calendar date; false when the date does not exist (years 100..9999).
bool OleDayFromYmd(int year, int month, int day, double& out);

/// Reads a survey date: year-month-day with "/", "-", ",", spaces or 年月日 between the parts (2019/04/01,
/// 2019-04-01, 2019年4月1日). Failing that, text without "." is taken as an integer yyyymmdd (between 1010101 and
/// 99991231, exclusive), and text with "." is read again with every "." turned into ",". The result is valid or
/// invalid, never null.
Date ParseDate(std::string_view text);

}  // namespace ff
