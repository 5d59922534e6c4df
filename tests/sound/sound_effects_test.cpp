// Sound effects of the sound manager: handles, the clip cache, the end-of-effect watcher on the
// virtual clock, pausing, the pool, and the bad inputs, with the mixed samples read back.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_source.h"
#include "platform/core/prefs.h"
#include "sound_fixture.h"

namespace sound_test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The RMS of a sine is its peak over the square root of 2, so ToneWav's default peak of 0.5 gives
// about 0.354.
constexpr double kToneRms = 0.5 / std::numbers::sqrt2;
constexpr int kFailure = SoundManager::kFailureHandle;
const engine::Vector3 kHere{0.0f, 0.0f, 0.0f};

// The order in SetUp matters: InitMixer needs the published bundles, and by loading "GameMixer" it
// also brings in the "sfx" bundle. Effects from "sfx" therefore start inside PlaySound, while one
// from "music" first waits for its bundle. The recorder notes the handles whose end is reported.
class SoundEffects : public SoundFixture {
 protected:
  void SetUp() override {
    PublishAndInitialize();
    InitMixer();
    sound->RegisterSoundPlayOverCallBack(Recorder());
  }
  int Play(const char* ab, const char* name, const char* group = "SFX") {
    return sound->PlaySound(ab, name, group, kHere);
  }
  // Null once the effect has ended or been removed.
  engine::AudioSource* Source(int handle) { return sound->GetSoundByHash(handle); }
};

TEST_F(SoundEffects, AnUncachedClipStartsWhenItArrivesACachedOneBeforeTheCallReturns) {
  // Playing at (0, 0, 0) uses the manager's own place, so the manager is moved off the origin to
  // tell the two apart.
  sound->transform().SetPosition({1.0f, 2.0f, 3.0f});
  // The music bundle is not loaded yet: the handle comes first, the sound when the clip does.
  const int first = Play("music", "songa");
  ASSERT_NE(first, kFailure);
  engine::SceneObject* object = engine->ObjectById(first);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->name(), "songa");
  EXPECT_EQ(object->transform().position(), (engine::Vector3{1.0f, 2.0f, 3.0f}))
      << "played at (0, 0, 0): at the manager's place";
  ASSERT_NE(Source(first), nullptr);
  EXPECT_FALSE(Source(first)->isPlaying());
  ASSERT_TRUE(StepUntil([&] { return Source(first)->isPlaying(); }));

  const int second = sound->PlaySound("music", "songa", "SFX", {4.0f, 0.0f, 0.0f});
  EXPECT_NE(second, first);
  ASSERT_NE(Source(second), nullptr);
  EXPECT_TRUE(Source(second)->isPlaying()) << "a cached clip starts at once";
  EXPECT_EQ(engine->ObjectById(second)->transform().position().x, 4.0f);
  EXPECT_TRUE(sound->IsSoundPlaying(first));
}

TEST_F(SoundEffects, AOneShotIsHeardThroughItsGroupThenPooledWithTheCallback) {
  const std::size_t start = frames();
  const int handle = Play("sfx", "beep");  // 0.5 s; the bundle is loaded, so it starts now
  ASSERT_TRUE(Source(handle)->isPlaying());
  // 24 steps of 0.02 s reach 0.48 s, just short of the 0.5 s clip; the two steps further down pass
  // its end at 0.52 s.
  Run(0.48);
  EXPECT_TRUE(sound->IsSoundPlaying(handle));
  EXPECT_THAT(Recorded(), IsEmpty());
  // The window skips the first 10 ms (480 frames) and ends inside the 23040 frames mixed in 0.48
  // s.
  EXPECT_NEAR(Level(start + 480, start + 23000), kToneRms, 0.005) << "Master 0 dB, Effect 0 dB";
  Run(0.04);
  EXPECT_FALSE(sound->IsSoundPlaying(handle));
  EXPECT_THAT(Recorded(), ElementsAre(handle));
  EXPECT_EQ(engine->ObjectById(handle)->name(), "AudioNullPool");
  EXPECT_EQ(sound->poolSize(), 1u);
  EXPECT_EQ(Source(handle), nullptr);

  // The pooled object keeps its identity: the next effect comes back under the same handle.
  EXPECT_EQ(Play("sfx", "beep"), handle);
  EXPECT_EQ(sound->poolSize(), 0u);
}

TEST_F(SoundEffects, TheWatcherWaitsTheClipsLengthInRealTimeWhateverTheTimeScale) {
  ASSERT_TRUE(engine->time().SetTimeScale(0.5));
  const int handle = Play("sfx", "long");  // 2 s
  Run(1.96);                               // 0.98 s of game time
  EXPECT_TRUE(sound->IsSoundPlaying(handle));
  // This reaches 2.02 s of real time but 1.01 s of game time, so a watcher on the scaled clock
  // would still have about a second to wait.
  Run(0.06);
  EXPECT_FALSE(sound->IsSoundPlaying(handle));
  EXPECT_THAT(Recorded(), ElementsAre(handle));
}

TEST_F(SoundEffects, APauseBeyondTheClipsEndPushesTheEndOneLengthPastTheResume) {
  const int handle = Play("sfx", "beep");
  Run(0.1);
  // The beep starts at 0, pauses at 0.1 s and resumes at 0.8 s, after its normal end at 0.5 s. The
  // watcher then waits a whole length from the resume, to 1.3 s: the effect still counts as
  // playing at 1.28 s and has ended at 1.34 s.
  sound->PauseAllSound();
  const std::size_t paused = frames();
  Run(0.7);
  EXPECT_TRUE(sound->IsSoundPlaying(handle));
  EXPECT_FALSE(Source(handle)->isPlaying());
  // One step mixes 960 frames (0.02 s at 48 kHz); the first step after the pause is left out of
  // the silence check.
  EXPECT_EQ(Level(paused + 960, frames()), 0.0) << "a paused effect is silent";
  sound->ResumeAllSound();
  Run(0.02);
  EXPECT_TRUE(Source(handle)->isPlaying());
  EXPECT_NEAR(Level(frames() - 900, frames()), kToneRms, 0.01) << "it goes on where it was";
  Run(0.46);
  // The clip had 0.4 s left at the resume, which is used up by now, so this answer follows the
  // watcher and not the audible tone.
  EXPECT_TRUE(sound->IsSoundPlaying(handle));
  Run(0.06);
  EXPECT_FALSE(sound->IsSoundPlaying(handle));
  EXPECT_THAT(Recorded(), ElementsAre(handle));

  // A pause over before the clip's end changes nothing.
  const int again = Play("sfx", "beep");
  // Paused from 0.1 to 0.3 s, the effect still ends 0.5 s after its start, between the checks at
  // 0.48 and 0.52 s.
  Run(0.1);
  sound->PauseAllSound();
  Run(0.2);
  sound->ResumeAllSound();
  Run(0.18);
  EXPECT_TRUE(sound->IsSoundPlaying(again));
  Run(0.04);
  EXPECT_FALSE(sound->IsSoundPlaying(again));
}

TEST_F(SoundEffects, ThePoolKeepsTenIdleObjectsAndRemovedEffectsGetNoCallback) {
  std::vector<int> handles;
  // Started in the same frame, these eleven also end together, which overfills the pool by one.
  // The twelfth is removed before its end, so it neither reports an end nor reaches the pool.
  for (int i = 0; i < 11; ++i) handles.push_back(Play("sfx", "beep"));
  const int removed = Play("sfx", "beep");
  sound->RemoveSound(removed);
  EXPECT_FALSE(sound->IsSoundPlaying(removed));
  EXPECT_EQ(Source(removed), nullptr);
  Run(0.6);
  EXPECT_EQ(sound->poolSize(), 10u);
  EXPECT_EQ(Recorded().size(), 11u);
  EXPECT_THAT(Recorded(), ::testing::Not(Contains(removed)));
  int destroyed = 0;
  for (int h : handles) destroyed += engine->ObjectById(h) == nullptr ? 1 : 0;
  EXPECT_EQ(destroyed, 1) << "the eleventh object returned while ten are idle";
  EXPECT_EQ(engine->ObjectById(removed), nullptr);
  EXPECT_EQ(sound->watcherCount(), 0u);
}

TEST_F(SoundEffects, LoopingEffectsLiveUntilRemovedAndPauseLeavesTheMusicAlone) {
  const int loop = sound->PlaySoundLoop("sfx", "beep", "SFX", kHere);
  sound->PlayBackSound("sfx", "long", "BGM");
  // 1.2 s is more than two lengths of the beep, so a watcher set for one length would have ended
  // the effect by now.
  Run(1.2);
  EXPECT_TRUE(sound->IsSoundPlaying(loop));
  EXPECT_TRUE(Source(loop)->isPlaying());
  sound->PauseAllSound();
  EXPECT_FALSE(Source(loop)->isPlaying());
  EXPECT_TRUE(sound->IsBGMPlaying());
  sound->ResumeAllSound();
  EXPECT_TRUE(Source(loop)->isPlaying());
  sound->RemoveSound(loop);
  Run(0.1);
  EXPECT_FALSE(sound->IsSoundPlaying(loop));
  EXPECT_THAT(Recorded(), IsEmpty());
}

TEST_F(SoundEffects, BadInputsSayWhatIsWrongAndAnswerWhatTheScriptsExpect) {
  // A clip that does not decode, and an asset the bundle lacks: the effect finishes at once.
  const int bad = Play("sfx", "bad");
  EXPECT_NE(bad, kFailure);
  EXPECT_TRUE(Logged("加载声音文件失败，abName:sfx,assetName:bad"));
  const int missing = Play("sfx", "nothere");
  EXPECT_TRUE(Logged("加载声音文件失败，abName:sfx,assetName:nothere"));
  EXPECT_THAT(Recorded(), ElementsAre(bad, missing));
  EXPECT_EQ(sound->liveEffectCount(), 0u);

  // A bundle name that resolves to nothing: the failure handle, and no effect object kept.
  EXPECT_EQ(Play("nosuch", "x"), kFailure);
  EXPECT_TRUE(Logged("GetRealAssetPath Error:>>nosuch"));
  EXPECT_TRUE(Logged("音频加载错误,assetName:x abName:nosuch"));
  EXPECT_EQ(sound->liveEffectCount(), 0u);

  // A mixer-group name that matches nothing: one warning, and the sound plays unrouted.
  const std::size_t start = frames();
  const int unrouted = Play("sfx", "beep", "Nowhere");
  Play("sfx", "beep", "Nowhere");
  EXPECT_EQ(
      std::count_if(warnings.begin(), warnings.end(),
                    [](const std::string& l) { return l.find("'Nowhere'") != std::string::npos; }),
      1);
  EXPECT_EQ(Source(unrouted)->outputAudioMixerGroup(), nullptr);
  // 0.1 s gives 4800 frames, enough for the window below. Two equal tones started in the same
  // frame add up sample by sample to a peak of 1.0, an RMS of about 0.707.
  Run(0.1);
  EXPECT_NEAR(Level(start + 100, start + 4000), 2 * kToneRms, 0.01) << "two in phase, unrouted";

  // Volumes: negative or NaN are refused, with a line.
  sound->SetVolum(0.4f);
  // Cleared so that the count and errors[0] below refer to the two refused volumes and not to the
  // failed loads above.
  errors.clear();
  sound->SetVolum(-1.0f);
  sound->SetVolum(std::nanf(""));
  EXPECT_EQ(sound->GetVolum(), 0.4f);
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_THAT(errors[0], HasSubstr("SetVolum: the music volume must be 0 to 1, not -1"));
  sound->TweenMixerVolume("Effect", std::nanf(""), 1.0f, engine::ScriptFunction());
  EXPECT_THAT(errors.back(), HasSubstr("TweenMixerVolume"));
  Run(0.1);
  // Still the 0 dB of the mixer's JSON: the refused tween has not moved the parameter.
  EXPECT_EQ(sound->m_CurrentAudioMixer->GetFloat("Effect"), 0.0f);
}

TEST_F(SoundEffects, AThousandEffectsInOneFrameAllGetHandlesAndSixtyFourVoices) {
  std::set<int> handles;
  for (int i = 0; i < 1000; ++i) handles.insert(Play("sfx", "beep"));
  EXPECT_EQ(handles.size(), 1000u);
  EXPECT_FALSE(handles.contains(kFailure));
  engine->Step(0.02);
  // 1000 effects less 64 voices leaves 936.
  EXPECT_TRUE(Logged("936 sound(s) found no free voice"));
  // 64 voices of the same tone in phase, clipped at full scale.
  EXPECT_EQ(Peak(frames() - 960, frames()), 1.0);
  Run(0.5);
  // 0.52 s have passed, so the 0.5 s effects have all ended, including those without a voice: the
  // end is timed, not heard.
  EXPECT_EQ(Recorded().size(), 1000u);
  EXPECT_EQ(sound->liveEffectCount(), 0u);
  EXPECT_EQ(sound->poolSize(), 10u);
}

TEST_F(SoundEffects, TheSoundEffectSwitchGatesPlay) {
  engine->prefs().DeleteKey(SoundManager::kSoundEffectPref);
  EXPECT_TRUE(sound->CanPlaySoundEffect()) << "absent counts as on";
  // 4800 samples at 48 kHz last 0.1 s, and a constant 0.25 has an RMS of exactly 0.25.
  const auto clip = engine::AudioClip::FromSamples(std::vector<float>(4800, 0.25f), 1, 48000);
  engine->prefs().SetInt(SoundManager::kSoundEffectPref, 0);
  EXPECT_FALSE(sound->CanPlaySoundEffect());
  sound->Play(clip, {0.0f, 0.0f, 0.0f});
  // With the switch off, Play creates no object; with it on, the same call creates one that lives
  // until the clip has played.
  EXPECT_EQ(engine->Find("One shot audio"), nullptr);
  engine->prefs().SetInt(SoundManager::kSoundEffectPref, 1);
  const std::size_t start = frames();
  sound->Play(clip, {0.0f, 0.0f, 0.0f});
  EXPECT_NE(engine->Find("One shot audio"), nullptr);
  Run(0.2);
  EXPECT_NEAR(Level(start, start + 4800), 0.25, 1e-4);
  EXPECT_EQ(Level(start + 4800, frames()), 0.0);
  EXPECT_EQ(engine->Find("One shot audio"), nullptr) << "gone once the clip has played";
}

}  // namespace
}  // namespace sound_test
