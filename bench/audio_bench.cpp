// The audio output's costs: mixing 32 effects and streamed music at 48 kHz stereo on the audio
// thread, the time from PlaySound to the first mixed sample on SDL's audio thread, and what a
// played effect allocates on the main thread once the effect pool is warm.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/core/engine.h"
#include "platform/script/lua_api.h"
#include "platform/script/lua_state.h"
#include "platform/script/lua_types.h"
#include "sound/sound_manager.h"

namespace {

std::vector<std::uint8_t> ReadContent(const std::string& relative) {
  std::ifstream in(std::string(PUSHER_CONTENT_DIR) + "/" + relative, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::shared_ptr<engine::AudioClip> ContentClip(const std::string& relative) {
  std::string error;
  auto clip = engine::AudioClip::Decode(ReadContent(relative), error);
  if (!clip) std::abort();
  return clip;
}

std::shared_ptr<engine::AudioMixer> GameMixer() {
  const std::vector<std::uint8_t> bytes = ReadContent("bundles/common/GameMixer.mixer.json");
  std::string error;
  auto mixer = engine::AudioMixer::Parse(std::string(bytes.begin(), bytes.end()), error);
  if (!mixer) std::abort();
  mixer->SetName("gamemixer");
  return mixer;
}

// The audio thread's work for one device buffer of 512 frames (10.7 ms at 48 kHz): 32 looping
// effects (22.05 kHz, resampled) in the SFX group and the table's theme streamed from Ogg
// Vorbis (looping) in the BGM group, summed through the master.
void BM_Mix32EffectsAndStreamedMusic(benchmark::State& state) {
  engine::Engine engine;
  auto& audio = engine::AudioSystem::Of(engine);
  const auto mixer = GameMixer();
  const auto effect = ContentClip("bundles/common/coin_catch.wav");
  const auto music = ContentClip("bundles/music/table_theme.ogg");
  if (!music->streamed()) std::abort();
  std::vector<engine::AudioSource*> sources;
  for (int i = 0; i < 33; ++i) {
    auto& source = engine.CreateObject("S").AddComponent<engine::AudioSource>();
    const bool isMusic = i == 32;
    source.clip = isMusic ? music : effect;
    source.SetLoop(true);
    source.SetVolume(isMusic ? 1.0f : 0.05f);
    source.SetOutputAudioMixerGroup(
        mixer->Share(mixer->FindFirstMatchingGroup(isMusic ? "BGM" : "SFX")));
    // Spread the effects over the clip, as effects started at different times are.
    source.SetTime(static_cast<float>(i) * 0.01f);
    source.Play();
    sources.push_back(&source);
  }
  engine.Step(0.0);  // the commands and settings go out
  engine::AudioRenderer& renderer = audio.renderer();
  std::vector<float> buffer(512 * 2);
  for (int i = 0; i < 50; ++i) renderer.Render(buffer.data(), 512);  // warm
  const long long before = gAllocations.load();
  long long buffers = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    renderer.Render(buffer.data(), 512);
    benchmark::DoNotOptimize(buffer.data());
    ++buffers;
  }
  const double spent =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long long allocations = gAllocations.load() - before;
  if (audio.liveVoices() != 33) state.SkipWithError("not every voice played");
  const double bufferSeconds = 512.0 / renderer.outputRate();
  state.counters["buffer_ms"] = bufferSeconds * 1000.0;
  // Share of one core: the time the buffers took to mix over the time they last.
  state.counters["core_percent"] =
      buffers > 0 ? 100.0 * spent / (static_cast<double>(buffers) * bufferSeconds) : 0.0;
  state.counters["allocs"] = static_cast<double>(allocations);
}
BENCHMARK(BM_Mix32EffectsAndStreamedMusic)->Unit(benchmark::kMicrosecond);

// A sound manager on an engine of its own, its effect clip cached and its mixer current, as
// it is once the game has played the effect once.
struct SoundSetup {
  explicit SoundSetup(engine::AudioOutputOptions options) {
    engine.SetService(std::make_shared<engine::AudioSystem>(engine, options));
    auto& host = engine.CreateObject("GameManager");
    sound = &host.AddComponent<SoundManager>();
    engine.Step(0.0);  // starts
    sound->AddAudioClip("common.coin_catch", ContentClip("bundles/common/coin_catch.wav"));
    sound->m_CurrentAudioMixer = GameMixer();
  }
  int Play() { return sound->PlaySound("common", "coin_catch", "SFX", {1.0f, 0.0f, 0.0f}); }
  engine::Engine engine;
  SoundManager* sound = nullptr;
};

// From PlaySound on the main thread to the moment SDL's audio thread has mixed the effect's
// first frames, at the default buffer of 512 frames (SDL's "dummy" driver unless
// SDL_AUDIODRIVER names another). The sample then waits one more buffer in the device.
void BM_PlaySoundToFirstMixedSample(benchmark::State& state) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  SoundSetup setup({engine::AudioOutputOptions::Backend::Sdl, 48000, 512});
  auto& audio = engine::AudioSystem::Of(setup.engine);
  if (audio.nullDevice() != nullptr) {
    state.SkipWithError("no SDL audio device");
    return;
  }
  std::vector<double> latencies;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int handle = setup.Play();
    const engine::AudioVoiceId voice = setup.sound->GetSoundByHash(handle)->voice();
    auto& status = audio.renderer().status(voice.slot);
    while (status.startedGeneration.load(std::memory_order_acquire) != voice.generation) {
    }
    const auto mixed = std::chrono::steady_clock::now();
    latencies.push_back(std::chrono::duration<double, std::milli>(mixed - start).count());
    setup.sound->RemoveSound(handle);
    setup.engine.Step(0.0);
  }
  std::sort(latencies.begin(), latencies.end());
  const double bufferMs = 1000.0 * audio.device().bufferFrames() / audio.outputRate();
  double sum = 0.0;
  for (double l : latencies) sum += l;
  state.counters["mixed_mean_ms"] = sum / static_cast<double>(latencies.size());
  state.counters["mixed_max_ms"] = latencies.back();
  state.counters["mixed_p99_ms"] = latencies[latencies.size() * 99 / 100 - 1];
  state.counters["buffer_ms"] = bufferMs;
  state.counters["heard_max_ms"] = latencies.back() + bufferMs;
}
BENCHMARK(BM_PlaySoundToFirstMixedSample)->Unit(benchmark::kMillisecond)->Iterations(100);

// Allocations on the main thread for one played effect with a warm pool: the PlaySound call,
// then the frames in which it plays, ends and goes back to the pool (less what the same frames
// allocate with nothing playing). Argument 1 registers a script play-over callback, which the
// end of every effect calls.
void BM_PlaySoundAllocationsWarmPool(benchmark::State& state) {
  SoundSetup setup({engine::AudioOutputOptions::Backend::Null, 48000, 512});
  engine::LuaState lua(setup.engine);
  lua.Start();
  if (state.range(0) == 1) {
    lua.DoString("ended = 0 function Ended(handle) ended = ended + 1 end");
    lua_getglobal(lua.L(), "Ended");
    setup.sound->RegisterSoundPlayOverCallBack(engine::ToScriptFunction(lua.L(), -1));
    lua_pop(lua.L(), 1);
  }
  const double frame = 1.0 / 60.0;
  // Warm: ten effects played and pooled, the engine's own storage settled.
  for (int i = 0; i < 10; ++i) setup.Play();
  for (int i = 0; i < 60; ++i) setup.engine.Step(frame);
  long long baseline = 0;
  long long inPlay = 0;
  long long inFrames = 0;
  long long effects = 0;
  for (auto _ : state) {
    long long mark = gAllocations.load();
    for (int i = 0; i < 30; ++i) setup.engine.Step(frame);  // nothing playing
    baseline += gAllocations.load() - mark;
    mark = gAllocations.load();
    const int handle = setup.Play();
    inPlay += gAllocations.load() - mark;
    mark = gAllocations.load();
    for (int i = 0; i < 30; ++i) setup.engine.Step(frame);  // plays 0.35 s, then pooled
    inFrames += gAllocations.load() - mark;
    if (setup.sound->IsSoundPlaying(handle)) state.SkipWithError("the effect did not end");
    ++effects;
  }
  state.counters["allocs_in_PlaySound"] =
      static_cast<double>(inPlay) / static_cast<double>(effects);
  state.counters["allocs_in_frames"] =
      static_cast<double>(inFrames - baseline) / static_cast<double>(effects);
  state.counters["pool"] = static_cast<double>(setup.sound->poolSize());
  // The callback did run, once for each effect (the warm-up's ten included).
  lua_getglobal(lua.L(), "ended");
  state.counters["callbacks"] = lua_tonumber(lua.L(), -1);
  lua_pop(lua.L(), 1);
}
BENCHMARK(BM_PlaySoundAllocationsWarmPool)->ArgName("callback")->Arg(0)->Arg(1)->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
