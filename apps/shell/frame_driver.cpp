/*
 * Runs the engine's frame loop and decides when each frame starts, how much time it steps and when
 * the run ends. Run takes one turn per frame: HandleSignals, Step, ShouldStop, then a wait if the
 * frame is paced. Signals come before the step so that a quit asked between frames is acted on in
 * the very next one. The suspended flag and the last quit signal live in the driver because they
 * must outlast a single turn.
 */
#include "apps/shell/frame_driver.h"

#include <csignal>
#include <thread>

namespace shell {
namespace {

constexpr const char* kLogDomain = "shell";

// Game time is a sum of frame deltas, so 600 frames of 1/60 s may land a hair below 10 s.
constexpr double kTimeLimitSlack = 1e-9;

}  // namespace

FrameClock::TimePoint SteadyFrameClock::Now() {
  return std::chrono::steady_clock::now();
}

void SteadyFrameClock::SleepUntil(TimePoint when) {
  std::this_thread::sleep_until(when);
}

FrameDriver::FrameDriver(engine::Engine& engine, DriverOptions options, DriverHooks hooks)
    : engine_(engine), options_(options), hooks_(std::move(hooks)) {}

double FrameDriver::FramePeriod() const {
  const int rate = engine_.time().targetFrameRate();
  return 1.0 / (rate > 0 ? rate : kDefaultFrameRate);
}

bool FrameDriver::HandleSignals() {
  if (!hooks_.pollSignals) return false;
  SignalEvents events = hooks_.pollSignals();
  // Recorded even when a quit is already under way, so a later signal replaces the number of an
  // earlier one.
  if (events.quit) quitSignal_ = events.quitSignal;
  if (events.quit && !engine_.application().quitRequested()) {
    engine_.log().Info(kLogDomain, "quit asked by a signal");
    engine_.application().Quit();
  }
  bool restartClock = false;
  if (events.suspend && !suspended_) {
    engine_.log().Info(kLogDomain, "suspending");
    engine_.SetFocused(false);
    engine_.SetPaused(true);
    suspended_ = true;
    // Flushed before stopping, since nothing more can be written until the process is continued.
    engine_.log().Flush();
    if (hooks_.stopProcess) {
      hooks_.stopProcess();
    } else {
      std::raise(SIGSTOP);
    }
    // Execution goes on here once the process is continued; the continue signal is already
    // recorded by then.
    const SignalEvents after = hooks_.pollSignals();
    // Merging the late resume into this batch lets the block below undo the suspension in the same
    // call, before another frame is stepped.
    events.resume = events.resume || after.resume;
    if (after.quit) quitSignal_ = after.quitSignal;
    if (after.quit && !engine_.application().quitRequested()) engine_.application().Quit();
  }
  if (events.resume && suspended_) {
    engine_.log().Info(kLogDomain, "resuming");
    suspended_ = false;
    engine_.SetPaused(false);
    engine_.SetFocused(true);
    restartClock = true;
  }
  return restartClock;
}

// The order sets the reason when several rules hold after one frame: quit wins over the frame
// limit, and that over the time limit.
bool FrameDriver::ShouldStop(std::int64_t frames, StopReason& reason) const {
  if (engine_.quitRequested()) {
    reason = StopReason::Quit;
    return true;
  }
  if (options_.frames && frames >= *options_.frames) {
    reason = StopReason::FrameLimit;
    return true;
  }
  if (options_.seconds && engine_.time().time() + kTimeLimitSlack >= *options_.seconds) {
    reason = StopReason::TimeLimit;
    return true;
  }
  return false;
}

// An engine without the service counts as having no work in flight.
bool FrameDriver::OutsideWorkInFlight() const {
  const engine::PendingWork* work = engine_.FindService<engine::PendingWork>();
  return work != nullptr && !work->idle();
}

DriverResult FrameDriver::Run() {
  using Seconds = std::chrono::duration<double>;
  FrameClock& clock = hooks_.clock != nullptr ? *hooks_.clock : steadyClock_;

  DriverResult result;
  FrameClock::TimePoint last = clock.Now();
  FrameClock::TimePoint next = last;
  // Fast mode only: the previous frame waited for real time because outside work was in flight.
  bool holding = false;
  while (true) {
    if (HandleSignals()) {
      last = next = clock.Now();
      holding = false;
    }

    double dt = FramePeriod();
    if (!options_.fast) {
      const FrameClock::TimePoint now = clock.Now();
      dt = Seconds(now - last).count();
      last = now;
    }
    engine_.Step(dt);
    ++result.frames;
    // Leaves before the pacing below, so the last frame is not followed by a sleep.
    if (ShouldStop(result.frames, result.reason)) break;

    bool paced = !options_.fast;
    if (options_.fast) {
      const bool wasHolding = holding;
      holding = OutsideWorkInFlight();
      // Frames raced until now: the real-time period counts from the end of this one.
      if (holding && !wasHolding) next = clock.Now();
      paced = holding;
    }
    if (paced) {
      // The deadline advances from the previous deadline, not from the current time, so a sleep
      // that wakes slightly late does not slow the average rate.
      next += std::chrono::duration_cast<FrameClock::TimePoint::duration>(Seconds(FramePeriod()));
      const FrameClock::TimePoint now = clock.Now();
      // After an overrun the deadline moves up to now. At a 20 ms period, a frame due at 20 that
      // ends at 70 makes the next deadline 90, not 40.
      if (next <= now) {
        next = now;
      } else {
        clock.SleepUntil(next);
      }
    }
  }
  result.gameTime = engine_.time().time();
  if (result.reason == StopReason::Quit) result.quitSignal = quitSignal_;
  return result;
}

}  // namespace shell
