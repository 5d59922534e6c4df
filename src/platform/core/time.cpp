/*
 * Turns one raw frame delta into the game, unscaled and real clocks, and screens the settings that
 * shape them.
 */
#include "platform/core/time.h"

#include <algorithm>
#include <cmath>

namespace engine {

bool Time::SetTimeScale(double scale) {
  if (!std::isfinite(scale) || scale < 0.0) return false;
  timeScale_ = scale;
  return true;
}

bool Time::SetFixedDeltaTime(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0.0) return false;
  fixedDeltaTime_ = seconds;
  return true;
}

bool Time::SetMaximumDeltaTime(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0.0) return false;
  maximumDeltaTime_ = seconds;
  return true;
}

double Time::BeginFrame(double dt) {
  if (!std::isfinite(dt) || dt < 0.0) dt = 0.0;
  ++frameCount_;
  realtime_ += dt;
  // With the default cap of 1/3 s, a 2 s stall at scale 0.5 adds 2 to real time, 1/3 to unscaled
  // time and 1/6 to game time.
  const double capped = std::min(dt, maximumDeltaTime_);
  unscaledDeltaTime_ = capped;
  unscaledTime_ += capped;
  deltaTime_ = capped * timeScale_;
  time_ += deltaTime_;
  return deltaTime_;
}

}  // namespace engine
