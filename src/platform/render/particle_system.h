#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "platform/core/component.h"
#include "platform/math/color.h"
#include "platform/math/vector3.h"

namespace engine {

// A particle effect: its playback clock, which is what scripts ask about ("is the win burst
// still playing?"), and a basic emitter whose particles the drawing shows as camera-facing
// squares.
//
// While playing, `time()` advances by the game delta time each frame (so it follows the time
// scale and stops while game time is frozen). When it reaches `duration`, a looping system wraps
// around and a non-looping one stops by itself. With `playOnAwake` the system starts whenever it
// becomes active and enabled; becoming inactive or disabled stops it.
class ParticleSystem : public Component {
 public:
  bool loop = true;
  bool playOnAwake = true;
  // Length of one cycle in seconds. A non-looping system with no positive duration stops at
  // its first update; a looping one stays at time 0.
  float duration = 5.0f;

  // Emission, while playing: `rateOverTime` particles a second of game time (at most
  // `maxParticles` alive), from the object's position, flying at `startSpeed` within
  // `coneAngle` degrees of the object's up axis, pulled by `gravity` (world units / s^2 along
  // -y), each living `startLifetime` seconds. Over its life a particle's colour goes from
  // `startColor` to `endColor` and its size from `startSize` to `startSize * endSizeScale`.
  // Particles keep flying after a stop until their life ends; Stop removes none, Clear does.
  float rateOverTime = 10.0f;
  int maxParticles = 100;
  float startLifetime = 1.5f;
  float startSpeed = 2.0f;
  float startSize = 0.2f;
  float coneAngle = 25.0f;
  float gravity = 0.0f;
  Color startColor = Color::white();
  Color endColor{1.0f, 1.0f, 1.0f, 0.0f};
  float endSizeScale = 1.0f;
  // The emitter's random sequence: equal seeds give equal effects.
  std::uint32_t seed = 1;

  struct Particle {
    Vector3 position;
    Vector3 velocity;
    float age = 0.0f;
    float lifetime = 1.0f;
  };
  const std::vector<Particle>& particles() const { return particles_; }
  int particleCount() const { return static_cast<int>(particles_.size()); }
  // Colour and size of a particle at its age.
  Color ColorOf(const Particle& p) const;
  float SizeOf(const Particle& p) const;
  // Removes every particle.
  void Clear() { particles_.clear(); }

  bool isPlaying() const { return playing_; }
  bool paused() const { return paused_; }
  // Seconds into the current cycle.
  float time() const { return time_; }

  // Starts from the beginning when stopped, resumes when paused, does nothing when playing.
  void Play();
  // Stops and rewinds to the beginning of the cycle.
  void Stop();
  // Stops where it is; Play resumes from there.
  void Pause();

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  bool playing_ = false;
  bool paused_ = false;
  float time_ = 0.0f;
  void Simulate(float dt);
  void Emit();

  std::vector<Particle> particles_;
  float emitDebt_ = 0.0f;
  std::minstd_rand random_;
  bool seeded_ = false;
};

}  // namespace engine
