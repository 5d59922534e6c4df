/*
 * Plays one looping music track and many effects, with clips loaded through the resource manager
 * and cached. An effect is a scene object with an audio source, and its instance id is the handle
 * that callers get. m_SoundEffects holds the live handles in ascending order, while watchers time
 * the effects that do not loop. Update ends those that are due, recycles their objects and then
 * tells the script; FixedUpdate gives parked watchers a new wait after a pause. Music needs the
 * source that Start finds or adds, and music requests made during an unload fade wait until it
 * ends.
 */
#include "sound/sound_manager.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"
#include "platform/core/prefs.h"
#include "platform/tween/tweener.h"
#include "script/resource_manager.h"

#define ENGINE_LOG_DOMAIN "sound"

namespace {

constexpr const char* kEffectName = "SoundEffect";
constexpr const char* kPooledName = "AudioNullPool";

// Looks at the first object only. A missing or empty list, a value that is not an asset and an
// asset of another class all give null.
std::shared_ptr<engine::AudioClip> ClipOf(const engine::ValueList* objects) {
  if (objects == nullptr || objects->empty()) return nullptr;
  if (const auto* asset = objects->front().get_if<std::shared_ptr<engine::Asset>>()) {
    return std::dynamic_pointer_cast<engine::AudioClip>(*asset);
  }
  return nullptr;
}

}  // namespace

SoundManager::SoundManager() {
  // These reserve capacity only; the containers stay empty. They spare the first effects from
  // growing the arrays during play.
  m_AudioPool.reserve(16);
  m_SoundEffects.reserve(64);
  watchers_.reserve(64);
  finished_.reserve(16);
  key_.reserve(64);
}

SoundManager::~SoundManager() = default;

void SoundManager::Start() {
  // The effect tables exist from construction (empty), so effects asked for before the first
  // frame are kept.
  m_IsPause = false;
  // A source already on the object is used as it is, with its own settings; one is added only if
  // there is none.
  auto* own = sceneObject().GetComponent<engine::AudioSource>();
  m_Audio = own != nullptr ? own : &sceneObject().AddComponent<engine::AudioSource>();
}

// ---- clips ----

std::shared_ptr<engine::AudioClip> SoundManager::GetAudioClip(const std::string& key) const {
  const auto it = sounds.find(key);
  return it == sounds.end() ? nullptr : it->second;
}

// The first clip under a key stays: a null clip or a key already present is ignored. LoadClip, in
// contrast, overwrites.
void SoundManager::AddAudioClip(const std::string& key, std::shared_ptr<engine::AudioClip> clip) {
  if (!clip || sounds.contains(key)) return;
  sounds.emplace(key, std::move(clip));
}

// Builds the key in the shared buffer key_, so a lookup needs no new string once the buffer is
// large enough: "ui" and "click" give "ui.click". MatchGroup writes to the same buffer, so the key
// lasts only until the next use.
std::shared_ptr<engine::AudioClip> SoundManager::FindCached(std::string_view ab,
                                                            std::string_view name) {
  key_.assign(ab);
  key_ += '.';
  key_ += name;
  const auto it = sounds.find(key_);
  return it == sounds.end() ? nullptr : it->second;
}

void SoundManager::LoadClip(std::string_view ab, std::string_view name, ClipAnswer answer) {
  std::string key = std::string(ab) + "." + std::string(name);
  // The names are copied because the views may point to text that is gone by the time the load
  // answers. A failure is logged and still answered, with a null clip and the key.
  auto fail = [this, key, ab = std::string(ab), name = std::string(name)](const ClipAnswer& a) {
    ENGINE_LOG_ERROR(engine().log(), "加载声音文件失败，abName:{},assetName:{}", ab, name);
    if (a) a(nullptr, key);
  };
  auto* resources = ManagerByName<ResourceManager>("ResourceManager");
  if (resources == nullptr) {
    fail(answer);
    return;
  }
  resources->LoadAudioClip(ab, std::string(name),
                           [this, self = engine::ObjectRef<SoundManager>(this), key, fail,
                            answer = std::move(answer)](const engine::ValueList& objects) {
                             // This test must come before any use of this, which may no longer
                             // exist when the load answers.
                             if (self.get() == nullptr)
                               return;  // the manager went away while the clip loaded
                             std::shared_ptr<engine::AudioClip> clip = ClipOf(&objects);
                             if (!clip) {
                               fail(answer);
                               return;
                             }
                             // Assignment, not insertion: if two loads of the same key overlap,
                             // the cache ends up with the clip that arrived last.
                             sounds[key] = clip;
                             if (answer) answer(clip, key);
                           });
}

void SoundManager::RequestClip(std::string_view ab, std::string_view name, ClipAnswer answer) {
  if (std::shared_ptr<engine::AudioClip> cached = FindCached(ab, name)) {
    // key_ still holds the key FindCached has just built. In this case the answer runs before
    // RequestClip returns, so callers must have their state ready first.
    answer(cached, key_);
    return;
  }
  LoadClip(ab, name, std::move(answer));
}

// ---- mixers ----

void SoundManager::InitAudioMixer(const std::string& abName, std::vector<std::string> assetNames,
                                  engine::ScriptFunction callback) {
  m_AudioMixerList.clear();
  auto* resources = ManagerByName<ResourceManager>("ResourceManager");
  if (resources == nullptr) {
    ENGINE_LOG_ERROR(engine().log(), "error!no audioMixer loaded!");
    return;
  }
  // Copied before the list is moved into the load, because the answer needs the names to label the
  // mixers.
  std::vector<std::string> names = assetNames;
  resources->LoadAudioMixer(
      abName, std::move(assetNames),
      [this, self = engine::ObjectRef<SoundManager>(this), names = std::move(names),
       callback](const engine::ValueList& objects) mutable {
        if (self.get() == nullptr) return;
        if (objects.empty()) {
          ENGINE_LOG_ERROR(engine().log(), "error!no audioMixer loaded!");
          return;
        }
        std::shared_ptr<engine::AudioMixer> first;
        // Objects and names are paired by position, and the shorter list sets the limit: three
        // names with two objects label two mixers.
        const std::size_t common = std::min(objects.size(), names.size());
        for (std::size_t i = 0; i < common; ++i) {
          std::shared_ptr<engine::AudioMixer> mixer;
          if (const auto* asset = objects[i].get_if<std::shared_ptr<engine::Asset>>()) {
            mixer = std::dynamic_pointer_cast<engine::AudioMixer>(*asset);
          }
          // An object that is not a mixer is skipped with its name, so the later pairs stay
          // aligned.
          if (!mixer) continue;
          m_AudioMixerList[names[i]] = mixer;
          if (!first) first = mixer;
        }
        // The first usable mixer becomes the current one. If none was usable this is null,
        // RouteMusic does nothing, and the script's callback still runs.
        m_CurrentAudioMixer = first;
        RouteMusic();
        callback.Call();
      });
}

void SoundManager::RouteMusic() {
  if (!m_Audio.get() || !m_CurrentAudioMixer) return;
  if (auto group = MatchGroup("BGM")) m_Audio.get()->SetOutputAudioMixerGroup(std::move(group));
}

void SoundManager::SwitchAudioMixer(const std::string& sceneName) {
  const auto it = m_AudioMixerList.find(sceneName);
  if (it == m_AudioMixerList.end()) {
    // An unknown name clears the current mixer instead of keeping the last one. Effects then start
    // without a group, and TweenMixerVolume refuses to run.
    m_CurrentAudioMixer = nullptr;
    ENGINE_LOG_ERROR(engine().log(), "尝试加载一个不存在的AudioMixer!尝试加载名称:{}", sceneName);
    return;
  }
  m_CurrentAudioMixer = it->second;
}

std::shared_ptr<engine::AudioMixerGroup> SoundManager::MatchGroup(std::string_view mixType) {
  if (!m_CurrentAudioMixer) return nullptr;
  engine::AudioMixerGroup* group = m_CurrentAudioMixer->FindFirstMatchingGroup(mixType);
  if (group == nullptr) {
    // The key names the mixer and the type, such as "mixer-group:Main/BGM", so each missing pair
    // is warned about once and not at every sound.
    key_.assign("mixer-group:");
    key_ += m_CurrentAudioMixer->name();
    key_ += '/';
    key_ += mixType;
    engine().log().WarningOnce(key_, ENGINE_LOG_DOMAIN,
                               "SoundManager: no group of the mixer '" +
                                   m_CurrentAudioMixer->name() + "' matches '" +
                                   std::string(mixType) + "'; its sounds play unrouted");
    return nullptr;
  }
  return m_CurrentAudioMixer->Share(group);
}

void SoundManager::TweenMixerVolume(const std::string& mixType, float targetVolume, float time,
                                    engine::ScriptFunction callback) {
  if (!m_CurrentAudioMixer) {
    ENGINE_LOG_ERROR(engine().log(), "混合器不存在，是否忘了设置？");
    return;
  }
  if (!std::isfinite(targetVolume) || !std::isfinite(time)) {
    ENGINE_LOG_ERROR(engine().log(),
                     "TweenMixerVolume: volume {} over {} s is not a number; nothing tweened",
                     targetVolume, time);
    return;
  }
  // The tween holds the mixer weakly, so it does not keep it alive, and it stays with this mixer
  // even if another becomes current meanwhile.
  std::weak_ptr<engine::AudioMixer> weak = m_CurrentAudioMixer;
  const float from = m_CurrentAudioMixer->GetFloat(mixType).value_or(0.0f);
  auto get = [from] { return from; };
  auto set = [weak, mixType](float value) {
    if (auto mixer = weak.lock()) mixer->SetFloat(mixType, value);
  };
  // The target is shifted down by 80: 80 tweens to 0 and 60 to -20. A negative time counts as 0.
  // The script's callback runs at each step, not once at the end.
  engine::Tweener::Of(engine())
      .To(get, set, targetVolume - 80.0f, std::max(time, 0.0f))
      .SetTarget(*this)
      .OnStep([callback] { callback.Call(); });
}

// ---- music ----

void SoundManager::PlayBackSound(const std::string& abName, const std::string& assetName,
                                 const std::string& mixType) {
  // During the unload fade only the newest request is kept; it replaces an earlier deferred one
  // and runs when the fade completes.
  if (m_FadingBGM) {
    m_SwitchBgmEvent = [this, abName, assetName, mixType] {
      PlayBackSound(abName, assetName, mixType);
    };
    return;
  }
  // Set before the request, since a cached clip answers at once. It also filters late answers: if
  // track A is still loading when B is requested, A's key no longer matches and A is not played.
  backSoundKey = abName + "." + assetName;
  auto answer = [this](const std::shared_ptr<engine::AudioClip>& clip, const std::string& key) {
    if (!clip || key != backSoundKey || !m_Audio.get()) return;
    m_Audio.get()->SetLoop(true);
    m_Audio.get()->clip = clip;
    m_Audio.get()->Play();
  };
  try {
    RequestClip(abName, assetName, answer);
  } catch (const std::exception& e) {
    // A bundle name that resolves to nothing; the resource manager has said which.
    ENGINE_LOG_ERROR(engine().log(), "加载声音文件失败，abName:{},assetName:{}", abName, assetName);
  }
}

void SoundManager::PlayBackSoundFadeIn(const std::string& abName, const std::string& assetName,
                                       const std::string& mixType) {
  // The whole call is deferred, not just the PlayBackSound part, so that the fade-in also waits
  // for the running fade-out.
  if (m_FadingBGM) {
    m_SwitchBgmEvent = [this, abName, assetName, mixType] {
      PlayBackSoundFadeIn(abName, assetName, mixType);
    };
    return;
  }
  PlayBackSound(abName, assetName, mixType);
  TweenInBGM(m_BGMFadeInTime, nullptr);
}

bool SoundManager::IsBGMPlaying() const {
  return m_Audio.get() && m_Audio.get()->isPlaying();
}

// Mutes without stopping: the track runs on silently and IsBGMPlaying can still be true.
// ResumeBackSound sets the volume to 1, not to its earlier value.
void SoundManager::PauseBackSound() {
  if (m_Audio.get() != nullptr) m_Audio.get()->SetVolume(0.0f);
}

void SoundManager::ResumeBackSound() {
  if (m_Audio.get() != nullptr) m_Audio.get()->SetVolume(1.0f);
}

void SoundManager::StopBackSound() {
  // Clearing the key also cancels a track that is still loading, because its answer will no longer
  // match.
  backSoundKey.clear();
  if (m_Audio.get() != nullptr) m_Audio.get()->Stop();
}

void SoundManager::SetVolum(float volume) {
  if (!m_Audio.get()) return;
  // Written as a negated range test so that NaN is refused too; every comparison with NaN is
  // false.
  if (!(volume >= 0.0f && volume <= 1.0f)) {
    ENGINE_LOG_ERROR(engine().log(),
                     "SetVolum: the music volume must be 0 to 1, not {}; it stays {}", volume,
                     m_Audio.get()->volume());
    return;
  }
  m_Audio.get()->SetVolume(volume);
}

float SoundManager::GetVolum() const {
  return m_Audio.get() != nullptr ? m_Audio.get()->volume() : 0.0f;
}

void SoundManager::TweenInBGM(float time, std::function<void()> callback) {
  if (!m_Audio.get()) return;
  if (std::isnan(time)) {
    ENGINE_LOG_ERROR(engine().log(), "TweenInBGM: the time is not a number; nothing tweened");
    return;
  }
  if (!m_Audio.get()->isPlaying()) m_Audio.get()->Play();
  // The starting volume also picks the target: 0 stays at 0, so music muted by PauseBackSound is
  // not raised, while 0.3 rises to 1.
  const float from = m_Audio.get()->volume();
  engine::ObjectRef<engine::AudioSource> source = m_Audio.get();
  engine::Tweener::Of(engine())
      .To([from] { return from; },
          [source](float value) {
            if (auto* s = source.get()) s->SetVolume(value);
          },
          from == 0.0f ? 0.0f : 1.0f, std::max(time, 0.0f))
      .SetTarget(*this)
      .OnComplete([callback = std::move(callback)] {
        if (callback) callback();
      });
}

void SoundManager::TweenOutBGM(float time, std::function<void()> callback) {
  if (!m_Audio.get()) return;
  if (std::isnan(time)) {
    ENGINE_LOG_ERROR(engine().log(), "TweenOutBGM: the time is not a number; nothing tweened");
    return;
  }
  const float from = m_Audio.get()->volume();
  // A reference that can turn null, because the source may be destroyed while the tween runs.
  engine::ObjectRef<engine::AudioSource> source = m_Audio.get();
  engine::Tweener::Of(engine())
      .To([from] { return from; },
          [source](float value) {
            if (auto* s = source.get()) s->SetVolume(value);
          },
          0.0f, std::max(time, 0.0f))
      .SetTarget(*this)
      .OnComplete([source, callback = std::move(callback)] {
        // The source stops before the callback runs. In the other order, a track started by the
        // callback would be stopped at once.
        if (auto* s = source.get()) s->Stop();
        if (callback) callback();
      });
}

void SoundManager::StartFadeOutForUnload() {
  m_FadingBGM = true;
  TweenOutBGM(m_BGMFadeOutTime, [this] {
    // The flag is cleared before the deferred request runs; otherwise PlayBackSound would see a
    // fade and defer itself again.
    m_FadingBGM = false;
    if (m_SwitchBgmEvent) {
      // Moved to a local and the member cleared first, so the running function is not overwritten
      // if it leads to another deferred request.
      std::function<void()> deferred = std::move(m_SwitchBgmEvent);
      m_SwitchBgmEvent = nullptr;
      deferred();
    }
  });
}

// ---- effects ----

bool SoundManager::IsLive(int handle) const {
  // The binary search relies on m_SoundEffects being sorted, which SupplyEffectObject keeps true
  // when it inserts.
  return std::binary_search(m_SoundEffects.begin(), m_SoundEffects.end(), handle);
}

void SoundManager::Forget(int handle) {
  const auto it = std::lower_bound(m_SoundEffects.begin(), m_SoundEffects.end(), handle);
  // lower_bound gives the first handle not below the one sought, so equality must be checked: with
  // 4 and 9 live, looking for 7 finds 9, which must stay.
  if (it != m_SoundEffects.end() && *it == handle) m_SoundEffects.erase(it);
}

engine::SceneObject* SoundManager::SupplyEffectObject(std::string_view assetName,
                                                      engine::Vector3 pos) {
  // A position of exactly zero counts as none given and means the manager's own position.
  if (pos == engine::Vector3(0.0f, 0.0f, 0.0f)) pos = transform().position();
  engine::SceneObject* object = nullptr;
  // The pool is used oldest first. Ids whose objects no longer exist are dropped on the way, and a
  // new object is made only when the pool runs out.
  while (object == nullptr && !m_AudioPool.empty()) {
    const int id = m_AudioPool.front();
    m_AudioPool.erase(m_AudioPool.begin());
    engine::SceneObject* pooled = engine().ObjectById(id);
    // A pooled object whose scene went away is not reused.
    if (pooled != nullptr && !pooled->destroyed()) object = pooled;
  }
  if (object == nullptr) {
    object = &engine().CreateObject(kEffectName);
    object->AddComponent<engine::AudioSource>();
  }
  object->transform().SetPosition(pos);
  object->SetName(std::string(assetName));
  const int handle = object->instanceId();
  // Inserted at its sorted place: 7 goes between 4 and 9.
  m_SoundEffects.insert(std::lower_bound(m_SoundEffects.begin(), m_SoundEffects.end(), handle),
                        handle);
  return object;
}

void SoundManager::StartEffectSource(engine::SceneObject& object,
                                     const std::shared_ptr<engine::AudioClip>& clip,
                                     std::string_view mixType, bool loop) {
  if (!clip) return;
  auto* source = object.GetComponent<engine::AudioSource>();
  if (source == nullptr) source = &object.AddComponent<engine::AudioSource>();
  if (m_CurrentAudioMixer) {
    // Without a matching group the source's output is left alone; for a pooled object that means
    // unrouted, because ReturnToPool cleared it.
    if (auto group = MatchGroup(mixType)) source->SetOutputAudioMixerGroup(std::move(group));
  } else {
    ENGINE_LOG_ERROR(engine().log(), "警告：音效混合器为空，是否忘记设置？");
  }
  source->clip = clip;
  source->SetLoop(loop);
  source->Play();
}

int SoundManager::PlaySound(std::string_view abName, std::string_view assetName,
                            std::string_view mixType, engine::Vector3 pos) {
  return PlayEffect(abName, assetName, mixType, pos, false);
}

int SoundManager::PlaySoundLoop(std::string_view abName, std::string_view assetName,
                                std::string_view mixType, engine::Vector3 pos) {
  return PlayEffect(abName, assetName, mixType, pos, true);
}

// The handle is returned even while the clip is still loading, so the caller can already remove
// the effect. kFailureHandle comes back only when something throws.
int SoundManager::PlayEffect(std::string_view abName, std::string_view assetName,
                             std::string_view mixType, engine::Vector3 pos, bool loop) {
  int handle = kFailureHandle;
  try {
    engine::SceneObject* object = SupplyEffectObject(assetName, pos);
    // Kept outside the try block's scope so that the handler can remove the object if a later step
    // throws.
    handle = object->instanceId();
    // A cached clip starts before the call returns, and nothing is allocated for it.
    if (std::shared_ptr<engine::AudioClip> cached = FindCached(abName, assetName)) {
      StartEffectSource(*object, cached, mixType, loop);
      // Looping effects get no watcher: they do not end by themselves and stay live until
      // RemoveSound or UnloadAllAudio.
      if (!loop) StartWatcher(handle);
      return handle;
    }
    LoadClip(abName, assetName,
             [this, handle, loop, mixType = std::string(mixType)](
                 const std::shared_ptr<engine::AudioClip>& clip, const std::string&) {
               // The object is looked up again by its handle, since it may have been destroyed
               // during the load. With a null clip nothing plays, but a non-looping effect still
               // goes to StartWatcher, which can finish it at once.
               engine::SceneObject* target = engine().ObjectById(handle);
               if (target == nullptr || target->destroyed()) return;
               StartEffectSource(*target, clip, mixType, loop);
               if (!loop) StartWatcher(handle);
             });
    return handle;
  } catch (const std::exception& e) {
    ENGINE_LOG_ERROR(engine().log(), "音频加载错误,assetName:{} abName:{} {}", assetName, abName,
                     e.what());
    if (handle != kFailureHandle) RemoveSound(handle);
    return kFailureHandle;
  }
}

double SoundManager::WaitFor(const engine::AudioSource& source) const {
  // A 2 s clip waits 2.0 at time scale 1 and 1.0 at 0.5. Scales below 0.01 count as 0.01, so at
  // scale 0 the wait is 0.02 and not 0.
  const double scale = std::max(engine().time().timeScale(), 0.01);
  return source.clip ? static_cast<double>(source.clip->length()) * scale : 0.0;
}

void SoundManager::StartWatcher(int handle) {
  // One watcher per handle: a later one for the same handle replaces the earlier.
  std::erase_if(watchers_, [handle](const Watcher& w) { return w.handle == handle; });
  Watcher w;
  w.handle = handle;
  engine::SceneObject* object = engine().ObjectById(handle);
  auto* source = object != nullptr ? object->GetComponent<engine::AudioSource>() : nullptr;
  if (source != nullptr && source->clip) {
    w.wait = WaitFor(*source);
    w.until = engine().time().time() + w.wait;
    watchers_.push_back(w);
    return;
  }
  // No clip: nothing to wait for.
  if (m_IsPause) {
    // During a pause even an effect with no clip is not reported; it is parked until FixedUpdate
    // gives it a new wait.
    w.phase = Watcher::Phase::Paused;
    watchers_.push_back(w);
    return;
  }
  watchers_.push_back(w);
  if (FinishWatcher(watchers_.size() - 1)) CallPlayOver(handle);
}

void SoundManager::CallPlayOver(int handle) {
  if (!m_SoundPlayOverCallBack) return;
  // One argument list kept for every call: the arguments are on the Lua stack before the
  // function runs, so a callback that ends another effect at once may reuse it.
  playOverArgs_.resize(1);
  playOverArgs_[0] = engine::Value(static_cast<std::int64_t>(handle));
  m_SoundPlayOverCallBack.Call(playOverArgs_);
}

// Removes the watcher in any case but returns true only if the effect was still live. RemoveSound
// leaves its watcher behind, and this check is what keeps a removed effect from being reported
// later.
bool SoundManager::FinishWatcher(std::size_t index) {
  const int handle = watchers_[index].handle;
  watchers_.erase(watchers_.begin() + static_cast<std::ptrdiff_t>(index));
  if (!IsLive(handle)) return false;
  Forget(handle);
  if (engine::SceneObject* object = engine().ObjectById(handle)) ReturnToPool(*object);
  return true;
}

void SoundManager::Update() {
  const double now = engine().time().time();
  for (std::size_t i = 0; i < watchers_.size();) {
    Watcher& w = watchers_[i];
    if (w.phase == Watcher::Phase::Paused || now < w.until) {
      ++i;
      continue;
    }
    // An effect that falls due during a pause is parked instead of finished, since its sound was
    // paused too.
    if (w.phase == Watcher::Phase::Waiting && m_IsPause) {
      w.phase = Watcher::Phase::Paused;
      ++i;
      continue;
    }
    // Copied before FinishWatcher erases the entry, because w would then refer to the next
    // watcher. The index stays put for the same reason: the next one has moved into this place.
    const int handle = w.handle;
    if (FinishWatcher(i)) finished_.push_back(handle);
  }
  // Callbacks last: a callback may play or remove effects, and start watchers of its own.
  for (std::size_t i = 0; i < finished_.size(); ++i) {
    CallPlayOver(finished_[i]);
  }
  finished_.clear();
}

void SoundManager::FixedUpdate() {
  if (m_IsPause) return;
  const double now = engine().time().time();
  for (Watcher& w : watchers_) {
    if (w.phase != Watcher::Phase::Paused) continue;
    // The pause ended: one whole clip length more from this physics step.
    engine::SceneObject* object = engine().ObjectById(w.handle);
    auto* source = object != nullptr ? object->GetComponent<engine::AudioSource>() : nullptr;
    // An object that is gone gets a wait of 0, so the next Update clears its watcher away.
    w.wait = source != nullptr ? WaitFor(*source) : 0.0;
    w.until = now + w.wait;
    w.phase = Watcher::Phase::WaitingAgain;
  }
}

void SoundManager::ReturnToPool(engine::SceneObject& object) {
  // Below the limit the object is stripped for reuse: its clip is released and its group cleared,
  // so neither carries over to the next effect. Above it the object is destroyed.
  if (static_cast<int>(m_AudioPool.size()) < m_PoolMaxLength) {
    object.SetName(kPooledName);
    if (auto* source = object.GetComponent<engine::AudioSource>()) {
      source->Stop();
      source->clip = nullptr;
      source->SetOutputAudioMixerGroup(nullptr);
    }
    m_AudioPool.push_back(object.instanceId());
    return;
  }
  engine().Destroy(object);
}

// Ends an effect early, without a play-over callback, and destroys its object instead of pooling
// it. A handle that is not live is ignored, so removing twice does no harm.
void SoundManager::RemoveSound(int hash) {
  if (!IsLive(hash)) return;
  if (engine::SceneObject* object = engine().ObjectById(hash)) {
    if (auto* source = object->GetComponent<engine::AudioSource>()) source->Stop();
    engine().Destroy(*object);
  }
  Forget(hash);
}

engine::AudioSource* SoundManager::GetSoundByHash(int hash) const {
  if (!IsLive(hash)) return nullptr;
  engine::SceneObject* object = engine().ObjectById(hash);
  if (object == nullptr || object->destroyed()) return nullptr;
  return object->GetComponent<engine::AudioSource>();
}

bool SoundManager::IsSoundPlaying(int hash) const {
  // True for as long as the handle is live, which includes effects that are paused or still
  // loading.
  return IsLive(hash);
}

void SoundManager::RegisterSoundPlayOverCallBack(engine::ScriptFunction callback) {
  m_SoundPlayOverCallBack = std::move(callback);
}

void SoundManager::PauseAllSound() {
  // The flag makes Update park watchers that fall due. The music source is not among the effects
  // and plays on.
  m_IsPause = true;
  for (int handle : m_SoundEffects) {
    if (auto* source = GetSoundByHash(handle)) source->Pause();
  }
}

void SoundManager::ResumeAllSound() {
  // Clearing the flag lets the next FixedUpdate give each parked watcher a fresh wait.
  m_IsPause = false;
  for (int handle : m_SoundEffects) {
    if (auto* source = GetSoundByHash(handle)) source->Play();
  }
}

void SoundManager::UnloadAllAudio() {
  try {
    // The fade starts first and runs on after this function returns. Clearing the lists below
    // makes all effect handles dead at once and drops their watchers, so no play-over callbacks
    // follow for them.
    StartFadeOutForUnload();
    m_AudioPool.clear();
    m_SoundEffects.clear();
    watchers_.clear();
    sounds.clear();
  } catch (const std::exception& e) {
    ENGINE_LOG_ERROR(engine().log(), "UnloadAllAudio Error:{}", e.what());
  }
}

bool SoundManager::CanPlaySoundEffect() const {
  // A setting that was never stored counts as 1, so effects are on by default; any other value
  // turns them off.
  return engine().prefs().GetInt(kSoundEffectPref, 1) == 1;
}

// Gives no handle, so the sound is outside the pause, removal and play-over handling. This method
// checks the effects setting itself, while PlaySound and PlaySoundLoop leave that to the caller.
void SoundManager::Play(const std::shared_ptr<engine::AudioClip>& clip, engine::Vector3 position) {
  if (!clip || !CanPlaySoundEffect()) return;
  engine::AudioSource::PlayClipAtPoint(engine(), clip, position);
}
