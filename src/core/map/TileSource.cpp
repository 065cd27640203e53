/*
 * Builds a tile's download address and cache path, and creates or empties cache folders. Address
 * and path take their parts from one table through TileKind, so an unknown kind falls back to the
 * first row in both. The path functions just compose names; the disk is touched by EnsureFolder
 * and ClearCacheFolder.
 */
#include "map/TileSource.h"

#include <array>

#include "ff/Text.h"

namespace map {

namespace fs = std::filesystem;

namespace {
constexpr std::array<TileKindInfo, 4> kKinds{{
    {"std", "Std", "png"},
    {"pale", "Ltc", "png"},
    {"blank", "Wht", "png"},
    {"ort", "Pho", "jpg"},
}};
}  // namespace

const TileKindInfo& TileKind(int kind) {
  return kKinds[kind >= 0 && kind < static_cast<int>(kKinds.size()) ? static_cast<std::size_t>(kind) : 0];
}

std::string TileUrl(const std::string& origin, int kind, int z, int x, int y) {
  const TileKindInfo& k = TileKind(kind);
  return origin + ff::Format("/xyz/%s/%d/%d/%d.%s", k.layer, z, x, y, k.ext);
}

fs::path TileCacheRoot(const fs::path& programFolder) { return programFolder / "_cache"; }

fs::path TileFolderPath(const fs::path& programFolder, int kind, int z, int x) {
  return TileCacheRoot(programFolder) / TileKind(kind).folder / std::to_string(z) / std::to_string(x);
}

fs::path TileFilePath(const fs::path& programFolder, int kind, int z, int x, int y) {
  return TileFolderPath(programFolder, kind, z, x) / (std::to_string(y) + "." + TileKind(kind).ext);
}

bool EnsureFolder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  return fs::is_directory(folder, ec);
}

CacheClearResult ClearCacheFolder(const fs::path& folder) {
  CacheClearResult result;
  std::error_code ec;
  // The link itself is looked at, so a dangling link counts as existing and is removed below.
  result.existed = fs::exists(fs::symlink_status(folder, ec));
  if (!result.existed) {
    EnsureFolder(folder);
    return result;
  }
  fs::remove_all(folder, ec);
  const bool removed = !ec;
  // EnsureFolder stands first so that the folder is made again even when the removal failed.
  result.cleared = EnsureFolder(folder) && removed;
  return result;
}

}  // namespace map
