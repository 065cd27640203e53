#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "online/FetchPool.h"

// Waits for a condition with a generous bound (a busy machine is slow, never this slow).
template <typename F>
bool WaitFor(F condition) {
  for (int i = 0; i < 20000 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return condition();
}

TEST(FetchPool, SharedLimitAndClosingAGroup) {
  auto pool = std::make_shared<online::FetchPool>(3);
  auto tiles = pool->NewGroup();
  auto markers = pool->NewGroup();
  std::atomic<int> tileStarted{0}, tileJobs{0}, markerStarted{0}, markerJobs{0};
  std::atomic<bool> markersGo{false};
  // Tile jobs run until their group aborts them; marker jobs until they are let go: the pool stays full meanwhile.
  const auto tileJob = [&](const std::atomic<bool>& abort) {
    ++tileStarted;
    WaitFor([&] { return abort.load(); });
    ++tileJobs;
  };
  const auto markerJob = [&](const std::atomic<bool>&) {
    ++markerStarted;
    WaitFor([&] { return markersGo.load(); });
    ++markerJobs;
  };
  for (int i = 0; i < 12; ++i) {
    pool->Post(tiles, tileJob);
    pool->Post(markers, markerJob);
  }
  ASSERT_TRUE(WaitFor([&] { return tileStarted.load() + markerStarted.load() == 3; }));
  EXPECT_EQ(pool->running(), 3);
  tiles->Close();  // drops what is still queued of the tiles, aborts the running ones and waits for them
  const int tilesRun = tileJobs.load();
  EXPECT_EQ(tilesRun, tileStarted.load());
  EXPECT_LE(tilesRun, 3);  // of twelve posted
  markersGo = true;
  ASSERT_TRUE(WaitFor([&] { return markerJobs.load() == 12; }));
  EXPECT_EQ(pool->peakRunning(), 3);  // never more than the limit, whichever group
  EXPECT_EQ(tileJobs.load(), tilesRun);
  markers->Close();
  EXPECT_EQ(pool->running(), 0);
  // A closed group posts nothing: a job posted after it on another group runs, and the closed group's does not.
  pool->Post(tiles, tileJob);
  auto after = pool->NewGroup();
  std::atomic<bool> afterRan{false};
  pool->Post(after, [&](const std::atomic<bool>&) { afterRan = true; });
  ASSERT_TRUE(WaitFor([&] { return afterRan.load(); }));
  after->Close();
  EXPECT_EQ(pool->running(), 0);
  EXPECT_EQ(tileStarted.load(), tilesRun);

  // A running job sees the abort flag of its group when the group closes.
  auto group = pool->NewGroup();
  std::atomic<bool> started{false}, sawAbort{false};
  pool->Post(group, [&](const std::atomic<bool>& abort) {
    started = true;
    for (int i = 0; i < 500 && !abort.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    sawAbort = abort.load();
  });
  while (!started) std::this_thread::yield();
  group->Close();
  EXPECT_TRUE(sawAbort);
}
