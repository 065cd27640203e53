// CManagerDoc: the data of the one open project (a site): its parameter records, its own boring list, its cross
// sections, the boring data folder it uses and the path of its project file.
#pragma once

#include <cstdint>
#include <string>

#include "boring/BoringFile.h"
#include "project/ProjectRecords.h"
#include "section/Cross.h"

/// Values a new project takes from the settings.
struct ProjectDefaults {
  std::string boringFolder;  ///< default boring data folder
  CPrmMap map;               ///< default map view
  std::int32_t zone = 1;     ///< default plane rectangular zone
};

class CManagerDoc {
 public:
  /// The version the project file is written with.
  static constexpr std::int32_t kVersion = 20241023;
  /// The oldest version that is read.
  static constexpr std::int32_t kOldestVersion = 20170121;

  std::int32_t mapKindCode = 2;  ///< base map as the main frame's code: 2 standard, 3 pale, 4 blank, 5 photo
  std::string boringFolder;      ///< boring data folder whose "boring.mbo" the project uses
  CPrmMap map;
  CPrmJobsite jobsite;
  CBoringFile borings;           ///< the project's own borings: the group "[ボーリング]"
  CPrmArea area;
  CPrmDem dem;
  dvboring::CCrossAry crosses;
  CPrmExport exportSettings;     ///< transfer settings
  std::string projectPath;       ///< full path of the project file; empty for a new project
  std::string projectFileName;   ///< the file-name part of projectPath

  /// An untitled project with the defaults.
  void NewProject(const ProjectDefaults& defaults);
  /// Every record to its defaults (the path stays).
  void ResetProject(const ProjectDefaults& defaults);

  /// Reads the records after the boring folder: map, site, project list (from 20180711), area, elevation source,
  /// sections (for files before 20170220 their boring names are looked up in `lookup`), transfer settings, and the
  /// sections' trailing block when the file holds one (CCrossAry::LoadTrailing).
  void LoadRecords(ar::Archive& archive, std::int32_t version, const CBoringFile& lookup);
  /// Writes the same records in the newest form.
  void StoreRecords(ar::Archive& archive) const;

  /// Reads a project file as it stands, loading nothing else and validating nothing (for inspection tools).
  /// False with a reason when it cannot be read.
  static bool ReadFileAsIs(const std::string& path, CManagerDoc& doc, std::int32_t& version, std::string& error);
};
