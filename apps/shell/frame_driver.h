#pragma once

// The frame driver: calls Engine::Step once per frame until a stop rule says the run is over.
//
// Two modes:
//   - real time: each frame steps the wall-clock time since the previous frame (a steady clock,
//     so changes to the system time do not matter), then sleeps to hold Time::targetFrameRate
//     (-1 means 60). A frame that overran starts the next one at once; the lost time is not
//     made up with a burst of short frames.
//   - fast (--fast): each frame steps exactly 1 / targetFrameRate seconds of virtual time. While
//     the game waits on outside work (the PendingWork service counts something in flight after
//     a frame: an HTTP request, an unpack, a worker job), the next frame starts no sooner than
//     one frame period of real time later, as in real-time mode; with nothing in flight frames
//     follow each other without sleeping. So an answer from outside arrives at the same game
//     time, within a frame or two, as in a real-time run, whatever the machine's speed, and the
//     time between such answers is skipped.
// The rate is read every frame: the game may change it while it runs.
//
// Stop rules, checked after every frame: the engine raised its quit events (quitRequested), the
// frame limit was reached, or game time reached the time limit.
//
// Between frames the driver takes the recorded signals (see signals.h): quit asks the
// application to quit, so the next frame raises the game's quit events and the run stops after
// it; suspend takes the focus away, pauses the game and stops the process; resume, when the run
// was suspended, pauses no more and gives the focus back. After a resume the real-time clock
// starts afresh, so the time spent stopped is not stepped as one long frame.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "apps/shell/signals.h"
#include "platform/core/engine.h"
#include "platform/core/pending_work.h"

namespace shell {

// The time source of real-time mode; tests give a fake one so that nothing really sleeps.
class FrameClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~FrameClock() = default;
  virtual TimePoint Now() = 0;
  virtual void SleepUntil(TimePoint when) = 0;
};

// std::chrono::steady_clock and std::this_thread::sleep_until.
class SteadyFrameClock : public FrameClock {
 public:
  TimePoint Now() override;
  void SleepUntil(TimePoint when) override;
};

struct DriverOptions {
  bool fast = false;
  // At least 1 when set.
  std::optional<std::int64_t> frames;
  // Game-time seconds, above 0 when set.
  std::optional<double> seconds;
};

struct DriverHooks {
  // The signals recorded since the last call; unset means no signals are watched.
  std::function<SignalEvents()> pollSignals;
  // Stops the process until it is continued; unset means raise(SIGSTOP).
  std::function<void()> stopProcess;
  // The clock of real-time mode and of fast mode's frames with outside work in flight; null
  // means a SteadyFrameClock. Must outlive Run.
  FrameClock* clock = nullptr;
};

enum class StopReason { Quit, FrameLimit, TimeLimit };

struct DriverResult {
  std::int64_t frames = 0;
  // Engine::time().time() after the last frame.
  double gameTime = 0.0;
  StopReason reason = StopReason::Quit;
  // The signal that asked the quit (SIGINT or SIGTERM), 0 when no signal did.
  int quitSignal = 0;
};

class FrameDriver {
 public:
  // The frame rate used when Time::targetFrameRate is -1 (or otherwise not above 0).
  static constexpr int kDefaultFrameRate = 60;

  FrameDriver(engine::Engine& engine, DriverOptions options, DriverHooks hooks = {});

  // Runs frames until a stop rule holds. Does not shut the engine down.
  DriverResult Run();

 private:
  double FramePeriod() const;
  // Acts on the recorded signals; returns true when the real-time clock must start afresh.
  bool HandleSignals();
  bool ShouldStop(std::int64_t frames, StopReason& reason) const;
  // True when the PendingWork service counts something in flight.
  bool OutsideWorkInFlight() const;

  engine::Engine& engine_;
  DriverOptions options_;
  DriverHooks hooks_;
  SteadyFrameClock steadyClock_;
  bool suspended_ = false;
  int quitSignal_ = 0;
};

}  // namespace shell
