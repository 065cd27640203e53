// The elevation step of an export: the GSI elevation files of the area (downloaded by the external downloader, or
// from a folder the user chose) copied into the export folder's "GMLs" and described in "param.txt"; or, when the
// ground surface comes from the borings, the collar points of the borings in the area.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "boring/BoringFile.h"
#include "dem/ParamFile.h"
#include "ff/win/Progress.h"
#include "ff/win/RunExe.h"
#include "project/ManagerDoc.h"

/// Proxy values written into the downloader's request (the program-wide proxy settings).
struct DemProxy {
  bool useProxyServer = false;
  bool useIeProxy = false;
  bool useAuth = false;
  std::string server;
  int port = 0;
  std::string userName;
  std::string password;
};

/// What the elevation step needs from the application.
struct DemEnvironment {
  std::filesystem::path programFolder;  ///< holds "GridPuller" (the downloader) and "Download"
  std::string loginId;                  ///< GSI login of the downloader
  std::string loginPassword;
  DemProxy proxy;
  ff::win::CRunExe* runner = nullptr;   ///< runs the downloader and waits for it
  /// Told while the downloader is waited for; its cancel ends the downloader. May be null.
  ff::win::IProgress* progress = nullptr;
};

class CDvExtractDem {
 public:
  CDvParamFile paramFile;
  bool cancelled = false;  ///< the last Fetch ended because the user cancelled the download

  /// The folder the elevation files of the project's area come from: the folder the user chose, or the download
  /// folder, downloaded into first when the area or the mesh kind differs from the last download of this run
  /// (lastArea / lastDemSettings, updated after a successful download). False, after its message, when the
  /// download fails; false without a message (cancelled) when the user cancelled it.
  bool Fetch(const CManagerDoc& doc, CPrmArea& lastArea, CPrmDem& lastDemSettings, const DemEnvironment& env,
             std::filesystem::path& source);
  /// Copies the area's elevation files of source into exportFolder/GMLs and writes exportFolder/param.txt. False,
  /// after its message, when no file matches.
  bool Collect(const std::filesystem::path& exportFolder, const CManagerDoc& doc, const std::filesystem::path& source);

  /// Collects the elevation files of the project's area into exportFolder/GMLs and writes exportFolder/param.txt.
  /// With the download source, downloads only when the area or the mesh kind differs from the last download of
  /// this run (lastArea / lastDemSettings, updated after a successful download). False, after its message, when
  /// the download fails or no file matches.
  bool Extract(const std::filesystem::path& exportFolder, const CManagerDoc& doc, CPrmArea& lastArea,
               CPrmDem& lastDemSettings, const DemEnvironment& env);
};

/// The names of the GSI elevation files in folder (plain "*.xml" files, not recursive, by name) that belong to the
/// squares covering the area.
std::vector<std::string> ElevationFilesOf(const std::filesystem::path& folder, const CPrmArea& area);

/// ElevationFilesOf the project's area, and of the mesh size of its elevation settings ("...-DEM5A-...",
/// "...-DEM10B-...") when the folder holds files of that size among others.
std::vector<std::string> ElevationFilesOfMeshSize(const std::filesystem::path& folder, const CManagerDoc& doc);

/// Copies the files of sourceFolder (plain "*.xml" files, not recursive) whose names belong to the squares covering
/// the area into destinationFolder and appends their names. True when at least one matched.
bool CollectElevationFiles(const std::filesystem::path& destinationFolder, const std::filesystem::path& sourceFolder,
                           const CPrmArea& area, std::vector<std::string>& names);

/// The collar points (east, north, collar elevation) of every boring of every group whose position lies in the
/// area, in list order.
void CollectGroundPoints(const CPrmArea& area, const CBoringFile& borings, CPos3Ary& points);

/// Deletes every file in folder (sub-folders stay), or creates it. False when it cannot be created, read, or a file in
/// it cannot be deleted.
bool PrepareFolder(const std::filesystem::path& folder);
