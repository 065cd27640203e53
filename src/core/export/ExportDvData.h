// CExportDvData: the export of a project into the folder the target program reads: pre-checks, "area.txt", the
// elevation source ("dem.txt", or the elevation files with "param.txt"), "soil.tit", "boring.gbor" and
// "boringHide.gbor", the boundary lines (".bdr") and section lines (".crs"), and "request.txt" last.
//
// File names made from section and border names never leave the export folder: separators and control characters
// in a name become "_". Within one export they are unique (ignoring the case of ASCII letters; a later name that
// would collide gets "~2", "~3", ... before its extension) and at most kMaxFileNameBytes bytes long (a longer name is
// cut at a character boundary). "request.txt" lists exactly the files that were written.
#pragma once

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dem/ExtractDem.h"
#include "export/RequestFile.h"
#include "ff/win/Progress.h"
#include "project/ManagerDoc.h"
#include "section/Cross.h"
#include "soil/SoilSetting.h"

class CExportDvData {
 public:
  /// More other borings than this are read with a progress report that can cancel the export.
  static constexpr std::size_t kQuietReadLimit = 50;

  CPos3Ary groundPoints;  ///< collar points, when the ground surface comes from the borings
  CRequestFile request;   ///< what was written, for "request.txt"
  CPrmArea lastArea;      ///< area of the last successful elevation download of this run
  CPrmDem lastDemSettings;
  bool loginMissing = false;  ///< the export stopped because the GSI login is not set
  bool cancelled = false;     ///< the export stopped because the user cancelled it (nothing was written)
  ff::win::IProgress* progress = nullptr;  ///< shown while many other borings are read
  /// Layers written into the boring files by the last export, and of them those whose soil type the views estimate
  /// from the symbol or the name (ClassifySoil): the target gets them without a stratum label.
  int layerCount = 0;
  int estimatedLayerCount = 0;

  void ResetExport();
  /// The pre-checks, with their messages. Also builds the list of section borings that ExportAll then uses.
  bool CheckExport(const CManagerDoc& doc, CBoringFile& mainList, const DemEnvironment& env);
  /// Reads what the export needs (the other borings, the elevation download), then empties folder (created when
  /// missing) and writes every file into it. False after a failed check, a failed elevation step, a file that could
  /// not be written (told with its name: "転送データの書き込みに失敗しました。") or a cancel (cancelled; a cancel
  /// leaves the folder untouched).
  bool ExportAll(const std::filesystem::path& folder, const CManagerDoc& doc, CBoringFile& mainList,
                 const CSoilSetting& soils, const DemEnvironment& env);

  /// The borings of the area that are on no section (by name), re-read in full; false when cancelled.
  bool CollectOtherBorings(const CPrmArea& area, CBoringFile& mainList, std::vector<CBoring*>& others);

  static bool WriteAreaFile(const std::filesystem::path& path, const CManagerDoc& doc, double top, double bottom);
  static bool WriteSoilTit(const std::filesystem::path& path, const CSoilTypeAry& types);
  bool WriteBorderFiles(const std::filesystem::path& folder, const CManagerDoc& doc, const CBoringFile& mainList);
  bool WriteCrossFiles(const std::filesystem::path& folder, const CManagerDoc& doc, const CBoringFile& mainList);
  static bool WriteRunMarker(const std::filesystem::path& folder);
  static bool WriteStopMarker(const std::filesystem::path& folder);
  /// A name made safe as a file name inside one folder.
  static std::string SafeFileName(const std::string& name);
  /// The longest file name an export writes, in bytes: room is left for the suffix of the temporary file beside it.
  static constexpr std::size_t kMaxFileNameBytes = 200;
  /// The safe file name of name with extension, unique among the names given out since the export started.
  std::string UniqueFileName(const std::string& name, const std::string& extension);

  /// The boring files of the last export that could not be read in full and were left out ("path（why）" each).
  const std::vector<std::string>& unreadable() const { return unreadable_; }

 private:
  std::vector<std::string> unreadable_;
  dvboring::CCrossBoring sectionBorings_;  // list A: the borings of every section, re-read once per export
  std::set<std::string> usedNames_;        // file names given out by this export, ASCII letters in lower case
};
