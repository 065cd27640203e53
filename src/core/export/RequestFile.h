// CRequestFile: "request.txt", the table of contents of an export: the site name, the modelling parameters of the
// target and the names of every data file written, in sections. Code page 932, CR LF.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "project/ProjectRecords.h"

class CRequestFile {
 public:
  std::string siteName;
  std::string areaFile;
  std::string demFile;
  std::string soilFile;
  std::vector<std::string> boringFiles;
  std::vector<std::string> borderFiles;  ///< "file name,colour"
  std::vector<std::string> crossFiles;

  void ResetRequest() { *this = CRequestFile(); }
  std::vector<std::string> Lines(const CPrmExport& parameters) const;
  bool WriteRequest(const std::filesystem::path& path, const CPrmExport& parameters) const;
};

/// An estimation setting as request.txt writes it: "BSpline,a,b", "I_BSpline,a,b", "BS_Horizon,a,b" or
/// "Delauney,c" (c in exponent form).
std::string FormatEstimation(const EstimationSetting& setting);
