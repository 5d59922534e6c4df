#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/core/routine.h"

namespace engine {

class Component;
class Log;
class Time;

enum class RoutineWait : int {
  None,
  NextFrame,
  GameTime,
  RealTime,
  EndOfFrame,
  FixedStep,
  Until,
  Child,
};

// The scheduler's record of one running routine. Records outlive their coroutine frames until
// the end-of-frame sweep, so wait lists may hold them without dangling.
struct RoutineRecord {
  Routine::Handle handle;
  Component* owner = nullptr;
  RoutineScheduler* scheduler = nullptr;
  std::uint64_t id = 0;
  RoutineWait wait = RoutineWait::None;
  double until = 0.0;
  std::int64_t stamp = 0;  // frame or fixed step in which the wait began
  std::function<bool()> predicate;
  RoutineRecord* parent = nullptr;  // the routine awaiting this one
  RoutineRecord* child = nullptr;   // the routine this one awaits
  bool executing = false;
  bool stopRequested = false;
  bool finished = false;
};

// Runs the routines of one engine. Main thread only.
class RoutineScheduler {
 public:
  RoutineScheduler(const Time& time, Log& log);
  ~RoutineScheduler();
  RoutineScheduler(const RoutineScheduler&) = delete;
  RoutineScheduler& operator=(const RoutineScheduler&) = delete;

  RoutineHandle Start(Component& owner, Routine routine);
  void Stop(Component& owner, RoutineHandle handle);
  void StopAll(Component& owner);

  // Frame phases (see Engine::Step).
  void OnFixedStep();
  void ResumeFrameWaiters();
  void ResumeEndOfFrame();
  void Sweep();

  std::size_t running() const { return records_.size() - finishedCount_; }

 private:
  friend struct Routine::Awaiter;
  friend struct Routine::ChildAwaiter;

  RoutineRecord& NewRecord(Component& owner, Routine::Handle handle);
  void Wait(RoutineRecord& r, RoutineWait kind, double seconds, std::function<bool()> predicate);
  bool StartChild(RoutineRecord& parent, Routine::Handle child);
  void Run(RoutineRecord& r);
  void Finish(RoutineRecord& r, bool completed);
  void StopRecord(RoutineRecord& r);
  bool Ready(const RoutineRecord& r) const;

  const Time& time_;
  Log& log_;
  std::uint64_t nextId_ = 1;
  std::int64_t fixedSteps_ = 0;
  std::size_t finishedCount_ = 0;
  std::unordered_map<std::uint64_t, std::unique_ptr<RoutineRecord>> records_;
  std::vector<RoutineRecord*> frameWaiters_;
  std::vector<RoutineRecord*> fixedWaiters_;
  std::vector<RoutineRecord*> endOfFrameWaiters_;
  std::vector<RoutineRecord*> scratch_;
};

}  // namespace engine
