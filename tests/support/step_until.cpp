#include "support/step_until.h"

#include <algorithm>
#include <thread>

#include "platform/core/pending_work.h"

namespace engine::testing {

int StepUntil(Engine& engine, double dt, const std::function<bool()>& done, StepLimits limits) {
  return StepUntil(
      engine, dt, done, [&] { engine.Step(dt); }, limits);
}

int StepUntil(Engine& engine, double dt, const std::function<bool()>& done,
              const std::function<void()>& stepFrame, StepLimits limits) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point guard = Clock::now() + limits.hangGuard;
  // Frames of no game time still wait a little for the work, rather than spin.
  const auto period = std::max<Clock::duration>(
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(dt)),
      std::chrono::milliseconds(1));
  Clock::time_point next = Clock::now();
  int frames = 0;
  int idle = 0;
  while (!done()) {
    const PendingWork* work = engine.FindService<PendingWork>();
    const bool busy = work != nullptr && !work->idle();
    const Clock::time_point now = Clock::now();
    if (now > guard) return -1;
    if (busy) {
      next += period;
      if (next > now) {
        std::this_thread::sleep_until(next);
      } else {
        next = now;  // a frame that overran is not made up with a burst
      }
    } else {
      if (++idle > limits.idleFrames) return -1;
      next = now;
    }
    stepFrame();
    ++frames;
  }
  return frames;
}

}  // namespace engine::testing
