/*
 * Turns each co_await in a routine into a call on the scheduler found through the routine's
 * record. An await_transform overload packs the wait kind and its data into an awaiter, whose
 * await_suspend then registers the wait or starts the child. The record must therefore be set
 * before the body first runs.
 */
#include "platform/core/routine.h"

#include "platform/core/routine_scheduler.h"

namespace engine {

void Routine::Awaiter::await_suspend(std::coroutine_handle<>) const {
  record->scheduler->Wait(*record, static_cast<RoutineWait>(kind), seconds,
                          predicate ? *predicate : std::function<bool()>());
}

bool Routine::ChildAwaiter::await_suspend(std::coroutine_handle<>) {
  Handle h = child;
  child = {};
  // A false result resumes the parent at once, without suspending it.
  return parent->scheduler->StartChild(*parent, h);
}

Routine::Awaiter Routine::promise_type::await_transform(NextFrame) {
  return {record, static_cast<int>(RoutineWait::NextFrame), 0.0, nullptr};
}
Routine::Awaiter Routine::promise_type::await_transform(WaitForSeconds w) {
  return {record, static_cast<int>(RoutineWait::GameTime), w.seconds, nullptr};
}
Routine::Awaiter Routine::promise_type::await_transform(WaitForSecondsRealtime w) {
  return {record, static_cast<int>(RoutineWait::RealTime), w.seconds, nullptr};
}
Routine::Awaiter Routine::promise_type::await_transform(EndOfFrame) {
  return {record, static_cast<int>(RoutineWait::EndOfFrame), 0.0, nullptr};
}
Routine::Awaiter Routine::promise_type::await_transform(FixedStep) {
  return {record, static_cast<int>(RoutineWait::FixedStep), 0.0, nullptr};
}
Routine::Awaiter Routine::promise_type::await_transform(const WaitUntil& w) {
  // Only the predicate's address is kept, so the WaitUntil must live until await_suspend has read
  // it.
  return {record, static_cast<int>(RoutineWait::Until), 0.0, &w.predicate};
}
Routine::ChildAwaiter Routine::promise_type::await_transform(Routine&& child) {
  return {record, child.Release()};
}

Routine& Routine::operator=(Routine&& other) noexcept {
  if (this != &other) {
    // The frame already held is destroyed before the new one is taken; without the self check,
    // that would destroy the frame being assigned.
    if (handle_) handle_.destroy();
    handle_ = other.handle_;
    other.handle_ = {};
  }
  return *this;
}

Routine::~Routine() {
  // Release empties the handle, so only a frame that was never handed over is destroyed here.
  if (handle_) handle_.destroy();
}

}  // namespace engine
