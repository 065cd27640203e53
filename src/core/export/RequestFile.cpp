/*
 * Turns the modelling parameters and the collected file names into text lines, a fixed "[param]"
 * block followed by the sections that have files, and saves them in one atomic write.
 */
#include "export/RequestFile.h"

#include "ff/File.h"
#include "ff/Text.h"

std::string FormatEstimation(const EstimationSetting& s) {
  const auto ab = [&](const char* name) {
    return std::string(name) + "," + ff::FormatFixed(s.a, 1) + "," + ff::FormatFixed(s.b, 1);
  };
  switch (s.method) {
    case 0: return ab("BSpline");
    case 1: return ab("I_BSpline");
    case 3: return ab("BS_Horizon");
    // Method 2 and any unlisted value end up here; a missing c leaves nothing after the comma.
    default: return "Delauney," + (ff::IsMissing(s.c) ? std::string() : ff::Format("%e", s.c));
  }
}

std::vector<std::string> CRequestFile::Lines(const CPrmExport& p) const {
  std::vector<std::string> lines{
      "[param]",
      // One line per key: a line break in the site name must not start a key of its own.
      "name=" + (siteName.empty() ? std::string("無題") : ff::SingleLine(siteName)),
      "multiZ=" + ff::FormatFixed(p.zScale, 1),
      "estimGround=" + FormatEstimation(p.estimGround),
      "estimBorder=" + FormatEstimation(p.estimBorder),
      "contrPitch=" + ff::FormatFixed(p.contourPitch, 1),
      "contrPitchE=" + ff::FormatFixed(p.contourPitchE, 1),
      "meshPitch=" + ff::FormatFixed(p.meshPitch, 1),
  };
  // An empty name drops the header as well, so a section is absent rather than blank.
  const auto single = [&](const char* header, const std::string& file) {
    if (file.empty()) return;
    lines.push_back(header);
    lines.push_back(file);
  };
  // Two files give the header, "2", then both names in stored order; an empty list writes no "0"
  // count.
  const auto list = [&](const char* header, const std::vector<std::string>& files) {
    if (files.empty()) return;
    lines.push_back(header);
    lines.push_back(std::to_string(files.size()));
    lines.insert(lines.end(), files.begin(), files.end());
  };
  single("[area]", areaFile);
  single("[dem]", demFile);
  single("[soil]", soilFile);
  list("[boring]", boringFiles);
  list("[border]", borderFiles);
  list("[cross]", crossFiles);
  return lines;
}

// Characters outside the code page become "?", and a failed save leaves an earlier file at path as
// it was.
bool CRequestFile::WriteRequest(const std::filesystem::path& path, const CPrmExport& p) const {
  return ff::WriteFileAtomic(path, ff::EncodeTextLines(Lines(p), ff::TextEncoding::Cp932));
}
