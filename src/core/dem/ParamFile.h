// CDvParamFile: "param.txt" of an export, which tells the target program which elevation files were copied into the
// folder "GMLs", the corners of the area in latitude and longitude, and the plane rectangular zone.
//
// UTF-8 with a byte order mark, CR LF: "1.00"; the file count and one name per line; the point count (4) and one
// "latitude,longitude" line per corner with seven decimals (missing: empty field); "0"; the zone; an empty line;
// "0".
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

class CDvParamFile {
 public:
  std::vector<std::string> fileNames;                 ///< elevation files copied into "GMLs", without folder
  std::vector<std::pair<double, double>> polygon;     ///< (longitude, latitude) corners, degrees
  std::int32_t zoneNo = 1;                            ///< plane rectangular zone of the site

  void ResetParam() { *this = CDvParamFile(); }
  bool Equals(const CDvParamFile& o) const {
    return fileNames == o.fileNames && polygon == o.polygon && zoneNo == o.zoneNo;
  }
  /// False when the file cannot be written.
  bool WriteParamFile(const std::filesystem::path& path) const;
};
