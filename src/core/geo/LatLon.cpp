/*
 * Converts positions between the packed form, its parts, decimal degrees and display text. PartsOf
 * is the one decoder, and DegreesOf and FormatPacked both work on its result; PackParts and
 * PackDegrees build the packed number. Missing degrees come out as missing, or as empty text, from
 * each conversion. Store and Load handle the two doubles in the same order and must stay in step.
 */
#include "geo/LatLon.h"

#include <cmath>

#include "archive/Archive.h"
#include "ff/Text.h"

namespace {
constexpr double kSecondStep = 1e-7;
}

double CLatLon::PackParts(std::int32_t degrees, std::int32_t minutes, double seconds) {
  if (ff::IsMissing(degrees)) return ff::kMissing;
  // Only the degrees decide whether the result is missing: 139, 50 and missing seconds pack to
  // 1395000.
  const double m = ff::IsMissing(minutes) ? 0.0 : minutes;
  const double s = ff::IsMissing(seconds) ? 0.0 : seconds;
  return degrees * 10000.0 + m * 100.0 + s;
}

void CLatLon::SetLatitudeParts(std::int32_t degrees, std::int32_t minutes, double seconds) {
  latitude = PackParts(degrees, minutes, seconds);
}

void CLatLon::SetLongitudeParts(std::int32_t degrees, std::int32_t minutes, double seconds) {
  longitude = PackParts(degrees, minutes, seconds);
}

DmsParts CLatLon::PartsOf(double v) {
  DmsParts p;
  if (ff::IsMissing(v) || !std::isfinite(v)) return p;
  // 350405.12 comes apart as 35, then 4 from the remaining 405.12, then 5.12 seconds.
  const double d = ff::TruncTol(v / 10000.0);
  // Degrees beyond what a 32-bit count holds are no position: their parts are missing, as an unset position's.
  if (!(std::fabs(d) < 2e9)) return p;
  const double m = ff::TruncTol((v - d * 10000.0) / 100.0);
  p.degrees = static_cast<std::int32_t>(d);
  p.minutes = static_cast<std::int32_t>(m);
  p.seconds = ff::RoundStep(v - d * 10000.0 - m * 100.0, kSecondStep);
  return p;
}

double CLatLon::DegreesOf(double v) {
  if (ff::IsMissing(v)) return ff::kMissing;
  const DmsParts p = PartsOf(v);
  if (ff::IsMissing(p.degrees)) return ff::kMissing;
  return p.degrees + p.minutes / 60.0 + p.seconds / 3600.0;
}

double CLatLon::PackDegrees(double x) {
  if (ff::IsMissing(x)) return ff::kMissing;
  double d = ff::TruncTol(x);
  double m = ff::TruncTol((x - d) * 60.0);
  double s = ff::RoundStep((x - d - m / 60.0) * 3600.0, kSecondStep);
  // Rounding can lift the seconds to 60: 35, 59 and 60 would pack to 355960, so the carry turns
  // them into 36, 0 and 0, which pack to 360000.
  if (std::fabs(s - 60.0) < ff::kEps) {
    s = 0;
    m += 1;
    if (m == 60) {
      d += 1;
      m = 0;
    }
  }
  return d * 10000.0 + m * 100.0 + s;
}

std::string CLatLon::FormatPacked(double packed, int p) {
  const DmsParts parts = PartsOf(packed);
  if (ff::IsMissing(parts.degrees) || ff::IsMissing(parts.minutes) || ff::IsMissing(parts.seconds)) return {};
  if (p < 0) p = 0;
  std::string minutes = std::to_string(parts.minutes);
  if (minutes.size() < 2) minutes = "0" + minutes;
  std::string seconds = ff::Format("%.*f", p, parts.seconds);
  if (seconds.size() < static_cast<std::size_t>(p) + 3) seconds = "0" + seconds;
  return std::to_string(parts.degrees) + "°" + minutes + "′" + seconds + "″";
}

void CLatLon::Store(ar::Archive& archive) const {
  archive.WriteDouble(latitude);
  archive.WriteDouble(longitude);
}

void CLatLon::Load(ar::Archive& archive) {
  latitude = archive.ReadDouble();
  longitude = archive.ReadDouble();
}
