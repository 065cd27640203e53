// CBoringImport: reads a boring data folder (one sub-folder per group, the XML files directly inside) into a
// boring list, drops implausible borings and reports them in "error.txt".
//
// Folders and files are taken in name order, so that every machine builds the same groups in the same order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "boring/BoringFile.h"
#include "ff/win/Progress.h"

class CBoringImport {
 public:
  /// A collar elevation above this many metres is taken as a mistake in the file.
  static constexpr double kMaxCollarElevation = 2000.0;

  std::vector<std::string> errors;       ///< report lines of the last import
  std::vector<std::string> unreadable;   ///< paths of the files of the last import that could not be read
  ff::win::IProgress* progress = nullptr;  ///< shown while importing, when set
  std::vector<std::string> extraGroups;  ///< names of empty groups created before the sub-folder groups
  int readThreads = 0;  ///< threads that read the files; 0: one per core (at most 64)

  /// Imports every sub-folder of root as a group appended to list (sourceKind 3). Writes "error.txt" into root when
  /// there are error lines. Returns false only when "error.txt" could not be written.
  bool ImportTree(const std::string& root, CBoringFile& list, int& failCount);
  /// Appends the borings of the XML files of folder to group; counts unreadable files in failCount.
  bool ImportFolder(const std::string& folder, CBoringGroup& group, std::int32_t sourceKind, int& failCount);
  /// Number of "*.xml" files (any letter case) directly in folder.
  static int CountXmlFiles(const std::string& folder);
  /// root + "error.txt".
  static std::filesystem::path ErrorFilePath(const std::string& root);

  /// Visible sub-folders of folder, by name.
  static std::vector<std::string> SubFolders(const std::string& folder);
  /// Visible "*.xml" files directly in folder, by name.
  static std::vector<std::string> XmlFiles(const std::string& folder);
};
