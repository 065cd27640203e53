// CSelAxisNoModel: what the zone selection dialog decides, without its window.
//
// The dialog shows the 19 zones as rows with a check box (exactly one row checked once the user has picked one), a
// map of Japan with the zone areas, and the region text of the checked zone. The window forwards row clicks and map
// clicks here and paints from the answers; OK takes the checked zone, Cancel leaves the caller's zone alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geo/ZonePolygon.h"

class CSelAxisNoModel {
 public:
  /// Background of the grid cells of the label and origin columns (0x00BBGGRR: red 255, green 255, blue 207).
  static constexpr std::uint32_t kCellBackground = 0xCFFFFF;
  /// Text colour of the checked row (red 255, green 0, blue 128).
  static constexpr std::uint32_t kCheckedText = 0x8000FF;
  /// Text colour of the other rows.
  static constexpr std::uint32_t kText = 0x000000;

  /// Opens on the caller's zone (1..19 checks that row; 0 or anything else checks none) with the zone polygons of
  /// the map (polygon i is zone i + 1; an empty list when the zone area file is missing).
  CSelAxisNoModel(std::uint32_t currentZone, std::vector<CDPoly> polygons);

  /// The checked zone, 1..19, or 0 when no row is checked.
  std::uint32_t checkedZone() const { return checked_; }
  /// Text colour of row (1..19).
  std::uint32_t rowTextColour(int row) const;
  /// Region text of the checked zone (UTF-8), empty when no row is checked.
  std::string regionText() const;

  /// A click on row (1..19; the grid's column does not matter) checks that row and unchecks the previous one.
  /// Clicking the checked row, a header or any row outside 1..19 changes nothing. True when the selection changed.
  bool ClickRow(int row);
  /// A click on the map at (x, y), picture pixels (device-independent, y downwards): the first polygon in zone
  /// order that contains the point checks its zone; a miss changes nothing. True when the selection changed.
  bool ClickMap(double x, double y);

  /// The zone the caller keeps: the checked zone (1..19) when accepted (OK) and a row is checked, else callerZone
  /// (the zone the dialog was opened with, 0..19) unchanged.
  std::uint32_t Result(bool accepted, std::uint32_t callerZone) const;

 private:
  std::uint32_t checked_ = 0;
  std::vector<CDPoly> polygons_;
};
