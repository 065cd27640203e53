#include "online/KunijibanAgent.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "boring/Boring.h"
#include "boring/BoringReader.h"
#include "ff/File.h"
#include "ff/Text.h"
#include "map/TileSource.h"
#include "online/Http.h"
#include "online/TileServerCheck.h"

namespace online {

namespace fs = std::filesystem;

CKunijibanAgent::CKunijibanAgent(OnlineEnv env, std::shared_ptr<FetchPool> pool, ff::win::IMessageSink& messages,
                                 std::function<void()> repaint)
    : env_(std::move(env)),
      pool_(std::move(pool)),
      group_(pool_ ? pool_->NewGroup() : nullptr),
      messages_(messages),
      repaint_(std::move(repaint)) {}

CKunijibanAgent::~CKunijibanAgent() {
  if (group_) group_->Close();
}

void CKunijibanAgent::SetProxy(const ProxyConfig& proxy) {
  std::lock_guard lock(mutex_);
  proxy_ = proxy;
}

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

std::shared_ptr<const KjMarkerTile> CKunijibanAgent::GetMarkers(int z, int x, int y) {
  if (!map::IsValidTile(z, x, y)) return nullptr;
  const std::uint64_t key = map::TileKeyNumber(z, x, y);
  ProxyConfig proxy;
  {
    std::lock_guard lock(mutex_);
    const auto it = tiles_.find(key);
    if (it != tiles_.end()) return it->second;
    tiles_.emplace(key, nullptr);
    proxy = proxy_;
  }
  if (pool_) {
    pool_->Post(group_, [this, proxy, z, x, y](const std::atomic<bool>& abort) {
      Fetch(proxy, z, x, y, &abort);
      if (repaint_ && !abort.load()) repaint_();
    });
  }
  return nullptr;
}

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

bool CKunijibanAgent::DownloadMarkerJson(int z, int x, int y) {
  if (!map::IsValidTile(z, x, y)) return false;
  return Download(proxy(), z, x, y, nullptr);
}

void CKunijibanAgent::FetchMarkerTile(int z, int x, int y, bool repaint) {
  if (!map::IsValidTile(z, x, y)) return;
  Fetch(proxy(), z, x, y, nullptr);
  if (repaint && repaint_) repaint_();
}

HttpOutcome CKunijibanAgent::Fetch(const ProxyConfig& proxy, int z, int x, int y, const std::atomic<bool>* abort) {
  auto tile = std::make_shared<KjMarkerTile>();
  const fs::path file = MarkerFile(z, x, y);
  std::error_code ec;
  HttpOutcome outcome = HttpOutcome::Ok;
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
  tiles_[key] = std::move(tile);
  if (outcome == HttpOutcome::Ok) {
    failedTiles_.erase(key);
  } else {
    failedTiles_.insert(key);
  }
  return outcome;
}

CKunijibanAgent::TilePtr CKunijibanAgent::TileForArea(int x, int y, HttpOutcome& outcome) {
  const std::uint64_t key = map::TileKeyNumber(kAreaZoom, x, y);
  {
    std::lock_guard lock(mutex_);
    const auto it = tiles_.find(key);
    if (it != tiles_.end() && it->second && !failedTiles_.contains(key)) {
      outcome = HttpOutcome::Ok;
      return it->second;
    }
  }
  // Absent, pending in the background, or failed before: read it here so that no marker of the area is missed.
  outcome = Fetch(proxy(), kAreaZoom, x, y, nullptr);
  std::lock_guard lock(mutex_);
  return tiles_[key];
}

KjDownloadResult CKunijibanAgent::DownloadXmlForArea(const KjArea& area, const fs::path& folder,
                                                     ff::win::IProgress* progress) {
  KjDownloadResult result;
  const auto inside = [&](const KjMarker& m) {
    return area.west <= m.longitude && m.longitude <= area.east && area.south <= m.latitude &&
           m.latitude <= area.north;
  };
  const auto cancelled = [&] { return progress != nullptr && progress->Cancelled(); };
  if (!std::isfinite(area.west) || !std::isfinite(area.north) || !std::isfinite(area.east) ||
      !std::isfinite(area.south)) {
    return result;
  }
  const map::TileXY nw = map::LonLatToTile(kAreaZoom, area.west, area.north);
  const map::TileXY se = map::LonLatToTile(kAreaZoom, area.east, area.south);
  const int last = (1 << kAreaZoom) - 1;
  const auto column = [&](double t) { return std::clamp(static_cast<int>(t), 0, last); };
  const int x1 = column(nw.x), y1 = column(nw.y), x2 = column(se.x), y2 = column(se.y);

  if (progress) progress->SetLine1("ファイル数をカウントしています...");
  int total = 0;
  std::vector<TilePtr> tiles;  // read once, in the order of the downloads below
  for (int x = x1; x <= x2; ++x) {
    for (int y = y1; y <= y2; ++y) {
      if (cancelled()) {
        result.cancelled = true;
        return result;
      }
      HttpOutcome outcome = HttpOutcome::Ok;
      const TilePtr tile = TileForArea(x, y, outcome);
      if (outcome != HttpOutcome::Ok) {
        ++result.failedTiles;
        if (progress) {
          progress->SetLine2(ff::Format(outcome == HttpOutcome::TimedOut
                                            ? "マーカー情報の取得がタイムアウトしました（タイル %d, %d）"
                                            : "マーカー情報を取得できませんでした（タイル %d, %d）",
                                        x, y));
        }
      }
      tiles.push_back(tile);
      for (const auto& [id, m] : tile->markers) total += inside(m) ? 1 : 0;
    }
  }
  if (progress) {
    progress->SetRange(total);
    progress->SetLine1("ダウンロード中...");
  }

  const ProxyConfig proxy = this->proxy();
  HttpRequest request;
  request.referer = env_.servers.kunijiban + "/viewer";
  request.pause = xmlPause_;
  int number = 0;
  for (const TilePtr& tile : tiles) {
    for (const auto& [id, m] : tile->markers) {
      if (!inside(m)) continue;
      ++number;
      const std::string name = ff::Format("%d.xml", id);
      if (progress) progress->SetLine2(name + ff::Format(" （ %d / %d ）", number, total));
      const fs::path file = folder / name;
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
      if (!httpGetToFile(url, staged, proxy, env_.limits, request)) {
        result.failed = true;
        return result;
      }
      CBoringXmlFile boring;
      std::error_code ec;
      if (ReadBoringHeader(staged.string(), boring)) {
        fs::rename(staged, file, ec);
        if (ec) {
          fs::remove(staged, ec);
          result.failed = true;
          return result;
        }
        ++result.downloaded;
        result.markers.push_back(m);
      } else {
        fs::remove(staged, ec);
        ++result.notBoring;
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

std::optional<std::int32_t> CKunijibanAgent::MarkerAt(int px, int py) const {
  const map::CViewport& v = viewport_;
  if (v.zoom <= 8 || v.zoom > map::kMaxTileZoom) return std::nullopt;
  const map::LonLat topLeft = v.PixelToLonLat(v.window.left, v.window.top);
  const map::LonLat bottomRight = v.PixelToLonLat(v.window.right, v.window.bottom);
  const map::TileXY a = map::LonLatToTile(v.zoom, topLeft.lon, topLeft.lat);
  const map::TileXY b = map::LonLatToTile(v.zoom, bottomRight.lon, bottomRight.lat);
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return std::nullopt;
  const int last = (1 << v.zoom) - 1;
  const int x1 = std::clamp(static_cast<int>(a.x), 0, last), x2 = std::clamp(static_cast<int>(b.x), 0, last);
  const int y1 = std::clamp(static_cast<int>(a.y), 0, last), y2 = std::clamp(static_cast<int>(b.y), 0, last);
  std::lock_guard lock(mutex_);
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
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

std::optional<KjMarkerInfo> CKunijibanAgent::FetchMarkerInfo(std::int32_t id) const {
  const std::string url = env_.servers.kunijiban + ff::Format("/viewer/server/marker.php?id=%d", id);
  const auto body = httpGetToMemory(url, proxy(), env_.limits);
  if (!body) return std::nullopt;
  return ParseMarkerInfo(*body);
}

void CKunijibanAgent::ClearMarkers() {
  std::lock_guard lock(mutex_);
  tiles_.clear();
}

}  // namespace online
