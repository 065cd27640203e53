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
//   A tile that could not be fetched or read (its file is removed from the cache) stays in the map empty and counts
//   as missing; it is asked for again after retryDelay, doubling with each failure up to eight times it, on a paint
//   (GetMarkers) or on the map's timer while the window sits idle (RetryDueMarkers).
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
  int timedOutTiles = 0;  ///< of failedTiles: timed out, or not asked for because the server had timed out
  /// A file that could not be taken: its name ("<id>.xml") and why, as the user reads it.
  struct FailedFile {
    std::string name;
    std::string reason;
  };
  /// Files the server refused or answered with something else than a boring file, in download order; the download
  /// went on with the next file. A later download into the same folder asks for them again.
  std::vector<FailedFile> failedFiles;
  bool failed = false;     ///< the download stopped at a file (no answer, a time-out, a refused proxy login, the folder)
  std::string stopReason;  ///< why it stopped there, as the user reads it (failed only)
  bool timedOut = false;   ///< the server timed out: no file was asked for after that (failed when a file was)
  bool cancelled = false;  ///< the user stopped it
  std::vector<KjMarker> markers;  ///< the markers of the files stored or already there, in download order
};

class CKunijibanAgent {
 public:
  /// Zoom of the marker tiles an area download reads.
  static constexpr int kAreaZoom = 16;
  /// Marker tiles an area download fetches at once.
  static constexpr int kAreaFetches = 8;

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
  /// included), reporting progress and stopping when it is cancelled. Files already stored stay. A file the server
  /// refuses (an HTTP error such as 404) or cuts off is listed in failedFiles with its reason and skipped; a file
  /// that does not read as a boring exchange file (the service answers an HTML page for an id without XML) is
  /// removed, counted in notBoring and listed too. The download stops (failed, stopReason) only where going on
  /// would fail every file alike: no answer at all, a time-out, a refused proxy login, a folder that cannot be
  /// written. While the marker tiles are fetched, the progress's first line says so with the seconds waited. The marker tiles are fetched kAreaFetches at a time; one that cannot be
  /// fetched or read is counted in failedTiles and reported at once on the progress's second line (a time-out apart
  /// from other failures); the other tiles go on. A server that has timed out is not asked again in the same run:
  /// the tiles not yet asked for count as timed out, and no file is downloaded (timedOut), so that a server that has
  /// gone silent ends the run within about one time-out.
  KjDownloadResult DownloadXmlForArea(const KjArea& area, const std::filesystem::path& folder,
                                      ff::win::IProgress* progress);

  /// The id of a marker of a loaded tile drawn within 5 pixels (in x and y) of window pixel (x, y), tiles row by
  /// row and markers by id; nothing at zoom 8 or below.
  std::optional<std::int32_t> MarkerAt(int x, int y) const;
  /// Asks the service which documents it holds for a marker; nothing when the request fails.
  std::optional<KjMarkerInfo> FetchMarkerInfo(std::int32_t id) const;

  /// Empties the marker map (the cache-clearing command).
  void ClearMarkers();

  /// A marker tile whose fetch failed is asked for again after this delay, doubled after each further failure up to
  /// eight times it.
  std::chrono::milliseconds retryDelay{30000};
  /// The clock of those delays (tests set their own); called on the window's thread only.
  std::function<std::chrono::steady_clock::time_point()> clock = [] { return std::chrono::steady_clock::now(); };
  /// Asks again, in the background, for the failed marker tiles of the viewport whose delay has passed; the number
  /// asked for. The map view's timer calls it while the window is idle.
  int RetryDueMarkers();
  /// The marker tiles of the viewport whose last fetch failed: their markers are missing from the map.
  int MissingMarkerTiles() const;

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
  TilePtr TileForArea(const ProxyConfig& proxy, int x, int y, HttpOutcome& outcome, const std::atomic<bool>* abort);
  struct AreaTile {
    int x = 0, y = 0;
    TilePtr tile;
    HttpOutcome outcome = HttpOutcome::Ok;
    bool asked = true;  ///< false: not asked for, the server had timed out
  };
  /// Fetches the area's tiles kAreaFetches at a time, reporting each failure as it comes; false when cancelled.
  bool FetchAreaTiles(std::vector<AreaTile>& tiles, ff::win::IProgress* progress);

  struct Failure {
    int failures = 0;
    std::chrono::steady_clock::time_point retryAt{};  ///< unset until the window's thread first sees the failure
    bool asked = false;                               ///< asked for again; the answer is not in yet
  };
  /// For a failed tile: starts its delay, or marks it asked for once the delay has passed (true). mutex_ held.
  bool RetryDueLocked(Failure& failure, std::chrono::steady_clock::time_point now);
  void PostFetch(const ProxyConfig& proxy, int z, int x, int y);
  /// The tiles under the window of the viewport, row by row: columns x1..x2, rows y1..y2; nothing when its corners
  /// are not finite or the zoom is outside 0..18.
  struct TileRange {
    int x1 = 0, y1 = 0, x2 = -1, y2 = -1;
  };
  TileRange ShownTiles() const;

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
  std::map<std::uint64_t, Failure> failedTiles_;  ///< guarded by mutex_; tiles whose last fetch failed
};

}  // namespace online
