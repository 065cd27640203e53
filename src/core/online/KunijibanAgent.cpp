/*
 * Fetches KuniJiban marker tiles and boring XML files and answers the map's questions about them.
 * For painting, GetMarkers returns what tiles_ holds and hands missing tiles to the pool, whose
 * worker runs Fetch (cached file or download, parse, store) and then asks for a repaint. Failures
 * are kept beside the tiles in failedTiles_ and paced by RetryDueLocked. DownloadXmlForArea reads
 * its tiles through the same Fetch at one fixed zoom, then loads the XML files one by one. mutex_
 * guards the tile maps and proxy_, and is released before a download or a post.
 */
#include "online/KunijibanAgent.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <thread>

#include "boring/Boring.h"
#include "boring/BoringReader.h"
#include "ff/File.h"
#include "ff/Text.h"
#include "map/TileSource.h"
#include "online/Http.h"
#include "online/TileServerCheck.h"

namespace online {

namespace fs = std::filesystem;

// Members are initialised in the order of their declaration, so pool_ has to be declared before
// group_, which is made from it. Without a pool there is no group, and PostFetch does nothing.
CKunijibanAgent::CKunijibanAgent(OnlineEnv env, std::shared_ptr<FetchPool> pool, ff::win::IMessageSink& messages,
                                 std::function<void()> repaint)
    : env_(std::move(env)),
      pool_(std::move(pool)),
      group_(pool_ ? pool_->NewGroup() : nullptr),
      messages_(messages),
      repaint_(std::move(repaint)) {}

// Posted jobs hold a bare this. Closing the group here, before the members are destroyed, waits
// until the last of them has ended.
CKunijibanAgent::~CKunijibanAgent() {
  if (group_) group_->Close();
}

void CKunijibanAgent::SetProxy(const ProxyConfig& proxy) {
  std::lock_guard lock(mutex_);
  proxy_ = proxy;
}

// Returns a copy, so a request keeps the settings it began with while SetProxy changes them.
ProxyConfig CKunijibanAgent::proxy() const {
  std::lock_guard lock(mutex_);
  return proxy_;
}

std::string CKunijibanAgent::MarkerJsonUrl(int z, int x, int y) const {
  if (z > 12) return env_.servers.kunijiban + ff::Format("/viewer/server/markers.php?x=%d&y=%d&z=%d", x, y, z);
  return env_.servers.kunijiban + ff::Format("/viewer/server/mosaic.php?x=%d&y=%d&z=%d", x, y, z);
}

fs::path CKunijibanAgent::MarkerFolder(int z, int x) const {
  return env_.programFolder / "_kjcache" / "KjBoring" / std::to_string(z) / std::to_string(x);
}

fs::path CKunijibanAgent::MarkerFile(int z, int x, int y) const {
  return MarkerFolder(z, x) / (std::to_string(y) + ".json");
}

// Does not wait for the network: it returns the stored tile, or null while the first fetch is
// pending, and posts a fetch when one is needed. A tile outside the grid gives null and leaves no
// entry.
std::shared_ptr<const KjMarkerTile> CKunijibanAgent::GetMarkers(int z, int x, int y) {
  if (!map::IsValidTile(z, x, y)) return nullptr;
  const std::uint64_t key = map::TileKeyNumber(z, x, y);
  ProxyConfig proxy;
  TilePtr known;
  {
    std::lock_guard lock(mutex_);
    const auto it = tiles_.find(key);
    if (it != tiles_.end()) {
      const auto failed = failedTiles_.find(key);
      if (failed == failedTiles_.end() || !RetryDueLocked(failed->second, clock())) return it->second;
      known = it->second;  // shown empty until the new answer is in
    } else {
      // The null entry marks the tile as asked for, so the next paint finds it and posts no second
      // job.
      tiles_.emplace(key, nullptr);
    }
    proxy = proxy_;
  }
  PostFetch(proxy, z, x, y);
  return known;
}

// The job carries its own copy of the proxy settings. It runs on a pool thread, so repaint_ is
// called from there too; an aborted job skips it, as its group is being closed.
void CKunijibanAgent::PostFetch(const ProxyConfig& proxy, int z, int x, int y) {
  if (!pool_) return;
  pool_->Post(group_, [this, proxy, z, x, y](const std::atomic<bool>& abort) {
    Fetch(proxy, z, x, y, &abort);
    if (repaint_ && !abort.load()) repaint_();
  });
}

// Needs mutex_ held, because it changes the entry. Each recorded failure gives true once: the
// first call starts the wait, calls before its end give false, and asked then blocks further posts
// until Fetch records a new result. After the third failure the wait is retryDelay * (1 << 2),
// four times the delay; from the fourth on it stays at eight times.
bool CKunijibanAgent::RetryDueLocked(Failure& failure, std::chrono::steady_clock::time_point now) {
  if (failure.asked) return false;
  // A zero time point, as Fetch leaves it, means that the wait has not started yet.
  if (failure.retryAt == std::chrono::steady_clock::time_point{}) {
    failure.retryAt = now + RetryWait(retryDelay, failure.failures);
  }
  if (now < failure.retryAt) return false;
  failure.asked = true;
  return true;
}

// The tiles under the window's top-left and bottom-right corners, both ends included, at the
// viewport's own zoom.
CKunijibanAgent::TileRange CKunijibanAgent::ShownTiles() const {
  const map::CViewport& v = viewport_;
  if (v.zoom < 0 || v.zoom > map::kMaxTileZoom) return {};
  const map::LonLat topLeft = v.PixelToLonLat(v.window.left, v.window.top);
  const map::LonLat bottomRight = v.PixelToLonLat(v.window.right, v.window.bottom);
  const map::TileXY a = map::LonLatToTile(v.zoom, topLeft.lon, topLeft.lat);
  const map::TileXY b = map::LonLatToTile(v.zoom, bottomRight.lon, bottomRight.lat);
  // Has to come before the casts: converting NaN or infinity to int is undefined.
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return {};
  // At zoom 6 last is 63, so a left edge at column -2.3 becomes 0 and a right edge at 64.8 becomes
  // 63.
  const int last = (1 << v.zoom) - 1;
  return {std::clamp(static_cast<int>(a.x), 0, last), std::clamp(static_cast<int>(a.y), 0, last),
          std::clamp(static_cast<int>(b.x), 0, last), std::clamp(static_cast<int>(b.y), 0, last)};
}

// Posts the shown tiles whose wait is over and returns their number. The same call starts the wait
// of a newly failed tile, so it takes repeated calls for a retry to come about. GetMarkers uses
// the same asked flag, so the two do not post one failure twice.
int CKunijibanAgent::RetryDueMarkers() {
  const TileRange r = ShownTiles();
  const auto now = clock();
  std::vector<std::pair<int, int>> due;
  ProxyConfig proxy;
  {
    std::lock_guard lock(mutex_);
    for (int y = r.y1; y <= r.y2; ++y) {
      for (int x = r.x1; x <= r.x2; ++x) {
        const auto failed = failedTiles_.find(map::TileKeyNumber(viewport_.zoom, x, y));
        if (failed != failedTiles_.end() && RetryDueLocked(failed->second, now)) due.emplace_back(x, y);
      }
    }
    proxy = proxy_;
  }
  for (const auto& [x, y] : due) PostFetch(proxy, viewport_.zoom, x, y);
  return static_cast<int>(due.size());
}

// A tile pending for the first time is not counted. A failed one stays counted during its retry,
// until a Fetch succeeds or the markers are cleared.
int CKunijibanAgent::MissingMarkerTiles() const {
  const TileRange r = ShownTiles();
  int missing = 0;
  std::lock_guard lock(mutex_);
  for (int y = r.y1; y <= r.y2; ++y) {
    for (int x = r.x1; x <= r.x2; ++x) missing += failedTiles_.contains(map::TileKeyNumber(viewport_.zoom, x, y)) ? 1 : 0;
  }
  return missing;
}

// Stores the answer as the tile's cache file without parsing it. outcome may be null; otherwise it
// is set even when the folder cannot be made and no request is sent.
bool CKunijibanAgent::Download(const ProxyConfig& proxy, int z, int x, int y, const std::atomic<bool>* abort,
                               HttpOutcome* outcome) {
  if (!map::EnsureFolder(MarkerFolder(z, x))) {
    if (outcome) *outcome = HttpOutcome::Failed;
    return false;
  }
  HttpRequest request;
  request.abort = abort;
  request.outcome = outcome;
  return httpGetToFile(MarkerJsonUrl(z, x, y), MarkerFile(z, x, y), proxy, env_.limits, request);
}

// Downloads even when a cached file exists, and leaves tiles_ as it is.
bool CKunijibanAgent::DownloadMarkerJson(int z, int x, int y) {
  if (!map::IsValidTile(z, x, y)) return false;
  return Download(proxy(), z, x, y, nullptr);
}

// Works on the calling thread and returns when the fetch has ended. It passes no abort flag, so
// the limits in env_ bound the request.
void CKunijibanAgent::FetchMarkerTile(int z, int x, int y, bool repaint) {
  if (!map::IsValidTile(z, x, y)) return;
  Fetch(proxy(), z, x, y, nullptr);
  if (repaint && repaint_) repaint_();
}

// Stores an entry whatever happens: after a failure it is an empty tile, and failedTiles_ tells it
// apart from a tile that really has no markers.
HttpOutcome CKunijibanAgent::Fetch(const ProxyConfig& proxy, int z, int x, int y, const std::atomic<bool>* abort) {
  auto tile = std::make_shared<KjMarkerTile>();
  const fs::path file = MarkerFile(z, x, y);
  std::error_code ec;
  HttpOutcome outcome = HttpOutcome::Ok;
  // outcome stays Ok for a file already on disk, so the server is asked only for tiles that are
  // not cached.
  if (!fs::exists(file, ec)) Download(proxy, z, x, y, abort, &outcome);
  if (outcome == HttpOutcome::Ok) {
    if (const auto bytes = ff::ReadFileBytes(file)) {
      const KjJsonStatus status = ParseMarkerJson(*bytes, x, *tile);
      if (status != KjJsonStatus::Ok) {
        fs::remove(file, ec);  // fetched again after the markers are cleared
        outcome = HttpOutcome::Failed;
      }
      if (status == KjJsonStatus::WrongTile) messages_.Show("Invalid json File error!", kAppCaption,
                                                            ff::win::MessageKind::Plain);
    } else {
      outcome = HttpOutcome::Failed;
    }
  }
  const std::uint64_t key = map::TileKeyNumber(z, x, y);
  std::lock_guard lock(mutex_);
  // Replaces the pointer, not the tile behind it: a caller still holding the old shared_ptr keeps
  // a valid tile.
  tiles_[key] = std::move(tile);
  if (outcome == HttpOutcome::Ok) {
    failedTiles_.erase(key);
  } else {
    // The delay starts when the window's thread sees the failure (its clock), growing with each failure.
    Failure& failure = failedTiles_[key];
    ++failure.failures;
    failure.retryAt = {};
    failure.asked = false;
  }
  return outcome;
}

// Called by several threads of FetchAreaTiles at once. mutex_ is not held during the Fetch, so
// painting and the other requests go on meanwhile.
CKunijibanAgent::TilePtr CKunijibanAgent::TileForArea(const ProxyConfig& proxy, int x, int y, HttpOutcome& outcome,
                                                      const std::atomic<bool>* abort) {
  const std::uint64_t key = map::TileKeyNumber(kAreaZoom, x, y);
  {
    std::lock_guard lock(mutex_);
    const auto it = tiles_.find(key);
    // Without the look into failedTiles_, the empty tile stored after a failure would pass for one
    // without borings.
    if (it != tiles_.end() && it->second && !failedTiles_.contains(key)) {
      outcome = HttpOutcome::Ok;
      return it->second;
    }
  }
  // Absent, pending in the background, or failed before: read it here so that no marker of the area is missed.
  outcome = Fetch(proxy, kAreaZoom, x, y, abort);
  std::lock_guard lock(mutex_);
  return tiles_[key];
}

// Fills the entries of tiles from several threads and gives false when the user cancelled. The
// workers write straight into the elements, so the vector must not be resized meanwhile. progress
// may be null.
bool CKunijibanAgent::FetchAreaTiles(std::vector<AreaTile>& tiles, ff::win::IProgress* progress) {
  const ProxyConfig proxy = this->proxy();
  std::atomic<std::size_t> next{0};
  std::atomic<bool> silent{false};     // a request timed out: the server is not asked again in this run
  std::atomic<bool> cancelled{false};  // ends the running requests too
  std::mutex mutex;
  std::condition_variable finished;
  std::vector<std::size_t> done;  // indices in the order they finished; guarded by mutex
  const auto work = [&] {
    // next hands out each index once, so no two workers share a tile. The loop goes on after a
    // time-out or a cancel, because the waiting loop below ends only when every index has reached
    // done.
    for (std::size_t i = next++; i < tiles.size(); i = next++) {
      AreaTile& t = tiles[i];
      if (silent.load() || cancelled.load()) {
        t.asked = false;
        // A tile not asked for counts as timed out, so DownloadXmlForArea stops and includes it in
        // its count.
        t.outcome = HttpOutcome::TimedOut;
        // An empty tile instead of null, because DownloadXmlForArea reads the markers without a
        // check.
        t.tile = std::make_shared<KjMarkerTile>();
      } else {
        t.tile = TileForArea(proxy, t.x, t.y, t.outcome, &cancelled);
        if (t.outcome == HttpOutcome::TimedOut) silent = true;
      }
      {
        std::lock_guard lock(mutex);
        // Pushed only when the tile is complete; the mutex makes its contents visible to the
        // reporting thread.
        done.push_back(i);
      }
      finished.notify_one();
    }
  };
  std::vector<std::thread> workers;
  const std::size_t count = std::min<std::size_t>(kAreaFetches, tiles.size());
  for (std::size_t w = 0; w < count; ++w) workers.emplace_back(work);

  // Reports come from this thread, as the tiles finish; the progress is asked here whether the user gave up.
  std::size_t reported = 0;
  const auto started = std::chrono::steady_clock::now();
  // -1 differs from the first value 0, so the line appears at once and is then renewed at most
  // once a second.
  int secondsTold = -1;
  while (reported < tiles.size()) {
    if (progress) {
      const auto seconds = static_cast<int>(
          std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count());
      if (seconds != secondsTold) {
        secondsTold = seconds;
        progress->SetLine1(ff::Format("マーカー情報を取得しています（%zu / %zu タイル、%d 秒）", reported, tiles.size(),
                                      seconds));
      }
    }
    std::vector<std::size_t> fresh;
    {
      std::unique_lock lock(mutex);
      // The time limit keeps the seconds and the cancel test going while no tile finishes; the
      // predicate catches tiles that finished before the wait began.
      finished.wait_for(lock, std::chrono::milliseconds(50), [&] { return done.size() > reported; });
      fresh.assign(done.begin() + static_cast<std::ptrdiff_t>(reported), done.end());
    }
    reported += fresh.size();
    for (const std::size_t i : fresh) {
      const AreaTile& t = tiles[i];
      // Requests ended by a cancel come back as failures too, so nothing is shown once it is set.
      if (t.outcome == HttpOutcome::Ok || !progress || cancelled.load()) continue;
      const std::string where = ff::Format("（タイル %d, %d）", t.x, t.y);
      progress->SetLine2((!t.asked                            ? "サーバーが応答しないため、マーカー情報を取得しませんでした"
                          : t.outcome == HttpOutcome::TimedOut ? "マーカー情報の取得がタイムアウトしました"
                                                               : "マーカー情報を取得できませんでした") +
                         where);
    }
    if (progress && progress->Cancelled()) cancelled = true;
  }
  // The workers use locals of this function, so they must have ended before it returns.
  for (std::thread& t : workers) t.join();
  return !cancelled.load();
}

// Reads all marker tiles of the area first, then fetches the XML file of each marker inside it.
// Every early return hands back what result has gathered so far, so files already stored still
// count.
KjDownloadResult CKunijibanAgent::DownloadXmlForArea(const KjArea& area, const fs::path& folder,
                                                     ff::win::IProgress* progress) {
  KjDownloadResult result;
  // Tiles reach beyond the area's edges, so each marker is tested by itself; a point on the edge
  // is inside.
  const auto inside = [&](const KjMarker& m) {
    return area.west <= m.longitude && m.longitude <= area.east && area.south <= m.latitude &&
           m.latitude <= area.north;
  };
  const auto cancelled = [&] { return progress != nullptr && progress->Cancelled(); };
  if (!std::isfinite(area.west) || !std::isfinite(area.north) || !std::isfinite(area.east) ||
      !std::isfinite(area.south)) {
    return result;
  }
  // Tile rows grow southward, so the north-west corner gives the smallest column and row. Corners
  // at columns 12.7 and 14.2 give columns 12 to 14.
  const map::TileXY nw = map::LonLatToTile(kAreaZoom, area.west, area.north);
  const map::TileXY se = map::LonLatToTile(kAreaZoom, area.east, area.south);
  const int last = (1 << kAreaZoom) - 1;
  const auto column = [&](double t) { return std::clamp(static_cast<int>(t), 0, last); };
  const int x1 = column(nw.x), y1 = column(nw.y), x2 = column(se.x), y2 = column(se.y);

  std::vector<AreaTile> areaTiles;  // in the order of the downloads below
  for (int x = x1; x <= x2; ++x) {
    for (int y = y1; y <= y2; ++y) {
      AreaTile tile;
      tile.x = x;
      tile.y = y;
      areaTiles.push_back(tile);
    }
  }
  if (cancelled() || !FetchAreaTiles(areaTiles, progress)) {
    result.cancelled = true;
    return result;
  }
  int total = 0;
  std::vector<TilePtr> tiles;
  for (const AreaTile& t : areaTiles) {
    // A tile that failed without a time-out is only counted; the markers of the other tiles are
    // still downloaded.
    if (t.outcome != HttpOutcome::Ok) {
      ++result.failedTiles;
      if (t.outcome == HttpOutcome::TimedOut) ++result.timedOutTiles;
    }
    tiles.push_back(t.tile);
    // Matches the progress steps: each marker inside makes one step unless the run ends early.
    for (const auto& [id, m] : t.tile->markers) total += inside(m) ? 1 : 0;
  }
  if (result.timedOutTiles > 0) {
    // The server has gone silent: asking it for files would only wait out one time-out after another.
    result.timedOut = true;
    return result;
  }
  if (progress) {
    progress->SetRange(total);
    progress->SetLine1("ダウンロード中...");
  }

  const ProxyConfig proxy = this->proxy();
  HttpRequest request;
  request.referer = env_.servers.kunijiban + "/viewer";
  // The pause is part of the request, so files skipped as already present cost no wait.
  request.pause = xmlPause_;
  int number = 0;
  for (const TilePtr& tile : tiles) {
    for (const auto& [id, m] : tile->markers) {
      if (!inside(m)) continue;
      ++number;
      const std::string name = ff::Format("%d.xml", id);
      if (progress) progress->SetLine2(name + ff::Format(" （ %d / %d ）", number, total));
      const fs::path file = folder / name;
      // The download gets its final name only after its header could be read, so a rejected answer
      // does not take the place of a boring.
      const fs::path staged = folder / (name + ".download");
      // A boring downloaded before (into this folder, by an earlier download of the area) is not asked for again;
      // one that was cut (an interrupted earlier download) is.
      CBoringXmlFile seen;
      if (std::error_code exists; fs::is_regular_file(file, exists) && ReadBoringHeader(file.string(), seen)) {
        ++result.skipped;
        result.markers.push_back(m);
        if (progress) progress->Step();
        if (cancelled()) {
          result.cancelled = true;
          return result;
        }
        continue;
      }
      const std::string url = env_.servers.kunijiban + ff::Format("/viewer/refer/?data=boring&type=xml&id=%d", id);
      HttpOutcome outcome = HttpOutcome::Ok;
      long status = 0;
      // Both variables belong to this round of the loop, so the shared request must be pointed at
      // them anew before each call.
      request.outcome = &outcome;
      request.status = &status;
      if (!httpGetToFile(url, staged, proxy, env_.limits, request)) {
        // Tested before the failure is judged, so that a run the user gave up is reported as
        // cancelled and not as a server fault.
        if (cancelled()) {
          result.cancelled = true;
          return result;
        }
        // An answer about this file (an HTTP error, a body cut off) says nothing of the next: it is skipped. No
        // answer at all, a time-out or a refused proxy login would fail every file alike: the download stops.
        if (outcome == HttpOutcome::TimedOut || outcome == HttpOutcome::ProxyAuthFailed || status == 0) {
          result.failed = true;
          result.timedOut = outcome == HttpOutcome::TimedOut;
          result.stopReason = outcome == HttpOutcome::TimedOut ? "KuniJiban サーバーの応答がタイムアウトしました"
                              : outcome == HttpOutcome::ProxyAuthFailed
                                  ? "プロキシ サーバーがユーザー名またはパスワードを受け付けませんでした"
                                  : "KuniJiban サーバーに接続できませんでした";
          result.stopReason += "（" + name + "）";
          return result;
        }
        result.failedFiles.push_back(
            {name, status >= 300 ? ff::Format("サーバーの応答 %ld", status) + (status == 404 ? "（見つかりません）" : "")
                                 : std::string("サーバーの応答が途中で切れました")});
        if (progress) progress->Step();
        continue;
      }
      CBoringXmlFile boring;
      std::error_code ec;
      if (ReadBoringHeader(staged.string(), boring)) {
        fs::rename(staged, file, ec);
        if (ec) {
          fs::remove(staged, ec);
          result.failed = true;
          result.stopReason = "読み込み先に書き込めませんでした（" + name + "）";
          return result;
        }
        ++result.downloaded;
        result.markers.push_back(m);
      } else {
        fs::remove(staged, ec);
        // Counted apart from failedFiles as well, because the caller adds this number to the files
        // its import could not read.
        ++result.notBoring;
        result.failedFiles.push_back({name, "ボーリングデータ(XML)ではありません"});
      }
      if (progress) progress->Step();
      if (cancelled()) {
        result.cancelled = true;
        return result;
      }
    }
  }
  return result;
}

// Returns the first marker within 5 pixels in both directions, not the nearest: one drawn at x 100
// is hit from 95 to 105. Only tiles already in memory are searched, and zoom 8 and below gives
// nothing.
std::optional<std::int32_t> CKunijibanAgent::MarkerAt(int px, int py) const {
  const map::CViewport& v = viewport_;
  if (v.zoom <= 8 || v.zoom > map::kMaxTileZoom) return std::nullopt;
  const TileRange r = ShownTiles();
  std::lock_guard lock(mutex_);
  for (int y = r.y1; y <= r.y2; ++y) {
    for (int x = r.x1; x <= r.x2; ++x) {
      const auto it = tiles_.find(map::TileKeyNumber(v.zoom, x, y));
      if (it == tiles_.end() || !it->second) continue;
      for (const auto& [id, m] : it->second->markers) {
        int mx = 0, my = 0;
        v.LonLatToPixel(m.longitude, m.latitude, mx, my);
        if (std::abs(mx - px) <= 5 && std::abs(my - py) <= 5) return id;
      }
    }
  }
  return std::nullopt;
}

// Asks the server on each call and blocks until it answers. Nothing means that the request failed,
// while an answer that is not JSON gives an info with no document available.
std::optional<KjMarkerInfo> CKunijibanAgent::FetchMarkerInfo(std::int32_t id) const {
  const std::string url = env_.servers.kunijiban + ff::Format("/viewer/server/marker.php?id=%d", id);
  const auto body = httpGetToMemory(url, proxy(), env_.limits);
  if (!body) return std::nullopt;
  return ParseMarkerInfo(*body);
}

// Empties memory only; the cached files stay, so the next GetMarkers posts a job that reads them
// from disk. Waits and failure counts start afresh.
void CKunijibanAgent::ClearMarkers() {
  std::lock_guard lock(mutex_);
  tiles_.clear();
  failedTiles_.clear();
}

}  // namespace online
