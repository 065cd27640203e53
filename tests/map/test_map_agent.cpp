#include <gtest/gtest.h>

#include <thread>

#include <QBuffer>
#include <QImage>
#include <condition_variable>

#include "../online/FakeServices.h"
#include "PngBytes.h"
#include "TempDir.h"
#include "map/MapAgent.h"
#include "online/KunijibanAgent.h"

namespace {

using dvtest::PngOf;

class Sink : public ff::win::IMessageSink {
 public:
  explicit Sink(ff::win::MessageAnswer answer) : answer_(answer) {}
  ff::win::MessageAnswer Show(const std::string& text, const std::string&, ff::win::MessageKind,
                              ff::win::MessageButtons) override {
    shown.push_back(text);
    return answer_;
  }
  std::vector<std::string> shown;

 private:
  ff::win::MessageAnswer answer_;
};

/// Counts repaint requests and waits for them.
struct Repaints {
  std::mutex m;
  std::condition_variable cv;
  int count = 0;
  std::function<void()> callback() {
    return [this] {
      std::lock_guard lock(m);
      ++count;
      cv.notify_all();
    };
  }
  bool WaitFor(int n) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, std::chrono::seconds(5), [&] { return count >= n; });
  }
};

}  // namespace

TEST(MapAgent, TilesFromTheServerThroughTheDiskCacheIntoMemory) {
  dvtest::TempDir dir;
  dvtest::FakeServices services;
  const std::string red = PngOf(qRgb(255, 0, 0));
  services.Set("/xyz/std/15/28817/12802.png", red);
  services.Set("/xyz/pale/15/28817/12802.png", PngOf(qRgb(0, 0, 255)));
  services.Set("/xyz/std/15/28818/12802.png", dvtest::FakeServices::Answer{200, "<html>maintenance</html>"});
  dvtest::WriteBytes(dir / "blank_img.png", PngOf(qRgb(200, 200, 200)));
  auto pool = std::make_shared<online::FetchPool>(4);
  Repaints repaints;
  map::CMapAgent agent(services.Env(dir.path()), pool, repaints.callback());
  agent.LoadPlaceholder();
  ASSERT_FALSE(agent.placeholder().isNull());

  EXPECT_EQ(agent.GetTile(15, 28817, 12802), &agent.placeholder());
  EXPECT_EQ(agent.GetTile(15, 28818, 12802), &agent.placeholder());  // an error page sent with 200
  EXPECT_EQ(agent.GetTile(15, 28819, 12802), &agent.placeholder());  // 404
  EXPECT_EQ(agent.GetTile(19, 0, 0), nullptr);
  EXPECT_EQ(agent.GetTile(5, 32, 0), nullptr);
  ASSERT_TRUE(repaints.WaitFor(3));
  const QImage* tile = agent.GetTile(15, 28817, 12802);
  ASSERT_NE(tile, &agent.placeholder());
  EXPECT_EQ(tile->pixel(10, 10), qRgb(255, 0, 0));
  EXPECT_EQ(dvtest::ReadBytes(dir / "_cache/Std/15/28817/12802.png"), red);
  EXPECT_FALSE(std::filesystem::exists(dir / "_cache/Std/15/28818/12802.png")) << "no error page in the cache";

  // Failed tiles show as failed (not as loading) and are not fetched again on every repaint.
  EXPECT_NE(agent.failedTile().pixel(128, 128), agent.placeholder().pixel(128, 128));
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(agent.GetTile(15, 28818, 12802), &agent.failedTile());
    EXPECT_EQ(agent.GetTile(15, 28819, 12802), &agent.failedTile());
  }
  EXPECT_EQ(services.server().count(), 3u);
  EXPECT_EQ(services.server().count("/19/"), 0u);

  // Another kind clears the memory cache and uses its own folder; switching back retries the failed tiles and
  // takes the good one from the disk without a request.
  agent.SetMapKind(1);
  agent.GetTile(15, 28817, 12802);
  ASSERT_TRUE(repaints.WaitFor(5));  // the kind change and the download
  EXPECT_EQ(agent.GetTile(15, 28817, 12802)->pixel(1, 1), qRgb(0, 0, 255));
  EXPECT_TRUE(std::filesystem::exists(dir / "_cache/Ltc/15/28817/12802.png"));
  agent.SetMapKind(0);
  services.server().ClearLog();
  agent.GetTile(15, 28817, 12802);
  agent.GetTile(15, 28819, 12802);
  ASSERT_TRUE(repaints.WaitFor(8));
  EXPECT_EQ(services.server().count(), 1u);
  EXPECT_EQ(services.server().count("/xyz/std/15/28819/12802.png"), 1u);
  EXPECT_EQ(agent.GetTile(15, 28817, 12802)->pixel(1, 1), qRgb(255, 0, 0));

  // Offline: nothing is requested or drawn.
  agent.SetOnline(false);
  EXPECT_EQ(agent.GetTile(15, 1, 1), nullptr);
  EXPECT_EQ(services.server().count("/15/1/1.png"), 0u);
}

TEST(MapAgent, FailedTilesAreTriedAgainAfterABackOff) {
  dvtest::TempDir dir;
  dvtest::FakeServices services;  // nothing to give yet: every tile is a 404
  dvtest::WriteBytes(dir / "blank_img.png", PngOf(qRgb(200, 200, 200)));
  auto pool = std::make_shared<online::FetchPool>(2);
  Repaints repaints;
  map::CMapAgent agent(services.Env(dir.path()), pool, repaints.callback());
  agent.LoadPlaceholder();
  agent.retryDelay = std::chrono::seconds(30);
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  agent.clock = [&] { return now; };
  const auto wait = [&](int seconds) { now += std::chrono::seconds(seconds); };
  EXPECT_EQ(agent.GetTile(15, 28817, 12802), &agent.placeholder());
  ASSERT_TRUE(repaints.WaitFor(1));
  EXPECT_EQ(agent.GetTile(15, 28817, 12802), &agent.failedTile());
  EXPECT_EQ(services.server().count(), 1u);
  // The server is back; before the delay nothing is asked, after it the next paint asks and the tile comes.
  services.Set("/xyz/std/15/28817/12802.png", PngOf(qRgb(0, 128, 0)));
  wait(29);
  EXPECT_EQ(agent.GetTile(15, 28817, 12802), &agent.failedTile());
  EXPECT_EQ(services.server().count(), 1u);
  wait(1);
  EXPECT_EQ(agent.GetTile(15, 28817, 12802), &agent.placeholder());
  ASSERT_TRUE(repaints.WaitFor(2));
  const QImage* tile = agent.GetTile(15, 28817, 12802);
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->pixel(3, 3), qRgb(0, 128, 0));
  EXPECT_EQ(services.server().count(), 2u);

  // Each further failure doubles the delay, up to four minutes.
  agent.GetTile(15, 1, 1);
  ASSERT_TRUE(repaints.WaitFor(3));
  int expected = 3;
  for (const int delay : {30, 60, 120, 240, 240}) {
    EXPECT_EQ(agent.GetTile(15, 1, 1), &agent.failedTile());
    wait(delay - 1);
    EXPECT_EQ(agent.GetTile(15, 1, 1), &agent.failedTile()) << delay;
    wait(1);
    EXPECT_EQ(agent.GetTile(15, 1, 1), &agent.placeholder()) << delay;  // asked again
    ASSERT_TRUE(repaints.WaitFor(++expected));
  }
  EXPECT_EQ(services.server().count("/xyz/std/15/1/1.png"), 6u);
}

// The map's timer asks again for the failed tiles of the view once their delay has passed, with no paint: the map
// fills in while the window sits idle. Tiles off the view are left for when they are shown again.
TEST(MapAgent, FailedTilesOfTheViewAreAskedAgainWithoutAPaint) {
  dvtest::TempDir dir;
  dvtest::FakeServices services;
  auto pool = std::make_shared<online::FetchPool>(2);
  Repaints repaints;
  map::CMapAgent agent(services.Env(dir.path()), pool, repaints.callback());
  agent.LoadPlaceholder();
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  agent.clock = [&] { return now; };
  map::CViewport& v = agent.viewport();
  v.zoom = 15;
  const map::LonLat centre = map::TileToLonLat(15, 28817.5, 12802.5);
  v.centreLon = centre.lon;
  v.centreLat = centre.lat;
  v.window = {0, 0, 200, 200};  // inside tile 28817, 12802 and its neighbours
  agent.GetTile(15, 28817, 12802);  // the paint that asked first
  agent.GetTile(15, 1, 1);          // a tile panned away from
  ASSERT_TRUE(repaints.WaitFor(2));
  EXPECT_EQ(agent.RetryDueTiles(), 0);  // the failures are seen: their delays start
  services.Set("/xyz/std/15/28817/12802.png", PngOf(qRgb(0, 128, 0)));
  now += std::chrono::seconds(29);
  EXPECT_EQ(agent.RetryDueTiles(), 0);
  now += std::chrono::seconds(1);
  EXPECT_EQ(agent.RetryDueTiles(), 1);  // the tile of the view, not the one panned away from
  ASSERT_TRUE(repaints.WaitFor(3));
  EXPECT_EQ(services.server().count("/xyz/std/15/28817/12802.png"), 2u);
  EXPECT_EQ(services.server().count("/xyz/std/15/1/1.png"), 1u);
  const QImage* tile = agent.GetTile(15, 28817, 12802);
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->pixel(3, 3), qRgb(0, 128, 0));
  EXPECT_EQ(agent.RetryDueTiles(), 0);  // shown: nothing more to ask
}

TEST(MapAgent, ReloadUnderThePixel) {
  dvtest::TempDir dir;
  dvtest::FakeServices services;
  map::CMapAgent agent(services.Env(dir.path()), nullptr);
  auto& v = agent.viewport();
  v.zoom = 15;
  const map::LonLat centre = map::TileToLonLat(15, 28817.5, 12802.5);
  v.centreLon = centre.lon;
  v.centreLat = centre.lat;
  v.window = {0, 0, 600, 400};
  dvtest::WriteBytes(dir / "_cache/Std/15/28817/12802.png", PngOf(qRgb(1, 2, 3)));  // an old file
  services.Set("/xyz/std/15/28817/12802.png", PngOf(qRgb(9, 9, 9)));
  agent.ReloadTileAt(300, 200);
  const QImage* tile = agent.GetTile(15, 28817, 12802);
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->pixel(0, 0), qRgb(9, 9, 9));
  // A tile the server cannot give shows nothing (an empty image) until the memory cache is cleared.
  agent.ReloadTileAt(300 + 256, 200);
  tile = agent.GetTile(15, 28818, 12802);
  ASSERT_NE(tile, nullptr);
  EXPECT_TRUE(tile->isNull());
  EXPECT_EQ(agent.memoryTileCount(), 2u);
}

TEST(MapAgent, StoppingWhileTilesDownload) {
  dvtest::TempDir dir;
  dvtest::FakeServices services;
  auto pool = std::make_shared<online::FetchPool>(32);
  const auto start = std::chrono::steady_clock::now();
  {
    auto env = services.Env(dir.path());
    env.limits.total = std::chrono::seconds(30);
    map::CMapAgent agent(env, pool, [] {});
    for (int x = 0; x < 40; ++x) {
      services.Set("/xyz/std/15/" + std::to_string(x) + "/7.png", dvtest::FakeServices::Answer{200, "x", "", true});
      agent.GetTile(15, x, 7);
    }
    while (pool->running() < 32) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(pool->running(), 32);  // the shared limit
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
  EXPECT_EQ(pool->running(), 0);
  EXPECT_EQ(std::distance(std::filesystem::recursive_directory_iterator(dir / "_cache"), {}),
            std::distance(std::filesystem::directory_iterator(dir / "_cache/Std/15"), {}) + 2)
      << "only folders: no tile and no temporary file left";
}

TEST(MapAgent, ClearingTheCaches) {
  dvtest::TempDir dir;
  dvtest::FakeServices services;
  Sink cancel(ff::win::MessageAnswer::Cancel), ok(ff::win::MessageAnswer::Ok);
  map::CMapAgent agent(services.Env(dir.path()), nullptr);
  online::CKunijibanAgent kj(services.Env(dir.path()), nullptr, ok);

  // No cache folders yet: they are already empty, so the clearing is confirmed (and the folders are there now).
  EXPECT_TRUE(map::ClearTileCaches(agent, &kj, ok));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "_cache"));
  EXPECT_EQ(ok.shown, (std::vector<std::string>{"地理院タイルのキャッシュをクリアします。よろしいですか？",
                                                "キャッシュを削除しました。"}));
  // Tiles but no marker cache yet (the first clearing after start-up): confirmed too.
  std::filesystem::remove_all(dir / "_kjcache");
  dvtest::WriteBytes(dir / "_cache/Std/15/1/1.png", "x");
  ok.shown.clear();
  EXPECT_TRUE(map::ClearTileCaches(agent, &kj, ok));
  EXPECT_EQ(ok.shown.back(), "キャッシュを削除しました。");
  EXPECT_FALSE(std::filesystem::exists(dir / "_cache/Std/15/1/1.png"));

  dvtest::WriteBytes(dir / "_cache/Std/15/1/2.png", "x");
  dvtest::WriteBytes(dir / "_kjcache/KjBoring/15/1/2.json", "{}");
  EXPECT_FALSE(map::ClearTileCaches(agent, &kj, cancel));
  EXPECT_TRUE(std::filesystem::exists(dir / "_cache/Std/15/1/2.png"));

  agent.ReloadTileAt(0, 0);
  ASSERT_EQ(agent.memoryTileCount(), 1u);
  kj.FetchMarkerTile(15, 1, 2, false);
  ASSERT_NE(kj.GetMarkers(15, 1, 2), nullptr);
  ok.shown.clear();
  EXPECT_TRUE(map::ClearTileCaches(agent, &kj, ok));
  EXPECT_EQ(ok.shown.back(), "キャッシュを削除しました。");
  EXPECT_TRUE(std::filesystem::is_empty(dir / "_cache"));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "_kjcache"));
  EXPECT_EQ(agent.memoryTileCount(), 0u);
  EXPECT_EQ(kj.GetMarkers(15, 1, 2), nullptr);  // gone from the marker map: requested again
}
