/*
 * Runs posted jobs on worker threads fed from one first-in, first-out queue, and counts for each
 * group the jobs not yet finished. Post raises the count and queues the job; a worker runs it and
 * lowers the count, and Close waits for zero. The pool's mutex guards the queue, worker list, idle
 * count and stopping flag, a group's mutex its own count. Where both are held, the pool's is taken
 * first.
 */
#include "online/FetchPool.h"

#include <algorithm>

namespace online {

struct FetchPoolState {
  struct Entry {
    std::shared_ptr<FetchGroup> group;
    FetchPool::Job job;
  };
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Entry> queue;
  std::vector<std::thread> workers;
  int limit = 32;
  int idle = 0;
  bool stopping = false;
  std::atomic<int> running{0};
  std::atomic<int> peak{0};

  void Work() {
    std::unique_lock lock(mutex);
    for (;;) {
      ++idle;
      wake.wait(lock, [&] { return stopping || !queue.empty(); });
      --idle;
      if (queue.empty()) return;  // stopping
      Entry entry = std::move(queue.front());
      queue.pop_front();
      lock.unlock();
      const int now = ++running;
      int seen = peak.load();
      while (now > seen && !peak.compare_exchange_weak(seen, now)) {
      }
      // A job whose group was closed after it left the queue is skipped but still counted down, or
      // Close would wait for ever.
      if (!entry.group->abort_.load()) entry.job(entry.group->abort_);
      --running;
      entry.job = nullptr;  // release what the job captured before the owner is told it is done
      {
        std::lock_guard g(entry.group->mutex_);
        --entry.group->pending_;
      }
      // entry.group still holds the group here, so it outlives this call even if Close has
      // returned and the owner let go of it.
      entry.group->idle_.notify_all();
      entry.group.reset();
      lock.lock();
    }
  }
};

FetchGroup::~FetchGroup() = default;

void FetchGroup::Close() {
  abort_ = true;
  if (auto pool = pool_.lock()) {
    int dropped = 0;
    {
      std::lock_guard lock(pool->mutex);
      auto& q = pool->queue;
      const auto end = std::remove_if(q.begin(), q.end(), [&](const FetchPoolState::Entry& e) {
        if (e.group.get() != this) return false;
        ++dropped;
        return true;
      });
      q.erase(end, q.end());
    }
    std::lock_guard g(mutex_);
    pending_ -= dropped;
  }
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return pending_ == 0; });
}

FetchPool::FetchPool(int workers) : state_(std::make_shared<FetchPoolState>()) {
  state_->limit = std::max(1, workers);
}

FetchPool::~FetchPool() {
  std::vector<std::thread> workers;
  std::deque<FetchPoolState::Entry> dropped;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    dropped.swap(state_->queue);  // only jobs of groups nobody closed; they must not run
    workers.swap(state_->workers);
  }
  for (auto& e : dropped) {
    e.job = nullptr;
    {
      std::lock_guard g(e.group->mutex_);
      --e.group->pending_;
    }
    e.group->idle_.notify_all();
  }
  state_->wake.notify_all();
  // Joined without holding the mutex, which the workers need to see the stopping flag.
  for (auto& t : workers) t.join();
}

std::shared_ptr<FetchGroup> FetchPool::NewGroup() {
  std::shared_ptr<FetchGroup> group(new FetchGroup());
  group->pool_ = state_;
  return group;
}

void FetchPool::Post(const std::shared_ptr<FetchGroup>& group, Job job) {
  if (!group || group->abort_.load()) return;
  {
    std::lock_guard g(group->mutex_);
    // Counted before the job is queued, as a worker could otherwise finish it and lower the count
    // first.
    ++group->pending_;
  }
  std::lock_guard lock(state_->mutex);
  if (state_->stopping) {
    std::lock_guard g(group->mutex_);
    --group->pending_;
    return;
  }
  state_->queue.push_back({group, std::move(job)});
  const int waiting = static_cast<int>(state_->queue.size());
  // Idle workers are compared with the queue length because a woken worker counts as idle until it
  // gets the mutex: with 1 idle and 2 queued, another is started.
  if (state_->idle < waiting && static_cast<int>(state_->workers.size()) < state_->limit) {
    FetchPoolState* s = state_.get();
    state_->workers.emplace_back([s] { s->Work(); });
  }
  state_->wake.notify_one();
}

int FetchPool::running() const { return state_->running.load(); }
int FetchPool::peakRunning() const { return state_->peak.load(); }
int FetchPool::workerLimit() const { return state_->limit; }

}  // namespace online
