#pragma once

#include "platform/core/component.h"

namespace engine {

// The playback clock of a particle effect. Emission and drawing come with the drawing layer;
// this keeps whether the effect plays and how far it is into its cycle, which is what scripts
// ask about ("is the win burst still playing?").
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
};

}  // namespace engine
