// The values of a GSI elevation file (JPGIS GML, "FG-GML-...-DEM...xml"): a grid of columns x rows cells over the
// envelope of its square, listed from the north-west corner row by row ("+x-y"), each line "kind,elevation"; cells
// before the start point or past the end of the list, and the value -9999, have no elevation.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace dem {

struct ElevationGrid {
  double south = 0, west = 0, north = 0, east = 0;  ///< the envelope, decimal degrees
  int columns = 0, rows = 0;
  std::vector<double> values;  ///< columns * rows, row by row from the north; ff::kMissing without an elevation

  /// The middle of a cell.
  double Latitude(int row) const { return north - (row + 0.5) * (north - south) / rows; }
  double Longitude(int column) const { return west + (column + 0.5) * (east - west) / columns; }
};

/// Parses the text of an elevation file; false with the user's reason when it is not one.
bool ParseElevationGrid(std::string_view text, ElevationGrid& grid, std::string& why);
/// Reads an elevation file; false with the user's reason when it cannot be read or is not one.
bool ReadElevationGrid(const std::filesystem::path& path, ElevationGrid& grid, std::string& why);

}  // namespace dem
