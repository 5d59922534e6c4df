/*
 * Drives coroutines as routines owned by components, with one record per routine in records_.
 * Start resumes a routine at once; when it waits, Wait files its record in one of three wait
 * lists, or StartChild links it to the routine it awaits. The frame passes take a whole list,
 * resume what is due and put the rest back. Finish destroys the coroutine frame at once but leaves
 * the record, marked finished, until Sweep, so each pass tests that flag first.
 */
#include "platform/core/routine_scheduler.h"

#include <algorithm>

#include "platform/core/component.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"

#define ENGINE_LOG_DOMAIN "core"

namespace engine {

RoutineScheduler::RoutineScheduler(const Time& time, Log& log) : time_(time), log_(log) {}

RoutineScheduler::~RoutineScheduler() {
  for (auto& [id, r] : records_) {
    if (r->handle) r->handle.destroy();
  }
}

RoutineRecord& RoutineScheduler::NewRecord(Component& owner, Routine::Handle handle) {
  auto record = std::make_unique<RoutineRecord>();
  record->handle = handle;
  record->owner = &owner;
  record->scheduler = this;
  record->id = nextId_++;
  // The promise and the owner keep this address. The record sits on the heap, so it stays put when
  // the map rehashes.
  handle.promise().record = record.get();
  RoutineRecord& r = *record;
  records_.emplace(r.id, std::move(record));
  owner.routines_.push_back(&r);
  return r;
}

RoutineHandle RoutineScheduler::Start(Component& owner, Routine routine) {
  Routine::Handle h = routine.Release();
  if (!h) return {};
  RoutineRecord& r = NewRecord(owner, h);
  // The handle is made before Run, since the routine may already end there; Stop with such a
  // handle then does nothing.
  const RoutineHandle handle{r.id};
  Run(r);
  return handle;
}

void RoutineScheduler::Stop(Component& owner, RoutineHandle handle) {
  auto it = records_.find(handle.id);
  if (it == records_.end() || it->second->owner != &owner) return;
  StopRecord(*it->second);
}

void RoutineScheduler::StopAll(Component& owner) {
  // Stopping a routine edits the owner's list, so work on a copy.
  std::vector<RoutineRecord*> routines = owner.routines_;
  for (RoutineRecord* r : routines) StopRecord(*r);
}

void RoutineScheduler::StopRecord(RoutineRecord& r) {
  if (r.finished) return;
  if (r.executing) {
    r.stopRequested = true;  // ended by Run once it suspends: its frame is on the stack now
    return;
  }
  Finish(r, false);
}

void RoutineScheduler::Wait(RoutineRecord& r, RoutineWait kind, double seconds,
                            std::function<bool()> predicate) {
  r.wait = kind;
  r.predicate = std::move(predicate);
  switch (kind) {
    case RoutineWait::FixedStep:
      // A wait begun after fixed step 7 stores 7; the next OnFixedStep counts to 8 and resumes it.
      r.stamp = fixedSteps_;
      fixedWaiters_.push_back(&r);
      return;
    case RoutineWait::EndOfFrame:
      endOfFrameWaiters_.push_back(&r);
      return;
    case RoutineWait::GameTime:
      r.until = time_.time() + seconds;
      break;
    case RoutineWait::RealTime:
      r.until = time_.realtimeSinceStartup() + seconds;
      break;
    default:
      break;
  }
  // With frame 10 stored here, Ready refuses until frame 11, even for a zero delay or a predicate
  // that already holds.
  r.stamp = time_.frameCount();
  frameWaiters_.push_back(&r);
}

bool RoutineScheduler::StartChild(RoutineRecord& parent, Routine::Handle child) {
  RoutineRecord& c = NewRecord(*parent.owner, child);
  // Run comes before linking: a child that ends at once has no parent yet for Finish to resume,
  // and the false result lets the parent continue by itself.
  Run(c);
  if (c.finished) return false;  // finished at once: the parent goes straight on
  c.parent = &parent;
  parent.child = &c;
  parent.wait = RoutineWait::Child;
  return true;
}

void RoutineScheduler::Run(RoutineRecord& r) {
  r.executing = true;
  r.handle.resume();
  r.executing = false;
  if (r.handle.done()) {
    // An exception is logged here and still counts as completion, so a parent awaiting this
    // routine resumes.
    if (r.handle.promise().exception) {
      try {
        std::rethrow_exception(r.handle.promise().exception);
      } catch (const std::exception& e) {
        ENGINE_LOG_EXCEPTION(log_, "routine of {} on '{}' failed: {}", r.owner->typeName(),
                             r.owner->sceneObject().path(), e.what());
      } catch (...) {
        ENGINE_LOG_EXCEPTION(log_, "routine of {} on '{}' failed with an unknown exception",
                             r.owner->typeName(), r.owner->sceneObject().path());
      }
    }
    Finish(r, true);
  } else if (r.stopRequested) {
    Finish(r, false);
  }
}

void RoutineScheduler::Finish(RoutineRecord& r, bool completed) {
  if (r.finished) return;
  // Set before the frame is destroyed: destructors of the routine's locals may call Stop, and must
  // find it finished.
  r.finished = true;
  ++finishedCount_;
  auto& list = r.owner->routines_;
  list.erase(std::remove(list.begin(), list.end(), &r), list.end());
  if (r.handle) {
    r.handle.destroy();
    r.handle = {};
  }
  if (RoutineRecord* child = r.child) {
    r.child = nullptr;
    // The link is cut first so that the child's own Finish does not come back to this record.
    child->parent = nullptr;
    StopRecord(*child);
  }
  if (RoutineRecord* parent = r.parent) {
    r.parent = nullptr;
    parent->child = nullptr;
    // Completion resumes the parent inside this call, so a chain of awaiting routines can unwind
    // in one go.
    if (completed && !parent->finished) {
      parent->wait = RoutineWait::None;
      Run(*parent);
    }
  }
}

bool RoutineScheduler::Ready(const RoutineRecord& r) const {
  if (r.stamp >= time_.frameCount()) return false;
  switch (r.wait) {
    case RoutineWait::NextFrame:
      return true;
    case RoutineWait::GameTime:
      return time_.time() >= r.until;
    case RoutineWait::RealTime:
      return time_.realtimeSinceStartup() >= r.until;
    case RoutineWait::Until:
      return r.predicate();
    default:
      return false;
  }
}

void RoutineScheduler::ResumeFrameWaiters() {
  scratch_.clear();
  // Routines that wait again during the pass land in the emptied frameWaiters_, not in the list
  // being walked.
  scratch_.swap(frameWaiters_);
  for (RoutineRecord* r : scratch_) {
    if (r->finished) continue;
    bool ready = false;
    try {
      ready = Ready(*r);
    } catch (const std::exception& e) {
      ENGINE_LOG_EXCEPTION(log_, "wait condition of a routine of {} on '{}' failed: {}",
                           r->owner->typeName(), r->owner->sceneObject().path(), e.what());
      StopRecord(*r);
      continue;
    }
    if (ready) {
      r->wait = RoutineWait::None;
      // Cleared before Run, because the routine may set a new predicate while it runs.
      r->predicate = nullptr;
      Run(*r);
    } else {
      frameWaiters_.push_back(r);
    }
  }
  scratch_.clear();
}

void RoutineScheduler::OnFixedStep() {
  ++fixedSteps_;
  scratch_.clear();
  scratch_.swap(fixedWaiters_);
  for (RoutineRecord* r : scratch_) {
    if (r->finished) continue;
    if (r->stamp < fixedSteps_) {
      r->wait = RoutineWait::None;
      Run(*r);
    } else {
      fixedWaiters_.push_back(r);
    }
  }
  scratch_.clear();
}

void RoutineScheduler::ResumeEndOfFrame() {
  // Routines that wait for the end of the frame again while this pass runs resume next frame.
  scratch_.clear();
  scratch_.swap(endOfFrameWaiters_);
  for (RoutineRecord* r : scratch_) {
    if (r->finished) continue;
    r->wait = RoutineWait::None;
    Run(*r);
  }
  scratch_.clear();
}

void RoutineScheduler::Sweep() {
  if (finishedCount_ == 0) return;
  auto gone = [](RoutineRecord* r) { return r->finished; };
  // The wait lists go first: they point to records that the erase from records_ frees.
  std::erase_if(frameWaiters_, gone);
  std::erase_if(fixedWaiters_, gone);
  std::erase_if(endOfFrameWaiters_, gone);
  std::erase_if(records_, [](const auto& entry) { return entry.second->finished; });
  finishedCount_ = 0;
}

}  // namespace engine
