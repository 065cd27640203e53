/*
 * Keeps one selected zone number and derives the row colours, region text and dialog result from
 * it. Map clicks are translated to a row and go through ClickRow, so both ways of picking obey the
 * same checks.
 */
#include "geo/SelAxisNoModel.h"

#include <algorithm>
#include <utility>

#include "geo/PlaneZoneTable.h"

// An unknown zone is stored as 0, so checked_ is either 0 or a number with a table row.
CSelAxisNoModel::CSelAxisNoModel(std::uint32_t currentZone, std::vector<CDPoly> polygons)
    : checked_(Geo::FindPlaneZone(currentZone) != nullptr ? currentZone : 0), polygons_(std::move(polygons)) {}

std::uint32_t CSelAxisNoModel::rowTextColour(int row) const {
  return row > 0 && static_cast<std::uint32_t>(row) == checked_ ? kCheckedText : kText;
}

std::string CSelAxisNoModel::regionText() const {
  const Geo::PlaneZone* zone = Geo::FindPlaneZone(checked_);
  return zone != nullptr ? zone->region : std::string();
}

bool CSelAxisNoModel::ClickRow(int row) {
  if (row < 1 || row > static_cast<int>(Geo::kPlaneZoneCount)) return false;
  const auto zone = static_cast<std::uint32_t>(row);
  if (zone == checked_) return false;
  checked_ = zone;
  return true;
}

bool CSelAxisNoModel::ClickMap(double x, double y) {
  // Only the 19 zones can be picked, whatever number of polygons the file held.
  const std::size_t count = std::min<std::size_t>(polygons_.size(), Geo::kPlaneZoneCount);
  for (std::size_t i = 0; i < count; ++i) {
    if (!polygons_[i].Contains(x, y)) continue;
    // The search stops at the first hit even if that zone is already checked, in which case
    // ClickRow reports no change.
    return ClickRow(static_cast<int>(i + 1));
  }
  return false;
}

std::uint32_t CSelAxisNoModel::Result(bool accepted, std::uint32_t callerZone) const {
  return accepted && checked_ != 0 ? checked_ : callerZone;
}
