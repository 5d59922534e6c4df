#pragma once

#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/audio/audio_source.h"
#include "platform/core/object_ref.h"
#include "platform/framework/framework_component.h"
#include "platform/math/vector3.h"
#include "platform/script/script_function.h"

namespace engine {
class AudioClip;
struct AudioMixerGroup;
class AudioMixer;

class SceneObject;
}  // namespace engine

// The manager of music and sound effects, registered as "SoundManager".
//
// Music plays on the manager's own audio source (added when the object has none), looping,
// with fades through the tweening library. Sound effects play on effect objects ("SoundEffect",
// each with an audio source) that the manager creates, tracks by handle (the object's instance
// id) and pools when they are done: at most m_PoolMaxLength idle ones wait for reuse, renamed
// "AudioNullPool". Clips come from asset bundles through the resource manager and are cached
// under bundle name + "." + asset name; mixers too, kept by asset name, and the current mixer
// routes new effects to its first group whose path matches the play request's mixer-group name
// (`mixType`) and the music to its first group matching "BGM".
//
// A one-shot effect is watched: when its clip has played (its length in real time, however the
// game time is scaled; a pause of all effects pushes the end one clip length past the first
// physics step after the resume) the effect object goes back to the pool and
// m_SoundPlayOverCallBack hears the handle. The watchers are records checked every frame and
// every physics step, not routines, so a warm pool plays an effect without allocating.
//
// Failures answer what scripts expect and say so in the log: the failure handle (INT_MIN) for an
// effect whose load fails at once, none for a source that is gone, nothing tweened without a
// mixer. A mixer-group name that matches no group leaves the source unrouted (one warning per
// name); NaN or negative volumes are refused with an error line and change nothing.
class SoundManager : public engine::Manager {
 public:
  static constexpr int kFailureHandle = INT_MIN;
  static constexpr const char* kSoundEffectPref = "MyPlugins/Tessel_SoundEffect";

  SoundManager();
  ~SoundManager() override;

  void InitAudioMixer(const std::string& abName, std::vector<std::string> assetNames,
                      engine::ScriptFunction callback);
  void SwitchAudioMixer(const std::string& sceneName);

  void PlayBackSound(const std::string& abName, const std::string& assetName,
                     const std::string& mixType);
  void PlayBackSoundFadeIn(const std::string& abName, const std::string& assetName,
                           const std::string& mixType);
  bool IsBGMPlaying() const;
  void PauseBackSound();
  void ResumeBackSound();
  void StopBackSound();
  void SetVolum(float volume);
  float GetVolum() const;

  int PlaySound(std::string_view abName, std::string_view assetName, std::string_view mixType,
                engine::Vector3 pos);
  int PlaySoundLoop(std::string_view abName, std::string_view assetName, std::string_view mixType,
                    engine::Vector3 pos);
  void RemoveSound(int hash);
  engine::AudioSource* GetSoundByHash(int hash) const;
  bool IsSoundPlaying(int hash) const;
  void RegisterSoundPlayOverCallBack(engine::ScriptFunction callback);
  void PauseAllSound();
  void ResumeAllSound();
  void UnloadAllAudio();
  bool CanPlaySoundEffect() const;
  void Play(const std::shared_ptr<engine::AudioClip>& clip, engine::Vector3 position);

  void TweenMixerVolume(const std::string& mixType, float targetVolume, float time,
                        engine::ScriptFunction callback);
  void TweenOutBGM(float time, std::function<void()> callback);
  void TweenInBGM(float time, std::function<void()> callback);

  // The clip cache: the clip under `key`, or none; an insert keeps an existing entry and
  // ignores an empty clip.
  std::shared_ptr<engine::AudioClip> GetAudioClip(const std::string& key) const;
  void AddAudioClip(const std::string& key, std::shared_ptr<engine::AudioClip> clip);

  // The music source (null before Start).
  engine::AudioSource* musicSource() const { return m_Audio.get(); }
  // Idle effect objects and live handles, for tools and tests.
  std::size_t poolSize() const { return m_AudioPool.size(); }
  std::size_t liveEffectCount() const { return m_SoundEffects.size(); }
  std::size_t watcherCount() const { return watchers_.size(); }

  void Start() override;
  void Update() override;
  void FixedUpdate() override;

  // Script-visible.
  engine::ScriptFunction m_SoundPlayOverCallBack;
  // The state the operations keep (scripts see only the operations).
  std::map<std::string, std::shared_ptr<engine::AudioMixer>> m_AudioMixerList;
  std::shared_ptr<engine::AudioMixer> m_CurrentAudioMixer;
  float m_BGMFadeOutTime = 1.0f;
  float m_BGMFadeInTime = 1.0f;
  std::function<void()> m_SwitchBgmEvent;
  bool m_FadingBGM = false;
  int m_PoolMaxLength = 10;
  std::string backSoundKey;
  bool m_IsPause = false;

 private:
  struct Watcher {
    enum class Phase { Waiting, Paused, WaitingAgain };
    int handle = 0;
    Phase phase = Phase::Waiting;
    double until = 0.0;
    double wait = 0.0;
  };

  using ClipAnswer =
      std::function<void(const std::shared_ptr<engine::AudioClip>&, const std::string&)>;
  // The cached clip of ab + "." + name (left in key_), or none.
  std::shared_ptr<engine::AudioClip> FindCached(std::string_view ab, std::string_view name);
  // Asks the resource manager; the answer comes later or at once, with no clip on a failed
  // load (logged). Throws what the resource manager throws for a name it cannot resolve.
  void LoadClip(std::string_view ab, std::string_view name, ClipAnswer answer);
  // From the cache at once, else through LoadClip.
  void RequestClip(std::string_view ab, std::string_view name, ClipAnswer answer);
  int PlayEffect(std::string_view abName, std::string_view assetName, std::string_view mixType,
                 engine::Vector3 pos, bool loop);
  engine::SceneObject* SupplyEffectObject(std::string_view assetName, engine::Vector3 pos);
  void StartEffectSource(engine::SceneObject& object,
                         const std::shared_ptr<engine::AudioClip>& clip, std::string_view mixType,
                         bool loop);
  void StartWatcher(int handle);
  // Drops the watcher; true when its effect was still live and went back to the pool (its
  // play-over callback is then due).
  bool FinishWatcher(std::size_t index);
  void ReturnToPool(engine::SceneObject& object);
  void CallPlayOver(int handle);
  void RouteMusic();
  void StartFadeOutForUnload();
  std::shared_ptr<engine::AudioMixerGroup> MatchGroup(std::string_view mixType);
  bool IsLive(int handle) const;
  void Forget(int handle);
  double WaitFor(const engine::AudioSource& source) const;

  engine::ObjectRef<engine::AudioSource> m_Audio;
  std::vector<int> m_AudioPool;     // idle effect objects (instance ids), oldest first
  std::vector<int> m_SoundEffects;  // live handles, sorted (a handle is its object's id)
  std::unordered_map<std::string, std::shared_ptr<engine::AudioClip>> sounds;
  std::vector<Watcher> watchers_;   // the end-of-effect watchers, by handle
  std::vector<int> finished_;       // handles whose play-over callback is due
  std::string key_;                 // reused to build cache keys without allocating
  engine::ValueList playOverArgs_;  // reused for the play-over callback's argument
};
