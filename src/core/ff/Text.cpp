/*
 * Turns text fields into numbers, lines and fields, and turns values back into text. Number
 * parsing trims first, then accepts only text that is a number from end to end; a failure comes
 * back as the missing marker or the caller's fallback, not as an error. The formatters reverse
 * this by writing a missing marker as an empty string. Functions that return a string_view point
 * into the caller's text, which must outlive the result.
 */
#include "ff/Text.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "ff/Missing.h"

namespace ff {

namespace {

bool IsAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";

// Steps 10^-digits written out, so that no power is computed at run time.
constexpr double kDecimalSteps[] = {1.0, 0.1, 0.01, 0.001, 0.0001, 1e-5, 1e-6, 1e-7};

// strtod on a NUL-terminated copy, under the "C" locale rules (strtod_l would tie us to glibc; the program never
// changes LC_NUMERIC, so plain strtod reads "." as the decimal point).
bool ToDouble(std::string_view text, double& out) {
  if (text.empty() || text.size() > 64) return false;
  // Only plain decimal notation: digits, sign, point and exponent. This keeps out hexadecimal, inf and nan.
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E')) return false;
  }
  std::string copy(text);
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(copy.c_str(), &end);
  // The character filter still lets through text such as "1-2" or "1e"; strtod stops early on
  // these, so the end pointer must reach the end of the copy.
  if (end != copy.c_str() + copy.size() || end == copy.c_str()) return false;
  // Only overflow is refused. An underflow such as "1e-400" also may set ERANGE, but its tiny or
  // zero result is kept.
  if (errno == ERANGE && (v == HUGE_VAL || v == -HUGE_VAL)) return false;
  out = v;
  return true;
}

}  // namespace

std::string_view Trim(std::string_view text) {
  // One loop tests both kinds of space, because they can alternate in any order. The ideographic
  // space goes as a whole three-byte unit, so no character is cut.
  for (;;) {
    if (!text.empty() && IsAsciiSpace(text.front())) {
      text.remove_prefix(1);
    } else if (text.starts_with(kIdeographicSpace)) {
      text.remove_prefix(kIdeographicSpace.size());
    } else {
      break;
    }
  }
  for (;;) {
    if (!text.empty() && IsAsciiSpace(text.back())) {
      text.remove_suffix(1);
    } else if (text.ends_with(kIdeographicSpace)) {
      text.remove_suffix(kIdeographicSpace.size());
    } else {
      break;
    }
  }
  return text;
}

double ParseDouble(std::string_view text, int digits) {
  double v = 0;
  if (!ToDouble(Trim(text), v)) return kMissing;
  if (digits < 0) return v;
  if (digits > 7) digits = 7;
  // Halves go up, also below zero: with 0 digits, 2.5 gives floor((25 + 5) / 10) = 3 and -2.5
  // gives floor((-25 + 5) / 10) = -2.
  return RoundStep(v, kDecimalSteps[digits]);
}

std::int32_t ParseInt(std::string_view text, std::int32_t fallback) {
  text = Trim(text);
  if (text.empty()) return fallback;
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Ten digits are enough for the 32-bit range and cannot overflow the 64-bit sum. Leading zeros
  // count too, so an eleven-digit "00000000001" gives the fallback.
  if (text.empty() || text.size() > 10) return fallback;
  std::int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return fallback;
    v = v * 10 + (c - '0');
  }
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return fallback;
  return static_cast<std::int32_t>(v);
}

double LeadingNumber(std::string_view text) {
  std::string copy(text.substr(0, 256));
  return std::atof(copy.c_str());
}

std::string_view TrimAscii(std::string_view text) {
  while (!text.empty() && IsAsciiSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsAsciiSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> fields;
  for (;;) {
    const auto at = text.find(separator);
    // Without a further separator, at is npos and substr takes the rest. So "a,,b," gives "a", "",
    // "b", "", and empty text gives one empty field.
    fields.emplace_back(TrimAscii(text.substr(0, at)));
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return fields;
}

std::vector<std::string> SplitCsv(std::string_view line) { return Split(line, ','); }

std::string FormatFixed(double value, int decimals) {
  if (IsMissing(value)) return {};
  if (decimals < 0) decimals = 0;
  if (decimals > 7) decimals = 7;
  return Format("%.*f", decimals, value);
}

std::string FormatInt(std::int32_t value) {
  if (IsMissing(value)) return {};
  return std::to_string(value);
}

std::string Format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list copy;
  // The measuring call uses up its argument list, so it works on a copy and args stays fresh for
  // the second call.
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string out;
  if (n > 0) {
    // The extra byte holds the NUL that vsnprintf writes; the second resize cuts it off.
    out.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), fmt, args);
    out.resize(static_cast<std::size_t>(n));
  }
  va_end(args);
  return out;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const auto lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    // Text ending in LF leaves nothing to loop on, so "a\n" gives one line, not a second empty
    // one.
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return lines;
}

std::string SingleLine(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control
    // characters without this cast.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = ' ';
  }
  return out;
}

std::string_view Utf8Prefix(std::string_view text, std::size_t max) {
  if (text.size() <= max) return text;
  // text[end] is the first byte left out; while it is a continuation byte, the cut moves back. For
  // the bytes 61 E3 81 82 and max 3, end goes from 3 to 1, leaving "a".
  std::size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string JsonEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20 || u == 0x7F) {
          out += Format("\\u%04x", u);
        } else {
          out += c;
        }
    }
  }
  return out;
}

}  // namespace ff
