/*
 * Drives one clip voice and a list of one-shot voices through AudioSystem. The setters store a
 * value and pass it on through PushSettings, so a voice already playing changes and a later Play
 * starts with the same values. Voices can end by themselves, so the methods check IsLive before
 * they rely on voice_. startTime_ holds the position only while no voice is live.
 */
#include "platform/audio/audio_source.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_mixer.h"
#include "platform/core/engine.h"

#define ENGINE_LOG_DOMAIN "audio"

namespace engine {
namespace {

// The object is held by reference across the wait, so it has to outlive this routine;
// PlayClipAtPoint starts it on a component of that same object.
Routine DestroyAfter(SceneObject& object, double seconds) {
  co_await WaitForSecondsRealtime{seconds};
  object.engine().Destroy(object);
}

}  // namespace

void AudioSource::SetVolume(float volume) {
  if (std::isnan(volume)) {
    ENGINE_LOG_ERROR(engine().log(), "AudioSource '{}': volume NaN refused; it stays {}",
                     sceneObject().name(), volume_);
    return;
  }
  volume_ = std::clamp(volume, 0.0f, 1.0f);
  PushSettings();
}

void AudioSource::SetPitch(float pitch) {
  if (std::isnan(pitch)) {
    ENGINE_LOG_ERROR(engine().log(), "AudioSource '{}': pitch NaN refused; it stays {}",
                     sceneObject().name(), pitch_);
    return;
  }
  pitch_ = std::clamp(pitch, 0.0f, 8.0f);
  PushSettings();
}

void AudioSource::SetLoop(bool loop) {
  loop_ = loop;
  PushSettings();
}

void AudioSource::SetMute(bool mute) {
  mute_ = mute;
  PushSettings();
}

void AudioSource::SetOutputAudioMixerGroup(std::shared_ptr<AudioMixerGroup> group) {
  group_ = std::move(group);
  PushSettings();
}

// Mute becomes gain 0 and not a stop, so a muted voice keeps its slot and can be heard again
// later. With volume 0.5 and scale 0.5 the gain is 0.25.
AudioVoiceSettings AudioSource::Settings(float scale) const {
  AudioVoiceSettings s;
  s.gain = mute_ ? 0.0f : volume_ * scale;
  s.pitch = pitch_;
  s.loop = loop_;
  s.group = group_;
  return s;
}

// Only the clip's voice is updated; one-shots keep the settings they were started with.
void AudioSource::PushSettings() {
  if (!voice_ || sceneObject().live() == false) return;
  AudioSystem::Of(engine()).Update(voice_, Settings());
}

float AudioSource::time() const {
  if (voice_) {
    auto& system = AudioSystem::Of(engine());
    if (system.IsLive(voice_)) return static_cast<float>(system.Time(voice_));
  }
  return startTime_;
}

void AudioSource::SetTime(float seconds) {
  if (!std::isfinite(seconds)) return;
  seconds = std::max(seconds, 0.0f);
  auto& system = AudioSystem::Of(engine());
  if (voice_ && system.IsLive(voice_)) {
    system.Seek(voice_, seconds);
  } else {
    startTime_ = seconds;
  }
}

bool AudioSource::isPlaying() const {
  if (!voice_ || paused_) return false;
  return AudioSystem::Of(engine()).IsLive(voice_);
}

void AudioSource::Play() {
  AudioSystem& system = AudioSystem::Of(engine());
  // A paused voice goes on where it was. One that is no longer live falls through and starts anew.
  if (paused_ && voice_ && system.IsLive(voice_)) {
    UnPause();
    return;
  }
  system.Stop(voice_);
  voice_ = {};
  paused_ = false;
  if (!clip) return;
  voice_ = system.Play(clip, Settings(), startTime_);
  // The start position serves one Play: after SetTime(2.5) the first Play begins at 2.5 s, the
  // next at 0.
  startTime_ = 0.0f;
}

void AudioSource::Pause() {
  if (!voice_) return;
  paused_ = true;
  AudioSystem::Of(engine()).SetPaused(voice_, true);
}

void AudioSource::UnPause() {
  if (!paused_) return;
  paused_ = false;
  AudioSystem::Of(engine()).SetPaused(voice_, false);
}

void AudioSource::Stop() {
  paused_ = false;
  startTime_ = 0.0f;
  // OnDisable and OnDestroy may both come here; the second call finds nothing left and returns
  // before it asks for the audio system.
  if (!voice_ && oneShots_.empty()) return;
  AudioSystem& system = AudioSystem::Of(engine());
  system.Stop(voice_);
  voice_ = {};
  paused_ = false;
  startTime_ = 0.0f;
  for (const AudioVoiceId id : oneShots_) system.Stop(id);
  oneShots_.clear();
}

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale) {
  if (!oneShot) return;
  if (std::isnan(volumeScale)) {
    ENGINE_LOG_ERROR(engine().log(), "AudioSource '{}': one-shot volume NaN refused",
                     sceneObject().name());
    return;
  }
  AudioSystem& system = AudioSystem::Of(engine());
  // Finished one-shots are dropped here, which keeps the list from growing with every sound
  // played.
  std::erase_if(oneShots_, [&system](AudioVoiceId id) { return !system.IsLive(id); });
  AudioVoiceSettings settings = Settings(std::max(volumeScale, 0.0f));
  settings.loop = false;
  settings.pitch = pitch_;
  // An empty id means that no voice was started, so there is nothing for Stop to end later.
  if (const AudioVoiceId id = system.Play(oneShot, settings)) oneShots_.push_back(id);
}

void AudioSource::PlayClipAtPoint(Engine& engine, const std::shared_ptr<AudioClip>& clip,
                                  Vector3 position, float volume) {
  if (!clip) return;
  SceneObject& object = engine.CreateObject("One shot audio");
  object.transform().SetPosition(position);
  auto& source = object.AddComponent<AudioSource>();
  source.clip = clip;
  source.SetVolume(volume);
  source.Play();
  source.StartRoutine(DestroyAfter(object, static_cast<double>(clip->length())));
}

void AudioSource::OnEnable() {
  if (playOnAwake) Play();
}

void AudioSource::OnDisable() {
  Stop();
}

void AudioSource::OnDestroy() {
  Stop();
}

}  // namespace engine
