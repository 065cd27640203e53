// Text parsing and formatting shared by every reader and writer of text fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ff {

/// Removes ASCII white space and the ideographic space (U+3000) from both ends of UTF-8 text.
std::string_view Trim(std::string_view text);

/// The number in text (trimmed), rounded to 10^-digits (digits 0..7; -1: no rounding).
/// Empty text, or text that is not wholly a decimal number, gives the missing marker.
double ParseDouble(std::string_view text, int digits = -1);

/// The decimal integer (optional sign) in text (trimmed); fallback when empty, malformed or out of 32-bit range.
std::int32_t ParseInt(std::string_view text, std::int32_t fallback);

/// Leading numeric part of text as a double, 0 when there is none (the C library's atof).
double LeadingNumber(std::string_view text);

/// Removes ASCII white space only from both ends.
std::string_view TrimAscii(std::string_view text);

/// Splits a CSV line at every "," (no quoting) and trims ASCII white space from each field (an ideographic space
/// belongs to the text: soil names are written with it).
std::vector<std::string> SplitCsv(std::string_view line);

/// Splits text at every separator, keeping empty fields and trimming ASCII white space from each.
std::vector<std::string> Split(std::string_view text, char separator);

/// Fixed notation with `decimals` decimals (0..7); the missing marker gives an empty field.
std::string FormatFixed(double value, int decimals);

/// Decimal text of an integer; the missing integer marker gives an empty field.
std::string FormatInt(std::int32_t value);

/// printf-style formatting into a std::string.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

/// Splits text into lines at LF, dropping a CR before it; a final line without LF is kept.
std::vector<std::string> SplitLines(std::string_view text);

/// Text for one line of a line-based file: every control character (line breaks and tabs included) becomes a space.
std::string SingleLine(std::string_view text);

/// The first bytes of UTF-8 text, at most max, never cutting a character.
std::string_view Utf8Prefix(std::string_view text, std::size_t max);

/// The contents of a JSON string for text (without the quotes): quotes, backslashes and control characters
/// escaped; other bytes as they are.
std::string JsonEscape(std::string_view text);

}  // namespace ff
