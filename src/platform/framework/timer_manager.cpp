/*
 * Keeps timers in a map ordered by id and fires the due ones from Update. Each pass first collects
 * the due ids, then looks each one up again, so callbacks can change the map freely. Due times are
 * absolute values on the engine's clock, fixed when a timer is added and moved on by one interval
 * per firing.
 */
#include "platform/framework/timer_manager.h"

#include <cmath>
#include <exception>
#include <vector>

#include "platform/core/engine.h"

#define ENGINE_LOG_DOMAIN "framework"

namespace engine {

int TimerManager::AddTimer(double intervalSeconds, int repeatCount, Callback fn) {
  if (!std::isfinite(intervalSeconds) || intervalSeconds < 0.0) {
    ENGINE_LOG_ERROR(engine().log(), "timer refused: interval {} is not a non-negative number",
                     intervalSeconds);
    return 0;
  }
  if (repeatCount < 0) {
    ENGINE_LOG_ERROR(engine().log(), "timer refused: repeat count {} is negative", repeatCount);
    return 0;
  }
  if (!fn) {
    ENGINE_LOG_ERROR(engine().log(), "timer refused: no callback");
    return 0;
  }
  const int id = nextId_++;
  const double now = engine().time().time();
  timers_.emplace(id, Timer{intervalSeconds, now + intervalSeconds, repeatCount,
                            std::make_shared<Callback>(std::move(fn))});
  return id;
}

bool TimerManager::RemoveTimer(int id) {
  return timers_.erase(id) != 0;
}

void TimerManager::Update() {
  const double now = engine().time().time();
  // The ids due now, taken before any callback runs: callbacks may add or remove timers.
  std::vector<int> due;
  for (const auto& [id, timer] : timers_) {
    if (timer.due <= now) due.push_back(id);
  }
  for (int id : due) {
    auto it = timers_.find(id);
    if (it == timers_.end()) continue;  // removed by an earlier callback
    Timer& timer = it->second;
    // Steps from the old due time, not from now: with interval 1, due 5 and now 7.2, this firing
    // sets due to 6, and the next two frames fire again until due is 8.
    timer.due += timer.interval;
    // Decided before the callback runs, because a callback that removes this timer leaves the
    // reference dangling. A count of 3 goes 3, 2, 1 and is erased on the third firing; 0 never
    // matches.
    const bool last = timer.remaining == 1;
    if (timer.remaining > 1) --timer.remaining;
    const std::shared_ptr<Callback> fn = timer.fn;
    try {
      (*fn)();
    } catch (const std::exception& e) {
      ENGINE_LOG_EXCEPTION(engine().log(), "timer {} failed: {}", id, e.what());
    } catch (...) {
      ENGINE_LOG_EXCEPTION(engine().log(), "timer {} failed with an unknown exception", id);
    }
    if (last) timers_.erase(id);  // the callback may have removed it already
  }
}

}  // namespace engine
