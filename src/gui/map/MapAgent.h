// The map agent: the viewport, the tile source, the memory cache of decoded tile images and the background tile
// downloads of the map view. Qt Gui only (images), no widgets, so that tests drive it without a window.
//
// How it works:
// - GetTile() is called by the painting code on the user-interface thread for each covering tile. A tile seen for
//   the first time gets the placeholder in the memory cache and a download job in the shared FetchPool (at most 32
//   fetches run at once, map tiles and KuniJiban marker tiles together; the painting thread never waits for a slot).
//   While a tile is on the placeholder, each paint tries to decode its disk file; once that works the image replaces
//   the placeholder and is kept for the rest of the run. A failed download shows the tile crossed out; it is asked
//   for again after retryDelay (doubling with each failure up to eight times it), on a paint or, while the window
//   sits idle, on the map view's timer (RetryDueTiles).
// - A job downloads the tile only when its disk file is missing, with the address, file and proxy settings taken
//   when it was posted (a later map kind change cannot mix kinds up). The answer is checked in memory: only a PNG or
//   JPEG image is stored (an error page sent with status 200 never reaches the disk), whole and without a sync
//   (ff::WriteNewCacheFile). Then the job asks for a repaint.
// - Jobs touch only the disk cache and the network; the memory cache belongs to the user-interface thread.
// - The destructor closes the agent's fetch group: queued jobs are dropped, running downloads aborted and waited
//   for, so the program can stop while tiles download.
#pragma once

#include <QImage>
#include <chrono>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "ff/win/Message.h"
#include "map/Viewport.h"
#include "online/FetchPool.h"
#include "online/OnlineEnv.h"
#include "online/ProxyConfig.h"

namespace online {
class CKunijibanAgent;
}

namespace map {

class CMapAgent {
 public:
  /// repaint is called on a background thread after a posted download has finished.
  CMapAgent(online::OnlineEnv env, std::shared_ptr<online::FetchPool> pool, std::function<void()> repaint = {});
  ~CMapAgent();
  CMapAgent(const CMapAgent&) = delete;
  CMapAgent& operator=(const CMapAgent&) = delete;

  CViewport& viewport() { return viewport_; }
  const CViewport& viewport() const { return viewport_; }
  const online::OnlineEnv& env() const { return env_; }

  void SetProxy(const online::ProxyConfig& proxy) { proxy_ = proxy; }
  const online::ProxyConfig& proxy() const { return proxy_; }
  /// Tiles are requested and drawn only while online.
  void SetOnline(bool online) { online_ = online; }
  bool online() const { return online_; }

  int mapKind() const { return kind_; }
  /// Clears the memory cache, takes kind (0..3; others count as 0 for addresses and folders) and asks for a repaint.
  void SetMapKind(int kind);

  /// Loads "blank_img.png" of the program folder as the placeholder; without it the placeholder is empty.
  void LoadPlaceholder();
  const QImage& placeholder() const { return placeholder_; }
  /// What a tile whose download failed shows until it is tried again: the placeholder crossed out.
  const QImage& failedTile() const { return failed_; }
  /// A failed tile is asked for again on a paint after this delay, doubled after each further failure up to eight
  /// times it.
  std::chrono::milliseconds retryDelay{30000};
  /// The clock of those delays (tests set their own).
  std::function<std::chrono::steady_clock::time_point()> clock = [] { return std::chrono::steady_clock::now(); };
  /// Asks again, without a paint, for the failed tiles of the viewport (as last drawn) whose delay has passed: the
  /// map view's timer calls it, so that the map fills in while the window sits idle. The number asked for.
  int RetryDueTiles();

  /// The image to draw for a tile: the loaded image, the placeholder while it is fetched, or nullptr (offline, z
  /// outside 0..18, a tile off the grid). The pointer is valid until the memory cache next changes.
  const QImage* GetTile(int z, int x, int y);
  std::filesystem::path TileFilePath(int z, int x, int y) const;
  /// Creates and returns the folder of a tile column.
  std::filesystem::path TileFolder(int z, int x) const;
  /// Fetches the tile of the current kind into its file, now; true when stored.
  bool DownloadTile(int z, int x, int y);
  /// Fetches the tile under a window pixel again (whether or not its file exists) and puts the decoded file in the
  /// memory cache; when that fails the tile shows nothing until the memory cache is cleared. Asks for a repaint.
  void ReloadTileAt(int px, int py);
  /// The tile now, for pictures that cannot wait for background downloads: downloads its file when missing, decodes
  /// it and keeps it in the memory cache. nullptr offline or for a tile off the grid; the placeholder when the tile
  /// cannot be had.
  const QImage* LoadTileNow(int z, int x, int y);
  /// Tiles of the current kind downloaded into the disk cache on the download pool, for a picture that waits for
  /// them; the memory cache is not touched. finished counts the tiles done (stored or failed). Setting cancelled
  /// ends the running downloads within a moment and the queued ones do not start: the command that gave up does not
  /// wait for them.
  struct TileBatch {
    int total = 0;
    std::atomic<int> finished{0};
    std::atomic<bool> cancelled{false};
  };
  std::shared_ptr<TileBatch> FetchTilesInBackground(int z, const std::vector<std::pair<int, int>>& tiles);
  /// Puts a decoded tile into the memory cache (for pictures built elsewhere, and for benchmarks).
  void StoreTile(int z, int x, int y, QImage image);
  void ClearMemoryTiles();
  std::size_t memoryTileCount() const { return tiles_.size(); }

  /// One wheel step around a window pixel; true when zoom or scale changed.
  bool ZoomByWheel(bool forward, int px, int py) { return viewport_.ZoomByWheel(forward, px, py); }

 private:
  struct Entry {
    bool pending = true;  ///< on the placeholder
    QImage image;
    std::shared_ptr<std::atomic<int>> fetch;  ///< the posted download: 0 running, 1 finished, 2 failed
    int failures = 0;
    std::chrono::steady_clock::time_point retryAt{};  ///< when a failed tile is asked for again
    std::shared_ptr<std::atomic<int>> reload;  ///< a reload asked for by the user: 0 running, then finished
  };
  void Request(int z, int x, int y, Entry& entry);
  /// For a tile whose download failed: starts its delay, or asks for it again once the delay has passed (true).
  bool RetryIfDue(int z, int x, int y, Entry& entry);
  void RequestRepaint() const {
    if (repaint_) repaint_();
  }

  online::OnlineEnv env_;
  std::shared_ptr<online::FetchPool> pool_;
  std::shared_ptr<online::FetchGroup> group_;
  std::function<void()> repaint_;
  CViewport viewport_;
  online::ProxyConfig proxy_;
  bool online_ = true;
  int kind_ = 0;
  QImage placeholder_;
  QImage failed_;
  std::map<std::uint64_t, Entry> tiles_;
};

/// True when bytes begin like a PNG or a JPEG image.
bool LooksLikeTileImage(const std::string& bytes);

/// The cache-clearing command: asks first, then empties "_cache" (and with it the memory cache) and "_kjcache" (and
/// the KuniJiban agent's markers), and confirms when both were emptied. A missing "_cache" is created and nothing
/// is confirmed. True when the caches were emptied.
bool ClearTileCaches(CMapAgent& agent, online::CKunijibanAgent* kunijiban, ff::win::IMessageSink& messages);

}  // namespace map
