#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>

#include "platform/framework/framework_component.h"

namespace engine {

// The framework's frame timer: callbacks run every `interval` seconds of game time (frozen
// while the time scale is 0), from the manager's Update.
//
// A timer is first due `interval` seconds after AddTimer. Each Update fires the due timers in
// id order (the order they were added), each at most once per frame; the next due time is the
// previous due time plus the interval, so a timer that fell behind in a long frame catches up
// over the next frames, one firing per frame, and keeps its rhythm. A timer with a repeat count
// is removed after its last firing; 0 repeats means forever. An interval of 0 fires every frame.
//
// Callbacks may add and remove timers, themselves included; a timer added by a callback is first
// considered in the next frame. A callback that throws is logged and its timer goes on (the
// failed firing counts as one). Main thread only.
class TimerManager : public Manager {
 public:
  using Callback = std::function<void()>;

  // The new timer's id (ids start at 1 and are never reused by this manager), or 0 with an
  // error logged for a negative or non-finite interval, a negative repeat count or an empty
  // callback.
  int AddTimer(double intervalSeconds, int repeatCount, Callback fn);
  // False for an unknown (or already finished) timer.
  bool RemoveTimer(int id);
  std::size_t timerCount() const { return timers_.size(); }

  void Update() override;

 private:
  struct Timer {
    double interval;
    double due;
    int remaining;  // firings left; 0 means forever
    // Shared so that a callback removing its own timer does not destroy the running function.
    std::shared_ptr<Callback> fn;
  };

  std::map<int, Timer> timers_;
  int nextId_ = 1;
};

}  // namespace engine
