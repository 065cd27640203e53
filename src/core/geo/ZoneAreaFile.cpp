/*
 * Reads text lines into polygons with one pass that appends vertices to the most recently started
 * polygon.
 */
#include "geo/ZoneAreaFile.h"

#include <algorithm>

#include "ff/File.h"
#include "ff/Missing.h"
#include "ff/Text.h"

std::vector<CDPoly> ParseZoneAreaLines(const std::vector<std::string>& lines) {
  std::vector<CDPoly> polygons;
  for (const std::string& line : lines) {
    std::vector<std::string> fields = ff::SplitCsv(line);
    std::erase_if(fields, [](const std::string& f) { return f.empty(); });
    if (fields.empty()) continue;
    if (fields[0] == "KEI") {
      // A polygon is added even if no vertex follows, because skipping it would shift the zone
      // numbers of the later ones.
      polygons.emplace_back();
      continue;
    }
    if (polygons.empty() || fields.size() < 2) continue;
    const double x = ff::ParseDouble(fields[0]);
    const double y = ff::ParseDouble(fields[1]);
    if (ff::IsMissing(x) || ff::IsMissing(y)) continue;
    // A file y of 120 becomes 500 - 120 = 380.
    polygons.back().Add(CDPoint{x, kZoneMapHeight - y, 0.0});
  }
  return polygons;
}

std::vector<CDPoly> ReadZoneAreaFile(const std::filesystem::path& path) {
  const auto bytes = ff::ReadFileBytes(path);
  if (!bytes) return {};
  return ParseZoneAreaLines(ff::DecodeTextLines(*bytes));
}
