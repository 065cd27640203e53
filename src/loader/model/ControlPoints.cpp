/*
 * Reads two kinds of control point from the archive and converts between strike and dip angles and
 * bearing text. The list version passed to ReadBody decides which fields are in the stream, and
 * they are read in stored order. A slope point stores text and position only; SetText derives its
 * angles from the text, and SlopeTextFromAngles goes the other way.
 */
#include "model/ControlPoints.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "reader/ArchiveString.h"
#include "reader/ByteReader.h"

namespace dvl::model {
namespace {

constexpr std::int32_t kPointBodyVersion = 2009061715;  // list versions before it store the kind byte alone
constexpr std::int32_t kSecondFlagVersion = 2013102919;

std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

}  // namespace

void PositionPoint::ReadBody(ByteReader& in, std::int32_t listVersion) {
  // Such a list holds no body, so reading on would consume bytes that belong to whatever follows.
  if (listVersion < kPointBodyVersion) return;
  flag = in.U8();
  // The comparison is strict: a list of exactly version 2013102919 still has no second flag byte.
  if (listVersion > kSecondFlagVersion) flag2 = in.U8();
  position = in.P3();
}

void SlopePoint::ReadBody(ByteReader& in, std::int32_t listVersion) {
  if (listVersion < kPointBodyVersion) return;
  SetText(ReadArchiveString(in));
  position = in.P3();
}

// The text is a quadrant bearing ("N30E", "S45W", or "NS" / "WE" for the axes), optionally followed by the dip in
// degrees ("N30E 45"). Text that does not follow this form leaves both angles 0.
void SlopePoint::SetText(std::u16string t) {
  text = std::move(t);
  strike = 0;
  dip = 0;
  std::string s;
  for (char16_t c : text) {
    // Text with a non-ASCII character is kept, but its angles stay 0.
    if (c >= 0x80) return;
    s += static_cast<char>(c);
  }
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return;
  s.erase(0, first);
  std::size_t used = 0;
  if (s.rfind("NS", 0) == 0) {
    strike = 0;
    used = 2;
  } else if (s.rfind("WE", 0) == 0) {
    strike = 90;
    used = 2;
  } else if (!s.empty() && (s[0] == 'N' || s[0] == 'S')) {
    char* end = nullptr;
    // In "N30E 45" strtod stops at the E, because a space and not an exponent follows it; end then
    // points at the east or west letter.
    const double angle = std::strtod(s.c_str() + 1, &end);
    const auto at = static_cast<std::size_t>(end - s.c_str());
    if (at >= s.size() || (s[at] != 'E' && s[at] != 'W')) return;
    const bool north = s[0] == 'N';
    const bool east = s[at] == 'E';
    // Converts the quadrant to degrees clockwise from north: N30E is 30, S30E 150, S45W 225 and
    // N30W 330.
    strike = north ? (east ? angle : 360 - angle) : (east ? 180 - angle : 180 + angle);
    used = at + 1;
  } else {
    return;
  }
  const std::string rest = s.substr(used);
  char* end = nullptr;
  const double d = std::strtod(rest.c_str(), &end);
  // If strtod consumed nothing, there is no dip in the text and it stays 0.
  if (end != rest.c_str()) dip = d;
}

std::u16string SlopeTextFromAngles(double strike, double dip) {
  if (!std::isfinite(strike)) strike = 0;
  // Brings the strike into one turn first; fmod keeps the sign, so -30 becomes 330 and is written
  // N30W. Opposite axis directions share a text: 180 gives NS, which SetText reads back as 0.
  // Number keeps six significant digits, so other angles may come back rounded.
  double b = std::fmod(strike, 360.0);
  if (b < 0) b += 360.0;
  std::string text;
  if (b == 0.0 || b == 180.0) {
    text = "NS";
  } else if (b == 90.0 || b == 270.0) {
    text = "WE";
  } else if (b < 90.0) {
    text = "N" + Number(b) + "E";
  } else if (b < 180.0) {
    text = "S" + Number(180.0 - b) + "E";
  } else if (b < 270.0) {
    text = "S" + Number(b - 180.0) + "W";
  } else {
    text = "N" + Number(360.0 - b) + "W";
  }
  // A zero dip can be left out because SetText yields 0 when no number follows the bearing.
  if (dip != 0.0 && std::isfinite(dip)) text += " " + Number(dip);
  return Ascii(text);
}

}  // namespace dvl::model
