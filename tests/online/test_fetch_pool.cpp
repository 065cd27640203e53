#include <gtest/gtest.h>

#include <thread>

#include "online/FetchPool.h"

TEST(FetchPool, SharedLimitAndClosingAGroup) {
  auto pool = std::make_shared<online::FetchPool>(3);
  auto tiles = pool->NewGroup();
  auto markers = pool->NewGroup();
  std::atomic<int> tileJobs{0}, markerJobs{0};
  const auto job = [](std::atomic<int>& counter) {
    return [&counter](const std::atomic<bool>&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ++counter;
    };
  };
  for (int i = 0; i < 12; ++i) {
    pool->Post(tiles, job(tileJobs));
    pool->Post(markers, job(markerJobs));
  }
  while (tileJobs.load() + markerJobs.load() < 4) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  tiles->Close();  // drops what is still queued of the tiles, waits for their running jobs
  const int tilesRun = tileJobs.load();
  EXPECT_LT(tilesRun, 12);
  while (markerJobs.load() < 12) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(pool->peakRunning(), 3);  // never more than the limit, whichever group
  EXPECT_EQ(tileJobs.load(), tilesRun);
  markers->Close();
  EXPECT_EQ(pool->running(), 0);
  pool->Post(tiles, job(tileJobs));  // a closed group posts nothing
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(tileJobs.load(), tilesRun);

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
