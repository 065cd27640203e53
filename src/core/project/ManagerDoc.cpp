/*
 * Resets, reads and writes the records of one project. LoadRecords and StoreRecords walk the
 * records in the same fixed order, which is the file layout, so a record moved in one has to move
 * in the other. The version number and the boring folder stand before these records: ReadFileAsIs
 * reads them itself, and StoreRecords does not write them. The ground choices travel apart from
 * the jobsite record, as a tagged chunk in the sections' trailing block.
 */
#include "project/ManagerDoc.h"

#include "project/GroundChoices.h"

#include <cstdio>
#include <filesystem>

#include "archive/Archive.h"

void CManagerDoc::NewProject(const ProjectDefaults& defaults) {
  projectPath.clear();
  projectFileName.clear();
  mapKindCode = 2;
  ResetProject(defaults);
}

void CManagerDoc::ResetProject(const ProjectDefaults& defaults) {
  boringFolder = defaults.boringFolder;
  map = defaults.map;
  jobsite.Reset(defaults.zone);
  borings.Clear();
  borings.EnsureProjectGroup();
  area.Reset();
  dem.Reset();
  crosses.Clear();
  exportSettings.Reset();
}

void CManagerDoc::LoadRecords(ar::Archive& a, std::int32_t v, const CBoringFile& lookup) {
  map.Load(a, v);
  jobsite.Load(a, v);
  // For an older file borings keeps what it held before the call, so the caller has to reset the
  // document first.
  if (v >= 20180711) borings.Load(a, v);
  area.Load(a, v);
  dem.Load(a, v);
  crosses.Load(a, v, lookup);
  exportSettings.Load(a, v);
  // The trailing block: the sections' settings, and the ground choices of the jobsite.
  jobsite.groundUse.clear();
  std::vector<dvboring::CCrossAry::TrailingChunk> others;
  crosses.LoadTrailing(a, &others);
  // Chunks with an unknown tag are passed over without an error.
  for (const auto& chunk : others) {
    if (chunk.tag == project::kGroundChoicesChunk &&
        !project::ReadGroundChoicesPayload(chunk.payload, jobsite.groundUse)) {
      throw ar::ArchiveError(ar::ArchiveError::Cause::BadValue);
    }
  }
}

void CManagerDoc::StoreRecords(ar::Archive& a) const {
  map.Store(a, kVersion);
  jobsite.Store(a, kVersion);
  borings.Store(a, kVersion);
  area.Store(a, kVersion);
  dem.Store(a, kVersion);
  crosses.Store(a, kVersion);
  exportSettings.Store(a, kVersion);
  std::vector<dvboring::CCrossAry::TrailingChunk> others;
  if (!jobsite.groundUse.empty()) {
    others.push_back({project::kGroundChoicesChunk, project::GroundChoicesPayload(jobsite.groundUse)});
  }
  if (crosses.HasTrailing() || !others.empty()) crosses.StoreTrailing(a, others);
}

bool CManagerDoc::ReadFileAsIs(const std::string& path, CManagerDoc& doc, std::int32_t& version, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = "cannot open the file";
    return false;
  }
  bool ok = false;
  try {
    ar::Archive a(f, ar::Archive::Mode::Load);
    version = a.ReadInt32();
    if (version < kOldestVersion || version > kVersion) {
      error = "not a project file (version " + std::to_string(version) + ")";
    } else {
      // Defaults go in first, because a load leaves values alone that the file is too old to hold.
      doc.NewProject(ProjectDefaults{});
      doc.projectPath = path;
      doc.projectFileName = std::filesystem::path(path).filename().string();
      // Files up to 20170123 have no folder string here; reading one would shift everything after
      // it.
      doc.boringFolder = version > 20170123 ? a.ReadString() : std::string();
      doc.LoadRecords(a, version, CBoringFile());
      ok = true;
    }
  } catch (const ar::ArchiveError& e) {
    error = std::string("damaged file: ") + e.what();
  }
  std::fclose(f);
  return ok;
}
