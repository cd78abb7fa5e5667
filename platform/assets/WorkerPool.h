#pragma once
// The asset client's threads: a few workers that run jobs (read, download, verify, parse, decode), and the
// one queue through which their results reach the main thread. Nothing outside platform/assets includes this.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pw::assets_detail {

class WorkerPool {
 public:
  explicit WorkerPool(int threadCount);
  // Drops the jobs that have not started and joins the workers once their running jobs end.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void Post(std::function<void()> job);  // any thread; with no threads (the browser) the job runs at once
  // Blocks until no job is queued or running (or the timeout passes); false on timeout.
  bool WaitIdle(std::chrono::milliseconds timeout);

 private:
  void Run();

  std::mutex _mutex;
  std::condition_variable _wake;
  std::condition_variable _idle;
  int _active = 0;  // jobs being run now
  std::deque<std::function<void()>> _jobs;
  bool _stopping = false;
  std::vector<std::thread> _threads;
};

// Closures that must run on the main thread. Workers post; DrainCompletions takes them all at once.
class CompletionQueue {
 public:
  void Post(std::function<void()> fn);  // any thread
  std::vector<std::function<void()>> TakeAll();
  // True once the queue holds something, false when the timeout passed first.
  bool WaitNonEmpty(std::chrono::milliseconds timeout);
  bool Empty();

 private:
  std::mutex _mutex;
  std::condition_variable _posted;
  std::vector<std::function<void()>> _items;
};

}  // namespace pw::assets_detail
