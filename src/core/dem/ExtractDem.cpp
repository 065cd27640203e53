/*
 * Supplies the ground surface of an export, either as collar points picked from the borings inside
 * the area or as elevation files. For the files, Fetch settles the source folder and downloads
 * into it only when the remembered area or mesh kind no longer fits; Collect then filters that
 * folder by mesh square, copies the matches and lists them in param.txt. Extract runs both in that
 * order. The remembered area and settings belong to the caller and change only after a successful
 * download.
 */
#include "dem/ExtractDem.h"

#include <algorithm>
#include <cctype>

#include "dem/DownloadDem.h"
#include "dem/MeshCode.h"
#include "ff/win/MessageBox.h"

namespace fs = std::filesystem;

bool PrepareFolder(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return fs::create_directories(folder, ec);
  // A file that stays would be read by the target as part of the new data: any failure fails the whole step.
  bool ok = true;
  // If the folder cannot be opened, ec is set and the iterator equals the end, so the loop is
  // skipped and the return below reports failure; an error while advancing ends the same way.
  fs::directory_iterator it(folder, ec);
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    if (!it->is_directory(typeEc) && !fs::remove(it->path(), typeEc)) ok = false;
  }
  return ok && !ec;
}

void CollectGroundPoints(const CPrmArea& area, const CBoringFile& borings, CPos3Ary& points) {
  points.Clear();
  for (int g = 0; g < static_cast<int>(borings.GroupCount()); ++g) {
    const CBoringGroup& group = *borings.GetGroup(g);
    for (std::size_t i = 0; i < group.size(); ++i) {
      const CBoring& b = group[i];
      if (!area.Contains(b.latLon)) continue;
      CPos3& p = points.Add();
      p.x = b.east;
      p.y = b.north;
      p.z = b.collarElevation;
    }
  }
}

std::vector<std::string> ElevationFilesOf(const fs::path& folder, const CPrmArea& area) {
  CDemMeshCodeAry squares;
  squares.CoverArea(area.corner1.LatitudeDegrees(), area.corner1.LongitudeDegrees(), area.corner2.LatitudeDegrees(),
                    area.corner2.LongitudeDegrees());
  // Plain "*.xml" files of the folder itself, by name so that every machine lists them alike.
  std::vector<std::string> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    if (!it->is_regular_file(typeEc)) continue;
    const std::string name = it->path().filename().string();
    std::string ext = it->path().extension().string();
    // Lower-casing lets ".XML" pass too; the unsigned char parameter keeps bytes above 0x7F from
    // reaching tolower as negative values, which is undefined.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".xml" && !name.starts_with('.') && squares.MatchesFileName(name)) files.push_back(name);
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> ElevationFilesOfMeshSize(const fs::path& folder, const CManagerDoc& doc) {
  std::vector<std::string> names = ElevationFilesOf(folder, doc.area);
  const std::string size = doc.dem.meshKind == 0 ? "-DEM5" : doc.dem.meshKind == 1 ? "-DEM10" : "-DEM1";
  // The character after the size must exist and not be a digit, or "-DEM1" would also take
  // "-DEM10B", where '0' follows; in "-DEM5A" the 'A' after "-DEM5" passes.
  const auto ofSize = [&](const std::string& name) {
    const std::size_t at = name.find(size);
    return at != std::string::npos && at + size.size() < name.size() &&
           !std::isdigit(static_cast<unsigned char>(name[at + size.size()]));
  };
  // Without a single file of the wanted size the list stays whole, so other sizes serve as a
  // fallback.
  if (std::any_of(names.begin(), names.end(), ofSize)) std::erase_if(names, [&](const auto& n) { return !ofSize(n); });
  return names;
}

bool CollectElevationFiles(const fs::path& destinationFolder, const fs::path& sourceFolder, const CPrmArea& area,
                           std::vector<std::string>& names) {
  const std::vector<std::string> files = ElevationFilesOf(sourceFolder, area);
  for (const auto& name : files) {
    std::error_code copyEc;
    fs::copy_file(sourceFolder / name, destinationFolder / name, fs::copy_options::overwrite_existing, copyEc);
    names.push_back(name);
  }
  return !files.empty();
}

bool CDvExtractDem::Fetch(const CManagerDoc& doc, CPrmArea& lastArea, CPrmDem& lastDemSettings,
                          const DemEnvironment& env, fs::path& source) {
  cancelled = false;
  const CPrmArea& area = doc.area;
  if (doc.dem.source == 1) {
    source = doc.dem.folder;
    return true;
  }
  source = env.programFolder / "Download";
  if (area.NotEquals(lastArea) || doc.dem.meshKind != lastDemSettings.meshKind) {
    // Files of the previous area would otherwise mix with the new ones. PrepareFolder leaves
    // sub-folders alone, so "zip" needs its own call.
    PrepareFolder(source);
    PrepareFolder(source / "zip");
    CMpDownloadDem download;
    if (!download.Download(source, doc, env)) {
      cancelled = download.cancelled;
      return false;
    }
    // Remembered only now, so a failed or cancelled download is tried again on the next call with
    // the same project.
    lastArea.Assign(area);
    lastDemSettings.Assign(doc.dem);
  }
  return true;
}

bool CDvExtractDem::Collect(const fs::path& exportFolder, const CManagerDoc& doc, const fs::path& source) {
  // CollectElevationFiles appends to fileNames, so names from an earlier run must go first.
  paramFile.ResetParam();
  const CPrmArea& area = doc.area;
  const double north = area.corner1.LatitudeDegrees(), west = area.corner1.LongitudeDegrees();
  const double south = area.corner2.LatitudeDegrees(), east = area.corner2.LongitudeDegrees();
  paramFile.polygon = {{west, north}, {east, north}, {east, south}, {west, south}};
  paramFile.zoneNo = doc.jobsite.zone;
  // copy_file creates no folders: "GMLs" must exist before this call.
  if (!CollectElevationFiles(exportFolder / "GMLs", source, area, paramFile.fileNames)) {
    ff::win::ShowMessage("標高データの取得に失敗しました。\n有効な標高データ(XMLファイル)が見つかりませんでした。");
    return false;
  }
  return paramFile.WriteParamFile(exportFolder / "param.txt");
}

bool CDvExtractDem::Extract(const fs::path& exportFolder, const CManagerDoc& doc, CPrmArea& lastArea,
                            CPrmDem& lastDemSettings, const DemEnvironment& env) {
  fs::path source;
  return Fetch(doc, lastArea, lastDemSettings, env, source) && Collect(exportFolder, doc, source);
}
