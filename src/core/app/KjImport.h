// The pieces that connect the KuniJiban download of the boring-add dialog to the program's own records: the import
// of the downloaded folder and the project's area in the agent's terms.
#pragma once

#include <optional>

#include "boring/BoringImport.h"
#include "online/KjAddBorings.h"
#include "project/ProjectRecords.h"

/// Imports a folder of downloaded boring files the way the boring-add dialog imports any folder.
class CFolderBoringImporter : public online::IBoringImporter {
 public:
  Result ImportFolder(const std::filesystem::path& folder, std::int32_t sourceKind) override {
    Result result;
    CBoringImport import;
    import.ImportFolder(folder.string(), result.group, sourceKind, result.failed);
    return result;
  }
};

/// The project's area as the agent takes it (decimal degrees), or nothing when it is not set.
inline std::optional<online::KjArea> KjAreaOf(const CPrmArea& area) {
  if (!area.IsSet()) return std::nullopt;
  CPrmArea a = area;
  a.Normalize();
  return online::KjArea{a.corner1.LongitudeDegrees(), a.corner1.LatitudeDegrees(), a.corner2.LongitudeDegrees(),
                        a.corner2.LatitudeDegrees()};
}
