// The audio output through SDL's "disk" driver, whose audio thread writes the mixed samples to a
// file as fast as it can (SDL_DISKAUDIODELAY=0): the real audio thread mixes while the main
// thread plays, changes and stops voices, and the file holds what was heard.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio_samples.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/core/engine.h"
#include "support/test_engine.h"

namespace engine {
namespace {

// SDL reads its driver choice from the environment when the audio subsystem starts.
class DiskDriver {
 public:
  explicit DiskDriver(const std::string& file) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
  }
  ~DiskDriver() {
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
  }
};

// Waits (yielding) until `done` holds, at most ten seconds of wall time.
bool WaitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

std::vector<float> ReadFloats(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

TEST(SdlAudioOutput, TheDiskDriverWritesTheClipAtItsLevelAndLength) {
  testing::TempDir dir;
  const auto file = dir.path() / "out.raw";
  DiskDriver driver(file.string());
  testing::TestEngine engine;
  auto system = std::make_shared<AudioSystem>(
      *engine, AudioOutputOptions{AudioOutputOptions::Backend::Sdl, 48000, 512});
  ASSERT_EQ(system->device().name(), "disk");
  ASSERT_EQ(system->outputRate(), 48000);
  engine->SetService(system);

  auto& source = engine->CreateObject("Speaker").AddComponent<AudioSource>();
  source.clip = testing::Tone(0.25);
  source.Play();
  ASSERT_TRUE(WaitFor([&] { return !source.isPlaying(); }));
  const std::uint64_t after = system->renderer().renderedFrames() + 4096;
  ASSERT_TRUE(WaitFor([&] { return system->renderer().renderedFrames() >= after; }));
  engine->Shutdown();
  system.reset();
  engine.engine.reset();  // closes the device: the file is complete

  const std::vector<float> out = ReadFloats(file);
  std::size_t first = 0;
  while (first < out.size() / 2 && out[2 * first] == 0.0f && out[2 * first + 1] == 0.0f) ++first;
  std::size_t last = out.size() / 2;
  while (last > first && out[2 * (last - 1)] == 0.0f) --last;
  ASSERT_LT(first, out.size() / 2) << "the file holds only silence";
  EXPECT_NEAR(static_cast<double>(last - first), 0.25 * 48000, 120);
  EXPECT_NEAR(testing::Rms(out, first, last - first), 0.5 / std::numbers::sqrt2, 0.005);
}

// The main thread churns voices while the audio thread mixes: nothing is lost or freed early,
// and every command is taken.
TEST(SdlAudioOutput, VoicesStartAndStopWhileTheAudioThreadMixes) {
  testing::TempDir dir;
  DiskDriver driver((dir.path() / "churn.raw").string());
  testing::TestEngine engine;
  auto system = std::make_shared<AudioSystem>(
      *engine, AudioOutputOptions{AudioOutputOptions::Backend::Sdl, 48000, 256});
  ASSERT_EQ(system->device().name(), "disk");
  engine->SetService(system);
  const auto clip = testing::Tone(0.05, 0.01f);
  std::vector<AudioSource*> sources;
  for (int i = 0; i < 16; ++i) {
    sources.push_back(&engine->CreateObject("S" + std::to_string(i)).AddComponent<AudioSource>());
    sources.back()->clip = clip;
  }
  for (int round = 0; round < 400; ++round) {
    AudioSource& s = *sources[static_cast<std::size_t>(round) % sources.size()];
    s.Play();
    s.SetVolume(static_cast<float>(round % 10) / 10.0f);
    if (round % 3 == 0) sources[static_cast<std::size_t>(round * 7) % sources.size()]->Stop();
    engine->Step(0.001);
  }
  for (AudioSource* s : sources) s->Stop();
  engine->Step(0.001);
  const std::uint64_t sent = system->renderer().commands().pushed();
  EXPECT_TRUE(WaitFor([&] { return system->renderer().commands().popped() == sent; }));
  EXPECT_EQ(system->liveVoices(), 0);
  engine->Shutdown();
}

// A driver that does not start: one warning, and the silent output in its place, on which
// sounds still play out and end.
TEST(SdlAudioOutput, WithNoDeviceTheGameGoesOnSilentAfterOneLine) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  testing::TestEngine engine;
  std::vector<std::string> lines;
  engine->log().AddReceiver(
      [&lines](const std::string& message, const std::string&, LogLevel level) {
        if (level >= LogLevel::Warning) lines.push_back(message);
      });
  auto system = std::make_shared<AudioSystem>(
      *engine, AudioOutputOptions{AudioOutputOptions::Backend::Sdl, 48000, 512});
  unsetenv("SDL_AUDIODRIVER");
  engine->SetService(system);
  ASSERT_NE(system->nullDevice(), nullptr);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("the game goes on without sound"), std::string::npos) << lines[0];
  auto& source = engine->CreateObject("Speaker").AddComponent<AudioSource>();
  source.clip = testing::Tone(0.1);
  source.Play();
  engine->Step(0.05);
  EXPECT_TRUE(source.isPlaying());
  engine->Step(0.06);
  EXPECT_FALSE(source.isPlaying());
  EXPECT_EQ(lines.size(), 1u);
}

}  // namespace
}  // namespace engine
