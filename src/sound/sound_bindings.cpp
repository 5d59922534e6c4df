/*
 * Publishes the sound manager and the playback controls of audio sources to Lua, tying each script
 * name to a C++ function. Most entries point straight at member functions. The small free
 * functions above the registration cover what a member pointer does not express here: a callback
 * read and written like a field, a state read as a property, and a call with an optional argument.
 */
#include "sound/sound_bindings.h"

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/script/class_binder.h"
#include "platform/script/lua_state.h"
#include "sound/sound_manager.h"

namespace {

// Returns a copy of the stored function, so a script that reads the field and keeps the result is
// not affected by a later assignment.
engine::ScriptFunction GetPlayOverCallBack(SoundManager& manager) {
  return manager.m_SoundPlayOverCallBack;
}
// Writes the same member as RegisterSoundPlayOverCallBack, so whichever of the two a script used
// last decides which function is called.
void SetPlayOverCallBack(SoundManager& manager, engine::ScriptFunction callback) {
  manager.m_SoundPlayOverCallBack = std::move(callback);
}

bool IsPlaying(engine::AudioSource& source) {
  return source.isPlaying();
}
// The form without a scale, which plays at 1. It is a separate function because a C++ default
// argument is not part of a function pointer's type.
void PlayOneShot(engine::AudioSource& source, std::shared_ptr<engine::AudioClip> clip) {
  source.PlayOneShot(clip, 1.0f);
}
void PlayOneShotScaled(engine::AudioSource& source, std::shared_ptr<engine::AudioClip> clip,
                       float volumeScale) {
  source.PlayOneShot(clip, volumeScale);
}

}  // namespace

void RegisterSoundBindings(engine::LuaState& state) {
  using engine::BindClass;

  // PlayOneShot has two functions under one name: one takes the clip alone, the other the clip and
  // a volume scale.
  BindClass<engine::AudioSource>(state, "AudioSource")
      .Property<&IsPlaying>("isPlaying")
      .Method<&engine::AudioSource::Play>("Play")
      .Method<&engine::AudioSource::Pause>("Pause")
      .Method<&engine::AudioSource::UnPause>("UnPause")
      .Method<&engine::AudioSource::Stop>("Stop")
      .Extension<&PlayOneShot, &PlayOneShotScaled>("PlayOneShot");

  // The strings are what scripts call and are independent of the C++ names. Changing one, even the
  // spelling of SetVolum, still compiles but breaks the scripts that use it.
  BindClass<SoundManager>(state, "SoundManager")
      .Property<&GetPlayOverCallBack, &SetPlayOverCallBack>("m_SoundPlayOverCallBack", "field")
      .Method<&SoundManager::InitAudioMixer>("InitAudioMixer")
      .Method<&SoundManager::SwitchAudioMixer>("SwitchAudioMixer")
      .Method<&SoundManager::PlayBackSound>("PlayBackSound")
      .Method<&SoundManager::PlayBackSoundFadeIn>("PlayBackSoundFadeIn")
      .Method<&SoundManager::IsBGMPlaying>("IsBGMPlaying")
      .Method<&SoundManager::PauseBackSound>("PauseBackSound")
      .Method<&SoundManager::ResumeBackSound>("ResumeBackSound")
      .Method<&SoundManager::StopBackSound>("StopBackSound")
      .Method<&SoundManager::SetVolum>("SetVolum")
      .Method<&SoundManager::GetVolum>("GetVolum")
      .Method<&SoundManager::PlaySound>("PlaySound")
      .Method<&SoundManager::PlaySoundLoop>("PlaySoundLoop")
      .Method<&SoundManager::RemoveSound>("RemoveSound")
      .Method<&SoundManager::GetSoundByHash>("GetSoundByHash")
      .Method<&SoundManager::IsSoundPlaying>("IsSoundPlaying")
      .Method<&SoundManager::RegisterSoundPlayOverCallBack>("RegisterSoundPlayOverCallBack")
      .Method<&SoundManager::PauseAllSound>("PauseAllSound")
      .Method<&SoundManager::ResumeAllSound>("ResumeAllSound")
      .Method<&SoundManager::UnloadAllAudio>("UnloadAllAudio")
      .Method<&SoundManager::CanPlaySoundEffect>("CanPlaySoundEffect")
      .Method<&SoundManager::Play>("Play")
      .Method<&SoundManager::TweenMixerVolume>("TweenMixerVolume")
      .Method<&SoundManager::TweenOutBGM>("TweenOutBGM")
      .Method<&SoundManager::TweenInBGM>("TweenInBGM");
}
