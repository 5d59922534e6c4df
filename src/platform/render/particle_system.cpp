/*
 * Drives a particle effect one frame at a time. Update hands the frame's game delta to Simulate,
 * which ages and moves the live particles, drops the expired ones and, while playing, calls Emit
 * for new ones. The clock moves only after that, so the frame that completes a cycle still emits.
 * Play, Stop and Pause set playing_ and paused_ together, so the two are never both true.
 */
#include "platform/render/particle_system.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/core/engine.h"

namespace engine {

void ParticleSystem::Play() {
  if (playing_) return;
  if (!paused_) time_ = 0.0f;
  playing_ = true;
  paused_ = false;
}

// Leaves particles_ and emitDebt_ alone: live particles fly on, and a fraction of a particle still
// owed carries over to the next Play.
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

Color ParticleSystem::ColorOf(const Particle& p) const {
  const float t = p.lifetime > 0.0f ? std::clamp(p.age / p.lifetime, 0.0f, 1.0f) : 1.0f;
  return Color::Lerp(startColor, endColor, t);
}

// With startSize 0.2 and endSizeScale 0.5, a particle halfway through its life measures 0.2 * (1 -
// 0.5 * 0.5) = 0.15. A lifetime of zero or less counts as fully aged, which also avoids dividing
// by zero.
float ParticleSystem::SizeOf(const Particle& p) const {
  const float t = p.lifetime > 0.0f ? std::clamp(p.age / p.lifetime, 0.0f, 1.0f) : 1.0f;
  return startSize * (1.0f + (endSizeScale - 1.0f) * t);
}

void ParticleSystem::Emit() {
  // Seeding waits for the first particle, so a `seed` assigned after construction still counts,
  // while a change after that first particle has no effect. Seeds 0 and 1 give the same sequence.
  if (!seeded_) {
    random_.seed(seed == 0 ? 1u : seed);
    seeded_ = true;
  }
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  // std::clamp would let a NaN angle through, hence the isfinite test. The square root below keeps
  // directions from bunching at the axis: a draw of 0.25 already gives half the cone angle.
  const float cone = std::clamp(std::isfinite(coneAngle) ? coneAngle : 0.0f, 0.0f, 180.0f) *
                     std::numbers::pi_v<float> / 180.0f;
  // A direction within the cone around +y, turned by the object's rotation.
  const float polar = cone * std::sqrt(unit(random_));
  const float around = 2.0f * std::numbers::pi_v<float> * unit(random_);
  const Vector3 local{std::sin(polar) * std::cos(around), std::cos(polar),
                      std::sin(polar) * std::sin(around)};
  Particle p;
  p.position = transform().position();
  p.velocity = transform().rotation() * local * startSpeed;
  p.lifetime = startLifetime;
  particles_.push_back(p);
}

void ParticleSystem::Simulate(float dt) {
  if (!(dt > 0.0f)) return;
  for (Particle& p : particles_) {
    p.age += dt;
    // Velocity changes before position, so a particle already moves with this frame's gravity.
    p.velocity.y -= gravity * dt;
    p.position += p.velocity * dt;
  }
  // The negated test also drops a particle whose lifetime is NaN, which `age >= lifetime` would
  // keep forever.
  std::erase_if(particles_, [](const Particle& p) { return !(p.age < p.lifetime); });
  if (!playing_) return;
  const int cap = std::max(maxParticles, 0);
  if (particles_.capacity() < static_cast<std::size_t>(cap)) {
    particles_.reserve(static_cast<std::size_t>(cap));
  }
  // An infinite rate must not get past here: the debt would stay infinite and the loop below would
  // never end.
  if (!(rateOverTime > 0.0f) || !std::isfinite(rateOverTime) || !(startLifetime > 0.0f)) return;
  // Carries fractions between frames: at 10 per second and 0.016 s a frame the debt grows by 0.16,
  // reaches 1.12 on the seventh frame, emits one particle and keeps 0.12.
  emitDebt_ += rateOverTime * dt;
  while (emitDebt_ >= 1.0f) {
    emitDebt_ -= 1.0f;
    // The debt is paid even when the cap blocks the particle, so no backlog bursts out once older
    // ones die.
    if (particleCount() < cap) Emit();
  }
}

void ParticleSystem::Update() {
  const float dt = static_cast<float>(engine().time().deltaTime());
  Simulate(dt);
  if (!playing_) return;
  time_ += dt;
  if (time_ < duration) return;
  if (!loop) {
    Stop();
  } else if (duration > 0.0f && std::isfinite(duration)) {
    // Keeps the overshoot, even over several cycles: with a duration of 5, a time of 12 becomes 2.
    time_ = std::fmod(time_, duration);
  } else {
    time_ = 0.0f;
  }
}

}  // namespace engine
