/*
 * Runs a playback clock from two flags, where paused_ is what lets Play keep time_ instead of
 * rewinding it.
 */
#include "platform/render/particle_system.h"

#include <cmath>

#include "platform/core/engine.h"

namespace engine {

void ParticleSystem::Play() {
  if (playing_) return;
  if (!paused_) time_ = 0.0f;
  playing_ = true;
  paused_ = false;
}

void ParticleSystem::Stop() {
  playing_ = false;
  paused_ = false;
  time_ = 0.0f;
}

void ParticleSystem::Pause() {
  if (!playing_) return;
  playing_ = false;
  paused_ = true;
}

void ParticleSystem::OnEnable() {
  if (playOnAwake) Play();
}

void ParticleSystem::OnDisable() {
  Stop();
}

void ParticleSystem::Update() {
  if (!playing_) return;
  time_ += static_cast<float>(engine().time().deltaTime());
  if (time_ < duration) return;
  if (!loop) {
    Stop();
  } else if (duration > 0.0f && std::isfinite(duration)) {
    // Keeps the overshoot so that cycles do not drift: with duration 5, a time of 5.2 continues at
    // 0.2.
    time_ = std::fmod(time_, duration);
  } else {
    time_ = 0.0f;
  }
}

}  // namespace engine
