/*
 * Decoding is tested here on real sound files made on the spot: libsndfile writes a tone of known
 * shape to a temporary folder, and the bytes read back go to the decoder. The parameterised test
 * compares format, length and loudness with the values the tone was made from, for WAV and Ogg
 * Vorbis in mono and stereo. A second test feeds in input without usable sound and expects a null
 * clip with a one-line reason.
 */
#include "platform/audio/audio_clip.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <vector>

#include "support/test_engine.h"

namespace engine {
namespace {

struct SoundCase {
  const char* name;
  int format;
  int channels;
  int rate;
  int frames;
};

// Writes a sine tone with libsndfile and returns the file's bytes.
std::vector<std::uint8_t> WriteTone(const testing::TempDir& dir, const SoundCase& sound) {
  const auto path = dir.path() / sound.name;
  SF_INFO info{};
  info.channels = sound.channels;
  info.samplerate = sound.rate;
  info.format = sound.format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  // There is no handle to ask after a failed open, so the null argument fetches the library's own
  // last error.
  EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
  // EXPECT does not leave the function; the empty result lets the caller's ASSERT stop the test.
  if (file == nullptr) return {};
  std::vector<float> samples(static_cast<std::size_t>(sound.frames * sound.channels));
  for (int f = 0; f < sound.frames; ++f) {
    for (int c = 0; c < sound.channels; ++c) {
      // Samples are interleaved by frame, and each channel has its own pitch: 440 Hz for channel
      // 0, 880 Hz for channel 1.
      samples[static_cast<std::size_t>(f * sound.channels + c)] = static_cast<float>(
          0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * (c + 1) * f / sound.rate));
    }
  }
  EXPECT_EQ(sf_writef_float(file, samples.data(), sound.frames), sound.frames);
  // Closing completes the file, header sizes included, so it has to come before the bytes are read
  // back.
  sf_close(file);
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AudioClipDecode : public ::testing::TestWithParam<SoundCase> {};

TEST_P(AudioClipDecode, ReadsChannelsRateAndLength) {
  const SoundCase& sound = GetParam();
  testing::TempDir dir;
  const auto bytes = WriteTone(dir, sound);
  ASSERT_FALSE(bytes.empty());
  std::string error;
  const auto clip = AudioClip::Decode(bytes, error);
  ASSERT_NE(clip, nullptr) << error;
  EXPECT_EQ(clip->channels(), sound.channels);
  EXPECT_EQ(clip->frequency(), sound.rate);
  EXPECT_EQ(clip->samples(), sound.frames);
  // For example, 66150 frames at 44100 Hz last 1.5 seconds; the rate counts frames, not single
  // samples.
  EXPECT_NEAR(clip->length(), static_cast<float>(sound.frames) / sound.rate, 1e-5);
  ASSERT_EQ(clip->data().size(), static_cast<std::size_t>(sound.frames * sound.channels));
  // The tone survives decoding: its peak is near the written 0.5, not silence or clipping.
  float peak = 0.0f;
  for (float s : clip->data()) peak = std::max(peak, std::abs(s));
  // The margin around 0.5 is there because Vorbis is lossy and does not return the exact peak.
  EXPECT_GT(peak, 0.4f);
  EXPECT_LT(peak, 0.6f);
  EXPECT_EQ(clip->kind(), "AudioClip");
}

INSTANTIATE_TEST_SUITE_P(
    Formats, AudioClipDecode,
    ::testing::Values(SoundCase{"mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 11025},
                      SoundCase{"stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 44100},
                      SoundCase{"stereo.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100, 66150},
                      SoundCase{"mono.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 48000, 24000}),
    [](const auto& info) {
      std::string name = info.param.name;
      // GoogleTest allows only letters, digits and underscores in these names, so "mono.wav"
      // becomes "mono_wav".
      for (char& c : name) c = c == '.' ? '_' : c;
      return name;
    });

TEST(AudioClip, RejectsGarbageEmptyAndSilentFilesWithAReason) {
  testing::TempDir dir;
  const auto wav = WriteTone(dir, {"tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 800});
  // The copied header still announces 1600 bytes of samples (800 frames of 2 bytes), though none
  // follow it.
  const std::vector<std::uint8_t> header(wav.begin(), wav.begin() + 44);  // a WAV of no frames
  std::vector<std::uint8_t> garbage(2048);
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 31);
  const std::vector<std::uint8_t> empty;

  for (const std::vector<std::uint8_t>* bytes :
       std::vector<const std::vector<std::uint8_t>*>{&garbage, &empty, &header}) {
    std::string error;
    EXPECT_EQ(AudioClip::Decode(*bytes, error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace engine
