#pragma once

// The answers of the desktop stand-ins of the vendor SDKs: calls that run after a delay of real
// time and never inside the call that scheduled them (not before the next frame). Calls due in
// one frame run in the order of their times, and of their scheduling for equal times. A call
// that throws is logged and the others still run. Main thread only.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/core/engine.h"

namespace engine::stand_in {

class DelayedCalls {
 public:
  void After(const Time& time, double seconds, std::function<void()> call);
  // Runs the calls that are due. It stops as soon as `alive` turns false (a call may shut its
  // service down); `what` names the calls in the log line of one that throws.
  void RunDue(Engine& engine, const bool& alive, const char* what);
  void Clear() { calls_.clear(); }

 private:
  struct Call {
    std::int64_t frame;  // scheduled in this frame: runs in a later one
    double due;          // real time since start-up
    std::function<void()> run;
  };
  std::vector<Call> calls_;
};

}  // namespace engine::stand_in
