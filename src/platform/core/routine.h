#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <type_traits>

namespace engine {

class RoutineScheduler;
struct RoutineRecord;

// What a routine can wait for, with `co_await`:
struct NextFrame {};  // resumes in the per-frame phase of the next frame
struct WaitForSeconds {
  double seconds = 0.0;  // game time: frozen while the time scale is 0
};
struct WaitForSecondsRealtime {
  double seconds = 0.0;  // real time: goes on whatever the time scale
};
struct EndOfFrame {};  // resumes at the end of the current frame, before deferred destruction
struct FixedStep {};   // resumes after the fixed updates of the next fixed step
// Waits until a predicate holds. The predicate must be a named object, not a lambda written
// inside the co_await expression:
//
//   auto ready = [request] { return request->done(); };
//   co_await WaitUntil(ready);
//
// GCC 12 destroys a capturing lambda temporary of a co_await expression one time too many
// (whatever it captured by value is released twice), so temporaries are refused at compile time.
struct WaitUntil {
  template <class F>
  requires std::is_lvalue_reference_v<F>
  explicit WaitUntil(F&& f) : predicate(f) {}
  std::function<bool()> predicate;  // checked in the per-frame phase, from the next frame on
};

// Identifies a started routine; stays safe to use after the routine ended.
struct RoutineHandle {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const RoutineHandle&) const = default;
};

// A routine: a C++20 coroutine owned by a component and resumed by the engine's frame.
//
//   Routine Blink(Image& image) {
//     for (;;) {
//       image.SetEnabled(!image.enabled());
//       co_await WaitForSeconds{0.5};
//     }
//   }
//   StartRoutine(Blink(image));
//
// A routine may also `co_await` another Routine: the inner one starts at once, on the same
// component, and the outer one goes on when it has finished. Game-time and frame waits
// resume after the per-frame updates; an exception escaping a routine is logged and ends it.
class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct Awaiter {
    RoutineRecord* record;
    int kind;
    double seconds = 0.0;
    // The WaitUntil being awaited, which lives until the routine resumes; the scheduler copies
    // its predicate.
    const std::function<bool()>* predicate = nullptr;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<>) const;
    void await_resume() const noexcept {}
  };

  struct ChildAwaiter {
    RoutineRecord* parent;
    Handle child;
    bool await_ready() const noexcept { return !child; }
    bool await_suspend(std::coroutine_handle<>);
    void await_resume() const noexcept {}
  };

  struct promise_type {
    RoutineRecord* record = nullptr;
    std::exception_ptr exception;

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { exception = std::current_exception(); }

    Awaiter await_transform(NextFrame);
    Awaiter await_transform(WaitForSeconds w);
    Awaiter await_transform(WaitForSecondsRealtime w);
    Awaiter await_transform(EndOfFrame);
    Awaiter await_transform(FixedStep);
    Awaiter await_transform(const WaitUntil& w);
    ChildAwaiter await_transform(Routine&& child);
  };

  Routine() = default;
  Routine(Routine&& other) noexcept : handle_(other.handle_) { other.handle_ = {}; }
  Routine& operator=(Routine&& other) noexcept;
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine();

  // Hands the coroutine frame over to the scheduler.
  Handle Release() {
    Handle h = handle_;
    handle_ = {};
    return h;
  }

 private:
  explicit Routine(Handle h) : handle_(h) {}
  Handle handle_;
};

}  // namespace engine
