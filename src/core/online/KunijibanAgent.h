// The KuniJiban agent: the service's boring positions as marker tiles for the map, fetched in the background and
// cached on disk, and the download of the boring XML files of an area.
//
// Service paths, relative to the KuniJiban origin of the environment:
//   marker tile   /viewer/server/markers.php?x=X&y=Y&z=Z   (z > 12)
//   density tile  /viewer/server/mosaic.php?x=X&y=Y&z=Z    (z <= 12)
//   marker info   /viewer/server/marker.php?id=ID
//   boring XML    /viewer/refer/?data=boring&type=xml&id=ID (sent with the Referer <origin>/viewer)
// Marker tiles are cached as program folder/_kjcache/KjBoring/<z>/<x>/<y>.json.
//
// How it works:
// - The marker map (tile key to tile) is guarded by one lock; entries are replaced whole, and readers get a shared
//   pointer to an immutable tile, so a tile handed to the painting code never changes under it.
// - GetMarkers() enters a requested tile as pending and posts a fetch to the shared FetchPool (the download slots
//   of the map tiles); the fetch reads the cache file, downloading it first when it is missing, and stores the tile.
//   A file that cannot be read is removed from the cache, so that a later request fetches it again; the tile stays
//   in the map empty until the markers are cleared.
// - The destructor closes the agent's fetch group: queued fetches are dropped, running ones aborted and waited for.
// - The viewport is a copy of the map's, set by the painting code before every use; background fetches never read
//   it. They use the proxy settings copied when they were posted.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ff/win/Message.h"
#include "ff/win/Progress.h"
#include "map/Viewport.h"
#include "online/FetchPool.h"
#include "online/Http.h"
#include "online/KjMarkerJson.h"
#include "online/OnlineEnv.h"
#include "online/ProxyConfig.h"

namespace online {

/// A rectangle in degrees; west <= east and south <= north for a proper area.
struct KjArea {
  double west = 0;
  double north = 0;
  double east = 0;
  double south = 0;
};

/// What an area download did.
struct KjDownloadResult {
  int downloaded = 0;  ///< XML files stored in the folder (boring exchange files only)
  int notBoring = 0;   ///< files the service answered that did not read as borings; removed, not counted above
  int skipped = 0;     ///< borings already in the folder (a readable file of the same name): not downloaded again
  int failedTiles = 0;  ///< marker tiles of the area that could not be fetched or read: their borings are missing
  bool failed = false;     ///< a download failed; the download stopped there
  bool cancelled = false;  ///< the user stopped it
  std::vector<KjMarker> markers;  ///< the markers of the files stored or already there, in download order
};

class CKunijibanAgent {
 public:
  /// Zoom of the marker tiles an area download reads.
  static constexpr int kAreaZoom = 16;

  /// repaint is called on a background thread after a fetch posted by GetMarkers() has finished.
  CKunijibanAgent(OnlineEnv env, std::shared_ptr<FetchPool> pool, ff::win::IMessageSink& messages,
                  std::function<void()> repaint = {});
  ~CKunijibanAgent();
  CKunijibanAgent(const CKunijibanAgent&) = delete;
  CKunijibanAgent& operator=(const CKunijibanAgent&) = delete;

  void SetViewport(const map::CViewport& viewport) { viewport_ = viewport; }
  const map::CViewport& viewport() const { return viewport_; }
  void SetProxy(const ProxyConfig& proxy);
  ProxyConfig proxy() const;
  /// The wait before each XML download (3000 ms unless changed).
  void SetXmlPause(std::chrono::milliseconds pause) { xmlPause_ = pause; }
  const OnlineEnv& env() const { return env_; }

  /// The tile if it was fetched (possibly empty when its JSON could not be read); nothing while it is pending, or
  /// after posting its fetch when it was not requested before. Nothing for z outside 0..18 or a tile off the grid.
  std::shared_ptr<const KjMarkerTile> GetMarkers(int z, int x, int y);
  /// Reads the tile's cache file, downloading it first when missing, and stores the tile in the marker map. Shows
  /// "Invalid json File error!" for a file of another tile column. Repaints when asked.
  void FetchMarkerTile(int z, int x, int y, bool repaint);
  /// Downloads the tile's JSON into its cache file; true when stored.
  bool DownloadMarkerJson(int z, int x, int y);

  /// Downloads into folder ("<id>.xml") the XML file of every marker of zoom-16 tiles inside the area (boundary
  /// included), reporting progress and stopping when it is cancelled or a download fails. Files already stored stay.
  /// A file that does not read as a boring exchange file (the service answers an HTML page for an id without XML)
  /// is removed and counted in notBoring. A marker tile that cannot be fetched or read is counted in failedTiles and
  /// reported at once on the progress's second line (a time-out apart from other failures); the other tiles go on.
  KjDownloadResult DownloadXmlForArea(const KjArea& area, const std::filesystem::path& folder,
                                      ff::win::IProgress* progress);

  /// The id of a marker of a loaded tile drawn within 5 pixels (in x and y) of window pixel (x, y), tiles row by
  /// row and markers by id; nothing at zoom 8 or below.
  std::optional<std::int32_t> MarkerAt(int x, int y) const;
  /// Asks the service which documents it holds for a marker; nothing when the request fails.
  std::optional<KjMarkerInfo> FetchMarkerInfo(std::int32_t id) const;

  /// Empties the marker map (the cache-clearing command).
  void ClearMarkers();

  std::string MarkerJsonUrl(int z, int x, int y) const;
  std::filesystem::path MarkerFolder(int z, int x) const;
  std::filesystem::path MarkerFile(int z, int x, int y) const;

 private:
  using TilePtr = std::shared_ptr<const KjMarkerTile>;

  /// Reads (downloading first when missing) and stores a tile; how the download or the read went.
  HttpOutcome Fetch(const ProxyConfig& proxy, int z, int x, int y, const std::atomic<bool>* abort);
  bool Download(const ProxyConfig& proxy, int z, int x, int y, const std::atomic<bool>* abort,
                HttpOutcome* outcome = nullptr);
  /// The tile of the map, fetching it first (on this thread) when it is absent, still pending, or failed before.
  TilePtr TileForArea(int x, int y, HttpOutcome& outcome);

  OnlineEnv env_;
  std::shared_ptr<FetchPool> pool_;
  std::shared_ptr<FetchGroup> group_;
  ff::win::IMessageSink& messages_;
  std::function<void()> repaint_;
  map::CViewport viewport_;
  std::chrono::milliseconds xmlPause_{3000};

  mutable std::mutex mutex_;
  ProxyConfig proxy_;                       ///< guarded by mutex_
  std::map<std::uint64_t, TilePtr> tiles_;  ///< guarded by mutex_; nullptr while pending
  std::set<std::uint64_t> failedTiles_;     ///< guarded by mutex_; tiles whose last fetch failed
};

}  // namespace online
