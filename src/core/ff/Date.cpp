/*
 * Converts between calendar dates and OLE day numbers and reads dates from text. ParseDate tries
 * ParseYmd on the text as given, then on one rewritten form; each attempt ends in OleDayFromYmd,
 * which checks the calendar and shifts the 1970-based count to the OLE epoch. ToYmd runs the same
 * arithmetic backwards.
 */
#include "ff/Date.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ff/Text.h"

namespace ff {

namespace {

// Days from 1970-01-01 to a proleptic Gregorian date (H. Hinnant's days_from_civil).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years start in March here, so a leap day falls at the end of its year and January and February
  // count to the year before.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 2019-04-01 has era 5, yoe 19, doy 31 and doe 6970, which gives 17987, or OLE day 43556 once
  // kOleEpoch is subtracted.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// 1899-12-30 counted from 1970-01-01.
constexpr std::int64_t kOleEpoch = -25569;

// Needs non-empty text, since it reads the front character. The wide separators take several bytes
// in UTF-8, so len tells the caller how much to skip.
bool IsSeparator(std::string_view rest, std::size_t& len) {
  static constexpr std::string_view kWide[] = {"年", "月", "日"};
  for (auto w : kWide) {
    if (rest.starts_with(w)) {
      len = w.size();
      return true;
    }
  }
  const char c = rest.front();
  len = 1;
  return c == '/' || c == '-' || c == ',' || c == ' ' || c == '\t';
}

// Year, month and day as three runs of digits with separators between them.
bool ParseYmd(std::string_view text, double& out) {
  text = Trim(text);
  std::vector<int> parts;
  while (!text.empty()) {
    if (text.front() >= '0' && text.front() <= '9') {
      int v = 0;
      std::size_t n = 0;
      while (n < text.size() && text[n] >= '0' && text[n] <= '9') {
        // A seventh digit fails the run, which keeps v within int and leaves 20190401 to the
        // integer branch of ParseDate.
        if (n >= 6) return false;
        v = v * 10 + (text[n] - '0');
        ++n;
      }
      parts.push_back(v);
      text.remove_prefix(n);
      continue;
    }
    std::size_t len = 0;
    if (!IsSeparator(text, len)) return false;
    text.remove_prefix(len);
  }
  if (parts.size() != 3) return false;
  return OleDayFromYmd(parts[0], parts[1], parts[2], out);
}

}  // namespace

bool OleDayFromYmd(int year, int month, int day, double& out) {
  // The month is checked before DaysInMonth uses it as a table index. On failure out stays
  // unwritten.
  if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  out = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kOleEpoch);
  return true;
}

bool Date::Equals(const Date& other) const {
  if (status != other.status) return false;
  if (status == Status::Null) return true;
  if (status == Status::Valid) return std::fabs(day - other.day) < 1.0 / 172800.0;
  // An invalid date is unequal even to itself.
  return false;
}

bool Date::ToYmd(int& year, int& month, int& dayOfMonth) const {
  if (status != Status::Valid) return false;
  // civil_from_days (H. Hinnant), on the whole day.
  std::int64_t z = static_cast<std::int64_t>(std::floor(day)) + kOleEpoch + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  dayOfMonth = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the March-based year before, so they get one year back.
  year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
  return true;
}

Date ParseDate(std::string_view text) {
  Date d;
  if (ParseYmd(text, d.day)) return d;
  if (text.find('.') == std::string_view::npos) {
    const std::int32_t v = ParseInt(text, 0);
    if (v > 1010101 && v < 99991231) {
      // 20190401 becomes "2019  4  1"; the padding is harmless because ParseYmd accepts runs of
      // separators.
      const std::string rewritten = Format("%4d %2d %2d", v / 10000, (v % 10000) / 100, v % 100);
      if (ParseYmd(rewritten, d.day)) return d;
    }
  } else {
    std::string commas(text);
    for (char& c : commas) {
      if (c == '.') c = ',';
    }
    if (ParseYmd(commas, d.day)) return d;
  }
  d.day = 0;
  d.status = Date::Status::Invalid;
  return d;
}

}  // namespace ff
