/*
 * Builds the parameter file as a list of lines in the fixed order its reader expects, each list
 * preceded by its count, and writes it in one step.
 */
#include "dem/ParamFile.h"

#include "ff/File.h"
#include "ff/Text.h"

bool CDvParamFile::WriteParamFile(const std::filesystem::path& path) const {
  std::vector<std::string> lines{"1.00", std::to_string(fileNames.size())};
  lines.insert(lines.end(), fileNames.begin(), fileNames.end());
  lines.push_back(std::to_string(polygon.size()));
  for (const auto& [longitude, latitude] : polygon) {
    // The polygon holds longitude first but the file wants latitude first, so the pair is swapped
    // here.
    lines.push_back(ff::FormatFixed(latitude, 7) + "," + ff::FormatFixed(longitude, 7));
  }
  lines.push_back("0");
  lines.push_back(std::to_string(zoneNo));
  lines.push_back("");
  lines.push_back("0");
  return ff::WriteFileAtomic(path, ff::EncodeTextLines(lines, ff::TextEncoding::Utf8Bom));
}
