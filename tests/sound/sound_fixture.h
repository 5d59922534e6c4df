#pragma once

// The sound manager with a real resource manager: bundles of tone clips and a mixer written with
// BundleWriter into the packaged content, the audio output on the null device pumped by the
// virtual clock, and the engine log's lines kept for the tests to read.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/audio/audio_system.h"
#include "platform/core/engine.h"
#include "platform/script/lua_state.h"
#include "script/resource_manager.h"
#include "sound/sound_manager.h"
#include "support/test_engine.h"

namespace sound_test {

using Bytes = std::vector<std::uint8_t>;

// A mono 48 kHz 16-bit WAV of a sine, peak `amplitude`, `seconds` long.
Bytes ToneWav(double seconds, float amplitude = 0.5f, double hz = 440.0);

// The mixer every test bundle carries, as "GameMixer":
//   Master (parameter "Master", 0 dB) / BGM ("Music", -6 dB) and SFX ("Effect", 0 dB).
extern const char* const kMixerJson;

class SoundFixture : public ::testing::Test {
 protected:
  SoundFixture();
  ~SoundFixture() override;

  // Writes the bundles and the manifest into the packaged content and initialises the resource
  // manager: "sfx.bundle" (clips "beep" 0.5 s, "long" 2 s, "bad" that does not decode, the
  // mixer "GameMixer"), "music.bundle" ("songa" 1 s at 300 Hz), "music2.bundle" ("songb" 1 s
  // at 600 Hz).
  void PublishAndInitialize();
  // Steps frames of `dt` (default 0.02 s) for `seconds` of real time.
  void Run(double seconds, double dt = 0.02);
  // Steps until `done`, at most 200 frames of 0.02 s; false if it never held.
  bool StepUntil(const std::function<bool()>& done);
  // Loads the mixer and waits for InitAudioMixer's callback.
  void InitMixer();

  // The mixed output so far (interleaved stereo at 48 kHz) and its length in frames.
  const std::vector<float>& out() const;
  std::size_t frames() const { return out().size() / 2; }
  // Left-channel RMS of frames [from, to).
  double Level(std::size_t from, std::size_t to) const;
  double Peak(std::size_t from, std::size_t to) const;
  bool Logged(const std::string& part) const;
  // Script functions from a Lua state of the test's: Recorder() notes every call's first
  // argument, Recorded() answers them in call order; Counter() counts calls, Count() answers.
  engine::ScriptFunction Recorder();
  std::vector<int> Recorded();
  engine::ScriptFunction Counter();
  int Count();

  engine::testing::TestEngine engine;
  std::unique_ptr<engine::LuaState> lua;
  ResourceManager* resources = nullptr;
  SoundManager* sound = nullptr;
  std::vector<std::string> errors;
  std::vector<std::string> warnings;

 private:
  bool savedDebugMode_;
  bool savedDevMode_;
};

}  // namespace sound_test
