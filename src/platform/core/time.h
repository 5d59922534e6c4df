#pragma once

#include <cstdint>

namespace engine {

// The engine's clocks. The frame driver injects every delta through Engine::Step, so all timing
// is exact and repeatable: tests step a virtual clock, the shell steps the wall clock.
//
// - Game time (`time`, `deltaTime`) advances by the frame delta, capped at `maximumDeltaTime`
//   and scaled by `timeScale`. A scale of 0 freezes game time, game-time waits and fixed steps.
// - Unscaled time advances by the same capped delta without the scale.
// - Real time (`realtimeSinceStartup`) advances by the raw delta handed to Step.
// - Inside a fixed step, `deltaTime` is `fixedDeltaTime` and `time` is the fixed step's time.
class Time {
 public:
  static constexpr double kDefaultFixedDeltaTime = 0.02;
  static constexpr double kDefaultMaximumDeltaTime = 1.0 / 3.0;

  double time() const { return inFixedStep_ ? fixedTime_ : time_; }
  double deltaTime() const { return inFixedStep_ ? fixedDeltaTime_ : deltaTime_; }
  double unscaledTime() const { return unscaledTime_; }
  double unscaledDeltaTime() const { return unscaledDeltaTime_; }
  double realtimeSinceStartup() const { return realtime_; }
  double fixedTime() const { return fixedTime_; }
  double fixedDeltaTime() const { return fixedDeltaTime_; }
  double maximumDeltaTime() const { return maximumDeltaTime_; }
  double timeScale() const { return timeScale_; }
  std::int64_t frameCount() const { return frameCount_; }
  bool inFixedStep() const { return inFixedStep_; }
  // Frames per second the driver aims at; -1 means as fast as the platform default (60).
  int targetFrameRate() const { return targetFrameRate_; }

  // Negative or non-finite scales are refused (the call returns false and nothing changes).
  bool SetTimeScale(double scale);
  bool SetFixedDeltaTime(double seconds);
  bool SetMaximumDeltaTime(double seconds);
  void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }

 private:
  friend class Engine;

  // Starts a frame of `dt` raw seconds; returns the game-time delta added to the fixed-step
  // accumulator.
  double BeginFrame(double dt);

  double time_ = 0.0;
  double deltaTime_ = 0.0;
  double unscaledTime_ = 0.0;
  double unscaledDeltaTime_ = 0.0;
  double realtime_ = 0.0;
  double fixedTime_ = 0.0;
  double fixedDeltaTime_ = kDefaultFixedDeltaTime;
  double maximumDeltaTime_ = kDefaultMaximumDeltaTime;
  double timeScale_ = 1.0;
  std::int64_t frameCount_ = 0;
  int targetFrameRate_ = -1;
  bool inFixedStep_ = false;
};

}  // namespace engine
