/*
 * Moves jobs to worker threads and closures back to whichever thread collects them. WorkerPool's
 * Post queues a job, and Run, the loop of each worker, takes jobs in order and counts those in
 * progress for WaitIdle. CompletionQueue gathers closures until TakeAll removes them as one batch;
 * running them is the caller's part.
 */
#include "platform/assets/WorkerPool.h"

namespace pw::assets_detail {

WorkerPool::WorkerPool(int threadCount) {
#ifdef __EMSCRIPTEN__
  // No threads in the browser: Post runs the job at once, on the caller's thread.
  threadCount = 0;
#endif
  _threads.reserve(static_cast<size_t>(threadCount));
  for (int i = 0; i < threadCount; ++i) _threads.emplace_back([this] { Run(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(_mutex);
    // Set under the lock, so a worker about to sleep cannot miss the wake-up.
    _stopping = true;
    _jobs.clear();
  }
  _wake.notify_all();
  for (auto& t : _threads) t.join();
}

void WorkerPool::Post(std::function<void()> job) {
  if (_threads.empty()) {
    // The job has finished when Post returns, and no lock is held, so it may call Post itself.
    job();
    return;
  }
  {
    std::lock_guard lock(_mutex);
    if (_stopping) return;
    _jobs.push_back(std::move(job));
  }
  _wake.notify_one();
}

void WorkerPool::Run() {
  while (true) {
    std::function<void()> job;
    {
      std::unique_lock lock(_mutex);
      _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
      if (_stopping) return;
      job = std::move(_jobs.front());
      _jobs.pop_front();
      // Counted under the lock that dequeues it; otherwise WaitIdle could see an empty queue and
      // no active job in between.
      ++_active;
    }
    job();
    {
      std::lock_guard lock(_mutex);
      --_active;
    }
    _idle.notify_all();
  }
}

bool WorkerPool::WaitIdle(std::chrono::milliseconds timeout) {
  std::unique_lock lock(_mutex);
  return _idle.wait_for(lock, timeout, [this] { return _stopping || (_jobs.empty() && _active == 0); });
}

void CompletionQueue::Post(std::function<void()> fn) {
  {
    std::lock_guard lock(_mutex);
    _items.push_back(std::move(fn));
  }
  _posted.notify_all();
}

std::vector<std::function<void()>> CompletionQueue::TakeAll() {
  std::lock_guard lock(_mutex);
  std::vector<std::function<void()>> out;
  // Swapping keeps the lock short and lets the closures run without it; anything they post lands
  // in the next batch.
  out.swap(_items);
  return out;
}

bool CompletionQueue::WaitNonEmpty(std::chrono::milliseconds timeout) {
  std::unique_lock lock(_mutex);
  return _posted.wait_for(lock, timeout, [this] { return !_items.empty(); });
}

bool CompletionQueue::Empty() {
  std::lock_guard lock(_mutex);
  return _items.empty();
}

}  // namespace pw::assets_detail
