#include "boring/BoringLog.h"

#include "ff/Missing.h"

std::vector<tagSOIL> CBoringLog::RecordLayers() const {
  std::vector<tagSOIL> out;
  out.reserve(layers.size());
  for (const auto& layer : layers) {
    tagSOIL& s = out.emplace_back();
    s.bottomDepth = layer.bottomDepth;
    s.soilName = layer.soilName;
    s.colorName = layer.colorTone;
    s.soilSymbol = layer.soilSymbol;
    s.firstName = layer.firstName;
    s.secondName = layer.secondName;
    s.group = layer.group;
  }
  return out;
}

std::vector<tagDRAWSOIL> CBoringLog::ColumnIntervals(const ISoilRanges& soils) const {
  std::vector<tagSOIL> columnLayers;
  for (tagSOIL& layer : RecordLayers()) {
    if (!ff::IsMissing(layer.bottomDepth)) columnLayers.push_back(std::move(layer));
  }
  std::vector<tagBORING> tests;
  for (const auto& t : penetrationTests) {
    if (ff::IsMissing(t.depth)) continue;
    tests.push_back({t.depth, t.nValue, t.nValue});
  }
  return BuildColumnIntervals(columnLayers, tests, soils);
}
