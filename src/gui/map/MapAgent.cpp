#include "map/MapAgent.h"

#include <QPainter>

#include <cmath>

#include "ff/File.h"
#include "map/TileSource.h"
#include "online/Http.h"
#include "online/KunijibanAgent.h"
#include "online/TileServerCheck.h"

namespace map {

namespace fs = std::filesystem;

namespace {

QImage Decode(const fs::path& file) {
  QImage image;
  const auto bytes = ff::ReadFileBytes(file);
  if (bytes && !bytes->empty()) {
    image.loadFromData(reinterpret_cast<const uchar*>(bytes->data()), static_cast<int>(bytes->size()));
  }
  return image;
}

/// Downloads one tile unless its file exists. The answer is checked in memory and only an image is stored, as a cache
/// file: no temporary file to scan for, lock or sync, and nothing to read back or remove.
bool FetchTile(const std::string& url, const fs::path& file, const online::ProxyConfig& proxy,
               const online::HttpLimits& limits, const std::atomic<bool>* abort,
               const std::atomic<bool>* cancel = nullptr) {
  std::error_code ec;
  if (fs::exists(file, ec)) return true;
  if (!EnsureFolder(file.parent_path())) return false;
  online::HttpRequest request;
  request.abort = abort;
  request.cancel = cancel;
  const auto body = online::httpGetToMemory(url, proxy, limits, request);
  if (!body || !LooksLikeTileImage(*body)) return false;  // an error page sent with status 200 is not kept
  return ff::WriteNewCacheFile(file, *body);
}

}  // namespace

bool LooksLikeTileImage(const std::string& bytes) {
  return bytes.starts_with("\x89PNG\r\n\x1a\n") || bytes.starts_with("\xFF\xD8\xFF");
}

CMapAgent::CMapAgent(online::OnlineEnv env, std::shared_ptr<online::FetchPool> pool, std::function<void()> repaint)
    : env_(std::move(env)),
      pool_(std::move(pool)),
      group_(pool_ ? pool_->NewGroup() : nullptr),
      repaint_(std::move(repaint)) {}

CMapAgent::~CMapAgent() {
  if (group_) group_->Close();
}

void CMapAgent::SetMapKind(int kind) {
  ClearMemoryTiles();
  kind_ = kind;
  RequestRepaint();
}

void CMapAgent::LoadPlaceholder() {
  placeholder_ = Decode(env_.programFolder / "blank_img.png");
  failed_ = placeholder_.isNull() ? QImage(256, 256, QImage::Format_RGB32) : placeholder_.copy();
  if (placeholder_.isNull()) failed_.fill(qRgb(240, 240, 240));
  // A small cross in the middle of the tile: "could not be fetched", unlike the plain placeholder of a tile on its way.
  QPainter p(&failed_);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(200, 120, 120), 2));
  const QPointF c(failed_.width() / 2.0, failed_.height() / 2.0);
  p.drawLine(c + QPointF(-8, -8), c + QPointF(8, 8));
  p.drawLine(c + QPointF(8, -8), c + QPointF(-8, 8));
}

fs::path CMapAgent::TileFilePath(int z, int x, int y) const {
  return map::TileFilePath(env_.programFolder, kind_, z, x, y);
}

fs::path CMapAgent::TileFolder(int z, int x) const {
  const fs::path folder = TileFolderPath(env_.programFolder, kind_, z, x);
  EnsureFolder(folder);
  return folder;
}

void CMapAgent::Request(int z, int x, int y, Entry& entry) {
  if (!pool_) return;
  entry.fetch = std::make_shared<std::atomic<int>>(0);
  pool_->Post(group_, [this, url = TileUrl(env_.servers.gsiTiles, kind_, z, x, y), file = TileFilePath(z, x, y),
                       proxy = proxy_, limits = env_.limits, state = entry.fetch](const std::atomic<bool>& abort) {
    state->store(FetchTile(url, file, proxy, limits, &abort) ? 1 : 2);
    if (!abort.load()) RequestRepaint();
  });
}

std::shared_ptr<CMapAgent::TileBatch> CMapAgent::FetchTilesInBackground(
    int z, const std::vector<std::pair<int, int>>& tiles) {
  auto batch = std::make_shared<TileBatch>();
  batch->total = static_cast<int>(tiles.size());
  for (const auto& [x, y] : tiles) {
    if (!pool_ || !IsValidTile(z, x, y)) {
      ++batch->finished;
      continue;
    }
    // Each job keeps the batch alive: a command that gives up on it drops only its own reference.
    pool_->Post(group_, [batch, url = TileUrl(env_.servers.gsiTiles, kind_, z, x, y), file = TileFilePath(z, x, y),
                         proxy = proxy_, limits = env_.limits](const std::atomic<bool>& abort) {
      if (!batch->cancelled.load()) FetchTile(url, file, proxy, limits, &abort, &batch->cancelled);
      ++batch->finished;
    });
  }
  return batch;
}

const QImage* CMapAgent::GetTile(int z, int x, int y) {
  if (!online_ || !IsValidTile(z, x, y)) return nullptr;
  const std::uint64_t key = TileKeyNumber(z, x, y);
  const auto it = tiles_.find(key);
  if (it == tiles_.end()) {
    Request(z, x, y, tiles_.emplace(key, Entry{}).first->second);
    return &placeholder_;
  }
  Entry& entry = it->second;
  if (entry.reload && entry.reload->load() != 0) {  // a reload has finished: its picture, when it brought one
    entry.image = Decode(TileFilePath(z, x, y));
    entry.pending = false;
    entry.reload.reset();
  }
  if (!entry.pending) return &entry.image;
  QImage image = Decode(TileFilePath(z, x, y));
  if (!image.isNull()) {
    entry.image = std::move(image);
    entry.pending = false;
    return &entry.image;
  }
  if (!entry.fetch || entry.fetch->load() == 0) return &placeholder_;  // still on its way
  return RetryIfDue(z, x, y, entry) ? &placeholder_ : &failed_;
}

bool CMapAgent::RetryIfDue(int z, int x, int y, Entry& entry) {
  // The download failed: shown as failed, and asked for again after a delay that grows with each failure, so that
  // the map fills in once the server answers again without asking it on every paint.
  const auto now = clock();
  if (entry.retryAt == std::chrono::steady_clock::time_point{}) {
    ++entry.failures;
    entry.retryAt = now + online::RetryWait(retryDelay, entry.failures);
  }
  if (now < entry.retryAt) return false;
  entry.retryAt = {};
  Request(z, x, y, entry);
  return true;
}

int CMapAgent::RetryDueTiles() {
  if (!online_) return 0;
  int asked = 0;
  for (const TileCell& cell : viewport_.CoveringTiles()) {
    if (!IsValidTile(viewport_.zoom, cell.x, cell.y)) continue;
    const auto it = tiles_.find(TileKeyNumber(viewport_.zoom, cell.x, cell.y));
    if (it == tiles_.end()) continue;
    Entry& entry = it->second;
    if (!entry.pending || !entry.fetch || entry.fetch->load() != 2) continue;  // shown, on its way, or never asked
    if (RetryIfDue(viewport_.zoom, cell.x, cell.y, entry)) ++asked;
  }
  return asked;
}

bool CMapAgent::DownloadTile(int z, int x, int y) {
  if (!IsValidTile(z, x, y)) return false;
  TileFolder(z, x);
  const fs::path file = TileFilePath(z, x, y);
  if (!online::httpGetToFile(TileUrl(env_.servers.gsiTiles, kind_, z, x, y), file, proxy_, env_.limits)) return false;
  if (!LooksLikeTileImage(ff::ReadFileBytes(file).value_or(std::string()).substr(0, 8))) {
    std::error_code ec;
    fs::remove(file, ec);
    return false;
  }
  return true;
}

void CMapAgent::ReloadTileAt(int px, int py) {
  const LonLat p = viewport_.PixelToLonLat(px, py);
  const TileXY t = LonLatToTile(viewport_.zoom, p.lon, p.lat);
  if (!std::isfinite(t.x) || !std::isfinite(t.y) || t.x < 0 || t.y < 0 || t.x > 1e9 || t.y > 1e9) return;
  const int x = static_cast<int>(t.x);
  const int y = static_cast<int>(t.y);
  const int z = viewport_.zoom;
  if (!IsValidTile(z, x, y)) return;
  Entry& entry = tiles_[TileKeyNumber(z, x, y)];
  if (pool_) {
    // Downloaded beside the window: the tile shows what it showed until the new picture is there.
    entry.reload = std::make_shared<std::atomic<int>>(0);
    pool_->Post(group_, [this, z, x, y, state = entry.reload](const std::atomic<bool>& abort) {
      state->store(DownloadTile(z, x, y) ? 1 : 2);
      if (!abort.load()) RequestRepaint();
    });
    return;
  }
  DownloadTile(z, x, y);
  entry.image = Decode(TileFilePath(z, x, y));
  entry.pending = false;
  RequestRepaint();
}

const QImage* CMapAgent::LoadTileNow(int z, int x, int y) {
  if (!online_ || !IsValidTile(z, x, y)) return nullptr;
  Entry& entry = tiles_[TileKeyNumber(z, x, y)];
  if (!entry.pending) return &entry.image;
  std::error_code ec;
  if (!fs::exists(TileFilePath(z, x, y), ec)) DownloadTile(z, x, y);
  QImage image = Decode(TileFilePath(z, x, y));
  if (image.isNull()) return &placeholder_;
  entry.image = std::move(image);
  entry.pending = false;
  return &entry.image;
}

void CMapAgent::StoreTile(int z, int x, int y, QImage image) {
  Entry& entry = tiles_[TileKeyNumber(z, x, y)];
  entry.image = std::move(image);
  entry.pending = false;
}

void CMapAgent::ClearMemoryTiles() { tiles_.clear(); }

bool ClearTileCaches(CMapAgent& agent, online::CKunijibanAgent* kunijiban, ff::win::IMessageSink& messages) {
  if (messages.Show("地理院タイルのキャッシュをクリアします。よろしいですか？", online::kAppCaption,
                    ff::win::MessageKind::Question, ff::win::MessageButtons::OkCancel) != ff::win::MessageAnswer::Ok) {
    return false;
  }
  const fs::path& home = agent.env().programFolder;
  // A cache folder that does not exist yet is as empty as a cleared one.
  const auto cleared = [](const CacheClearResult& r) { return !r.existed || r.cleared; };
  const CacheClearResult tiles = ClearCacheFolder(TileCacheRoot(home));
  agent.ClearMemoryTiles();
  bool ok = cleared(tiles);
  if (ok) {
    ok = cleared(ClearCacheFolder(home / "_kjcache"));
    if (kunijiban) kunijiban->ClearMarkers();
  }
  if (ok) {
    messages.Show("キャッシュを削除しました。", online::kAppCaption, ff::win::MessageKind::Information);
  }
  return ok;
}

}  // namespace map
