// Music and mixers of the sound manager: late clips, fades, the deferred switch during the
// unloading fade-out, mixer loading and switching, and mixer volume tweens, with the mixed
// samples read back.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_source.h"
#include "sound_fixture.h"

namespace sound_test {
namespace {

using ::testing::HasSubstr;

constexpr double kToneRms = 0.5 / std::numbers::sqrt2;

double Db(double ratio) {
  return 20.0 * std::log10(ratio);
}

// The tweening library's default curve: fast at first, gentle at the end.
double OutQuad(double progress) {
  return 1.0 - (1.0 - progress) * (1.0 - progress);
}

class SoundMusic : public SoundFixture {
 protected:
  void SetUp() override { PublishAndInitialize(); }
  std::string MusicClip() {
    auto* music = sound->musicSource();
    return music != nullptr && music->clip ? music->clip->name() : std::string("none");
  }
  // Loads a bundle through the resource manager and waits for it.
  void Preload(const char* ab, const char* name) {
    bool done = false;
    resources->LoadAudioClip(ab, std::string(name),
                             [&done](const engine::ValueList&) { done = true; });
    ASSERT_TRUE(StepUntil([&done] { return done; }));
  }
};

TEST_F(SoundMusic, OnlyTheLatestRequestPlaysWhateverOrderTheClipsArriveIn) {
  Preload("music2", "songb");
  sound->PlayBackSound("music", "songa", "BGM");   // its bundle still has to be read
  sound->PlayBackSound("music2", "songb", "BGM");  // answered at once
  EXPECT_EQ(MusicClip(), "songb");
  EXPECT_EQ(sound->backSoundKey, "music2.songb");
  ASSERT_TRUE(
      StepUntil([&] { return resources->GetLoadedAssetBundle("music.bundle") != nullptr; }));
  Run(0.1);
  EXPECT_EQ(MusicClip(), "songb") << "the older clip came later and was ignored";
  EXPECT_TRUE(sound->IsBGMPlaying());
  EXPECT_TRUE(sound->musicSource()->loop());

  // A stop before the clip arrives: the clip is ignored when it does.
  sound->StopBackSound();
  sound->PlayBackSound("sfx", "long", "BGM");
  sound->StopBackSound();
  EXPECT_EQ(sound->backSoundKey, "");
  ASSERT_TRUE(StepUntil([&] { return resources->GetLoadedAssetBundle("sfx.bundle") != nullptr; }));
  Run(0.1);
  EXPECT_FALSE(sound->IsBGMPlaying());
}

TEST_F(SoundMusic, FadeInRisesFromWhereTheVolumeIsAndKeepsAMutedSourceMuted) {
  Preload("music", "songa");
  sound->SetVolum(0.5f);
  const std::size_t start = frames();
  sound->PlayBackSoundFadeIn("music", "songa", "BGM");
  Run(0.5);
  EXPECT_NEAR(sound->GetVolum(), 0.5 + 0.5 * OutQuad(0.5), 0.01);
  Run(0.52);
  EXPECT_FLOAT_EQ(sound->GetVolum(), 1.0f);
  // The level follows: half at the start, full at the end.
  EXPECT_NEAR(Level(start, start + 960) / kToneRms, 0.5, 0.02);
  EXPECT_NEAR(Level(frames() - 960, frames()) / kToneRms, 1.0, 0.01);

  sound->SetVolum(0.0f);
  sound->PlayBackSoundFadeIn("music", "songa", "BGM");
  Run(1.1);
  EXPECT_EQ(sound->GetVolum(), 0.0f);
  EXPECT_TRUE(sound->IsBGMPlaying());
  EXPECT_EQ(Peak(frames() - 48000, frames()), 0.0);
}

TEST_F(SoundMusic, FadeOutStopsTheMusicAndTheUnloadDefersOneSwitchUntilItEnds) {
  Preload("music", "songa");
  Preload("music2", "songb");
  sound->PlayBackSound("music", "songa", "BGM");
  Run(0.1);
  sound->TweenOutBGM(0.5f, [this] { lua->DoString("Count()"); });
  Run(0.26);
  EXPECT_NEAR(sound->GetVolum(), 1.0 - OutQuad(0.52), 0.01);
  Run(0.26);
  EXPECT_FALSE(sound->IsBGMPlaying());
  EXPECT_EQ(sound->GetVolum(), 0.0f);
  EXPECT_EQ(Count(), 1);

  sound->SetVolum(1.0f);
  sound->PlayBackSound("music", "songa", "BGM");
  const int effect = sound->PlaySound("music", "songa", "", {0.0f, 0.0f, 0.0f});
  sound->UnloadAllAudio();
  EXPECT_TRUE(sound->m_FadingBGM);
  EXPECT_EQ(sound->liveEffectCount(), 0u);
  EXPECT_NE(engine->ObjectById(effect), nullptr) << "left to the scene that owns it";
  sound->PlayBackSound("music2", "songb", "BGM");  // deferred
  sound->PlayBackSound("music2", "songb", "BGM");  // replaces the deferred one
  EXPECT_EQ(MusicClip(), "songa");
  Run(1.04);
  EXPECT_FALSE(sound->m_FadingBGM);
  EXPECT_EQ(MusicClip(), "songb");
  EXPECT_TRUE(sound->IsBGMPlaying());
  EXPECT_EQ(sound->GetVolum(), 0.0f) << "the deferred music starts at the faded volume";
  EXPECT_FALSE(sound->m_SwitchBgmEvent);
}

TEST_F(SoundMusic, MixersRouteTheMusicAndEffectsAndTheirParametersTween) {
  sound->InitAudioMixer("sfx", {"GameMixer"}, Counter());
  ASSERT_TRUE(StepUntil([&] { return Count() == 1; }));
  ASSERT_NE(sound->m_CurrentAudioMixer, nullptr);
  EXPECT_TRUE(sound->m_AudioMixerList.contains("GameMixer"));
  ASSERT_NE(sound->musicSource()->outputAudioMixerGroup(), nullptr);
  EXPECT_EQ(sound->musicSource()->outputAudioMixerGroup()->path, "Master/BGM");

  sound->PlayBackSound("sfx", "long", "BGM");
  Run(0.2);
  EXPECT_NEAR(Db(Level(frames() - 4800, frames()) / kToneRms), -6.0, 0.05) << "Music at -6 dB";

  // Scripts pass 0..80; the parameter goes to target - 80, and the callback hears every step.
  sound->TweenMixerVolume("Music", 80.0f, 1.0f, Counter());
  Run(0.5);
  EXPECT_NEAR(*sound->m_CurrentAudioMixer->GetFloat("Music"), -6.0 + 6.0 * OutQuad(0.5), 0.05);
  Run(0.52);
  EXPECT_FLOAT_EQ(*sound->m_CurrentAudioMixer->GetFloat("Music"), 0.0f);
  EXPECT_NEAR(Count(), 1 + 50, 1);
  EXPECT_NEAR(Db(Level(frames() - 4800, frames()) / kToneRms), 0.0, 0.05);
  sound->TweenMixerVolume("Music", 40.0f, 0.2f, engine::ScriptFunction());
  Run(0.3);
  EXPECT_NEAR(Db(Level(frames() - 4800, frames()) / kToneRms), -40.0, 0.1);

  // A name that is not loaded: no mixer, and effects play unrouted with a warning.
  sound->SwitchAudioMixer("Nope");
  EXPECT_EQ(sound->m_CurrentAudioMixer, nullptr);
  EXPECT_TRUE(Logged("尝试加载一个不存在的AudioMixer!尝试加载名称:Nope"));
  const int effect = sound->PlaySound("sfx", "beep", "SFX", {0.0f, 0.0f, 0.0f});
  EXPECT_TRUE(Logged("警告：音效混合器为空，是否忘记设置？"));
  EXPECT_EQ(sound->GetSoundByHash(effect)->outputAudioMixerGroup(), nullptr);
  sound->TweenMixerVolume("Music", 80.0f, 1.0f, engine::ScriptFunction());
  EXPECT_TRUE(Logged("混合器不存在，是否忘了设置？"));
  sound->SwitchAudioMixer("GameMixer");
  EXPECT_NE(sound->m_CurrentAudioMixer, nullptr);

  // A load that brings no mixer: the error, and the callback is not called.
  const int before = Count();
  sound->InitAudioMixer("sfx", {}, Counter());
  Run(0.2);
  EXPECT_TRUE(Logged("error!no audioMixer loaded!"));
  EXPECT_EQ(Count(), before);
}

}  // namespace
}  // namespace sound_test
