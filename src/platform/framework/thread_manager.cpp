/*
 * Runs jobs on worker threads and brings their completions back to the main thread. A job moves
 * from queue_ to a worker, then as a Finished entry to finished_, which Update empties. The mutex
 * guards these hand-offs and the running count, while user callbacks run with it released. Stop
 * ends the cycle and may be called repeatedly, since both OnDestroy and the destructor reach it.
 */
#include "platform/framework/thread_manager.h"

#include <cstdint>
#include <exception>
#include <utility>

#include "platform/core/engine.h"
#include "platform/core/settings.h"

#define ENGINE_LOG_DOMAIN "framework"

namespace engine {

namespace {

constexpr const char* kWorkersKey = "threadManager.workers";

}  // namespace

ThreadManager::~ThreadManager() {
  Stop();
}

void ThreadManager::OnDestroy() {
  Stop();
}

void ThreadManager::RunAsync(std::function<void()> work, std::function<void()> done) {
  if (stopped_) {
    ENGINE_LOG_ERROR(engine().log(), "work refused: the thread manager is shut down");
    return;
  }
  if (!work) {
    ENGINE_LOG_ERROR(engine().log(), "work refused: nothing to run");
    return;
  }
  if (workers_.empty()) StartWorkers();
  if (!pendingWork_.registered()) {
    // The callback captures this, which is why Stop resets the registration before anything else
    // is torn down.
    pendingWork_ = engine().Service<PendingWork>().Register("threads", [this] { return pending_; });
  }
  {
    std::lock_guard lock(mutex_);
    queue_.push_back({std::move(work), std::move(done)});
  }
  ++pending_;
  wake_.notify_one();
}

void ThreadManager::StartWorkers() {
  int count = kDefaultWorkers;
  if (const Settings* settings = engine().FindService<Settings>()) {
    try {
      // An out-of-range value falls back to the default and is not clamped: 40 gives 2 workers,
      // not 16.
      const std::int64_t wanted = settings->GetInt(kWorkersKey, kDefaultWorkers);
      if (wanted >= 1 && wanted <= kMaximumWorkers) {
        count = static_cast<int>(wanted);
      } else {
        ENGINE_LOG_WARNING(engine().log(), "{}: {} is not between 1 and {}; using {} workers",
                           kWorkersKey, wanted, kMaximumWorkers, kDefaultWorkers);
      }
    } catch (const SettingsError& e) {
      ENGINE_LOG_WARNING(engine().log(), "{}; using {} workers", e.what(), kDefaultWorkers);
    }
  }
  workers_.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    workers_.emplace_back([this](std::stop_token stop) { WorkerLoop(stop); });
  }
}

void ThreadManager::WorkerLoop(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  for (;;) {
    // After a stop request the wait still returns true while the queue holds a job, so Stop must
    // empty the queue before asking.
    if (!wake_.wait(lock, stop, [this] { return !queue_.empty(); })) return;  // stop asked
    Job job = std::move(queue_.front());
    queue_.pop_front();
    // Counted under the same lock as the pop, so Stop sees a job either as queued or as running.
    ++running_;
    lock.unlock();

    // Moving done out first means the worker neither calls nor destroys it; it travels back even
    // when work throws.
    Finished result{std::move(job.done), {}};
    try {
      job.work();
    } catch (const std::exception& e) {
      result.error = e.what();
      if (result.error.empty()) result.error = "exception without a message";
    } catch (...) {
      result.error = "unknown exception";
    }
    // Destroyed here, off the lock: its captures were made for this thread anyway.
    job.work = nullptr;

    lock.lock();
    --running_;
    finished_.push_back(std::move(result));
    if (stop.stop_requested()) return;
  }
}

void ThreadManager::Update() {
  std::vector<Finished> ready;
  {
    std::lock_guard lock(mutex_);
    // Taking the whole batch under a short lock lets workers go on delivering, and lets a callback
    // call RunAsync without deadlock.
    ready.swap(finished_);
  }
  for (Finished& f : ready) {
    // Lowered before done runs, so a callback asking for pendingJobs no longer finds its own job
    // counted.
    --pending_;
    if (!f.error.empty()) {
      ENGINE_LOG_EXCEPTION(engine().log(), "background work failed: {}", f.error);
    }
    if (!f.done) continue;
    try {
      f.done();
    } catch (const std::exception& e) {
      ENGINE_LOG_EXCEPTION(engine().log(), "completion of background work failed: {}", e.what());
    } catch (...) {
      ENGINE_LOG_EXCEPTION(engine().log(),
                           "completion of background work failed with an unknown exception");
    }
  }
}

void ThreadManager::Stop() {
  if (stopped_) return;
  stopped_ = true;
  pendingWork_.Reset();
  std::deque<Job> dropped;
  int running = 0;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(queue_);
    running = running_;
  }
  for (std::jthread& worker : workers_) worker.request_stop();
  if (running > 0 || !dropped.empty()) {
    // Only meaningful when a component is being destroyed in a live engine; the log outlives
    // every component.
    ENGINE_LOG_INFO(engine().log(),
                    "thread manager stopping: waiting for {} running job(s), dropping {} queued",
                    running, dropped.size());
  }
  // The mutex must be free here, because a worker finishing its job locks it to store the result.
  workers_.clear();  // joins
  dropped.clear();
  std::lock_guard lock(mutex_);
  // Cleared after the join, since jobs that were still running have added their results by then.
  finished_.clear();
  pending_ = 0;
}

}  // namespace engine
