/*
 * Derives boring records from a log that has already been read. RecordLayers and RecordTests copy
 * the layers and penetration tests one to one in file order, and ColumnIntervals filters those
 * copies and passes them to BuildColumnIntervals. ConvertedNValue stands apart and scales a blow
 * count to 30 cm.
 */
#include "boring/BoringLog.h"

#include <cmath>

#include "ff/Missing.h"

double ConvertedNValue(double blows, double penetrationCm) {
  const auto valid = [](double v) { return !ff::IsMissing(v) && std::isfinite(v) && v >= 0; };
  if (!valid(blows) || !valid(penetrationCm)) return ff::kMissing;
  // Longer drives are not scaled down: 40 blows over 35 cm stay 40.
  if (penetrationCm >= 30.0) return blows;
  if (penetrationCm <= 0) return ff::kMissing;  // 0/0: nothing was driven, nothing counted
  return 30.0 * blows / penetrationCm;
}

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

std::vector<tagBORING> CBoringLog::RecordTests() const {
  std::vector<tagBORING> out;
  out.reserve(penetrationTests.size());
  for (const auto& t : penetrationTests) {
    tagBORING& b = out.emplace_back();
    b.depth = ff::RoundStep(t.depth, 0.001);
    b.blowCount = ff::RoundStep(t.totalBlows, 0.01);
    b.nValue = b.blowCount;
  }
  return out;
}

std::vector<tagDRAWSOIL> CBoringLog::ColumnIntervals(const ISoilRanges& soils) const {
  std::vector<tagSOIL> columnLayers;
  // RecordLayers returns a fresh vector, so moving layers out of it leaves the log untouched.
  for (tagSOIL& layer : RecordLayers()) {
    if (!ff::IsMissing(layer.bottomDepth)) columnLayers.push_back(std::move(layer));
  }
  std::vector<tagBORING> tests;
  for (const tagBORING& t : RecordTests()) {
    if (!ff::IsMissing(t.depth)) tests.push_back(t);
  }
  return BuildColumnIntervals(columnLayers, tests, soils);
}
