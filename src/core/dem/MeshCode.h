// Third-level squares of the Japanese standard regional grid (30" of latitude by 45" of longitude), by which GSI
// publishes its elevation files. A square is numbered by six parts p q r s t u:
//   p  primary latitude band   floor(lat * 60 / 40)      q  primary longitude band   floor(lon - 100)
//   r  secondary row (5')      s  secondary column (7.5')
//   t  tertiary row (30")      u  tertiary column (45")
// packed as p*1000000 + q*10000 + r*1000 + s*100 + t*10 + u; primary code p*100 + q, secondary r*10 + s,
// tertiary t*10 + u.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ff/Missing.h"

namespace dem {

/// Packed number of the square holding a point (decimal degrees).
std::int64_t MeshCodeOf(double longitude, double latitude);

struct MeshParts {
  int p = 0, q = 0, r = 0, s = 0, t = 0, u = 0;
  static MeshParts Unpack(std::int64_t packed);
  std::int64_t Pack() const;
  /// South-west corner, decimal degrees.
  double SouthLatitude() const;
  double WestLongitude() const;
  /// The next square east / south.
  MeshParts East() const;
  MeshParts South() const;
};

}  // namespace dem

/// One third-level square by its three codes; each the missing integer when unset.
class CDemMeshCode {
 public:
  std::int32_t primaryCode = ff::kMissingInt;
  std::int32_t secondaryCode = ff::kMissingInt;
  std::int32_t tertiaryCode = ff::kMissingInt;

  CDemMeshCode() = default;
  explicit CDemMeshCode(const dem::MeshParts& m)
      : primaryCode(m.p * 100 + m.q), secondaryCode(m.r * 10 + m.s), tertiaryCode(m.t * 10 + m.u) {}
  bool operator==(const CDemMeshCode&) const = default;
  bool Equals(const CDemMeshCode& o) const { return *this == o; }
};

class CDemMeshCodeAry {
 public:
  std::vector<CDemMeshCode> codes;

  bool Equals(const CDemMeshCodeAry& o) const { return codes == o.codes; }
  /// The squares covering the area between the north-west and the south-east corner (decimal degrees), row by row
  /// from north to south, each row from west to east.
  void CoverArea(double northLatitude, double westLongitude, double southLatitude, double eastLongitude);
  /// Whether a GSI elevation file name ("FG-GML-pppp-ss[-tt]-DEM...") belongs to a listed square.
  bool MatchesFileName(const std::string& fileName) const;
};
