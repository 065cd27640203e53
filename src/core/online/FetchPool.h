// Background downloads of the map: tiles and KuniJiban marker tiles share one pool of worker threads, so that at most
// `workers` (32 in the program) fetches run at once, whichever kind they are.
//
// How it works:
// - Post() queues a job and returns at once; the painting thread never waits for a free slot. Jobs run in the
//   order they were posted (the map posts the tiles nearest to the window's centre first). Worker threads are
//   started as jobs need them, up to the limit, and stay until the pool is destroyed.
// - Every job belongs to a FetchGroup, one per owner (the map agent, the KuniJiban agent). The owner closes its group
//   before it goes away: Close() drops the group's queued jobs, sets the group's abort flag (which ends a running
//   HTTP request within a moment, see Http.h) and waits until none of its jobs runs any more. After Close() returns
//   no job of the group touches its owner again, so stopping the program while tiles download never crashes.
// - The pool itself is shared (std::shared_ptr) by its owners and is destroyed after the last of them: it then
//   joins its idle workers.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace online {

class FetchPool;
struct FetchPoolState;

class FetchGroup {
 public:
  ~FetchGroup();
  FetchGroup(const FetchGroup&) = delete;
  FetchGroup& operator=(const FetchGroup&) = delete;

  /// Drops the queued jobs, aborts the running ones and waits until none runs. Posting afterwards does nothing.
  void Close();
  /// The flag running jobs pass to their requests.
  const std::atomic<bool>& abortFlag() const { return abort_; }

 private:
  friend class FetchPool;
  friend struct FetchPoolState;
  FetchGroup() = default;

  std::atomic<bool> abort_{false};
  std::mutex mutex_;
  std::condition_variable idle_;
  int pending_ = 0;  ///< queued plus running jobs
  std::weak_ptr<FetchPoolState> pool_;
};

class FetchPool {
 public:
  using Job = std::function<void(const std::atomic<bool>& abort)>;

  explicit FetchPool(int workers = 32);
  ~FetchPool();
  FetchPool(const FetchPool&) = delete;
  FetchPool& operator=(const FetchPool&) = delete;

  /// A new group for one owner.
  std::shared_ptr<FetchGroup> NewGroup();
  /// Queues a job of group; nothing happens when the group is closed.
  void Post(const std::shared_ptr<FetchGroup>& group, Job job);

  /// Jobs running now, and the most that ever ran at once.
  int running() const;
  int peakRunning() const;
  int workerLimit() const;

 private:
  std::shared_ptr<FetchPoolState> state_;
};

/// How long a failed download of either agent waits before it is asked for again: delay after the first failure,
/// doubling with each further one up to eight times it.
inline std::chrono::milliseconds RetryWait(std::chrono::milliseconds delay, int failures) {
  return delay * (1 << std::min(std::max(failures, 1) - 1, 3));
}

}  // namespace online
