// What the GDAL writers share: the drivers registered once, GDAL's errors collected during a write instead of
// printed, and the temporary file beside a target that is renamed into place only when its write succeeded.
#pragma once

#include <filesystem>
#include <string>

namespace gis::detail {

/// Registers GDAL's drivers (once per process).
void EnsureGdal();

/// Collects GDAL's failures on this thread while it lives; warnings are dropped.
class GdalErrors {
 public:
  GdalErrors();
  ~GdalErrors();
  GdalErrors(const GdalErrors&) = delete;
  GdalErrors& operator=(const GdalErrors&) = delete;
  bool Any() const { return !messages_.empty(); }
  /// GDAL's messages (English), one per line.
  const std::string& Text() const { return messages_; }

 private:
  std::string messages_;
};

/// A fresh temporary path beside target ("<name>.tmpXXXXXX<ext>", the file created empty). Commit syncs the file
/// and renames it over the target; the destructor removes an uncommitted one.
class TempBeside {
 public:
  explicit TempBeside(std::filesystem::path target);
  ~TempBeside();
  TempBeside(const TempBeside&) = delete;
  TempBeside& operator=(const TempBeside&) = delete;
  /// Empty when the temporary file could not be created.
  const std::filesystem::path& path() const { return temp_; }
  bool Commit();

 private:
  std::filesystem::path target_, temp_;
};

}  // namespace gis::detail
