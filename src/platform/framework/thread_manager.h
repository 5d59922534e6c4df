#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/pending_work.h"
#include "platform/framework/framework_component.h"

namespace engine {

// The framework's worker-thread runner: RunAsync hands `work` to a small fixed pool of worker
// threads and, once it has finished, runs `done` on the main thread from the manager's Update.
//
// - Workers: the settings key "threadManager.workers" (1 to 16; read from the engine's Settings
//   service, when there is one, at the first RunAsync) or 2. They start at the first RunAsync.
//   Jobs start in the order they were given; at most that many run at once.
// - Hand-off: finished jobs wait in a mutex-guarded queue that Update drains once per frame, in
//   the order the jobs finished. `work` must not touch the engine or any scene object; `done`
//   may touch anything.
// - Errors: an exception escaping `work` is caught on the worker and logged on the main thread
//   (exception level) just before its `done`, which still runs. An exception escaping `done` is
//   logged and the other callbacks still run.
// - Shutdown (OnDestroy, or the destructor for a manager that never awoke): new work is refused,
//   jobs not started yet are dropped, running jobs are waited for, the workers are joined and
//   undelivered `done` callbacks are dropped without being called.
// - Jobs given and not delivered yet count as work in flight for the PendingWork service.
//
// RunAsync, pendingJobs and Update are main-thread only.
class ThreadManager : public Manager {
 public:
  static constexpr int kDefaultWorkers = 2;
  static constexpr int kMaximumWorkers = 16;

  ThreadManager() = default;
  ~ThreadManager() override;

  // Refused (with an error, `done` never called) for an empty `work` or once shut down. `done`
  // may be empty.
  void RunAsync(std::function<void()> work, std::function<void()> done);
  // Jobs given and not delivered yet: queued, running, or finished and waiting for Update.
  std::size_t pendingJobs() const { return pending_; }
  // The pool size; 0 until the first RunAsync.
  int workerCount() const { return static_cast<int>(workers_.size()); }

  void Update() override;
  void OnDestroy() override;

 private:
  struct Job {
    std::function<void()> work;
    std::function<void()> done;
  };
  struct Finished {
    std::function<void()> done;
    std::string error;  // empty when `work` returned normally
  };

  void StartWorkers();
  void Stop();
  void WorkerLoop(std::stop_token stop);

  // Guards every member up to `workers_`; the only state the workers touch.
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<Job> queue_;
  std::vector<Finished> finished_;
  int running_ = 0;

  // Main thread only.
  std::vector<std::jthread> workers_;
  std::size_t pending_ = 0;
  bool stopped_ = false;
  PendingWork::Registration pendingWork_;
};

}  // namespace engine
