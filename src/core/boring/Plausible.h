// The ranges a boring's numbers must lie in to be taken at all: a value outside is a fault of the file (or of what
// was typed), not a place or a depth, and every view and writer downstream may rely on these bounds.
#pragma once

#include <optional>
#include <string>

class CBoringXmlFile;
class CBoringLog;

namespace plausible {

// Japan with a margin.
inline constexpr double kLatitudeMin = 20.0, kLatitudeMax = 46.0;
inline constexpr double kLongitudeMin = 122.0, kLongitudeMax = 154.0;
// From the deepest sea floor to above the highest summit, metres.
inline constexpr double kElevationMin = -11000.0, kElevationMax = 9000.0;
// Depths below the collar and drilled lengths, metres.
inline constexpr double kDepthMin = 0.0, kDepthMax = 5000.0;

/// A value outside its range: what it is (Japanese, as the user knows it), the value and the range.
struct Fault {
  std::string what;
  double value = 0;
  double min = 0, max = 0;
  /// "緯度 99999 が範囲（20～46）の外です。"
  std::string UserText() const;
  /// "緯度 99999 outside 20..46"
  std::string Describe() const;
};

/// A finite number within [min, max]; the missing marker counts as plausible (a value not given).
bool InRange(double value, double min, double max);
inline bool PlausibleElevation(double v) { return InRange(v, kElevationMin, kElevationMax); }
inline bool PlausibleDepth(double v) { return InRange(v, kDepthMin, kDepthMax); }

/// The first implausible value of a boring as read: position (degrees, JGD2011), collar elevation, total length,
/// water level, test and layer depths, blow counts (finite); nothing when all are plausible.
std::optional<Fault> CheckRecord(const CBoringXmlFile& record);
/// The same for a boring's log: position, elevation, length, layer and interval depths, tests, water levels.
std::optional<Fault> CheckLog(const CBoringLog& log);

}  // namespace plausible
