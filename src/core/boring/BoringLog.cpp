/*
 * Copies the log's layers and tests that have a depth, in file order, into the input types of
 * BuildColumnIntervals.
 */
#include "boring/BoringLog.h"

#include "ff/Missing.h"

std::vector<tagDRAWSOIL> CBoringLog::ColumnIntervals(const ISoilRanges& soils) const {
  std::vector<tagSOIL> columnLayers;
  for (const auto& layer : layers) {
    if (ff::IsMissing(layer.bottomDepth)) continue;
    tagSOIL& s = columnLayers.emplace_back();
    s.bottomDepth = layer.bottomDepth;
    s.soilName = layer.soilName;
  }
  std::vector<tagBORING> tests;
  for (const auto& t : penetrationTests) {
    if (ff::IsMissing(t.depth)) continue;
    // A missing N-value does not exclude the test; it is passed on as ff::kMissing.
    tests.push_back({t.depth, t.nValue, t.nValue});
  }
  return BuildColumnIntervals(columnLayers, tests, soils);
}
