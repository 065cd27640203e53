// The four tile sources of the map and their disk cache under the program folder:
//   _cache/<kind folder>/<z>/<x>/<y>.png (.jpg for the photographs)
#pragma once

#include <filesystem>
#include <string>

namespace map {

struct TileKindInfo {
  const char* layer;   ///< the server's layer name: the path is "/xyz/<layer>/<z>/<x>/<y>.<ext>"
  const char* folder;  ///< cache folder of the kind, e.g. "Std"
  const char* ext;     ///< "png" or "jpg"
};

/// Kinds 0 standard, 1 pale, 2 blank, 3 photographs; any other value is treated as kind 0.
const TileKindInfo& TileKind(int kind);

/// The tile's address: the tile server's origin (e.g. "https://host") followed by the kind's path.
std::string TileUrl(const std::string& origin, int kind, int z, int x, int y);
/// program folder/_cache
std::filesystem::path TileCacheRoot(const std::filesystem::path& programFolder);
/// program folder/_cache/<kind folder>/<z>/<x>
std::filesystem::path TileFolderPath(const std::filesystem::path& programFolder, int kind, int z, int x);
/// program folder/_cache/<kind folder>/<z>/<x>/<y>.<ext>
std::filesystem::path TileFilePath(const std::filesystem::path& programFolder, int kind, int z, int x, int y);

/// Creates folder and every missing level above it; true when it exists afterwards.
bool EnsureFolder(const std::filesystem::path& folder);

/// Deletes a cache folder with everything in it (depth first, stopping at the first failure; links are removed, not
/// followed) and creates it again empty. Result: whether the folder existed, and whether it was emptied and created
/// again. A folder that did not exist is created and counts as not cleared.
struct CacheClearResult {
  bool existed = false;
  bool cleared = false;
};
CacheClearResult ClearCacheFolder(const std::filesystem::path& folder);

}  // namespace map
