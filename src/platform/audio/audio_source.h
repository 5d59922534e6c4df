#pragma once

#include <memory>
#include <vector>

#include "platform/audio/audio_system.h"
#include "platform/core/component.h"
#include "platform/math/vector3.h"

namespace engine {

class AudioClip;
struct AudioMixerGroup;

// A component that plays a clip through the engine's audio output: volume, pitch, loop, mute,
// the play position, and the mixer group its sound is routed to.
//
// Play starts the clip from `time` (0 unless set before), or goes on from where Pause left it;
// Stop ends it and puts the position back to 0; PlayOneShot plays another clip once on top,
// through the same group, without touching the source's own clip (Stop ends those too).
// Changes of volume, pitch, loop, mute and group apply to what plays at the end of the frame.
// Disabling or destroying the component stops it; enabling it plays when playOnAwake is set.
//
// Volume is 0..1 (values outside are clamped; NaN is refused with an error line and changes
// nothing), pitch 0..8 (NaN refused the same way).
class AudioSource : public Component {
 public:
  std::shared_ptr<AudioClip> clip;
  bool playOnAwake = false;

  float volume() const { return volume_; }
  void SetVolume(float volume);
  float pitch() const { return pitch_; }
  void SetPitch(float pitch);
  bool loop() const { return loop_; }
  void SetLoop(bool loop);
  bool mute() const { return mute_; }
  void SetMute(bool mute);
  const std::shared_ptr<AudioMixerGroup>& outputAudioMixerGroup() const { return group_; }
  void SetOutputAudioMixerGroup(std::shared_ptr<AudioMixerGroup> group);

  // Seconds into the clip: where it plays now, or where the next Play starts.
  float time() const;
  void SetTime(float seconds);
  // Playing and not paused.
  bool isPlaying() const;
  bool isPaused() const { return paused_; }
  // The voice of the audio output playing the clip (empty when none).
  AudioVoiceId voice() const { return voice_; }

  void Play();
  void Pause();
  void UnPause();
  void Stop();
  void PlayOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale = 1.0f);

  // Plays `clip` once at `position` on a temporary object of its own, which goes away when the
  // clip has played (real time, whatever the time scale).
  static void PlayClipAtPoint(Engine& engine, const std::shared_ptr<AudioClip>& clip,
                              Vector3 position, float volume = 1.0f);

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  AudioVoiceSettings Settings(float scale = 1.0f) const;
  void PushSettings();

  float volume_ = 1.0f;
  float pitch_ = 1.0f;
  bool loop_ = false;
  bool mute_ = false;
  bool paused_ = false;
  float startTime_ = 0.0f;
  std::shared_ptr<AudioMixerGroup> group_;
  AudioVoiceId voice_;
  std::vector<AudioVoiceId> oneShots_;
};

}  // namespace engine
