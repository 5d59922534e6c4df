// The audio output on the null device, pumped by the virtual clock: every frame of Step(dt)
// mixes dt * 48000 frames, which the tests read back and measure.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio_samples.h"
#include "platform/audio/audio_classes.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/core/engine.h"
#include "support/test_engine.h"

namespace engine {
namespace {

using testing::Db;
using ::testing::HasSubstr;
using testing::Rms;
using testing::Tone;

// The RMS of a sine is its peak over sqrt 2, so the default tone of peak 0.5 reads about 0.354.
// Dividing a measured level by this gives the gain the mix applied, which Db then turns into
// decibels.
constexpr double kToneRms = 0.5 / std::numbers::sqrt2;  // a 0.5 sine

class AudioOutputTest : public ::testing::Test {
 protected:
  AudioOutputTest() {
    // Keeps only warnings and worse, so a test can require an exact number of lines without
    // counting chatter.
    engine->log().AddReceiver(
        [this](const std::string& message, const std::string&, LogLevel level) {
          if (level >= LogLevel::Warning) lines.push_back(message);
        });
    system = &AudioSystem::Of(*engine);
    // Capture is on before the first Step, so sample 0 of the capture is time 0 of the test and
    // Level can be given plain test times.
    system->nullDevice()->SetCapture(true);
  }
  // Interleaved stereo: frame f is at 2f (left) and 2f + 1 (right). The fixture does not clear it
  // between runs, so a later measurement counts its times from the start of the test.
  const std::vector<float>& out() { return system->nullDevice()->captured(); }
  // Steps `seconds` in frames of 0.02 s.
  void Run(double seconds) {
    // Rounded, because a quotient that lands just under a whole number would lose a frame if
    // truncated. Run(0.3) takes 15 steps.
    for (int i = 0; i < static_cast<int>(std::lround(seconds / 0.02)); ++i) engine->Step(0.02);
  }
  AudioSource& Source(std::shared_ptr<AudioClip> clip) {
    // Each call makes a new object, so several sources can sound at once. The source is returned
    // idle: the caller sets volume, pitch or group and then calls Play.
    auto& source = engine->CreateObject("Speaker").AddComponent<AudioSource>();
    source.clip = std::move(clip);
    return source;
  }
  std::shared_ptr<AudioMixer> Mixer(const char* json) {
    std::string error;
    auto mixer = AudioMixer::Parse(json, error);
    EXPECT_TRUE(mixer) << error;
    mixer->SetName("test");
    return mixer;
  }
  // Left-channel RMS of the frames between two times of the capture, in seconds.
  double Level(double from, double to) {
    // Rms stops at the end of the capture and gives 0 for an empty range, so a silence check means
    // something only if Run has already gone past `to`. The tests keep windows a little inside
    // each change, such as 0.52 for a clip that ends at 0.5.
    return Rms(out(), static_cast<std::size_t>(from * 48000),
               static_cast<std::size_t>((to - from) * 48000));
  }

  testing::TestEngine engine;
  AudioSystem* system = nullptr;
  std::vector<std::string> lines;
};

TEST_F(AudioOutputTest, APlayedClipIsHeardAtItsLevelForItsLengthAndThenStops) {
  AudioSource& source = Source(Tone(0.5));
  source.Play();
  EXPECT_TRUE(source.isPlaying());
  Run(0.2);
  // The tolerance is just over one 0.02 s frame, so the reported time may be one step off.
  EXPECT_NEAR(source.time(), 0.2, 0.021);
  Run(0.6);
  EXPECT_NEAR(Level(0.0, 0.5), kToneRms, 0.005);
  EXPECT_NEAR(out()[2 * 1000], out()[2 * 1000 + 1], 1e-6) << "a mono clip plays on both sides";
  EXPECT_EQ(Level(0.52, 0.8), 0.0);
  EXPECT_FALSE(source.isPlaying());

  source.SetVolume(0.5f);
  source.Play();
  Run(0.2);
  // The second play begins at 0.8 s of the capture, hence the window from 0.82. Half the amplitude
  // is 20 * log10(0.5) = -6.02 dB.
  EXPECT_NEAR(Db(Level(0.82, 0.98) / kToneRms), -6.02, 0.1);
}

TEST_F(AudioOutputTest, PitchLoopPauseAndStopShapeWhatPlays) {
  // Pitch 2 plays a 0.4 s clip in 0.2 s; the rate conversion keeps the level.
  AudioSource& fast = Source(Tone(0.4, 0.5f, 24000, 200.0));
  // The clip has 0.4 * 24000 = 9600 frames. Pitch 2 uses them up at 48000 a second, which takes
  // 0.2 s.
  fast.SetPitch(2.0f);
  fast.Play();
  Run(0.3);
  EXPECT_NEAR(Level(0.0, 0.19), kToneRms, 0.01);
  EXPECT_EQ(Level(0.21, 0.3), 0.0);

  // 0.1 s of 440 Hz is exactly 44 periods, so the end meets the start in phase and the level stays
  // even over the five rounds played here.
  AudioSource& looped = Source(Tone(0.1));
  looped.SetLoop(true);
  looped.Play();
  Run(0.5);
  EXPECT_TRUE(looped.isPlaying());
  EXPECT_NEAR(Level(0.3, 0.8), kToneRms, 0.005);

  // On the capture's clock the pause falls at 0.8 s, the resume at 1.0 s and the stop at 1.2 s.
  // Each window below starts 0.02 s after its change.
  looped.Pause();
  Run(0.2);
  EXPECT_FALSE(looped.isPlaying());
  EXPECT_EQ(Level(0.82, 1.0), 0.0);
  looped.UnPause();
  Run(0.2);
  EXPECT_NEAR(Level(1.02, 1.2), kToneRms, 0.005);
  looped.Stop();
  Run(0.1);
  EXPECT_EQ(Level(1.22, 1.3), 0.0);
  EXPECT_FALSE(looped.isPlaying());
}

TEST_F(AudioOutputTest, GroupsScaleByTheirParameterInDbAndSumIntoTheMaster) {
  auto mixer = Mixer(R"({"groups": {"name": "Master", "volume": "Master", "children": [
      {"name": "BGM", "volume": "Music"}, {"name": "SFX", "volume": -12}]},
      "parameters": {"Master": 0, "Music": -6}})");
  ASSERT_TRUE(mixer);
  AudioSource& music = Source(Tone(2.0));
  music.SetOutputAudioMixerGroup(mixer->Share(mixer->FindMatchingGroups("BGM").front()));
  music.Play();
  Run(0.5);
  // BGM sits at -6 dB under a Master of 0 dB, and decibels add along the path to the root.
  EXPECT_NEAR(Db(Level(0.05, 0.5) / kToneRms), -6.0, 0.05);

  // A parameter set during a frame reaches the mix at its end.
  ASSERT_TRUE(mixer->SetFloat("Music", -20.0f));
  Run(0.5);
  EXPECT_NEAR(Db(Level(0.55, 1.0) / kToneRms), -20.0, 0.05);
  ASSERT_TRUE(mixer->SetFloat("Master", -10.0f));
  Run(0.5);
  // Music at -20 and Master at -10 multiply as gains, so they add up to -30 dB.
  EXPECT_NEAR(Db(Level(1.05, 1.5) / kToneRms), -30.0, 0.05);

  // A second source in another group adds its own level: -10 - 12 dB of the same tone in phase.
  ASSERT_TRUE(mixer->SetFloat("Music", -80.0f));
  // Music is turned down first so that its source, still playing, adds next to nothing to the
  // level measured. The effect begins at 1.5 s and lasts 0.3 s, which the window up to 1.78 stays
  // within.
  AudioSource& effect = Source(Tone(0.3));
  effect.SetOutputAudioMixerGroup(mixer->Share(mixer->FindMatchingGroups("SFX").front()));
  effect.Play();
  Run(0.3);
  EXPECT_NEAR(Db(Level(1.52, 1.78) / kToneRms), -22.0, 0.1);
}

TEST_F(AudioOutputTest, AMutedGroupIsSilentWithEverythingRoutedBelowIt) {
  auto mixer = Mixer(R"({"groups": {"name": "Master", "children": [
      {"name": "SFX", "mute": true, "children": [{"name": "Coins"}]}, {"name": "BGM"}]}})");
  ASSERT_TRUE(mixer);
  AudioSource& coins = Source(Tone(1.0));
  coins.SetOutputAudioMixerGroup(mixer->Share(mixer->FindMatchingGroups("Coins").front()));
  coins.Play();
  Run(0.4);
  EXPECT_TRUE(coins.isPlaying());
  // Coins has no mute of its own; the silence comes from its parent SFX. The source goes on
  // playing meanwhile, which is why it can be heard again below without another Play. Peak counts
  // frames, hence half the sample count.
  EXPECT_EQ(testing::Peak(out(), 0, out().size() / 2), 0.0);

  // Unmuted at run time, it is heard again.
  mixer->SetMute(*mixer->FindMatchingGroups("SFX").front(), false);
  Run(0.2);
  EXPECT_NEAR(Level(0.42, 0.6), kToneRms, 0.005);
}

TEST_F(AudioOutputTest, AFadeOfTheVolumeFollowsItsCurveWithoutSteps) {
  AudioSource& source = Source(Tone(2.0));
  source.Play();
  // A linear fade from 1 to 0 over one second, one volume step per 0.02 s frame.
  for (int i = 1; i <= 50; ++i) {
    // Set before the step, so frame i is mixed with the volume heading for 1 - i / 50.
    source.SetVolume(1.0f - static_cast<float>(i) / 50.0f);
    engine->Step(0.02);
  }
  for (int k = 0; k < 10; ++k) {
    const double level = Level(0.1 * k + 0.02, 0.1 * k + 0.1);
    // The window runs from 0.1k + 0.02 to 0.1k + 0.1, so its middle is 0.1k + 0.06, and the mean
    // of a linear fade is its value there. For k = 0 that is 0.94 of the full level, about 0.332.
    const double expected = kToneRms * (1.0 - (0.1 * k + 0.06));
    EXPECT_NEAR(level, expected, 0.012) << "at " << 0.1 * k << " s";
  }
  // At volume 0 the source plays on, silent.
  Run(0.1);
  EXPECT_TRUE(source.isPlaying());
  // Skips the first 10 frames after the fade's last step; 48010 + 4700 still lies within the 52800
  // frames captured.
  EXPECT_EQ(testing::Peak(out(), 48000 + 10, 4700), 0.0);
}

// Writes an Ogg Vorbis tone with libsndfile; the bytes.
std::vector<std::uint8_t> OggTone(const testing::TempDir& dir, double seconds) {
  const auto path = dir.path() / "long.ogg";
  SF_INFO info{};
  info.channels = 1;
  info.samplerate = 22050;
  info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  EXPECT_NE(file, nullptr);
  if (file == nullptr) return {};
  const auto clip = Tone(seconds, 0.5f, 22050, 300.0);
  sf_writef_float(file, clip->data().data(), clip->samples());
  // Closing finishes the Ogg stream, so it must come before the file is read back.
  sf_close(file);
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(AudioOutputTest, LongOggMusicStreamsAndLoopsAtItsLevel) {
  testing::TempDir dir;
  std::string error;
  const auto clip = AudioClip::Decode(OggTone(dir, 11.0), error);
  ASSERT_TRUE(clip) << error;
  EXPECT_TRUE(clip->streamed());
  EXPECT_TRUE(clip->data().empty()) << "a streamed clip is not decoded whole";
  AudioSource& music = Source(clip);
  music.SetLoop(true);
  // Starting half a second before the end of the 11 s clip puts the wrap in the middle of the
  // one-second run, with one window on each side. 300 Hz fits 3300 whole periods into 11 s, so the
  // tone itself has no jump at the seam.
  music.SetTime(10.5f);
  music.Play();
  Run(1.0);
  // Half a second to the end, then the start again without a gap.
  EXPECT_NEAR(Level(0.05, 0.45), kToneRms, 0.02);
  EXPECT_NEAR(Level(0.55, 0.95), kToneRms, 0.02);
  EXPECT_NEAR(music.time(), 0.5, 0.03);
  EXPECT_TRUE(music.isPlaying());
}

TEST_F(AudioOutputTest, PlaysBeyondTheVoicesStaySilentWithOneLineAFrame) {
  // Quiet enough that the full set of voices in phase stays below full scale.
  const auto clip = Tone(1.0, 0.01f);
  std::vector<AudioSource*> sources;
  for (int i = 0; i < AudioRenderer::kMaxVoices + 6; ++i) {
    sources.push_back(&Source(clip));
    sources.back()->Play();
  }
  engine->Step(0.02);
  EXPECT_EQ(system->liveVoices(), AudioRenderer::kMaxVoices);
  EXPECT_FALSE(sources.back()->isPlaying());
  // Six plays fail within one frame, yet they are gathered into a single line that carries their
  // number.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], HasSubstr("6 sound(s) found no free voice"));
  // 64 in-phase tones of 0.01 sum to 0.64 peak.
  EXPECT_NEAR(testing::Peak(out(), 0, 960), 0.64, 0.01);
}

TEST_F(AudioOutputTest, BadValuesAreRefusedOrClampedWithALine) {
  AudioSource& source = Source(Tone(0.2));
  source.SetVolume(0.25f);
  // NaN leaves the previous value in place and logs a line, while finite values outside 0 to 1 are
  // clamped: -3 gives 0 and 7 gives 1.
  source.SetVolume(std::nanf(""));
  EXPECT_EQ(source.volume(), 0.25f);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], HasSubstr("volume NaN refused"));
  source.SetVolume(-3.0f);
  EXPECT_EQ(source.volume(), 0.0f);
  source.SetVolume(7.0f);
  EXPECT_EQ(source.volume(), 1.0f);
  source.SetPitch(std::nanf(""));
  // The pitch was not set before, so the refused NaN leaves it at its initial 1.
  EXPECT_EQ(source.pitch(), 1.0f);

  auto mixer = Mixer(R"({"groups": {"name": "Master", "volume": "M"}, "parameters": {"M": 0}})");
  ASSERT_TRUE(mixer);
  EXPECT_FALSE(mixer->SetFloat("M", std::nanf("")));
  EXPECT_EQ(mixer->GetFloat("M"), 0.0f);
}

TEST(AudioMixerGroups, VolumesComeFromParametersOrFixedLevelsAndBadOnesAreRefused) {
  std::string error;
  auto mixer = AudioMixer::Parse(R"({"groups": {"name": "Master", "children": [
      {"name": "A", "volume": "Vol"}, {"name": "B", "volume": -6, "mute": true}]},
      "parameters": {"Vol": -100}})",
                                 error);
  ASSERT_TRUE(mixer) << error;
  // The list holds Master at 0, A at 1 and B at 2, and `parent` is an index into this same list.
  const auto& groups = mixer->groups();
  EXPECT_EQ(groups[1]->parent, 0);
  // The parameter's -100 is below the scale and is read as its lowest level.
  EXPECT_EQ(mixer->GroupVolumeDb(*groups[1]), AudioMixer::kMinVolumeDb);
  EXPECT_EQ(mixer->GroupGain(*groups[1]), 0.0f) << "the bottom of the scale is silence";
  EXPECT_EQ(mixer->GroupGain(*groups[2]), 0.0f) << "muted";
  EXPECT_NEAR(mixer->GroupGain(*groups[0]), 1.0f, 1e-6);
  const auto before = mixer->revision();
  mixer->SetFloat("Vol", -6.0f);
  EXPECT_GT(mixer->revision(), before);
  // -6 dB is 10^(-6 / 20), about 0.501.
  EXPECT_NEAR(mixer->GroupGain(*groups[1]), 0.501f, 0.001f);

  for (const char* bad : {R"({"groups": {"name": "M", "volume": "Nope"}})",
                          R"({"groups": {"name": "M", "volume": true}})",
                          R"({"groups": {"name": "M", "mute": 1}})"}) {
    // Cleared each time so that a message left by the previous case cannot pass for this one's.
    // The cases are an undeclared parameter, a boolean volume and a numeric mute.
    error.clear();
    EXPECT_FALSE(AudioMixer::Parse(bad, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

}  // namespace
}  // namespace engine
