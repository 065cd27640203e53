// What the GDAL writers share: the drivers registered once, GDAL's errors collected during a write instead of
// printed, and the temporary file beside a target that is renamed into place only when its write succeeded.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "ff/File.h"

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

/// A fresh temporary path beside target ("<stem>.tmpXXXXXX<ext>", the file created empty and locked while this
/// object lives; stale temporary files of the folder are removed first, see ff::RemoveStaleTemporariesIn). Commit
/// syncs the file and renames it over the target; the destructor removes an uncommitted one with a database's side
/// files, and so does a SIGTERM or SIGINT handler through ff::RemoveActiveTemporaries.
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
  void RemoveFiles();

  std::filesystem::path target_, temp_;
  int lockFd_ = -1;
  std::unique_ptr<ff::ActiveTemporary> active_;
};

}  // namespace gis::detail
